// Expands the command line's sources into jobs: a folder gives its *.lsp files (any
// case, sorted; -r descends and mirrors the sub-folders below -o); a file named twice is
// converted once, and jobs that map to one page are grouped so that the later one on
// the command line wins.
#include "source_plan.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "tarnwick/conversion_job.hpp"
#include "tarnwick/job_texts.hpp"
#include "shown_names.hpp"

namespace fs = std::filesystem;

namespace tarnwick::cli {

namespace {

// A folder scan takes the names that end in ".lsp" in any case, whatever comes before:
// "a.lsp", "x.LSP", ".hidden.lsp" and ".lsp" alike.
bool IsLispSource(const fs::path& p) {
    const std::string name = p.filename().string();
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == ".lsp";
}

// The text the engine receives: on Windows its separator is the backslash only.
std::string EngineText(std::string text, const PathRules& rules) {
    if (rules.separator != '/') std::replace(text.begin(), text.end(), '/', rules.separator);
    return text;
}

std::string Message(const std::string& path, const std::string& what) {
    return "tarnwick: " + Shown(path) + ": " + what;
}

// One spelling for every path that names the same file: links resolved, "." and ".."
// folded. Folders are resolved once each, so a batch of thousands of files in a few
// folders costs at most one status call per file. A page replaces a link that has its
// name, so a page's key resolves its folder only (`followLink` false), as does a file
// that its folder's scan saw as no link.
class PathKeys {
public:
    std::string Key(const std::string& text, bool followLink = true) {
        const fs::path path(text);
        std::error_code ec;
        if (followLink && fs::is_symlink(fs::symlink_status(path, ec))) return Resolve(path);
        fs::path parent = path.parent_path();
        auto [it, fresh] = m_folders.try_emplace(parent.string());
        if (fresh) it->second = Resolve(parent.empty() ? fs::path(".") : parent);
        return (fs::path(it->second) / path.filename()).string();
    }

private:
    static std::string Resolve(const fs::path& path) {
        std::error_code ec;
        fs::path key = fs::weakly_canonical(path, ec);
        if (ec) key = fs::absolute(path, ec).lexically_normal();
        return key.string();
    }

