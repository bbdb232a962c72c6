// The html5 job: the source read and decoded, its page written beside the classic
// page's path, with warnings for what the decoding replaced or left out.
#include "html5_job.hpp"

#include <filesystem>
#include <new>
#include <optional>
#include <set>

#include "shown_names.hpp"
#include "tarnwick/file_error.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/html5/page_files.hpp"
#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/job_texts.hpp"
#include "source_warnings.hpp"

namespace fs = std::filesystem;

namespace tarnwick::cli {

namespace {

// The folder that holds the stylesheet a page in `pageDir` links: the output folder
// (below which -r mirrors), else the page's own.
std::string StylesheetHref(const BatchOptions& options, const std::string& pageDir) {
    // Encoded before the "../" steps are put in front, because UrlOfName would encode their
    // slashes too.
    const std::string name = UrlOfName(options.html5.stylesheet);
    if (options.outputDir.empty()) return name;
    // Both paths are normalized first, so that "html/./a" and "html/a" count the same steps. With
    // the output folder "html" and a page in "html/a/b" the relative path is "a/b", two parts, and
    // the link becomes "../../" and the name.
    const fs::path rel = fs::path(pageDir).lexically_normal().lexically_relative(fs::path(options.outputDir).lexically_normal());
    std::string href;
    for (const fs::path& part : rel) {
        // A page in the output folder itself has the relative path ".", which must add no step.
        if (part != "." && !part.empty()) href += "../";
    }
    return href + name;
}

// The cause after an open failure's message, when it is known, from the file layer's
// code: of the source (a device or a FIFO is "not a regular file") or of the page.
std::string Cause(int code) { return code != 0 ? " (" + OpenErrorText(code) + ")" : ""; }
std::string PageCause(int code) { return code != 0 ? " (" + SystemErrorText(code) + ")" : ""; }

}  // namespace

std::string UrlOfName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url;
    // The byte is taken as unsigned: a negative char from a non-ASCII name would give an index
    // outside the hex table.
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            // One byte gives three characters: a space, 0x20, has the high half 2 and the low half
            // 0 and becomes "%20". A slash is encoded as well, so the function takes a single name
            // and not a path.
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// Fills what follows from the options and the arguments; the source's modification time is left to
// the caller, and RunHtml5Job sets it from the file it has read.
html5::PageOptions Html5PageOptions(const BatchOptions& options, const std::string& title,
                                    const std::string& stylesheetHref, const PathRules& rules) {
    html5::PageOptions page;
    page.body.visualLisp = options.visualLisp;
    page.body.lineNumbers = options.html5.lineNumbers;
    page.title = title;
    page.theme = options.html5.theme;
    page.stylesheet = stylesheetHref;
    // The bare name is enough, without the image's folder, because the copy of the image lies
    // beside each page.
    if (!options.background.empty()) page.background = UrlOfName(std::string(NamePart(options.background, rules)));
    return page;
}

void WarnAboutText(std::string_view bytes, const html5::SourceText& text, const std::string& source,
                   const BatchOptions& options, Console& console) {
    if (options.quiet) return;
    // Shown is applied once here, and each message below uses the result.
    const std::string name = Shown(source);
    if (text.invalid > 0) {
        console.Line("tarnwick: " + name + ": " + std::to_string(text.invalid) +
                     (text.invalid == 1 ? " byte sequence" : " byte sequences") + " not valid in " + text.encoding +
                     ", shown as U+FFFD");
    }
    // The NUL is looked for only when the text ended at one: a search that finds none
    // reads every byte of the source.
    if (!text.endedAtNul) return;
    const std::size_t nul = bytes.find('\0');
    // In UTF-16 a zero byte is also half of many ordinary characters, so the first one found need
    // not be the NUL that ended the text. This message therefore gives no position, while the one
    // for other encodings passes on the offset and the size.
    if (text.encoding.starts_with("UTF-16")) {
        console.Line("tarnwick: " + name + ": a NUL character ends the text; what follows it is not in the page");
    } else if (nul != std::string_view::npos) {
        console.Line(NulWarning(name, nul, bytes.size()));
    }
}

// Reads, decodes, warns and writes in that order. Each way to fail prints its own error line and
// returns false, and the two kinds of exception caught here end this job only, so the caller need
// not report again.
bool RunHtml5Job(const Job& job, const BatchOptions& options, const PathRules& rules, Console& console) {
    try {
        // Shared by the read and the write: each call leaves its cause here, and the message for a
        // failure is made before the variable is used again.
        int error = 0;
        const std::optional<html5::SourceFile> file = html5::ReadSourceFile(job.source, error);
        if (!file) {
            console.Error("tarnwick: " + Shown(job.source) + ": " + kUnableToOpenInputFile + Cause(error));
            return false;
        }
        const html5::SourceText text = html5::DecodeSource(file->bytes, options.html5.encoding);
        // Comes before the write, so the warnings about the source appear even when its page
        // cannot be opened.
        WarnAboutText(file->bytes, text, job.source, options, console);
        const std::string href =
            options.html5.stylesheet.empty() ? std::string() : StylesheetHref(options, job.outputDir);
        html5::PageOptions page = Html5PageOptions(options, std::string(NamePart(job.source, rules)), href, rules);
        page.modified = file->modified;
        // The source file is handed over along with the text, so that the page can be compared
        // with it.
        if (!html5::WritePageFile(job.page, text.Text(), page, *file, error)) {
            // Code 0: the page is the source itself, which is never written over.
            console.Error("tarnwick: " + Shown(job.source) + ": " + kUnableToOpenOutputFile +
                          (error == 0 ? std::string(" (the page is the source itself)") : PageCause(error)));
            return false;
        }
        // Reached only after a successful write, so standard output lists finished pages. The
        // encoding follows the name, as in "(windows-1252, detected)" when it was worked out and
        // not given.
        if (options.verbose) {
            console.Out(ShownOut(job.page) + " (" + text.encoding + (text.detected ? ", detected)" : ")"));
        }
        return true;
    } catch (const FileError& e) {
        std::string line = "tarnwick: " + Shown(e.path()) + ": " + e.reason();
        // The failing path may be another file than the source, such as the page; the line then
        // also names the source being converted, so that the user can tell which job it was.
        if (e.path() != job.source) line += " (converting " + Shown(job.source) + ")";
        console.Error(line);
    } catch (const std::bad_alloc&) {
        console.Error("tarnwick: " + Shown(job.source) + ": out of memory");
    }
    return false;
}

namespace {

// The folders that get the shared stylesheet: the output folder, else each page's own.
std::set<std::string> StylesheetFolders(const Plan& plan, const BatchOptions& options) {
    // A set, so that a folder shared by many pages gets its stylesheet once.
    std::set<std::string> folders;
    if (!options.outputDir.empty()) {
        folders.insert(options.outputDir);
    } else {
        // The first job's folder stands for the whole task, so a task needs at least one job.
        for (const PageTask& task : plan.tasks) folders.insert(task.jobs.front().outputDir);
    }
    return folders;
}

}  // namespace

// Returns only the reason, as the end of a sentence: main puts the option and the name before it
// and stops with a usage error. It must run before anything is written, and it goes over the same
// folders as WriteStylesheets, so that what is checked is what is written.
std::optional<std::string> StylesheetConflict(const Plan& plan, const BatchOptions& options, bool site,
                                              const PathRules& rules) {
    const std::string& name = options.html5.stylesheet;
    if (name.empty()) return std::nullopt;
    std::string lower;
    // Lowers ASCII letters only and whatever the locale: "A.LSP" becomes "a.lsp", and the bytes of
    // other characters stay as they are.
    for (const unsigned char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower.size() >= 4 && lower.ends_with(".lsp")) return "a name ending in .lsp is the name of a source";
    if (site && (name == "index.html" || name == "symbols.json")) return "the site writes its own " + name;
    // Comparing names is enough here, because the image is copied into the folders that receive
    // pages.
    if (!options.background.empty() && name == NamePart(options.background, rules)) {
        return "the background image's copy has that name";
    }
    // The first folder with a clash decides; the others are not looked at.
    for (const std::string& folder : StylesheetFolders(plan, options)) {
        if (const auto taken = PlaceTaken(plan, (fs::path(folder) / name).string())) {
            return "it would take the place of " + *taken;
        }
    }
    return std::nullopt;
}

// The folders must exist by now: main creates them before this call. A failure in one folder does
// not keep the others from getting their stylesheet.
bool WriteStylesheets(const Plan& plan, const BatchOptions& options, Console& console) {
    const std::set<std::string> folders = StylesheetFolders(plan, options);
    // Built once, since the text depends on the theme alone and not on the folder.
    const std::string css = html5::StyleSheet(options.html5.theme);
    bool ok = true;
    for (const std::string& folder : folders) {
        const std::string path = (fs::path(folder) / options.html5.stylesheet).string();
        try {
            int error = 0;
            if (!html5::WritePageFile(path, css, "", error)) {
                console.Error("tarnwick: " + Shown(path) + ": cannot write the stylesheet: " + (error != 0 ? SystemErrorText(error) : ""));
                ok = false;
            }
        } catch (const FileError& e) {
            console.Error("tarnwick: " + Shown(e.path()) + ": " + e.reason());
            ok = false;
        }
    }
    return ok;
}

}  // namespace tarnwick::cli
