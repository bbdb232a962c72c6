// The link table: every definition of the run by name, the calls that reach each one,
// and the source that each load names, found as the CAD program's loader finds a file.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "parallel.hpp"
#include "site_model.hpp"
#include "site_text.hpp"

namespace tarnwick::site {

namespace {

std::string_view FileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ASCII letters A-Z of eight bytes at once turned to a-z; every other byte unchanged.
constexpr std::uint64_t FoldLower(std::uint64_t x) noexcept {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low7 = x & ~kHigh;
    const std::uint64_t atLeastA = low7 + 0x3F3F3F3F3F3F3F3Full;  // high bit: low7 >= 'A'
    const std::uint64_t aboveZ = low7 + 0x2525252525252525ull;    // high bit: low7 > 'Z'
    const std::uint64_t upper = (atLeastA ^ aboveZ) & ~x & kHigh;
    return x | (upper >> 2);
}
static_assert(FoldLower(0x5B5A41403F7A617Eull) == 0x5B7A61403F7A617Eull, "A-Z folded, @ [ and others kept");

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The key's bytes taken eight at a time (the last few as one piece), each piece mixed in
// by a multiply, and the bits then mixed (as splitmix64 ends) so that both the shard (high
// bits) and the slot (low bits) take from all of them; never 0. Only the table's layout
// depends on it, never what is written. With `kFold`, of the key of `text` (its ASCII
// letters folded, a piece at a time), which is not made.
template <bool kFold>
std::uint64_t KeyHash(std::string_view text) noexcept {
    const auto fold = [](std::uint64_t piece) { return kFold ? FoldLower(piece) : piece; };
    std::uint64_t h = 0xcbf29ce484222325ULL ^ text.size();
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t piece;
        std::memcpy(&piece, p, 8);
        h = (h ^ fold(piece)) * 0x100000001b3ULL;
        h ^= h >> 32;
    }
    if (left != 0) {
        // The last bytes as the low bytes of a piece, the rest 0: read in one word that
        // ends with them when the text has eight, else in overlapping pieces.
        std::uint64_t piece;
        if (text.size() >= 8) {
            piece = Load8(p + left - 8) >> (8 * (8 - left));
        } else if (left >= 4) {
            piece = Load4(p) | std::uint64_t{Load4(p + left - 4)} << (8 * (left - 4));
        } else {
            const auto byte = [p](std::size_t n) { return std::uint64_t{static_cast<unsigned char>(p[n])} << (8 * n); };
            piece = byte(0) | byte(left / 2) | byte(left - 1);
        }
        h = (h ^ fold(piece)) * 0x100000001b3ULL;
        h ^= h >> 32;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h | 1;
}

char FoldedByte(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The words of a text of at most 16 bytes (KeyWords): those of [0, 8) and [n - 8, n)
// when it has eight or more, else all of its bytes in the first (as KeyHash takes a short
// text's piece) and 0.
KeyWords WordsOf(const char* p, std::size_t n) noexcept {
    if (n >= 8) return {Load8(p), Load8(p + n - 8)};
    if (n >= 4) return {Load4(p) | std::uint64_t{Load4(p + n - 4)} << (8 * (n - 4)), 0};
    if (n == 0) return {};
    const auto byte = [p](std::size_t k) { return std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k); };
    return {byte(0) | byte(n / 2) | byte(n - 1), 0};
}

// KeyHash of a text of at most 16 bytes from its words (already folded): the same pieces
// in the same order.
std::uint64_t HashOfWords(const KeyWords& words, std::size_t n) noexcept {
    const auto mix = [](std::uint64_t h, std::uint64_t piece) {
        h = (h ^ piece) * 0x100000001b3ULL;
        return h ^ (h >> 32);
    };
    std::uint64_t h = 0xcbf29ce484222325ULL ^ n;
    if (n != 0) h = mix(h, words.first);
    if (n > 8) h = mix(h, words.last >> (8 * (16 - n)));
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h | 1;
}

// Whether the `key` (already folded) is the key of `name`, both of name.size() bytes.
bool IsKeyOf(const char* key, std::string_view name) noexcept {
    const char* const p = name.data();
    const std::size_t n = name.size();
    if (n >= 8) {
        for (std::size_t k = 0; k + 8 < n; k += 8) {
            if (FoldLower(Load8(p + k)) != Load8(key + k)) return false;
        }
        return FoldLower(Load8(p + n - 8)) == Load8(key + n - 8);
    }
    if (n >= 4) {
        const std::uint64_t folded = FoldLower(Load4(p) | std::uint64_t{Load4(p + n - 4)} << 32);
        return folded == (Load4(key) | std::uint64_t{Load4(key + n - 4)} << 32);
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (FoldedByte(p[k]) != key[k]) return false;
    }
    return true;
}

}  // namespace

LinkTable::LinkTable(const std::vector<SourceEntry>& sources, unsigned jobs) : m_sources(sources) {
    m_usedIn.resize(sources.size());
    m_loads.resize(sources.size());
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const SourceEntry& entry = sources[s];
        m_usedIn[s].starts.assign(entry.facts.definitions.size() + 1, 0);
        if (!entry.read) continue;
        m_byLocation.try_emplace(entry.location, s);
        m_byName[std::string(FileName(entry.location))].push_back(s);
        // Known from PrepareTexts, else looked for here.
        const std::size_t count = entry.facts.definitions.size();
        if (entry.definitionKeys.size() == count && entry.definitionHashes.size() == count) {
            m_builtinDefined = m_builtinDefined || entry.definesBuiltin;
        } else {
            for (const lisp::Definition& d : entry.facts.definitions) m_builtinDefined = m_builtinDefined || d.builtin;
        }
    }
    // The keys and their hashes of entries that PrepareTexts did not fill, made here.
    m_ownKeys.resize(sources.size());
    m_ownHashes.resize(sources.size());
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const SourceEntry& entry = sources[s];
        const std::size_t count = entry.facts.definitions.size();
        if (!entry.read || (entry.definitionKeys.size() == count && entry.definitionHashes.size() == count)) continue;
        for (const lisp::Definition& d : entry.facts.definitions) {
            m_ownHashes[s].push_back(MakeNameKey(m_ownKeys[s].emplace_back(d.name)));
        }
    }
    // Each shard scans the hashes of every definition and takes those of its keys, in
    // site order (a key is read, and hashed, once: by the first pass).
    m_shards = std::clamp<std::size_t>(jobs, 1, kMaxShards);
    m_definitions.resize(m_shards);
    ParallelFor(m_shards, jobs, [&](std::size_t shard) {
        NameShard& names = m_definitions[shard];
        const auto hashesOf = [&](std::size_t s) -> const std::vector<std::uint64_t>& {
            return !m_ownKeys[s].empty() ? m_ownHashes[s] : sources[s].definitionHashes;
        };
        // The shard's definitions counted first: its lists, and its slots at most half
        // full, made once to their size rather than grown key by key.
        std::size_t count = 0;
        for (std::size_t s = 0; s < sources.size(); ++s) {
            if (!sources[s].read) continue;
            for (const std::uint64_t hash : hashesOf(s)) count += ShardOf(hash) == shard;
        }
        names.Reserve(count);
        for (std::size_t s = 0; s < sources.size(); ++s) {
            const SourceEntry& entry = sources[s];
            if (!entry.read) continue;
            const bool own = !m_ownKeys[s].empty();
            const std::vector<std::uint64_t>& hashes = hashesOf(s);
            for (std::size_t d = 0; d < hashes.size(); ++d) {
                const std::uint64_t hash = hashes[d];
                if (ShardOf(hash) != shard) continue;
                const std::string_view key = own ? m_ownKeys[s][d] : entry.definitionKeys[d];
                names.Add(key, hash, {s, d, entry.facts.definitions[d].line});
            }
        }
        names.Finish();
    });
    for (const NameShard& names : m_definitions) {
        for (const NameGroup& group : names.groups) {
            if (group.definitions.size() > 1) m_duplicates.emplace_back(group.key);
        }
    }
    std::sort(m_duplicates.begin(), m_duplicates.end());
    // Each key defined more than once knows its number on the index.
    for (NameShard& names : m_definitions) {
        for (NameGroup& group : names.groups) {
            if (group.definitions.size() > 1) group.duplicate = static_cast<std::uint32_t>(DuplicateId(group.key));
        }
    }

    // Each source's calls and loads in parallel, in chunks of consecutive sources; each
    // chunk lists the uses it finds, then orders them by the source they reach (keeping
    // their order otherwise). Each source's uses are then gathered from the chunks in
    // order, so they stay in site order.
    m_callTargets.resize(sources.size());
    m_callLinks.resize(sources.size());
    m_linkedCalls.assign(sources.size(), 0);
    const std::size_t chunks = std::max<std::size_t>(1, std::min<std::size_t>(sources.size(), std::size_t{jobs} * 4));
    // A call that reaches a definition: its CallRef is made from the call when the uses
    // are gathered, so that the run's uses are held in a third of the room meanwhile.
    struct Use {
        std::uint32_t target;  // the source of the definition reached
        std::uint32_t definition;
        std::uint32_t source;  // the call's, and its number there
        std::uint32_t call;
    };
    std::vector<std::vector<Use>> found(chunks);
    std::vector<std::vector<std::uint32_t>> firsts(chunks);
    ParallelFor(chunks, jobs, [&](std::size_t chunk) {
        std::vector<Use>& uses = found[chunk];
        const std::size_t from = sources.size() * chunk / chunks, to = sources.size() * (chunk + 1) / chunks;
        // Room for a use of each call (more only where names are defined more than once).
        std::size_t calls = 0;
        for (std::size_t s = from; s < to; ++s) calls += sources[s].facts.calls.size();
        uses.reserve(calls);
        for (std::size_t s = from; s < to; ++s) {
            const lisp::SourceFacts& facts = sources[s].facts;
            m_callTargets[s].resize(facts.calls.size());
            m_callLinks[s].resize(facts.calls.size());
            for (std::size_t c = 0; c < facts.calls.size(); ++c) {
                const lisp::Call& call = facts.calls[c];
                // A built-in name reaches a definition only when the run defines one.
                if (call.builtin && !m_builtinDefined) continue;
                // The name's key is never made: it is folded as it is hashed and compared,
                // a short one (most are) read once into two words for both.
                const std::string_view name = call.name;
                const NameShard* shard;
                const NameSlot* slot;
                if (name.size() <= 16) {
                    const KeyWords words = WordsOf(name.data(), name.size());
                    const KeyWords folded = {FoldLower(words.first), FoldLower(words.last)};
                    const std::uint64_t hash = HashOfWords(folded, name.size());
                    shard = &m_definitions[ShardOf(hash)];
                    slot = shard->FindSlotOfWords(folded, name.size(), hash);
                } else {
                    const std::uint64_t hash = KeyHash<true>(name);
                    shard = &m_definitions[ShardOf(hash)];
                    slot = shard->FindSlotOfName(name, hash);
                }
                if (slot == nullptr) continue;
                // The group itself is read only for a name defined more than once.
                const NameGroup* const group = shard->groups.data() + slot->group;
                m_callTargets[s][c] = &group->definitions;
                ++m_linkedCalls[s];
                CallLink& link = m_callLinks[s][c];
                link.definitions = slot->count;
                link.source = slot->firstSource;
                link.definition = slot->firstDefinition;
                link.line = slot->firstLine;
                const auto source = static_cast<std::uint32_t>(s), number = static_cast<std::uint32_t>(c);
                if (link.definitions == 1) {
                    uses.push_back({link.source, link.definition, source, number});
                    continue;
                }
                link.duplicate = group->duplicate;
                for (const DefinitionRef& def : group->definitions) {
                    uses.push_back({static_cast<std::uint32_t>(def.source), static_cast<std::uint32_t>(def.definition),
                                    source, number});
                }
            }
            m_loads[s].reserve(facts.loads.size());
            for (const lisp::Load& load : facts.loads) m_loads[s].push_back(ResolveLoad(s, load.name));
        }
        // Ordered by target with a count of each (stable: a counting sort); the uses of
        // target t are then [starts[t], starts[t + 1]).
        std::vector<std::uint32_t>& starts = firsts[chunk];
        starts.assign(sources.size() + 1, 0);
        for (const Use& use : uses) ++starts[use.target + 1];
        for (std::size_t t = 0; t < sources.size(); ++t) starts[t + 1] += starts[t];
        std::vector<Use> sorted(uses.size());
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (const Use& use : uses) sorted[next[use.target]++] = use;
        uses = std::move(sorted);
    });
    ParallelFor(sources.size(), jobs, [&](std::size_t t) {
        UsedInLists& lists = m_usedIn[t];
        // Counted first, each definition given its place, then filled in site order.
        std::vector<std::uint32_t>& starts = lists.starts;
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            for (std::uint32_t u = firsts[chunk][t]; u < firsts[chunk][t + 1]; ++u) ++starts[found[chunk][u].definition + 1];
        }
        for (std::size_t d = 1; d < starts.size(); ++d) starts[d] += starts[d - 1];
        lists.uses.resize(starts.back());
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            for (std::uint32_t u = firsts[chunk][t]; u < firsts[chunk][t + 1]; ++u) {
                const Use& use = found[chunk][u];
                const SourceEntry& from = sources[use.source];
                const lisp::Call& call = from.facts.calls[use.call];
                const std::string* name =
                    call.caller < from.definitionNames.size() ? &from.definitionNames[call.caller] : nullptr;
                lists.uses[next[use.definition]++] = CallRef{use.source, use.call, call.line, call.caller, name};
            }
        }
    });
}

