// The build of a site: sources put in site order, the first pass (read, decode, facts)
// and the second (the annotated pages) each on a pool of workers writing only their own
// slot, so the result does not depend on which worker finishes first.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <new>
#include <system_error>
#include <thread>

#include "parallel.hpp"
#include "site_model.hpp"
#include "site_pages.hpp"
#include "site_text.hpp"
#include "tarnwick/file_error.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/html5/page_files.hpp"
#include "tarnwick/job_texts.hpp"
#include "tarnwick/lisp/token_tape.hpp"
#include "tarnwick/site/site.hpp"

namespace fs = std::filesystem;

namespace tarnwick::site {

namespace {

std::string Generic(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal().generic_string();
}

// Whether a path as it stands is what Generic makes of it: absolute, its names between
// single slashes, none of them "." or "..". Only where paths are POSIX ones; elsewhere
// the path operations decide.
bool IsGeneric(std::string_view path) {
#if defined(_WIN32)
    (void)path;
    return false;
#else
    if (path.empty() || path[0] != '/') return false;
    if (path.size() == 1) return true;
    for (std::size_t at = 1; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(at, end - at);
        if (name.empty() || name == "." || name == "..") return false;
        at = end + 1;
    }
    return true;
#endif
}

// Generic, with the path operations (and a look at the working folder) only for a path
// that is not such a path already, or relative and not one once it is put after
// `workingFolder` (Generic of the working folder, looked at once for a build).
std::string Generic(const std::string& path, const std::string& workingFolder) {
    if (IsGeneric(path)) return path;
    if (!path.empty() && path[0] != '/' && IsGeneric(workingFolder)) {
        std::string joined = workingFolder;
        if (joined.back() != '/') joined += '/';
        joined += path;
        if (IsGeneric(joined)) return joined;
    }
    return Generic(fs::path(path));
}

// `path` relative to the folder `root` (both Generic): the path operations only where
// the path is not below the root as it stands.
std::string RelativeTo(const std::string& path, const std::string& root) {
    if (IsGeneric(path) && IsGeneric(root)) {
        const std::size_t prefix = root.size() == 1 ? 1 : root.size() + 1;
        if (path.size() > prefix && path.compare(0, root.size(), root) == 0 && path[prefix - 1] == '/') {
            return path.substr(prefix);
        }
    }
    return fs::path(path).lexically_relative(root).generic_string();
}

std::string Folded(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

struct Slot {
    html5::SourceText text;
    lisp::TokenTape tape;  // the text's tokens, kept with it
    std::optional<std::int64_t> modified;
    bool kept = false;
    bool builtinCalls = false;  // the facts hold the calls of built-in names too
    std::string error;      // why the source could not be read
    std::string pageError;  // why its page could not be written
};

// An open failure's message with the cause, when it is known, from the file layer's
// code: a source's (a device or a FIFO is "not a regular file") or a page's.
std::string OpenFailure(const char* message, int code) {
    std::string text = message;
    if (code != 0) text += " (" + OpenErrorText(code) + ")";
    return text;
}

std::string PageOpenFailure(const char* message, int code) {
    std::string text = message;
    if (code != 0) text += " (" + SystemErrorText(code) + ")";
    return text;
}

// Reads a source; nothing (with `error` set) when it cannot be opened. Throws FileError.
std::optional<html5::SourceFile> Read(const std::string& path, std::string& error) {
    int code = 0;
    std::optional<html5::SourceFile> file = html5::ReadSourceFile(path, code);
    if (!file) error = OpenFailure(kUnableToOpenInputFile, code);
    return file;
}

// Frees a slot's text and its tokens. The text is moved out to go: an empty string
// assigned to it would be copied into the room it has, which would stay taken.
void DropText(Slot& slot) {
    { const html5::SourceText gone = std::move(slot.text); }
    slot.text = {};
    slot.tape = {};
}

char FoldedByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How many names, as keys (ASCII letters folded), the globals hold that are conventional
// or that are not: a worker's kept table of their numbers, by a hash of the key, rather
// than a set with a node and a key made for each.
std::size_t DistinctKeys(const std::vector<lisp::Global>& globals, bool conventional) {
    const auto hashOf = [](std::string_view name) {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (const char c : name) h = (h ^ static_cast<unsigned char>(FoldedByte(c))) * 0x100000001b3ULL;
        return h ^ (h >> 29);
    };
    const auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t n = 0; n < a.size(); ++n) {
            if (FoldedByte(a[n]) != FoldedByte(b[n])) return false;
        }
        return true;
    };
    std::size_t size = 16;
    while (size < 2 * globals.size()) size *= 2;
    thread_local std::vector<std::uint32_t> t_slots;  // a global's number + 1; 0: free
    std::vector<std::uint32_t>& slots = t_slots;
    slots.assign(size, 0);
    std::size_t distinct = 0;
    for (std::size_t g = 0; g < globals.size(); ++g) {
        if (globals[g].conventional != conventional) continue;
        const std::string_view name = globals[g].name;
        std::size_t at = hashOf(name) & (size - 1);
        for (; slots[at] != 0; at = (at + 1) & (size - 1)) {
            if (same(globals[slots[at] - 1].name, name)) break;
        }
        if (slots[at] != 0) continue;
        slots[at] = static_cast<std::uint32_t>(g + 1);
        ++distinct;
    }
    return distinct;
}

void ReportFileError(SiteHost& host, const FileError& e, const std::string& source) {
    host.Error(e.path(), e.reason(), e.path() != source ? source : std::string());
}

}  // namespace

