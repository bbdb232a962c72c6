// The conversion job: path derivation and the fixed sequence of phases and progress steps.
#include "tarnwick/conversion_job.hpp"

#include <memory>

#include "html_converter.hpp"
#include "tarnwick/job_texts.hpp"

namespace tarnwick {

// Turns one source path into one page, reporting to the host along the way. DerivePaths works out
// the names; ConvertFile moves them into a fresh converter, whose members carry all state from
// phase to phase. A failed open ends the job early with a status, while later errors leave as
// exceptions.
DerivedPaths DerivePaths(const std::string& inputPath, const std::string& backgroundPath,
                         const std::string& outputDir, const PathRules& rules) {
    DerivedPaths d;
    if (!backgroundPath.empty()) d.background = std::string(NamePart(backgroundPath, rules));

    std::string directory = outputDir;
    // On an empty string size() - 1 wraps to npos, which FindLastSeparator also returns when it
    // finds nothing, so emptiness is tested first.
    if (directory.empty() || FindLastSeparator(directory, rules) != directory.size() - 1) {
        directory += rules.separator;
    }
    d.name = std::string(NamePart(inputPath, rules));
    // Only the name part loses bytes, so the page never lands outside the directory.
    const std::size_t keep = d.name.size() > 3 ? d.name.size() - 3 : 0;
    d.outputPath = directory;
    // "drawing.lsp" has 11 bytes, so 8 are kept and the page is "drawing.htm"; "a.c" keeps none
    // and gives "htm".
    d.outputPath.append(d.name, 0, keep);
    d.outputPath += "htm";
    return d;
}

JobOutcome ConvertFile(JobHost& host, std::string inputPath, std::string backgroundPath, std::string outputDir,
                 const PathRules& rules) {
    host.ProgressReset();
    auto converter = std::make_unique<CHtmlConverter>();

    DerivedPaths d = DerivePaths(inputPath, backgroundPath, outputDir, rules);
    // The host's copies are taken before the moves below empty d, and are set even when an open
    // fails.
    host.DerivedName() = d.name;
    host.DerivedOutputPath() = d.outputPath;
    converter->m_strBackground = std::move(d.background);
    converter->m_strInputPath = std::move(inputPath);
    converter->m_strTitle = std::move(d.name);
    converter->m_strOutputPath = std::move(d.outputPath);

    if (!converter->OpenFiles(host)) {
        // The source stays open when only the page failed.
        const JobStatus status =
            converter->m_fileIn.IsOpen() ? JobStatus::OutputNotOpened : JobStatus::InputNotOpened;
        return JobOutcome{status, converter->m_fileError.osError > 0 ? converter->m_fileError.osError : 0};
    }
    host.ProgressStep();
    host.ProgressStep();
    converter->AddLispKeywords();
    if (host.IncludeVisualLisp()) converter->AddVisualLispKeywords();
    host.ProgressStep();
    converter->WriteHead();
    host.ProgressStep();
    converter->FinishBodyTag();
    host.ProgressStep();
    converter->WriteHeading();
    host.ProgressStep();
    converter->ConvertBody();
    host.ProgressStep();
    host.ProgressStep();
    converter->WriteTail();
    host.ProgressStep();
    // Closed explicitly because the page's destructor swallows write errors; here they throw
    // before completion is reported.
    converter->CloseFiles();
    host.ProgressStep();
    host.StatusText(kConversionComplete);
    return JobOutcome{JobStatus::Converted, 0, converter->m_nSourceBytes, converter->m_nTextBytes};
}

}  // namespace tarnwick