const DefinitionList* LinkTable::Definitions(std::string_view key) const {
    const NameGroup* group = FindKey(key);
    return group == nullptr ? nullptr : &group->definitions;
}

std::uint64_t NameKeyHash(std::string_view key) noexcept { return KeyHash<false>(key); }

std::uint64_t MakeNameKey(std::string& name) noexcept {
    const std::uint64_t hash = KeyHash<true>(name);
    char* p = name.data();
    std::size_t left = name.size();
    for (; left >= 8; p += 8, left -= 8) {
        const std::uint64_t piece = FoldLower(Load8(p));
        std::memcpy(p, &piece, 8);
    }
    for (; left != 0; ++p, --left) *p = FoldedByte(*p);
    return hash;
}

const LinkTable::NameSlot* LinkTable::NameShard::FindSlotOfWords(const KeyWords& words, std::size_t size,
                                                                  std::uint64_t hash) const {
    return Probe(hash, size, [&](const NameSlot& slot) { return WordsOf(slot.key, size) == words; });
}

const LinkTable::NameSlot* LinkTable::NameShard::FindSlotOfName(std::string_view name, std::uint64_t hash) const {
    return Probe(hash, name.size(), [&](const NameSlot& slot) {
        return IsKeyOf(name.size() <= sizeof slot.key ? slot.key : groups[slot.group].key.data(), name);
    });
}

