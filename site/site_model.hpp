// What the first pass learns of the run: each source with its facts, and the link table
// built from them that the pages, the index and symbols.json are written from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnwick/lisp/facts.hpp"

namespace tarnwick::site {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct SourceEntry {
    std::string source;     // the path read
    std::string page;       // the path written
    std::string sourceRel;  // the source's place in the site, relative, '/' separators
    std::string pageRel;    // the page's path relative to the site's root, '/' separators
    std::string location;   // the source's absolute path with '/', folded to lower case
    bool read = false;
    bool pageFailed = false;  // read, but its page could not be written
    bool OnIndex() const { return read && !pageFailed; }
    lisp::SourceFacts facts;
    std::size_t globals = 0;             // distinct names that leak
    std::size_t conventionalGlobals = 0; // distinct *names* assigned
    // Texts that many pages repeat, made once (PrepareTexts).
    std::string pageHref;                       // pageRel percent-encoded
    std::string sourceRelHtml;                  // sourceRel escaped
    std::vector<std::string> definitionNames;   // each definition's name, escaped
    std::vector<std::string> definitionKeys;    // each definition's NameKey
    std::vector<std::uint64_t> definitionHashes;  // each key's NameKeyHash
    bool definesBuiltin = false;                  // some definition has a built-in name
};

// The hash under which the link table files a name key; never 0.
std::uint64_t NameKeyHash(std::string_view key) noexcept;
// Makes `name` its key in place (lisp::NameKey: ASCII letters folded, eight at a time)
// and returns the key's NameKeyHash, taken as it is folded.
std::uint64_t MakeNameKey(std::string& name) noexcept;

// Fills the texts of a read source that PrepareTexts names.
void PrepareTexts(SourceEntry& entry);

struct DefinitionRef {
    std::size_t source = 0;
    std::size_t definition = 0;
    std::uint32_t line = 0;  // the definition's, kept here so that links need not look it up
};

// The definitions of one name key, in site order: a view of the link table's own list.
class DefinitionList {
public:
    const DefinitionRef* begin() const noexcept { return m_first; }
    const DefinitionRef* end() const noexcept { return m_first + m_size; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const DefinitionRef& front() const noexcept { return m_first[0]; }
    const DefinitionRef& back() const noexcept { return m_first[m_size - 1]; }
    const DefinitionRef& operator[](std::size_t n) const noexcept { return m_first[n]; }

private:
    friend class LinkTable;
    const DefinitionRef* m_first = nullptr;
    std::size_t m_size = 0;
};

struct CallRef {
    std::size_t source = 0;
    std::size_t call = 0;
    std::uint32_t line = 0;                   // the call's
    std::size_t caller = lisp::kNoDefinition;  // the definition around the call
    const std::string* callerName = nullptr;   // its name escaped, when PrepareTexts made it
};

// Where a call's link goes, kept beside the calls so that a page reads it in order.
struct CallLink {
    std::uint32_t definitions = 0;  // how many the name has; 0: none, no link
    std::uint32_t source = 0;       // the first definition's source, number in it, and line
    std::uint32_t definition = 0;
    std::uint32_t line = 0;
    std::uint32_t duplicate = 0;    // DuplicateId, when the name has several
};

// A name key of at most 16 bytes in two words, as the link table reads one: two keys of
// one size are the same exactly when their words are.
struct KeyWords {
    std::uint64_t first = 0, last = 0;
    bool operator==(const KeyWords&) const = default;
};

class LinkTable {
public:
    // `sources` in site order (by page path); the table keeps a reference. `jobs`
    // workers resolve the calls and loads.
    explicit LinkTable(const std::vector<SourceEntry>& sources, unsigned jobs = 1);

    // The definitions of a name key, in site order; null when the run defines none.
    const DefinitionList* Definitions(std::string_view key) const;
    // The keys defined more than once, sorted; a key's position is its id on the index.
    const std::vector<std::string>& Duplicates() const { return m_duplicates; }
    std::size_t DuplicateId(std::string_view key) const;

