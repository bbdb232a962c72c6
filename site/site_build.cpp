// The build of a site: sources put in site order, the first pass (read, decode, facts)
// and the second (the annotated pages) each on a pool of workers writing only their own
// slot, so the result does not depend on which worker finishes first.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "site_model.hpp"
#include "site_pages.hpp"
#include "site_text.hpp"
#include "tarnwick/job_texts.hpp"
#include "tarnwick/site/site.hpp"

namespace fs = std::filesystem;

namespace tarnwick::site {

namespace {

// The decoded texts are kept from the first pass to the second up to this many bytes in
// all; beyond it the second pass reads and decodes its sources again.
constexpr std::size_t kKeptTextBudget = std::size_t{512} << 20;

template <typename Work>
void Parallel(std::size_t count, unsigned jobs, SiteHost& host, Work work) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (;;) {
            if (host.Interrupted()) return;
            const std::size_t n = next.fetch_add(1);
            if (n >= count) return;
            work(n);
        }
    };
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(jobs, count));
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

std::string Generic(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal().generic_string();
}

std::string Folded(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool ReadBytes(const std::string& path, std::string& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(path), ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes a temporary beside the file and renames it over the file, so that a failed
// write never leaves half a page. False with `why` set when it fails.
bool WriteWhole(const std::string& path, std::string_view bytes, std::string& why) {
    const std::string temporary = path + ".tarnwick-tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (out) out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(fs::path(temporary), ignored);
            why = kUnableToOpenOutputFile;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(fs::path(temporary), fs::path(path), ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(fs::path(temporary), ignored);
        why = std::string(kUnableToOpenOutputFile) + " (" + ec.message() + ")";
        return false;
    }
    return true;
}

std::optional<std::int64_t> ModifiedTime(const std::string& path) {
    std::error_code ec;
    const auto time = fs::last_write_time(fs::path(path), ec);
    if (ec) return std::nullopt;
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

struct Slot {
    html5::SourceText text;
    bool kept = false;
    std::string error;  // why the source could not be read
};

}  // namespace

SiteResult BuildSite(const std::vector<SiteSource>& given, const SiteOptions& options, SiteHost& host) {
    const fs::path root(options.root);
    const std::string rootText = Generic(root);

    // Site order: by page path below the root, whatever the order given.
    std::vector<SourceEntry> sources;
    sources.reserve(given.size());
    for (const SiteSource& s : given) {
        SourceEntry e;
        e.source = s.source;
        e.page = s.page;
        e.pageRel = fs::path(Generic(s.page)).lexically_relative(rootText).generic_string();
        const std::size_t slash = e.pageRel.rfind('/');
        e.sourceRel = (slash == std::string::npos ? std::string() : e.pageRel.substr(0, slash + 1)) +
                      fs::path(s.source).filename().string();
        e.location = Folded(Generic(s.source));
        sources.push_back(std::move(e));
    }
    std::sort(sources.begin(), sources.end(),
              [](const SourceEntry& a, const SourceEntry& b) { return a.pageRel < b.pageRel; });

    SiteResult result;
    std::vector<Slot> slots(sources.size());
    std::atomic<std::size_t> keptBytes{0};

    // First pass: each source read, decoded and its facts collected.
    Parallel(sources.size(), options.jobs, host, [&](std::size_t n) {
        SourceEntry& e = sources[n];
        Slot& slot = slots[n];
        std::string bytes;
        try {
            if (!ReadBytes(e.source, bytes)) {
                slot.error = kUnableToOpenInputFile;
                return;
            }
            slot.text = html5::DecodeSource(bytes, options.encoding);
            host.Decoded(e.source, slot.text);
            e.facts = lisp::CollectFacts(slot.text.text);
        } catch (const std::bad_alloc&) {
            slot.error = "out of memory";
            return;
        }
        e.read = true;
        std::unordered_set<std::string> leaked, conventional;
        for (const lisp::Global& g : e.facts.globals) (g.conventional ? conventional : leaked).insert(lisp::NameKey(g.name));
        e.globals = leaked.size();
        e.conventionalGlobals = conventional.size();
        if (keptBytes.fetch_add(slot.text.text.size()) + slot.text.text.size() <= kKeptTextBudget) {
            slot.kept = true;
        } else {
            slot.text = {};
        }
    });
    if (host.Interrupted()) {
        result.interrupted = true;
        return result;
    }

    const LinkTable links(sources);
    std::vector<NotRead> notRead;
    for (std::size_t n = 0; n < sources.size(); ++n) {
        if (!slots[n].error.empty()) notRead.push_back({sources[n].sourceRel, slots[n].error});
    }

    // Second pass: the pages.
    std::atomic<std::size_t> written{0}, failed{0};
    Parallel(sources.size(), options.jobs, host, [&](std::size_t n) {
        SourceEntry& e = sources[n];
        Slot& slot = slots[n];
        if (!e.read) {
            host.Error("tarnwick: " + e.source + ": " + slot.error);
            failed.fetch_add(1);
            host.SourceDone(e.source);
            return;
        }
        try {
            if (!slot.kept) {
                std::string bytes;
                if (!ReadBytes(e.source, bytes)) {
                    host.Error("tarnwick: " + e.source + ": " + kUnableToOpenInputFile);
                    failed.fetch_add(1);
                    host.SourceDone(e.source);
                    return;
                }
                slot.text = html5::DecodeSource(bytes, options.encoding);
            }
            html5::PageOptions page = options.page;
            page.title = fs::path(e.source).filename().string();
            page.modified = ModifiedTime(e.source);
            page.extraStyle = kNoteStyle;
            if (!options.stylesheet.empty()) {
                page.stylesheet.clear();
                AppendHref(page.stylesheet, RelativePath(e.pageRel, options.stylesheet));
            }
            const html5::Annotations notes = PageNotes(sources, links, n, slot.text.text);
            std::string html;
            html5::WritePage(html, slot.text.text, page, &notes);
            std::string why;
            if (!WriteWhole(e.page, html, why)) {
                host.Error("tarnwick: " + e.page + ": " + why + " (converting " + e.source + ")");
                failed.fetch_add(1);
            } else {
                written.fetch_add(1);
                host.PageWritten(e.page, slot.text);
            }
            slot.text = {};
        } catch (const std::bad_alloc&) {
            host.Error("tarnwick: " + e.source + ": out of memory");
            failed.fetch_add(1);
        }
        host.SourceDone(e.source);
    });
    result.written = written.load();
    result.failed = failed.load();
    if (host.Interrupted()) {
        result.interrupted = true;
        return result;
    }

    for (const auto& [name, text] : {std::pair<std::string, std::string>{"index.html", IndexPage(sources, links, notRead)},
                                     {"symbols.json", SymbolsJson(sources, links)}}) {
        const std::string path = (root / name).string();
        std::string why;
        if (WriteWhole(path, text, why)) {
            host.FileWritten(path);
        } else {
            host.Error("tarnwick: " + path + ": " + why);
            ++result.failed;
        }
    }
    return result;
}

}  // namespace tarnwick::site
