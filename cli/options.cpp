// The command line, parsed with CLI11: the options in four groups, a help text of our
// own, and usage errors that name what was wrong and end with a pointer to --help.
#include "options.hpp"

#include "standard_io.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

namespace tarnwick::cli {

namespace {

// Help groups, in the order the help lists them.
constexpr const char* kGroupConvert = "What to convert";
constexpr const char* kGroupWrite = "Where to write";
constexpr const char* kGroupLooks = "How it looks";
constexpr const char* kGroupRuns = "How it runs";

// The largest value of -j. ParseJobs refuses more than four digits before it converts, so a limit
// of five digits would need that test changed too.
constexpr unsigned kMaxJobs = 1024;

// Thrown by the checks below and caught at one place, the end of ParseOptions, which adds the
// program's name and the pointer to --help. The text therefore carries neither.
struct UsageError {
    std::string text;
};

// How the command line spelled an option (-j, --jobs, --jobs=8, -qj8): the last
// spelling before "--"; the option's own first name when it is not there.
std::string Spelled(const CLI::Option& option, int argc, char** argv) {
    // Overwritten by each match, so the last spelling wins, as the last value does for options
    // that take the last one.
    std::string found;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--" a word that begins with a dash is a source and no longer spells an option.
        if (arg == "--") break;
        for (const std::string& name : option.get_lnames()) {
            const std::string text = "--" + name;
            // The test for "=" keeps a longer name that merely begins with this one from matching.
            // The index is in range, because arg starts with the text and is not equal to it.
            if (arg == text || (arg.starts_with(text) && arg[text.size()] == '=')) found = text;
        }
        // A group of short options such as -qj8 is searched from its second character, which finds
        // the j and skips the dash. A lone "-" is too short to be a group.
        if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
            for (const std::string& name : option.get_snames()) {
                if (arg.find(name, 1) != std::string_view::npos) found = "-" + name;
            }
        }
    }
    if (!found.empty()) return found;
    if (!option.get_snames().empty()) return "-" + option.get_snames().front();
    if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
    return option.get_name();
}

// The option that a CLI11 message begins with ("--jobs: ..."), or null.
const CLI::Option* OptionOfMessage(const CLI::App& app, const std::string& message) {
    // Without a colon the message names no option; the caller then prints it whole.
    const std::size_t colon = message.find(':');
    if (colon == std::string::npos) return nullptr;
    const std::string name = message.substr(0, colon);
    for (const CLI::Option* option : app.get_options()) {
        // What stands before the colon must be the name of a real option, since a message may
        // contain a colon for other reasons. The positional SOURCE is left out, as it has no
        // spelling to quote.
        if (option->nonpositional() && option->check_name(name)) return option;
    }
    return nullptr;
}

// Puts CLI11's errors into this program's words. A wrong number of values comes first, then a
// value outside a list, then other messages about an option under the name the user typed; a
// message tied to no option passes unchanged.
std::string UsageText(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
    const std::string message = e.what();
    const CLI::Option* option = OptionOfMessage(app, message);
    // Drops the option's name with the colon and the space after it, because the name is put back
    // below as it was typed.
    const std::string rest = option != nullptr ? message.substr(message.find(':') + 2) : message;
    const std::string name = option != nullptr ? Spelled(*option, argc, argv) : std::string();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && option != nullptr) {
        // CLI11 uses the same exception for too few values and for too many; only the wording
        // tells them apart.
        if (rest.find("missing") != std::string::npos) return "option '" + name + "' needs a value";
        return "option '" + name + "' takes no value";
    }
    if (option != nullptr) {
        // A value outside a list: CLI11 says "xml not in {classic,html5}".
        const std::size_t notIn = rest.rfind(" not in {");
        if (notIn != std::string::npos && rest.back() == '}') {
            // The opening words are 9 characters long, and the 10 also takes off the closing
            // brace. For "xml not in {classic,html5}", 26 characters with the words at 3, the list
            // starts at 12 and is 26 - 3 - 10 = 13 long: "classic,html5".
            std::string choices = rest.substr(notIn + 9, rest.size() - notIn - 10);
            // The search goes on at + 2, past the comma and the space just put in, so each comma
            // is handled once: "classic, html5".
            for (std::size_t at = choices.find(','); at != std::string::npos; at = choices.find(',', at + 2)) {
                choices.insert(at + 1, " ");
            }
            return name + ": '" + rest.substr(0, notIn) + "' is not one of " + choices;
        }
        return name + ": " + rest;
    }
    return message;
}