const LinkTable::NameSlot* LinkTable::NameShard::FindSlot(std::string_view key, std::uint64_t hash) const {
    return Probe(hash, key.size(), [&](const NameSlot& slot) {
        return key.size() <= sizeof slot.key ? std::memcmp(slot.key, key.data(), key.size()) == 0
                                             : groups[slot.group].key == key;
    });
}

void LinkTable::NameShard::Add(std::string_view key, std::uint64_t hash, const DefinitionRef& definition) {
    // At most half full, so that a key that is missing is soon found missing.
    if ((groups.size() + 1) * 2 > slots.size()) {
        std::vector<NameSlot> old(std::max<std::size_t>(64, slots.size() * 2));
        old.swap(slots);
        const std::size_t mask = slots.size() - 1;
        for (const NameSlot& slot : old) {
            if (slot.hash == 0) continue;
            std::size_t at = slot.hash & mask;
            while (slots[at].hash != 0) at = (at + 1) & mask;
            slots[at] = slot;
        }
    }
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash & mask;
    for (; slots[at].hash != 0; at = (at + 1) & mask) {
        NameSlot& slot = slots[at];
        if (slot.hash == hash && groups[slot.group].key == key) {
            ++slot.count;
            definitions.push_back(definition);
            groupOf.push_back(slot.group);
            return;
        }
    }
    NameSlot& slot = slots[at];
    slot.hash = hash;
    slot.group = static_cast<std::uint32_t>(groups.size());
    slot.size = static_cast<std::uint32_t>(key.size());
    std::memcpy(slot.key, key.data(), std::min(key.size(), sizeof slot.key));
    slot.count = 1;
    slot.firstSource = static_cast<std::uint32_t>(definition.source);
    slot.firstDefinition = static_cast<std::uint32_t>(definition.definition);
    slot.firstLine = definition.line;
    NameGroup& group = groups.emplace_back();
    group.key = key;
    definitions.push_back(definition);
    groupOf.push_back(slot.group);
}