// Everything a build made that lives until its end; the link table views the sources.
struct SiteModel {
    unsigned jobs = 1;
    std::vector<SourceEntry> sources;
    std::vector<Slot> slots;
    std::optional<LinkTable> links;
    std::optional<PageNames> names;
    std::vector<std::size_t> definitionNumbers;
    std::vector<std::string> rows;
    std::vector<SymbolParts> symbols;
    std::vector<NotRead> notRead;
    std::vector<std::string_view> json;
};

void SiteModelFree::operator()(SiteModel* model) const noexcept {
    // The facts of a large run are millions of small blocks: freed by all workers.
    try {
        ParallelFor(model->sources.size(), model->jobs, [&](std::size_t n) {
            model->sources[n] = SourceEntry();
            if (n < model->slots.size()) model->slots[n] = Slot();
            if (n < model->symbols.size()) model->symbols[n] = SymbolParts();
            if (n < model->rows.size()) model->rows[n] = std::string();
        });
    } catch (...) {
        // No workers to be had: the rest is freed here.
    }
    delete model;
}

void KeepUntilExit(std::unique_ptr<SiteModel, SiteModelFree> model) {
    // Reachable from here, and never freed at exit.
    static std::atomic<SiteModel*> kept{nullptr};
    SiteModel* const before = kept.exchange(model.release());
    if (before) SiteModelFree()(before);
}

