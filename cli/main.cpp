// tarnwick: converts AutoLISP sources into coloured HTML pages from a shell.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "batch_runner.hpp"
#include "console.hpp"
#include "file_layer.hpp"
#include "interrupt.hpp"
#include "source_plan.hpp"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::string FormatSummary(const cli::BatchResult& r, double seconds) {
    char text[160];
    std::snprintf(text, sizeof text, "tarnwick: %zu page%s written, %zu failed, %.2f s", r.written,
                  r.written == 1 ? "" : "s", r.failed, seconds);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Converts AutoLISP sources (*.lsp) into syntax-coloured HTML pages, one page per source.",
                 "tarnwick"};
    app.set_version_flag("--version", std::string("tarnwick ") + TARNWICK_VERSION);

    cli::PlanOptions plan;
    cli::BatchOptions batch;
    bool quiet = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

    app.add_option("SOURCE", plan.sources,
                   "Source files (converted whatever their name) or folders (their *.lsp files, any case)")
        ->required();
    app.add_option("-o,--output", plan.outputDir, "Output folder (created when missing); default: each source's own folder");
    app.add_option("-b,--background", plan.background, "Background image; only its name goes into the pages");
    app.add_flag("-r,--recursive", plan.recursive, "Descend into sub-folders of folder arguments (mirrored below -o)");
    app.add_flag("--visual-lisp", batch.visualLisp, "Also mark the Visual LISP function names");
    app.add_option("-j,--jobs", jobs, "Parallel jobs (default: the number of cores)")->check(CLI::Range(1u, 1024u));
    app.add_flag("-q,--quiet", quiet, "Print errors only");
    app.add_flag("-v,--verbose", batch.verbose, "Print each page written and the summary, also on a pipe");
    app.footer(
        "Exit status: 0 when every page was written, 1 when any source failed, 2 for a usage error.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }
    batch.background = plan.background;
    batch.jobs = jobs;
    if (quiet) batch.verbose = false;

    const PathRules rules = NativePathRules();
    const auto start = std::chrono::steady_clock::now();
    cli::Plan work = cli::MakePlan(plan, rules);

    const bool terminal = cli::StderrIsTerminal();
    cli::Console console(terminal && !quiet, work.jobCount);
    for (const std::string& w : work.warnings) {
        if (!quiet) console.Line(w);
    }
    for (const std::string& e : work.errors) console.Error(e);

    // The job creates no folders; the command line creates the output folder and the
    // mirrored sub-folders below it.
    std::size_t folderFailures = 0;
    if (!plan.outputDir.empty()) {
        std::set<std::string> folders;
        for (const cli::PageTask& task : work.tasks) folders.insert(task.jobs.front().outputDir);
        if (folders.empty()) folders.insert(plan.outputDir);
        for (const std::string& folder : folders) {
            std::error_code ec;
            fs::create_directories(fs::path(folder), ec);
            if (ec) {
                console.Error("tarnwick: " + folder + ": cannot create folder: " + ec.message());
                ++folderFailures;
            }
        }
    }

    cli::WatchInterrupt();
    const cli::BatchResult result = cli::RunBatch(work, batch, rules, console);
    console.Finish();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!quiet && (terminal || batch.verbose || result.interrupted)) console.Line(FormatSummary(result, seconds));
    if (result.interrupted) {
        console.Line("tarnwick: interrupted");
        cli::ExitInterrupted();
    }
    const bool failed = result.failed > 0 || !work.errors.empty() || folderFailures > 0;
    return failed ? kExitFailure : 0;
}