void LinkTable::NameShard::Reserve(std::size_t count) {
    std::size_t size = 64;
    while (size < 2 * count) size *= 2;
    if (slots.size() < size) slots.assign(size, NameSlot());
    groups.reserve(count);
    definitions.reserve(count);
    groupOf.reserve(count);
}

void LinkTable::NameShard::Finish() {
    // A counting sort by group, stable: each group's definitions stay in the order filed.
    std::vector<std::uint32_t> next(groups.size() + 1, 0);
    for (const std::uint32_t g : groupOf) ++next[g + 1];
    for (std::size_t g = 0; g < groups.size(); ++g) next[g + 1] += next[g];
    std::vector<DefinitionRef> byGroup(definitions.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groups[g].definitions.m_first = byGroup.data() + next[g];
        groups[g].definitions.m_size = next[g + 1] - next[g];
    }
    for (std::size_t d = 0; d < definitions.size(); ++d) byGroup[next[groupOf[d]]++] = definitions[d];
    definitions = std::move(byGroup);
    std::vector<std::uint32_t>().swap(groupOf);
}

std::size_t LinkTable::DuplicateId(std::string_view key) const {
    const auto it = std::lower_bound(m_duplicates.begin(), m_duplicates.end(), key);
    return it != m_duplicates.end() && *it == key ? static_cast<std::size_t>(it - m_duplicates.begin()) : kNone;
}