    // The definitions that a call reaches (those of its name), or null.
    const DefinitionList* CallTargets(std::size_t source, std::size_t call) const {
        return m_callTargets[source][call];
    }
    const CallLink& Link(std::size_t source, std::size_t call) const { return m_callLinks[source][call]; }
    // The calls that reach a definition, in site order.
    std::span<const CallRef> UsedIn(std::size_t source, std::size_t definition) const {
        const UsedInLists& lists = m_usedIn[source];
        return std::span<const CallRef>(lists.uses).subspan(lists.starts[definition],
                                                             lists.starts[definition + 1] - lists.starts[definition]);
    }
    // How many of a source's calls reach a definition.
    std::size_t LinkedCalls(std::size_t source) const { return m_linkedCalls[source]; }
    // The source that a load names, or kNone.
    std::size_t LoadTarget(std::size_t source, std::size_t load) const { return m_loads[source][load]; }

    // Whether a call belongs in symbols.json: a name the run defines or not a built-in one.
    bool Listed(std::size_t source, std::size_t call) const {
        return !m_sources[source].facts.calls[call].builtin || CallTargets(source, call);
    }

private:
    std::size_t ResolveLoad(std::size_t from, std::string_view name) const;

    const std::vector<SourceEntry>& m_sources;
    // The definitions by name key: open addressing over the keys' hashes, in shards by
    // the hash that are filled in parallel. A slot holds a short key itself, so that a
    // lookup of a run's hundreds of thousands of calls mostly reads one slot.
    struct NameGroup {
        std::string_view key;  // a definition's key (kept by its source's entry)
        DefinitionList definitions;  // in the shard's list, once it is filled (Finish)
        std::uint32_t duplicate = 0;  // DuplicateId, of a key defined more than once
    };
    struct NameSlot {
        std::uint64_t hash = 0;  // 0: empty
        std::uint32_t group = 0;
        std::uint32_t size = 0;  // the key's
        char key[16];            // the key's bytes, when it has at most 16
        // How many definitions the key has, and its first: what a call's link needs,
        // read with the slot instead of from the group's list.
        std::uint32_t count = 0;
        std::uint32_t firstSource = 0, firstDefinition = 0, firstLine = 0;
    };
    struct NameShard {
        std::vector<NameSlot> slots;  // a power of two of them
        std::vector<NameGroup> groups;
        // The first slot from the hash's on whose hash and size are these and whose key
        // `matches`, or none at the first empty slot.
        template <typename Matches>
        const NameSlot* Probe(std::uint64_t hash, std::size_t size, Matches&& matches) const {
            if (slots.empty()) return nullptr;
            const std::size_t mask = slots.size() - 1;
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                const NameSlot& slot = slots[at];
                if (slot.hash == 0) return nullptr;
                if (slot.hash == hash && slot.size == size && matches(slot)) return &slot;
            }
        }
        const NameSlot* FindSlot(std::string_view key, std::uint64_t hash) const;
        // The slot of the key of `name` (its ASCII letters folded), whose hash is `hash`.
        const NameSlot* FindSlotOfName(std::string_view name, std::uint64_t hash) const;
        // The same of a key of at most 16 bytes, given by its words (KeyWords).
        const NameSlot* FindSlotOfWords(const KeyWords& words, std::size_t size, std::uint64_t hash) const;
        const NameGroup* Find(std::string_view key, std::uint64_t hash) const {
            const NameSlot* slot = FindSlot(key, hash);
            return slot == nullptr ? nullptr : &groups[slot->group];
        }
        // Room for `count` definitions (and keys) to be filed.
        void Reserve(std::size_t count);
        // Files a definition under its key.
        void Add(std::string_view key, std::uint64_t hash, const DefinitionRef& definition);
        // Puts the definitions filed in one list, those of each key together in the order
        // they were filed, which the groups then view: one block, not one a key.
        void Finish();
        std::vector<DefinitionRef> definitions;  // as filed, then by group
        std::vector<std::uint32_t> groupOf;      // each filed definition's group, until Finish
    };
    static constexpr std::size_t kMaxShards = 16;
    // The hash's high half scaled to the shards (no division: a shard scans every key).
    std::size_t ShardOf(std::uint64_t hash) const { return static_cast<std::size_t>(((hash >> 32) * m_shards) >> 32); }
    const NameGroup* FindKey(std::string_view key) const {
        const std::uint64_t hash = NameKeyHash(key);
        return m_definitions[ShardOf(hash)].Find(key, hash);
    }
    std::size_t m_shards = 1;
    bool m_builtinDefined = false;  // some definition has a built-in name
    std::vector<std::vector<std::string>> m_ownKeys;
    std::vector<std::vector<std::uint64_t>> m_ownHashes;
    std::vector<NameShard> m_definitions;
    std::vector<std::vector<const DefinitionList*>> m_callTargets;
    std::vector<std::vector<CallLink>> m_callLinks;
    std::vector<std::size_t> m_linkedCalls;
    std::vector<std::string> m_duplicates;
    // A source's uses, of its definitions in turn: those of definition d are
    // uses[starts[d], starts[d + 1]).
    struct UsedInLists {
        std::vector<CallRef> uses;
        std::vector<std::uint32_t> starts;
    };
    std::vector<UsedInLists> m_usedIn;
    std::vector<std::vector<std::size_t>> m_loads;
    std::unordered_map<std::string, std::size_t> m_byLocation;            // location -> source
    std::unordered_map<std::string, std::vector<std::size_t>> m_byName;  // file name folded -> sources
};

// The index page and symbols.json of a run. `notRead`: sources that failed, with why.
struct NotRead {
    std::string source;
    std::string reason;
};
// The index: `rows` holds IndexRow of each source (the second pass writes them in
// parallel). The page is given as pieces in order, which view the rows and `text`
// (the rest of the page, made here).
std::string IndexRow(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t s);
std::vector<std::string_view> IndexPage(const std::vector<SourceEntry>& sources, const LinkTable& links,
                                        const std::vector<NotRead>& notRead, const std::vector<std::string>& rows,
                                        std::string& text);

// symbols.json: the records of each source (written in parallel), then written out in
// order as pieces, never joined in memory.
// A list's records of one source: bytes written in place through a pointer, in room
// that is not cleared first (only what is written is read), and which is given back
// when the list is done (ShrinkToFit) without the bytes being moved.
class JsonRecords {
public:
    std::string_view View() const noexcept { return {m_bytes.get(), m_size}; }
    bool empty() const noexcept { return m_size == 0; }
    // At least `size` free bytes at the returned pointer; Commit takes those written.
    char* Room(std::size_t size) {
        if (m_capacity - m_size < size) Grow(size);
        return m_bytes.get() + m_size;
    }
    void Commit(const char* end) noexcept { m_size = static_cast<std::size_t>(end - m_bytes.get()); }
    void Reserve(std::size_t size) {
        if (m_capacity - m_size < size) Grow(size);
    }
    void Clear() noexcept { m_size = 0; }
    // The room past the bytes written let go (in place where the heap can cut a block).
    void ShrinkToFit() noexcept;

private:
    // Room for `size` more bytes, at least twice the room it had.
    void Grow(std::size_t size);
    struct Free {
        void operator()(char* bytes) const noexcept;
    };
    std::unique_ptr<char, Free> m_bytes;
    std::size_t m_size = 0, m_capacity = 0;
};
struct SymbolParts {
    JsonRecords source, definitions, calls, loads, globals;
};
// Each definition's number in the "definitions" list: the first of each source.
std::vector<std::size_t> DefinitionNumbers(const std::vector<SourceEntry>& sources);
void SymbolsOfSource(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t s,
                     const std::vector<std::size_t>& definitionNumbers, SymbolParts& out);
// The text of symbols.json as pieces in order; they view `parts`.
std::vector<std::string_view> SymbolsJsonPieces(const std::vector<SymbolParts>& parts);

// The href from a page of the site to the line of a definition.
std::string DefinitionHref(const std::vector<SourceEntry>& sources, std::string_view fromPage, const DefinitionRef& def);

}  // namespace tarnwick::site
