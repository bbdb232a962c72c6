// Standard input to standard output. The html5 page is written from memory; the classic
// engine converts files only, so its source goes to a private temporary folder under the
// page's title (the engine puts the path it is given into the page), and its page comes
// back from there.
#include "standard_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "classic_job_host.hpp"
#include "console.hpp"
#include "html5_job.hpp"
#include "shown_names.hpp"
#include "tarnwick/conversion_job.hpp"
#include "tarnwick/file_error.hpp"
#include "tarnwick/html5/page_files.hpp"
#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/html5/source_text.hpp"
#include "source_warnings.hpp"

namespace fs = std::filesystem;

namespace tarnwick::cli {

namespace {

// On failure errno holds the cause.
bool ReadAll(std::FILE* f, std::string& bytes) {
    char buffer[64 * 1024];
    // Cleared so that a value found after a failure comes from this read and not from an earlier
    // call.
    errno = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        bytes.append(buffer, n);
        // A short read means the end or an error, and ferror tells which. Input of exactly 64 KiB
        // takes a second read, which returns 0.
        if (n < sizeof buffer) return std::ferror(f) == 0;
    }
}

bool WriteAll(std::FILE* f, std::string_view bytes) {
    errno = 0;
    // The flush brings out errors that buffering would hide until the stream is closed, such as a
    // full disk.
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
}

// The classic page of `bytes`, converted in a temporary folder; nothing on failure
// (reported). The title has passed ClassicTitleIsUsable.
std::optional<std::string> ClassicPage(const std::string& bytes, const Options& options, const PathRules& rules,
                                       Console& console) {
    const std::string& title = options.title;
    const fs::path relative = fs::path(title).lexically_normal();
    std::error_code ec;
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = static_cast<int>(getpid());
#endif
    const fs::path temporaries = fs::temp_directory_path(ec);
    if (ec) {
        // Not the current folder instead: the run would create and remove a folder there.
        console.Error("tarnwick: cannot create a temporary folder: the folder of temporary files (TMPDIR) is not "
                      "usable: " + ec.message());
        return std::nullopt;
    }
    const fs::path base = temporaries / ("tarnwick-stdin-" + std::to_string(pid));
    fs::path folder;
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
        const fs::path candidate = base.string() + "-" + std::to_string(attempt);
        // create_directory returns false without an error when the folder exists, so the next
        // number is tried: if -0 is there, -1 is made. A folder that was already there is never
        // taken over, which matters because the whole folder is deleted at the end.
        if (fs::create_directory(candidate, ec) && !ec) folder = candidate;
    }
    if (folder.empty()) {
        console.Error("tarnwick: " + Shown(base.string()) + "-N: cannot create a temporary folder: " + ec.message());
        return std::nullopt;
    }
    std::optional<std::string> page;
    const fs::path previous = fs::current_path(ec);
    try {
        // The current folder changes so that the title, handed on as a relative path, is found
        // here. The change holds for the whole process: until it is undone below, every relative
        // path resolves in the temporary folder.
        fs::current_path(folder);
        // A title such as "a/b.lsp" needs its folder "a" before the source can be created.
        if (relative.has_parent_path()) fs::create_directories(relative.parent_path());
        {
            std::FILE* f = std::fopen(relative.string().c_str(), "wb");
            if (f == nullptr || !WriteAll(f, bytes)) {
                if (f != nullptr) std::fclose(f);
                throw FileError(FileError::Cause::Generic, title, 0, "cannot write the temporary source");
            }
            // WriteAll has flushed already, so this close has no data left to write. It comes
            // before the conversion, which opens the same file by its name.
            std::fclose(f);
        }
        CliJobHost host(options.batch.visualLisp);
        const JobOutcome outcome = ConvertFile(host, title, options.batch.background, ".", rules);
        if (outcome.status != JobStatus::Converted) {
            console.Error("tarnwick: " + Shown(title) + ": " + OpenFailure(outcome, host.Message()));
        }
        // Fewer text bytes than source bytes means the text stopped at a NUL, and its length is
        // that NUL's offset: 4 of 10 bytes reports offset 4 and 6 bytes left out.
        if (outcome.status == JobStatus::Converted && outcome.textBytes < outcome.sourceBytes &&
            !options.batch.quiet) {
            console.Line(NulWarning(Shown(title), outcome.textBytes, outcome.sourceBytes));
        }
        if (outcome.status == JobStatus::Converted) {
            std::FILE* f = std::fopen(host.OutputPath().c_str(), "rb");
            std::string html;
            // Set only after a complete read, so a partly read page is never returned.
            if (f != nullptr && ReadAll(f, html)) page = std::move(html);
            if (f != nullptr) std::fclose(f);
        }
    } catch (const FileError& e) {
        console.Error("tarnwick: " + e.path() + ": " + e.reason());
    } catch (const fs::filesystem_error& e) {
        console.Error(std::string("tarnwick: ") + e.what());
    }
    // Also reached after the errors caught above. The process leaves the folder before deleting
    // it, since Windows does not remove a current folder. Both calls take `ec`, so a failed
    // clean-up does not throw and the page is still returned.
    fs::current_path(previous, ec);
    fs::remove_all(folder, ec);
    return page;
}

}  // namespace