// Takes the value as text, so that every bad one gets a message with the text as typed; `name` is
// used only in those messages.
unsigned ParseJobs(const std::string& text, const std::string& name) {
    // Checked by hand because std::stoul would accept leading spaces, a sign, or digits with other
    // text after them.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c >= '0' && c <= '9';
    });
    if (!digits) throw UsageError{name + ": '" + text + "' is not a number"};
    // Leading zeros go, so that they do not count towards the length: "008" becomes "8". For "000"
    // the search finds nothing, and the minimum keeps the last zero, which is then refused as
    // below 1.
    const std::string trimmed = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    // The length is tested first: at most four digits reach std::stoul, so it cannot overflow,
    // however long the argument.
    if (trimmed.size() > 4 || std::stoul(trimmed) < 1 || std::stoul(trimmed) > kMaxJobs) {
        throw UsageError{name + ": '" + text + "' is not between 1 and " + std::to_string(kMaxJobs)};
    }
    return static_cast<unsigned>(std::stoul(trimmed));
}

// Builds the left column of the help, such as "-j, --jobs N". HelpText calls it once to measure
// the width and again to print, so both see the same text.
std::string OptionNames(const CLI::Option& option) {
    std::string names;
    for (const std::string& s : option.get_snames()) names += (names.empty() ? "-" : ", -") + s;
    if (names.empty()) names = "    ";  // long names line up below the long names of others
    // An option without a short name starts with its long one, and so takes no comma before it.
    bool first = option.get_snames().empty();
    for (const std::string& l : option.get_lnames()) {
        names += (first ? "--" : ", --") + l;
        first = false;
    }
    // The value's name alone: CLI11 appends its checks (":{a,b}") to the type name.
    const std::string type = option.get_type_name().substr(0, option.get_type_name().find(':'));
    // A flag has the type size 0 and shows no value name.
    if (option.get_type_size() != 0 && !type.empty()) names += " " + type;
    return names;
}

// The text in lines of at most 80 columns, each after the first indented by `indent`.
std::string Wrapped(const std::string& text, std::size_t indent) {
    std::string out;
    // Starts at the indent, because the caller has already filled the line that far.
    std::size_t column = indent;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // Counts the space before the word: at column 75 a word of 5 would end at 81 and goes to
        // the next line. The first word of a line is placed without this test, so one too long for
        // any line stands alone and unbroken, and the loop still moves on.
        if (column > indent && column + 1 + word.size() > 80) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        // Steps over the space; after the last word this lies past the end and stops the loop.
        start = end + 1;
    }
    return out;
}

