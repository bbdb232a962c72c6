// The link table: every definition of the run by name, the calls that reach each one,
// and the source that each load names, found as the CAD program's loader finds a file.
#include <algorithm>
#include <filesystem>

#include "parallel.hpp"
#include "site_model.hpp"
#include "site_text.hpp"

namespace tarnwick::site {

namespace {

std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view FileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

LinkTable::LinkTable(const std::vector<SourceEntry>& sources, unsigned jobs) : m_sources(sources) {
    m_usedIn.resize(sources.size());
    m_loads.resize(sources.size());
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const SourceEntry& entry = sources[s];
        m_usedIn[s].resize(entry.facts.definitions.size());
        if (!entry.read) continue;
        m_byLocation.try_emplace(entry.location, s);
        m_byName[std::string(FileName(entry.location))].push_back(s);
        for (const lisp::Definition& d : entry.facts.definitions) m_builtinDefined = m_builtinDefined || d.builtin;
    }
    // Each shard scans every definition and takes those of its keys, in site order.
    m_shards = std::clamp<std::size_t>(jobs, 1, kMaxShards);
    m_definitions.resize(m_shards);
    ParallelFor(m_shards, jobs, [&](std::size_t shard) {
        DefinitionMap& map = m_definitions[shard];
        for (std::size_t s = 0; s < sources.size(); ++s) {
            const SourceEntry& entry = sources[s];
            if (!entry.read) continue;
            for (std::size_t d = 0; d < entry.facts.definitions.size(); ++d) {
                const std::string fallback = d < entry.definitionKeys.size() ? std::string() : lisp::NameKey(entry.facts.definitions[d].name);
                const std::string& key = d < entry.definitionKeys.size() ? entry.definitionKeys[d] : fallback;
                if (ShardOf(key) == shard) map[key].push_back({s, d, entry.facts.definitions[d].line});
            }
        }
    });
    for (const DefinitionMap& map : m_definitions) {
        for (const auto& [key, defs] : map) {
            if (defs.size() > 1) m_duplicates.push_back(key);
        }
    }
    std::sort(m_duplicates.begin(), m_duplicates.end());

    // Each source's calls and loads in parallel, in chunks of consecutive sources; each
    // chunk lists the uses it finds, then orders them by the source they reach (keeping
    // their order otherwise). Each source's uses are then gathered from the chunks in
    // order, so they stay in site order.
    m_callTargets.resize(sources.size());
    m_callLinks.resize(sources.size());
    const std::size_t chunks = std::max<std::size_t>(1, std::min<std::size_t>(sources.size(), std::size_t{jobs} * 4));
    struct Use {
        std::size_t target;  // the source of the definition reached
        std::size_t definition;
        CallRef call;
    };
    std::vector<std::vector<Use>> found(chunks);
    ParallelFor(chunks, jobs, [&](std::size_t chunk) {
        std::string key;
        std::vector<Use>& uses = found[chunk];
        for (std::size_t s = sources.size() * chunk / chunks; s < sources.size() * (chunk + 1) / chunks; ++s) {
            const lisp::SourceFacts& facts = sources[s].facts;
            m_callTargets[s].resize(facts.calls.size());
            m_callLinks[s].resize(facts.calls.size());
            for (std::size_t c = 0; c < facts.calls.size(); ++c) {
                const lisp::Call& call = facts.calls[c];
                // A built-in name reaches a definition only when the run defines one.
                if (call.builtin && !m_builtinDefined) continue;
                key.assign(call.name);
                for (char& ch : key) {
                    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
                }
                const DefinitionMap& map = Shard(key);
                const auto it = map.find(key);
                if (it == map.end()) continue;
                m_callTargets[s][c] = &it->second;
                const DefinitionRef& first = it->second.front();
                CallLink& link = m_callLinks[s][c];
                link.definitions = static_cast<std::uint32_t>(it->second.size());
                link.source = static_cast<std::uint32_t>(first.source);
                link.line = first.line;
                if (link.definitions > 1) link.duplicate = static_cast<std::uint32_t>(DuplicateId(it->first));
                const std::string* name = call.caller < sources[s].definitionNames.size()
                                              ? &sources[s].definitionNames[call.caller]
                                              : nullptr;
                for (const DefinitionRef& def : it->second) {
                    uses.push_back({def.source, def.definition, {s, c, call.line, call.caller, name}});
                }
            }
            m_loads[s].reserve(facts.loads.size());
            for (const lisp::Load& load : facts.loads) m_loads[s].push_back(ResolveLoad(s, load.name));
        }
        std::stable_sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.target < b.target; });
    });
    ParallelFor(sources.size(), jobs, [&](std::size_t t) {
        const auto before = [](const Use& use, std::size_t target) { return use.target < target; };
        for (const std::vector<Use>& uses : found) {
            for (auto it = std::lower_bound(uses.begin(), uses.end(), t, before); it != uses.end() && it->target == t; ++it) {
                m_usedIn[t][it->definition].push_back(it->call);
            }
        }
    });
}

const std::vector<DefinitionRef>* LinkTable::Definitions(std::string_view key) const {
    const DefinitionMap& map = Shard(key);
    const auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &it->second;
}

std::size_t LinkTable::DuplicateId(std::string_view key) const {
    const auto it = std::lower_bound(m_duplicates.begin(), m_duplicates.end(), key);
    return it != m_duplicates.end() && *it == key ? static_cast<std::size_t>(it - m_duplicates.begin()) : kNone;
}

// As the CAD program's loader: the name as given and with ".lsp" added, in any case;
// first next to the loading file, then anywhere in the run (the first in site order).
std::size_t LinkTable::ResolveLoad(std::size_t from, std::string_view name) const {
    std::string wanted = Folded(name);
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    if (wanted.empty() || wanted.back() == '/') return kNone;
    const bool absolute = wanted.front() == '/' || (wanted.size() >= 2 && wanted[1] == ':');
    const std::string_view location = m_sources[from].location;
    // A plain name needs no folding of "." and ".." (and most loads name a plain file).
    const bool plain = wanted.find('/') == std::string::npos && wanted != "." && wanted != "..";
    const std::string folder(location.substr(0, location.rfind('/') + 1));
    const std::string beside =
        absolute ? wanted
        : plain  ? folder + wanted
                 : std::filesystem::path(folder + wanted).lexically_normal().generic_string();
    for (const std::string& candidate : {beside + ".lsp", beside}) {
        if (const auto it = m_byLocation.find(candidate); it != m_byLocation.end()) return it->second;
    }

    // Anywhere: the trailing folders of the name must match too.
    std::string tail = absolute ? std::string(FileName(wanted))
                       : plain  ? wanted
                                : std::filesystem::path(wanted).lexically_normal().generic_string();
    while (tail.rfind("../", 0) == 0) tail.erase(0, 3);
    if (tail.rfind("./", 0) == 0) tail.erase(0, 2);
    for (const std::string& candidate : {tail + ".lsp", tail}) {
        const auto it = m_byName.find(std::string(FileName(candidate)));
        if (it == m_byName.end()) continue;
        for (const std::size_t s : it->second) {
            if (EndsWith(m_sources[s].location, "/" + candidate)) return s;
        }
    }
    return kNone;
}

std::string DefinitionHref(const std::vector<SourceEntry>& sources, std::string_view fromPage, const DefinitionRef& def) {
    const SourceEntry& target = sources[def.source];
    std::string href;
    AppendHref(href, RelativePath(fromPage, target.pageRel));
    href += "#L" + std::to_string(def.line);
    return href;
}

}  // namespace tarnwick::site