// As the CAD program's loader: the name as given and with ".lsp" added, in any case;
// first next to the loading file, then anywhere in the run (the first in site order).
std::size_t LinkTable::ResolveLoad(std::size_t from, std::string_view name) const {
    // The texts looked up are made in a worker's kept strings, one after another.
    thread_local std::string t_wanted, t_candidate, t_file;
    std::string& wanted = t_wanted;
    wanted.assign(name);
    for (char& c : wanted) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\') c = '/';
    }
    if (wanted.empty() || wanted.back() == '/') return kNone;
    const bool absolute = wanted.front() == '/' || (wanted.size() >= 2 && wanted[1] == ':');
    const std::string_view location = m_sources[from].location;
    // A plain name needs no folding of "." and ".." (and most loads name a plain file).
    const bool plain = wanted.find('/') == std::string::npos && wanted != "." && wanted != "..";
    const std::string_view folder = location.substr(0, location.rfind('/') + 1);
    std::string& candidate = t_candidate;
    if (absolute) {
        candidate.assign(wanted);
    } else if (plain) {
        candidate.assign(folder);
        candidate += wanted;
    } else {
        candidate = std::filesystem::path(std::string(folder) + wanted).lexically_normal().generic_string();
    }
    // Beside: with ".lsp", then as given.
    const std::size_t beside = candidate.size();
    candidate += ".lsp";
    if (const auto it = m_byLocation.find(candidate); it != m_byLocation.end()) return it->second;
    candidate.resize(beside);
    if (const auto it = m_byLocation.find(candidate); it != m_byLocation.end()) return it->second;

    // Anywhere: the trailing folders of the name must match too.
    if (absolute) {
        candidate.assign(FileName(wanted));
    } else if (plain) {
        candidate.assign(wanted);
    } else {
        candidate = std::filesystem::path(wanted).lexically_normal().generic_string();
    }
    while (candidate.rfind("../", 0) == 0) candidate.erase(0, 3);
    if (candidate.rfind("./", 0) == 0) candidate.erase(0, 2);
    const std::size_t tail = candidate.size();
    for (const bool withExtension : {true, false}) {
        candidate.resize(tail);
        if (withExtension) candidate += ".lsp";
        std::string& file = t_file;
        file.assign(FileName(candidate));
        const auto it = m_byName.find(file);
        if (it == m_byName.end()) continue;
        for (const std::size_t s : it->second) {
            // The location ends with "/" and the candidate.
            const std::string_view at = m_sources[s].location;
            if (at.size() > candidate.size() && EndsWith(at, candidate) && at[at.size() - candidate.size() - 1] == '/') {
                return s;
            }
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
