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
    std::string format = "classic";
    std::string encoding = "auto";
    std::string theme = "auto";
    bool noLineNumbers = false;
    app.add_option("--format", format, "Page format: classic (default) or html5")
        ->check(CLI::IsMember({"classic", "html5"}));
    app.add_option("--encoding", encoding,
                   "html5: the sources' encoding, a WHATWG label (utf-8, windows-1252, shift_jis, gbk, big5, "
                   "euc-kr, ...) or auto (default: BOM, UTF-8, detected, else windows-1252)");
    app.add_option("--theme", theme, "html5: colours light, dark or auto (by the reader's system; default)")
        ->check(CLI::IsMember({"auto", "light", "dark"}));
    app.add_option("--stylesheet", options.batch.html5.stylesheet,
                   "html5: link a shared stylesheet of this file name, written once to the output folder");
    app.add_flag("--no-line-numbers", noLineNumbers, "html5: no line number gutter (the #L anchors stay)");
    app.add_option("--title", options.title, "Heading of the page of standard input (SOURCE -); default: stdin");
    app.add_flag("-v,--verbose", batch.verbose, "Print each page written and the summary, also on a pipe");
    app.footer(
        "Exit status: 0 when every page was written, 1 when any source failed, 2 for a usage error.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }
    const auto usage = [&](const std::string& message) {
        std::fprintf(stderr, "tarnwick: %s\nRun with --help for more information.\n", message.c_str());
        return kExitUsage;
    };
    if (options.site && app.count("--format") > 0 && format != "html5") return usage("--site writes html5 pages");
    batch.format = format == "html5" || options.site ? Format::Html5 : Format::Classic;
    if (batch.format == Format::Classic) {
        for (const char* name : {"--encoding", "--theme", "--stylesheet", "--no-line-numbers"}) {
            if (app.count(name) > 0) return usage(std::string(name) + " needs --format html5");
        }
    }
    const std::optional<html5::Encoding> chosen = html5::EncodingForLabel(encoding);
    if (!chosen) return usage("--encoding: no encoding is named " + encoding);
    batch.html5.encoding = *chosen;
    batch.html5.theme = *html5::ParseTheme(theme);
    batch.html5.lineNumbers = !noLineNumbers;
    const std::string& sheet = batch.html5.stylesheet;
    if (app.count("--stylesheet") > 0 &&
        (sheet.empty() || sheet == "." || sheet == ".." || sheet.find_first_of("/\\") != std::string::npos)) {
        return usage("--stylesheet: a file name without folders, e.g. tarnwick.css");
    }

    options.standardInput = std::find(plan.sources.begin(), plan.sources.end(), "-") != plan.sources.end();
    if (options.standardInput && plan.sources.size() > 1) return usage("- (standard input) goes alone, without other sources");
    if (options.standardInput && app.count("--output") > 0) return usage("- (standard input) writes to stdout, not to -o");
    if (options.standardInput && plan.recursive) return usage("- (standard input) takes no -r");
    if (options.standardInput && options.site) return usage("- (standard input) makes no site");
    if (!options.standardInput && app.count("--title") > 0) return usage("--title is for - (standard input) only");

    if (options.site && plan.outputDir.empty()) {
        std::fputs("tarnwick: --site needs an output folder (-o DIR)\n", stderr);
        return kExitUsage;
    }
    batch.background = plan.background;
    batch.outputDir = plan.outputDir;
    batch.jobs = jobs;
    batch.quiet = options.quiet;
    if (options.quiet) batch.verbose = false;
    return std::nullopt;
}

}  // namespace tarnwick::cli
