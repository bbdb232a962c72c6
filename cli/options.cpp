// The command line, parsed with CLI11.
#include "options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace tarnwick::cli {

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
    CLI::App app{"Converts AutoLISP sources (*.lsp) into syntax-coloured HTML pages, one page per source.",
                 "tarnwick"};
    app.set_version_flag("--version", std::string("tarnwick ") + TARNWICK_VERSION);

    PlanOptions& plan = options.plan;
    BatchOptions& batch = options.batch;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

    app.add_option("SOURCE", plan.sources,
                   "Source files (converted whatever their name) or folders (their *.lsp files, any case)")
        ->required();
    app.add_option("-o,--output", plan.outputDir, "Output folder (created when missing); default: each source's own folder");
    app.add_option("-b,--background", plan.background, "Background image; only its name goes into the pages");
    app.add_flag("-r,--recursive", plan.recursive, "Descend into sub-folders of folder arguments (mirrored below -o)");
    app.add_flag("--visual-lisp", batch.visualLisp, "Also mark the Visual LISP function names");
    app.add_option("-j,--jobs", jobs, "Parallel jobs (default: the number of cores)")->check(CLI::Range(1u, 1024u));
    app.add_flag("--site", options.site,
                 "Write the pages as one site below -o: calls linked to their definitions, index.html, "
                 "symbols.json; the pages in the html5 format");
    app.add_flag("-q,--quiet", options.quiet, "Print errors only");
    app.add_flag("-v,--verbose", batch.verbose, "Print each page written and the summary, also on a pipe");
    app.footer(
        "Exit status: 0 when every page was written, 1 when any source failed, 2 for a usage error.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }
    if (options.site && plan.outputDir.empty()) {
        std::fputs("tarnwick: --site needs an output folder (-o DIR)\n", stderr);
        return kExitUsage;
    }
    batch.background = plan.background;
    batch.jobs = jobs;
    if (options.quiet) batch.verbose = false;
    return std::nullopt;
}

}  // namespace tarnwick::cli