SiteResult BuildSite(const std::vector<SiteSource>& given, const SiteOptions& options, SiteHost& host) {
    const fs::path root(options.root);
    const std::string rootText = Generic(root);
    std::string workingFolder;
    {
        std::error_code ec;
        const fs::path here = fs::current_path(ec);
        if (!ec) workingFolder = Generic(here);
    }

    SiteResult result;
    result.model.reset(new SiteModel());
    SiteModel& model = *result.model;
    model.jobs = options.jobs;

    // Site order: by page path below the root, whatever the order given.
    // Each entry's paths made by the workers (a few path operations and a look at the
    // working folder each, for thousands of sources).
    std::vector<SourceEntry>& sources = model.sources;
    sources.resize(given.size());
    ParallelFor(given.size(), options.jobs, [&](std::size_t n) {
        const SiteSource& s = given[n];
        SourceEntry& e = sources[n];
        e.source = s.source;
        e.page = s.page;
        e.pageRel = RelativeTo(Generic(s.page, workingFolder), rootText);
        const std::size_t slash = e.pageRel.rfind('/');
        e.sourceRel = (slash == std::string::npos ? std::string() : e.pageRel.substr(0, slash + 1)) +
                      fs::path(s.source).filename().string();
        e.location = Folded(Generic(s.source, workingFolder));
    });
    std::sort(sources.begin(), sources.end(),
              [](const SourceEntry& a, const SourceEntry& b) { return a.pageRel < b.pageRel; });

    const auto stop = [&] { return host.Interrupted(); };
    std::vector<Slot>& slots = model.slots;
    slots.resize(sources.size());
    std::atomic<std::size_t> keptBytes{0};

    // First pass: each source read, decoded and its facts collected.
    ParallelFor(sources.size(), options.jobs, [&](std::size_t n) {
        SourceEntry& e = sources[n];
        Slot& slot = slots[n];
        try {
            const std::optional<html5::SourceFile> file = Read(e.source, slot.error);
            if (!file) return;
            slot.modified = file->modified;
            slot.text = html5::DecodeSource(file->bytes, options.encoding);
            // The text is kept past the file's bytes: a copy of its own, of a file read whole.
            slot.text.Own();
            file->CheckWhole();
            host.Decoded(e.source, file->bytes, slot.text);
            // The calls of built-in names are needed only if the run defines one, known
            // after this pass: they are left out, and taken from the kept text then. A text
            // that will not be kept has them recorded now.
            slot.builtinCalls = keptBytes.load() + slot.text.Text().size() > options.keptTextBudget;
            e.facts = lisp::CollectFacts(slot.text.Text(), &slot.tape,
                                         slot.builtinCalls ? lisp::BuiltinCalls::Recorded : lisp::BuiltinCalls::Left);
        } catch (const FileError& error) {
            slot.error = error.reason();
            return;
        } catch (const std::bad_alloc&) {
            slot.error = "out of memory";
            return;
        }
        e.read = true;
        PrepareTexts(e);
        e.globals = DistinctKeys(e.facts.globals, false);
        e.conventionalGlobals = DistinctKeys(e.facts.globals, true);
        const std::size_t keeping = slot.text.Text().size() + slot.tape.Bytes();
        if (keptBytes.fetch_add(keeping) + keeping <= options.keptTextBudget) {
            slot.kept = true;
            // Kept to the second pass: the room the tokens did not take is given back.
            slot.tape.ShrinkToFit();
        } else {
            if (!slot.builtinCalls) {
                e.facts.calls = lisp::CollectFacts(slot.text.Text()).calls;
                slot.builtinCalls = true;
            }
            DropText(slot);
        }
    }, stop);
    if (host.Interrupted()) {
        result.interrupted = true;
        return result;
    }

    // A call of a built-in name reaches a definition only when the run defines such a name;
    // else it is neither linked nor listed, and the link table need not know it. When the
    // run does (rarely), each kept text's tokens are walked again for all its calls.
    const bool builtinDefined =
        std::any_of(sources.begin(), sources.end(), [](const SourceEntry& e) { return e.definesBuiltin; });
    ParallelFor(sources.size(), options.jobs, [&](std::size_t n) {
        SourceEntry& e = sources[n];
        Slot& slot = slots[n];
        if (!e.read) return;
        if (builtinDefined && !slot.builtinCalls) {
            e.facts.calls = lisp::CollectFactsFromTape(slot.text.Text(), slot.tape).calls;
        } else if (!builtinDefined && slot.builtinCalls) {
            std::vector<lisp::Call>& calls = e.facts.calls;
            std::erase_if(calls, [](const lisp::Call& c) { return c.builtin; });
            // Most calls are of built-ins: the room they took is given back.
            calls.shrink_to_fit();
        }
    });
    const LinkTable& links = model.links.emplace(sources, options.jobs);
    model.definitionNumbers = DefinitionNumbers(sources);
    const std::vector<std::size_t>& definitionNumbers = model.definitionNumbers;
    const PageNames& names = model.names.emplace(sources);
    std::vector<std::string>& rows = model.rows;
    rows.resize(sources.size());
    std::vector<SymbolParts>& symbols = model.symbols;
    symbols.resize(sources.size());

    // Second pass: the pages.
    std::atomic<std::size_t> written{0}, failed{0};
    ParallelFor(sources.size(), options.jobs, [&](std::size_t n) {
        SourceEntry& e = sources[n];
        Slot& slot = slots[n];
        if (!e.read) {
            host.Error(e.source, slot.error, {});
            failed.fetch_add(1);
            host.SourceDone(e.source);
            return;
        }
        try {
            if (!slot.kept) {
                std::string error;
                const std::optional<html5::SourceFile> file = Read(e.source, error);
                if (!file) {
                    host.Error(e.source, error, {});
                    slot.pageError = std::move(error);
                    failed.fetch_add(1);
                    host.SourceDone(e.source);
                    return;
                }
                slot.text = html5::DecodeSource(file->bytes, options.encoding);
                slot.text.Own();
                file->CheckWhole();
            }
            html5::PageOptions page = options.page;
            page.title = fs::path(e.source).filename().string();
            page.modified = slot.modified;
            page.extraStyle = kNoteStyle;
            if (!options.stylesheet.empty()) {
                page.stylesheet.clear();
                AppendHref(page.stylesheet, RelativePath(e.pageRel, options.stylesheet));
            }
            thread_local TextArena arena;
            arena.Clear();
            html5::Annotations notes = PageNotes(sources, names, links, n, slot.text.Text(), arena);
            // A text read again is read by the page.
            if (slot.kept) notes.tape = &slot.tape;
            int code = 0;
            if (!html5::WritePageFile(e.page, slot.text.Text(), page, &notes, e.source, code)) {
                slot.pageError = PageOpenFailure(kUnableToOpenOutputFile, code);
                host.Error(e.source, slot.pageError, {});
                failed.fetch_add(1);
            } else {
                written.fetch_add(1);
                host.PageWritten(e.page, slot.text);
            }
            DropText(slot);
            SymbolsOfSource(sources, links, n, definitionNumbers, symbols[n]);
            // The calls and globals of a source are read by its page and its records
            // alone: let go, as the run's are many and all else is kept to the end.
            std::vector<lisp::Call>().swap(e.facts.calls);
            std::vector<lisp::Global>().swap(e.facts.globals);
        } catch (const FileError& error) {
            ReportFileError(host, error, e.source);
            slot.pageError = std::string("page not written (") + error.reason() + ")";
            failed.fetch_add(1);
        } catch (const std::bad_alloc&) {
            slot.pageError = "out of memory";
            host.Error(e.source, slot.pageError, {});
            failed.fetch_add(1);
        }
        host.SourceDone(e.source);
    }, stop);
    result.written = written.load();
    result.failed = failed.load();
    if (host.Interrupted()) {
        result.interrupted = true;
        return result;
    }

    // A page that is not on disk is not linked from the index: its source is listed with
    // those not read, with why.
    std::vector<NotRead>& notRead = model.notRead;
    for (std::size_t n = 0; n < sources.size(); ++n) {
        const Slot& slot = slots[n];
        if (!slot.error.empty() || !slot.pageError.empty()) {
            notRead.push_back({sources[n].sourceRel, slot.error.empty() ? slot.pageError : slot.error});
        }
        if (!slot.pageError.empty()) sources[n].pageFailed = true;
    }
    ParallelFor(sources.size(), options.jobs, [&](std::size_t n) { rows[n] = IndexRow(sources, links, n); });

    // The index and symbols.json, each written by a worker of its own; symbols.json from
    // the sources' records as they stand, never joined in memory.
    model.json = SymbolsJsonPieces(symbols);
    const std::vector<std::string_view>& json = model.json;
    // Each worker keeps its file's outcome; both are told in one order, index first,
    // whichever finished first.
    struct Outcome {
        std::string path;
        bool written = false;
        int code = 0;
        std::optional<FileError> error;
    };
    Outcome outcomes[2];
    ParallelFor(2, std::min(options.jobs, 2u), [&](std::size_t which) {
        std::string indexText;
        const std::vector<std::string_view> index =
            which == 0 ? IndexPage(sources, links, notRead, rows, indexText) : std::vector<std::string_view>();
        const std::span<const std::string_view> pieces =
            which == 0 ? std::span<const std::string_view>(index) : std::span<const std::string_view>(json);
        Outcome& outcome = outcomes[which];
        outcome.path = (root / (which == 0 ? "index.html" : "symbols.json")).string();
        try {
            outcome.written = html5::WritePageFile(outcome.path, pieces, "", outcome.code);
        } catch (const FileError& error) {
            outcome.error = error;
        }
    });
    for (const Outcome& outcome : outcomes) {
        if (outcome.written) {
            host.FileWritten(outcome.path);
            continue;
        }
        if (outcome.error) {
            ReportFileError(host, *outcome.error, outcome.path);
        } else {
            host.Error(outcome.path, PageOpenFailure(kUnableToOpenOutputFile, outcome.code), {});
        }
        ++result.failed;
    }
    return result;
}

}  // namespace tarnwick::site
