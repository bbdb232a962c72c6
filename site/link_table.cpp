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
    std::size_t definitions = 0;
    for (const SourceEntry& entry : sources) definitions += entry.facts.definitions.size();
    m_definitions.reserve(definitions);
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const SourceEntry& entry = sources[s];
        m_usedIn[s].resize(entry.facts.definitions.size());
        if (!entry.read) continue;
        m_byLocation.try_emplace(entry.location, s);
        m_byName[std::string(FileName(entry.location))].push_back(s);
        for (std::size_t d = 0; d < entry.facts.definitions.size(); ++d) {
            const std::string& key =
                d < entry.definitionKeys.size() ? entry.definitionKeys[d] : lisp::NameKey(entry.facts.definitions[d].name);
            m_definitions[key].push_back({s, d, entry.facts.definitions[d].line});
        }
    }
    for (const auto& [key, defs] : m_definitions) {
        if (defs.size() > 1) m_duplicates.push_back(key);
    }
    std::sort(m_duplicates.begin(), m_duplicates.end());

    // Each source's calls and loads in parallel; then the uses of each definition, in order.
    m_callTargets.resize(sources.size());
    ParallelFor(sources.size(), jobs, [&](std::size_t s) {
        const lisp::SourceFacts& facts = sources[s].facts;
        m_callTargets[s].resize(facts.calls.size());
        std::string key;
        for (std::size_t c = 0; c < facts.calls.size(); ++c) {
            key.assign(facts.calls[c].name);
            for (char& ch : key) {
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            }
            const auto it = m_definitions.find(std::string_view(key));
            if (it != m_definitions.end()) m_callTargets[s][c] = &it->second;
        }
        m_loads[s].reserve(facts.loads.size());
        for (const lisp::Load& load : facts.loads) m_loads[s].push_back(ResolveLoad(s, load.name));
    });
    for (std::size_t s = 0; s < sources.size(); ++s) {
        for (std::size_t c = 0; c < m_callTargets[s].size(); ++c) {
            if (const auto* defs = m_callTargets[s][c]) {
                const lisp::Call& call = sources[s].facts.calls[c];
                for (const DefinitionRef& def : *defs) {
                    m_usedIn[def.source][def.definition].push_back({s, c, call.line, call.caller});
                }
            }
        }
    }
}

const std::vector<DefinitionRef>* LinkTable::Definitions(std::string_view key) const {
    const auto it = m_definitions.find(key);
    return it == m_definitions.end() ? nullptr : &it->second;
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
    const std::string beside =
        absolute ? wanted
                 : std::filesystem::path(std::string(location.substr(0, location.rfind('/') + 1)) + wanted)
                       .lexically_normal()
                       .generic_string();
    for (const std::string& candidate : {beside + ".lsp", beside}) {
        if (const auto it = m_byLocation.find(candidate); it != m_byLocation.end()) return it->second;
    }

    // Anywhere: the trailing folders of the name must match too.
    std::string tail = absolute ? std::string(FileName(wanted))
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