    std::unordered_map<std::string, std::string> m_folders;
};

struct Expanded {
    std::string source;
    std::string relativeDir;  // below a folder argument, for mirroring under -o
    bool link = true;         // may be a symbolic link; false when the folder's scan said it is none
};

// The files found in the order of their paths, as the paths' own comparison gives it (name
// by name). Where a path is its text with '/' between names, that order is the texts'
// order with each '/' taken as less than any byte of a name: the texts are compared so,
// not the paths (which are taken apart into names at each comparison).
void SortByPath(std::vector<std::pair<fs::path, bool>>& found) {
#if defined(_WIN32)
    std::sort(found.begin(), found.end());
#else
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(found.size());
    for (std::size_t n = 0; n < found.size(); ++n) {
        std::string key = found[n].first.native();
        std::replace(key.begin(), key.end(), '/', '\0');
        keys.emplace_back(std::move(key), n);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<fs::path, bool>> sorted;
    sorted.reserve(found.size());
    for (const auto& key : keys) sorted.push_back(std::move(found[key.second]));
    found = std::move(sorted);
#endif
}

void ExpandFolder(const fs::path& root, bool recursive, std::vector<Expanded>& out, Plan& plan) {
    // With each file whether the scan saw it as a link: the folder's entry tells, so the
    // plan needs no status call of its own for a file that is none.
    std::vector<std::pair<fs::path, bool>> found;
    std::error_code ec;
    const auto options = fs::directory_options::skip_permission_denied;
    const auto take = [&](const fs::directory_entry& entry) {
        std::error_code fileEc;
        if (IsLispSource(entry.path()) && entry.is_regular_file(fileEc)) {
            found.emplace_back(entry.path(), entry.is_symlink(fileEc) || fileEc);
        }
    };
    if (recursive) {
        // Symbolic links to folders are not followed, so a link loop cannot trap the walk.
        fs::recursive_directory_iterator it(root, options, ec), end;
        for (; !ec && it != end; it.increment(ec)) take(*it);
    } else {
        fs::directory_iterator it(root, options, ec), end;
        for (; !ec && it != end; it.increment(ec)) take(*it);
    }
    if (ec) plan.errors.push_back(Message(root.string(), "cannot read folder: " + ec.message()));
    SortByPath(found);
    for (const auto& [p, link] : found) {
        fs::path rel = p.parent_path().lexically_relative(root);
        out.push_back({p.string(), rel == "." ? std::string() : rel.string(), link});
    }
}

}  // namespace

Plan MakePlan(const PlanOptions& options, const PathRules& rules) {
    Plan plan;
    std::vector<Expanded> expanded;
    for (const std::string& arg : options.sources) {
        std::error_code ec;
        if (fs::is_directory(fs::path(arg), ec)) {
            const std::size_t before = expanded.size();
            ExpandFolder(fs::path(arg), options.recursive, expanded, plan);
            if (expanded.size() == before) plan.warnings.push_back(Message(arg, "warning: no *.lsp files in this folder"));
        } else {
            // A file, or a path that does not exist: the job reports what it cannot open.
            expanded.push_back({arg, std::string(), true});
        }
    }

    // A page never overwrites another source of the same batch.
    PathKeys keys;
    std::unordered_map<std::string, std::string> sourceOfKey;
    std::vector<std::string> sourceKeys;
    sourceKeys.reserve(expanded.size());
    for (const Expanded& e : expanded) {
        sourceKeys.push_back(keys.Key(e.source, e.link));
        sourceOfKey.try_emplace(sourceKeys.back(), e.source);
    }

    std::unordered_set<std::string> firstMention;
    std::unordered_map<std::string, std::size_t> taskOfPage;
    for (std::size_t n = 0; n < expanded.size(); ++n) {
        const Expanded& e = expanded[n];
        // The same file again (a folder given twice, a file and its folder, a link to
        // it): its first mention stands.
        if (!firstMention.insert(sourceKeys[n]).second) continue;
        Job job;
        if (options.outputDir.empty()) {
            fs::path parent = fs::path(e.source).parent_path();
            job.outputDir = parent.empty() ? std::string(".") : parent.string();
        } else {
            fs::path dir = fs::path(options.outputDir);
            if (!e.relativeDir.empty()) dir /= e.relativeDir;
            job.outputDir = dir.string();
        }
        job.source = EngineText(e.source, rules);
        job.outputDir = EngineText(job.outputDir, rules);
        job.page = DerivePaths(job.source, options.background, job.outputDir, rules).outputPath;

        const std::string key = keys.Key(job.page, false);
        if (auto other = sourceOfKey.find(key); other != sourceOfKey.end() && key != sourceKeys[n]) {
            plan.errors.push_back(Message(job.source, std::string(kUnableToOpenOutputFile) + " (its page " +
                                                          Shown(job.page) + " is the source " + Shown(other->second) + ")"));
            continue;
        }
        auto [it, fresh] = taskOfPage.try_emplace(key, plan.tasks.size());
        if (fresh) {
            plan.tasks.emplace_back();
        } else {
            const Job& earlier = plan.tasks[it->second].jobs.back();
            plan.warnings.push_back("tarnwick: warning: " + Shown(job.source) + " and " + Shown(earlier.source) +
                                    " map to the same page " + Shown(job.page) + "; " + Shown(job.source) + " wins");
        }
        plan.tasks[it->second].jobs.push_back(std::move(job));
        ++plan.jobCount;
    }
    return plan;
}

std::optional<std::string> PlaceTaken(const Plan& plan, const std::string& path) {
    const auto same = [](const fs::path& a, const fs::path& b) {
        if (a.lexically_normal() == b.lexically_normal()) return true;
        std::error_code ec;
        return fs::equivalent(a, b, ec) && !ec;
    };
    for (const PageTask& task : plan.tasks) {
        for (const Job& job : task.jobs) {
            if (same(path, job.page)) return "the page of " + Shown(job.source);
            if (same(path, job.source)) return "the source " + Shown(job.source);
        }
    }
    return std::nullopt;
}

}  // namespace tarnwick::cli