std::string HelpText(const CLI::App& app) {
    std::string text =
        "Usage: tarnwick [OPTION]... SOURCE...\n"
        "Converts AutoLISP sources into syntax-coloured HTML pages, one page per source.\n"
        "A SOURCE is a file, converted whatever its name, or a folder: its files whose\n"
        "names end in .lsp (any case). A SOURCE of - (alone) reads standard input and\n"
        "writes its page to standard output.\n";

    // These four fix the order; a group that they lack is added behind them, so that an option in
    // a new group still appears in the help.
    std::vector<std::string> groups = {kGroupConvert, kGroupWrite, kGroupLooks, kGroupRuns};
    // SOURCE is left out of the list, as the usage text above describes it.
    const auto options = app.get_options([](const CLI::Option* o) { return o->nonpositional(); });
    for (const CLI::Option* option : options) {
        const std::string& group = option->get_group();
        if (!group.empty() && std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
    }
    std::size_t width = 0;
    for (const CLI::Option* option : options) width = std::max(width, OptionNames(*option).size());
    // With the limit of 28 one long name cannot push all the descriptions to the right. Names
    // beyond it get a line of their own, and their description starts on the next.
    width = std::min<std::size_t>(width, 28);

    for (const std::string& group : groups) {
        std::string lines;
        for (const CLI::Option* option : options) {
            if (option->get_group() != group) continue;
            std::string names = OptionNames(*option);
            lines += "  " + names;
            if (names.size() > width) {
                lines += "\n" + std::string(width + 2, ' ');
            } else {
                lines += std::string(width - names.size(), ' ');
            }
            // The indent is two spaces before the names, the column itself and two spaces after
            // it. At the full width of 28 that is 32, which leaves 48 columns for the description.
            lines += "  " + Wrapped(option->get_description(), width + 4) + "\n";
        }
        // A group without options prints no heading.
        if (!lines.empty()) text += "\n" + group + ":\n" + lines;
    }
    text +=
        "\nExamples:\n"
        "  tarnwick -o html lisp/        the *.lsp files of lisp/ into html/\n"
        "  tarnwick -r -o html lisp/     the same with sub-folders, mirrored below html/\n"
        "  tarnwick --visual-lisp a.lsp  a.htm beside a.lsp, Visual LISP names marked\n"
        "\nExit status: 0 when every page was written, 1 when a source or page failed,\n"
        "2 for a usage error. Options, messages and more: man tarnwick\n";
    return text;
}

// Prints help or version text; a standard output that cannot take it is an error.
int PrintAndExit(const std::string& text) {
    // The result is not looked at here: the flush and ferror below also report a failure of this
    // call, and a full disk may show only at the flush.
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tarnwick: write error: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    return 0;
}

}  // namespace

