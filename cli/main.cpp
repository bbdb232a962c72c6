// tarnwick: converts AutoLISP sources into coloured HTML pages from a shell.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#include "batch_runner.hpp"
#include "console.hpp"
#include "html5_job.hpp"
#include "interrupt.hpp"
#include "options.hpp"
#include "site_runner.hpp"
#include "source_plan.hpp"
#include "standard_io.hpp"
#include "tarnwick/path_rules.hpp"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

std::string FormatSummary(const cli::BatchResult& r, double seconds) {
    char text[160];
    std::snprintf(text, sizeof text, "tarnwick: %zu page%s written, %zu failed, %.2f s", r.written,
                  r.written == 1 ? "" : "s", r.failed, seconds);
    return text;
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
            console.Error("tarnwick: " + folder + ": cannot create folder: " + ec.message());
            ++failures;
        }
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Options options;
    if (const std::optional<int> status = cli::ParseOptions(argc, argv, options)) return *status;

    const PathRules rules = NativePathRules();
    if (options.standardInput) return cli::ConvertStandardInput(options, rules);
    const auto start = std::chrono::steady_clock::now();
    const cli::Plan plan = cli::MakePlan(options.plan, rules);

    const bool terminal = cli::StderrIsTerminal();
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

    cli::WatchInterrupt();
    const cli::BatchResult result =
        options.site ? cli::RunSite(plan, options, rules, console) : cli::RunBatch(plan, options.batch, rules, console);
    console.Finish();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!options.quiet && (terminal || options.batch.verbose || result.interrupted)) {
        console.Line(FormatSummary(result, seconds));
    }
    if (result.interrupted) {
        console.Line("tarnwick: interrupted");
        cli::ExitInterrupted();
    }
    const bool failed = result.failed > 0 || !plan.errors.empty() || folderFailures > 0;
    return failed ? cli::kExitFailure : 0;
}
