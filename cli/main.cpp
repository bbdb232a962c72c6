// tarnwick: converts AutoLISP sources into coloured HTML pages from a shell.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "background_image.hpp"
#include "batch_runner.hpp"
#include "console.hpp"
#include "html5_job.hpp"
#include "interrupt.hpp"
#include "options.hpp"
#include "shown_names.hpp"
#include "site_runner.hpp"
#include "source_plan.hpp"
#include "standard_io.hpp"
#include "tarnwick/path_rules.hpp"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

std::string FormatSummary(std::size_t written, std::size_t failed, double seconds) {
    char text[160];
    std::snprintf(text, sizeof text, "tarnwick: %zu page%s written, %zu failed, %.2f s", written,
                  written == 1 ? "" : "s", failed, seconds);
    return text;
}

// Every folder that receives a page.
std::set<std::string> PageFolders(const cli::Plan& plan) {
    std::set<std::string> folders;
    for (const cli::PageTask& task : plan.tasks) {
        for (const cli::Job& job : task.jobs) folders.insert(job.outputDir);
    }
    return folders;
}

// The job creates no folders: the command line creates the output folder and the
// mirrored sub-folders below it. Returns how many could not be created (each reported).
std::size_t CreateOutputFolders(const cli::Plan& plan, const std::string& outputDir, cli::Console& console) {
    if (outputDir.empty()) return 0;
    std::set<std::string> folders;
    for (const cli::PageTask& task : plan.tasks) folders.insert(task.jobs.front().outputDir);
    if (folders.empty()) folders.insert(outputDir);
    std::size_t failures = 0;
    for (const std::string& folder : folders) {
        std::error_code ec;
        fs::create_directories(fs::path(folder), ec);
        if (ec) {
            console.Error("tarnwick: " + cli::Shown(folder) + ": cannot create folder: " + ec.message());
            ++failures;
        }
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    cli::KeepStandardStreamsOpen();
    cli::Options options;
    if (const std::optional<int> status = cli::ParseOptions(argc, argv, options)) return *status;

    const bool terminal = cli::StderrIsTerminal();
    cli::QuoteNamesOn(terminal, cli::StdoutIsTerminal());
    const PathRules rules = NativePathRules();
    if (options.standardInput) return cli::ConvertStandardInput(options, rules);
    const auto start = std::chrono::steady_clock::now();

    // A background image that cannot be read stops the run before any page is written.
    std::string image;
    if (!options.plan.background.empty()) {
        if (const auto error = cli::ReadBackgroundImage(options.plan.background, image)) {
            std::fprintf(stderr, "%s\n", error->c_str());
            return cli::kExitFailure;
        }
    }

    const cli::Plan plan = cli::MakePlan(options.plan, rules);
    // A shared stylesheet or the image's copy never replaces a source, a page or another
    // file of the run.
    if (const auto conflict = cli::StylesheetConflict(plan, options.batch, options.site, rules)) {
        std::fprintf(stderr, "tarnwick: --stylesheet: '%s': %s\nTry 'tarnwick --help'.\n",
                     cli::Shown(options.batch.html5.stylesheet).c_str(), conflict->c_str());
        return cli::kExitUsage;
    }
    if (!options.plan.background.empty()) {
        if (const auto conflict = cli::BackgroundConflict(options.plan.background, PageFolders(plan), plan)) {
            std::fprintf(stderr, "tarnwick: -b: '%s': %s\nTry 'tarnwick --help'.\n",
                         cli::Shown(options.plan.background).c_str(), conflict->c_str());
            return cli::kExitUsage;
        }
    }
    cli::Console console(terminal && !options.quiet, plan.jobCount);
    for (const std::string& w : plan.warnings) {
        if (!options.quiet) console.Line(w);
    }
    for (const std::string& e : plan.errors) console.Error(e);
    std::size_t folderFailures = CreateOutputFolders(plan, options.plan.outputDir, console);
    if (!options.site && options.batch.format == cli::Format::Html5 && !options.batch.html5.stylesheet.empty() &&
        !cli::WriteStylesheets(plan, options.batch, console)) {
        ++folderFailures;
    }
    const std::size_t imageFailures =
        options.plan.background.empty()
            ? 0
            : cli::CopyBackgroundImage(options.plan.background, image, PageFolders(plan), console);

    cli::WatchInterrupt();
    const cli::BatchResult result =
        options.site ? cli::RunSite(plan, options, rules, console) : cli::RunBatch(plan, options.batch, rules, console);
    console.Finish();
    if (result.interrupted) console.FreshLine();

    // Sources refused while planning failed as much as those that failed converting.
    const std::size_t failed = result.failed + plan.errors.size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!options.quiet && (terminal || options.batch.verbose || result.interrupted)) {
        console.Line(FormatSummary(result.written, failed, seconds));
    }
    if (result.interrupted) {
        console.Line("tarnwick: interrupted");
        cli::ExitInterrupted();
    }
    // As coreutils do: output that could not be written fails the run.
    if (const int error = console.OutError(); error != 0) {
        console.Error(std::string("tarnwick: write error: ") + std::strerror(error));
        return cli::kExitFailure;
    }
    return failed > 0 || folderFailures > 0 || imageFailures > 0 ? cli::kExitFailure : 0;
}