// Returns the exit status when the program is to end at once, after help, version or an error, and
// nothing when it is to go on. Only in that last case is `options` complete; after an error it may
// be partly filled.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
    CLI::App app{"", "tarnwick"};
    app.allow_extras();  // unknown options are reported below, by name

    PlanOptions& plan = options.plan;
    BatchOptions& batch = options.batch;
    // Kept as text and not read as a number by CLI11, so that ParseJobs can check the range and
    // word the errors.
    std::string jobsText;

    app.add_option("SOURCE", plan.sources, "files or folders");
    app.add_flag("-r,--recursive", plan.recursive, "descend into the sub-folders of folder arguments")
        ->group(kGroupConvert);
    app.add_flag("--visual-lisp", batch.visualLisp, "also mark the Visual LISP function names")
        ->group(kGroupConvert);
    // With TakeLast a repeated option is no error and its last value counts, so a shell alias can
    // be overridden by what is typed after it.
    app.add_option("-o,--output", plan.outputDir, "write the pages into DIR (default: beside each source)")
        ->type_name("DIR")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(kGroupWrite);
    app.add_flag("--site", options.site,
                 "write one site below -o: html5 pages, calls linked to their definitions, index.html, "
                 "symbols.json")
        ->group(kGroupWrite);
    app.add_option("-b,--background", plan.background, "name IMAGE as the pages' background, copied beside them")
        ->type_name("IMAGE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(kGroupLooks);
    // These start with the defaults. A value equal to its default does not show whether the option
    // was given, so the checks below ask app.count.
    std::string format = "classic";
    std::string encoding = "auto";
    std::string theme = "auto";
    bool noLineNumbers = false;
    app.add_option("--format", format, "page format: classic (default) or html5")
        ->type_name("FORMAT")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::IsMember({"classic", "html5"}))
        ->group(kGroupLooks);
    // Windows has no code page that finds the invalid bytes of four of the encodings.
    app.add_option("--encoding", encoding,
                   "html5: the sources' encoding, a WHATWG label (utf-8, windows-1252, shift_jis, gbk, big5, "
                   "euc-kr, ...; any but those of replacement and x-user-defined"
#ifdef _WIN32
                   ", ISO-8859-10, ISO-8859-14, ISO-8859-16 and ISO-2022-JP"
#endif
                   ") or auto (default: BOM, UTF-8, detected, else windows-1252)")
        ->type_name("LABEL")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(kGroupLooks);
    app.add_option("--theme", theme, "html5: colours light, dark or auto (by the reader's system; default)")
        ->type_name("THEME")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::IsMember({"auto", "light", "dark"}))
        ->group(kGroupLooks);
    app.add_option("--stylesheet", options.batch.html5.stylesheet,
                   "html5: link a shared stylesheet of this file name, written once to the output folder")
        ->type_name("NAME")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(kGroupLooks);
    app.add_flag("--no-line-numbers", noLineNumbers, "html5: no line number gutter (the #L anchors stay)")
        ->group(kGroupLooks);
    app.add_option("--title", options.title, "heading of the page of standard input (SOURCE -); default: stdin")
        ->type_name("TEXT")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(kGroupLooks);
    CLI::Option* jobs = app.add_option("-j,--jobs", jobsText, "run N jobs in parallel (default: one per processor)")
                            ->type_name("N")
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
                            ->group(kGroupRuns);
    CLI::Option* quiet = app.add_flag("-q,--quiet", options.quiet, "print errors only")->group(kGroupRuns);
    CLI::Option* verbose =
        app.add_flag("-v,--verbose", batch.verbose, "print each page written, and the summary")->group(kGroupRuns);
    // Last, so that the help lists them last.
    app.set_help_flag("-h,--help", "print this help and exit")->group(kGroupRuns);
    app.set_version_flag("--version", std::string("tarnwick ") + TARNWICK_VERSION, "print the version and exit")
        ->group(kGroupRuns);

    // The order matters: empty values are looked for before CLI11 parses, unknown options are
    // reported next, and the checks on combinations see only a line that parsed.
    try {
        // "--output=" names an empty value; CLI11 would take the next argument instead.
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--") break;
            // More than three characters leave at least one for the name between the dashes and
            // the equals sign: "--output=" has 9, and 9 - 3 gives the 6 of "output".
            if (arg.size() > 3 && arg.starts_with("--") && arg.ends_with("=")) {
                const std::string name(arg.substr(2, arg.size() - 3));
                for (const CLI::Option* option : app.get_options()) {
                    // Only options that take a value are refused here; a flag or an unknown name
                    // goes on to the parser and the checks after it.
                    if (option->nonpositional() && option->get_type_size() != 0 && option->check_lname(name)) {
                        throw UsageError{"option '--" + name + "' needs a value"};
                    }
                }
            }
        }
        // CLI11 reports help and version by exceptions derived from ParseError, so their handlers
        // must stand before the general one, or asking for help would become a usage error.
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            return PrintAndExit(HelpText(app));
        } catch (const CLI::CallForVersion&) {
            return PrintAndExit(std::string("tarnwick ") + TARNWICK_VERSION + "\n");
        } catch (const CLI::ParseError& e) {
            throw UsageError{UsageText(app, e, argc, argv)};
        }
        for (const std::string& extra : app.remaining()) {
            // A lone "-" means standard input and "--" ends the options, so neither is an unknown
            // option.
            if (extra.size() > 1 && extra[0] == '-' && extra != "--") throw UsageError{"unknown option '" + extra + "'"};
        }
        if (quiet->count() > 0 && verbose->count() > 0) {
            throw UsageError{Spelled(*quiet, argc, argv) + " and " + Spelled(*verbose, argc, argv) +
                             " cannot be used together"};
        }
        // hardware_concurrency may return 0 when the number is not known, and the maximum makes
        // that one job.
        batch.jobs = jobs->count() > 0 ? ParseJobs(jobsText, Spelled(*jobs, argc, argv))
                                       : std::max(1u, std::thread::hardware_concurrency());
        if (plan.sources.empty()) throw UsageError{"no SOURCE given"};
        // Catches an empty value given as an argument of its own, as in -o ''; the form with "="
        // was refused above. Further on, an empty folder means beside each source, so it must not
        // come from an option that was given.
        if (app.count("--output") > 0 && plan.outputDir.empty()) {
            throw UsageError{Spelled(*app.get_option("--output"), argc, argv) + ": '' is not a folder name"};
        }
        // Likewise, an empty image name stands for no background at all.
        if (app.count("--background") > 0 && plan.background.empty()) {
            throw UsageError{Spelled(*app.get_option("--background"), argc, argv) + ": '' is not a file name"};
        }

        // Asks whether --format was given, since `format` says "classic" by default and --site
        // alone must not fail.
        if (options.site && app.count("--format") > 0 && format != "html5") {
            throw UsageError{"--site writes html5 pages"};
        }
        batch.format = format == "html5" || options.site ? Format::Html5 : Format::Classic;
        // The classic format has no use for these four, so giving one is an error and not silently
        // without effect.
        if (batch.format == Format::Classic) {
            for (const char* name : {"--encoding", "--theme", "--stylesheet", "--no-line-numbers"}) {
                if (app.count(name) > 0) throw UsageError{std::string(name) + " needs --format html5"};
            }
        }
        // The default "auto" goes through the same lookup as a label from the command line.
        const std::optional<html5::Encoding> chosen = html5::EncodingForLabel(encoding);
        if (!chosen) throw UsageError{"--encoding: no encoding is named " + encoding};
        batch.html5.encoding = *chosen;
        // Read without a test, because the check on --theme lets only auto, light and dark
        // through, and the default is one of them.
        batch.html5.theme = *html5::ParseTheme(theme);
        batch.html5.lineNumbers = !noLineNumbers;
        const std::string& sheet = batch.html5.stylesheet;
        // The name is joined to each output folder, so a separator or a dot name would lead out of
        // it or name a folder. Both kinds of slash are refused on every system. Without the option
        // the empty name is valid and means no shared stylesheet.
        if (app.count("--stylesheet") > 0 &&
            (sheet.empty() || sheet == "." || sheet == ".." || sheet.find_first_of("/\\") != std::string::npos)) {
            throw UsageError{"--stylesheet: a file name without folders, e.g. tarnwick.css"};
        }

        // A "-" counts wherever it stands among the sources; the next check then refuses any
        // company.
        options.standardInput = std::find(plan.sources.begin(), plan.sources.end(), "-") != plan.sources.end();
        if (options.standardInput && plan.sources.size() > 1) {
            throw UsageError{"- (standard input) goes alone, without other sources"};
        }
        // Standard input is converted without a plan, and main returns right after it, so -o, -r
        // and --site would do nothing; each is refused with its own message.
        if (options.standardInput && app.count("--output") > 0) {
            throw UsageError{"- (standard input) writes to stdout, not to -o"};
        }
        if (options.standardInput && plan.recursive) throw UsageError{"- (standard input) takes no -r"};
        if (options.standardInput && options.site) throw UsageError{"- (standard input) makes no site"};
        if (!options.standardInput && app.count("--title") > 0) {
            throw UsageError{"--title is for - (standard input) only"};
        }
        // Only the classic page restricts its title; an html5 page of standard input is not held
        // to this.
        if (options.standardInput && batch.format == Format::Classic && !ClassicTitleIsUsable(options.title)) {
            throw UsageError{"--title: '" + options.title +
                             "' is not a relative file name, which the classic page's title must be"};
        }
        // The site has one index.html and one symbols.json for all its pages, so it needs one
        // folder to hold them.
        if (options.site && plan.outputDir.empty()) throw UsageError{"--site needs an output folder (-o DIR)"};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tarnwick: %s\nTry 'tarnwick --help'.\n", e.text.c_str());
        return kExitUsage;
    }
    // The run needs these values as well as the plan. They are copied only here, after all the
    // checks, so the two parts cannot differ.
    batch.background = plan.background;
    batch.outputDir = plan.outputDir;
    batch.quiet = options.quiet;
    return std::nullopt;
}

}  // namespace tarnwick::cli