// Accepts a title that, once normalized, names a file below the folder ClassicPage creates.
// Folding comes first so that hidden climbs show: "a/../../b.lsp" becomes "../b.lsp" and is
// refused for its first part. "dir/" is refused for its empty file name, and on Windows "C:b.lsp"
// for its root name. The test for an empty title must stay first, because an empty path has no
// first part to dereference.
bool ClassicTitleIsUsable(const std::string& title) {
    if (title.empty()) return false;
    const fs::path relative = fs::path(title).lexically_normal();
    const fs::path name = relative.filename();
    return !relative.is_absolute() && !relative.has_root_name() && *relative.begin() != ".." && !name.empty() &&
           name != "." && name != "..";
}

// Reads all the input, then builds the whole page in memory, and writes only at the end, so a
// failed conversion leaves stdout without a partial page. Returns 0 or kExitFailure.
int ConvertStandardInput(const Options& options, const PathRules& rules) {
#ifdef _WIN32
    // Text mode would turn CR LF into LF on input, stop at Ctrl-Z and add a CR to each LF written,
    // so both streams are switched before the first read.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Console console(false, 1);
    std::string bytes;
    if (StandardInputWasClosed()) {
        console.Error(std::string("tarnwick: standard input: ") + std::strerror(EBADF));
        return kExitFailure;
    }
    if (!ReadAll(stdin, bytes)) {
        // The C standard does not require fread to set errno; EIO stands in, so the message never
        // gives "success" as the cause.
        const int error = errno != 0 ? errno : EIO;
        console.Error(std::string("tarnwick: standard input: ") + std::strerror(error));
        return kExitFailure;
    }
    std::string page;
    try {
        if (options.batch.format == Format::Html5) {
            const html5::SourceText text = html5::DecodeSource(bytes, options.batch.html5.encoding);
            WarnAboutText(bytes, text, options.title, options.batch, console);
            const std::string href = options.batch.html5.stylesheet.empty() ? std::string()
                                                                            : UrlOfName(options.batch.html5.stylesheet);
            html5::WritePage(page, text.Text(), Html5PageOptions(options.batch, options.title, href, rules));
            if (options.batch.verbose) console.Line("tarnwick: " + options.title + ": " + text.encoding);
        } else {
            std::optional<std::string> classic = ClassicPage(bytes, options, rules, console);
            if (!classic) return kExitFailure;
            page = std::move(*classic);
        }
    } catch (const std::bad_alloc&) {
        console.Error("tarnwick: standard input: out of memory");
        return kExitFailure;
    }
    if (!WriteAll(stdout, page)) {
        const int error = errno != 0 ? errno : EIO;
        console.Error(std::string("tarnwick: write error: ") + std::strerror(error));
        return kExitFailure;
    }
    return 0;
}

}  // namespace tarnwick::cli
