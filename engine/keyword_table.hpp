// The keyword table: the ordered entries of the loaded name lists, and a case-folded
// index over all names, built once per process, that answers the keyword test.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tarnwick {

enum class KeywordList : unsigned { Lisp = 1, VisualLisp = 2 };

namespace detail {

// ASCII letters a-z of eight bytes at once turned to A-Z; every other byte unchanged.
constexpr std::uint64_t FoldUpper(std::uint64_t x) noexcept {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low7 = x & ~kHigh;
    const std::uint64_t atLeastA = low7 + 0x1F1F1F1F1F1F1F1Full;  // high bit: low7 >= 'a'
    const std::uint64_t aboveZ = low7 + 0x0505050505050505ull;    // high bit: low7 > 'z'
    const std::uint64_t lower = (atLeastA ^ aboveZ) & ~x & kHigh;
    return x ^ (lower >> 2);
}

// The first `n` (1..8) bytes of a name as one 64-bit value, the others zero; `readable`
// is the end of the memory that may be read, at least p + n.
inline std::uint64_t LoadPiece(const char* p, std::size_t n, const char* readable) noexcept {
    constexpr bool kLittle = std::endian::native == std::endian::little;
    std::uint64_t x = 0;
    if (readable - p >= 8) {
        std::memcpy(&x, p, 8);
        if (n < 8) x &= kLittle ? (std::uint64_t{1} << (8 * n)) - 1 : ~std::uint64_t{0} << (64 - 8 * n);
        return x;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const auto b = static_cast<std::uint64_t>(static_cast<unsigned char>(p[j]));
        x |= kLittle ? b << (8 * j) : b << (56 - 8 * j);
    }
    return x;
}

// Open addressing over the upper-cased names of both lists, small enough to stay in the
// first-level cache. A slot holds the name's number, its length, a part of its hash and
// the list(s) that hold it, so that a word that is no keyword is almost always turned
// away without a look at any name.
class KeywordIndex {
public:
    KeywordIndex() noexcept;

    // The lists that hold the word, case ignored; 0 when none does.
    unsigned Lookup(const char* word, std::size_t size, const char* readable) const noexcept {
        if (size - 1 < 8) {
            const std::uint64_t key = FoldUpper(LoadPiece(word, size, readable));
            const std::uint64_t h = HashShort(key, size);
            const std::uint32_t want = Want(h, size);
            std::size_t s = h >> (64 - kSlotBits);
            // The first slot answers almost every word: it is free, or holds the word.
            // Whether it does is found without a branch (a free slot's number 0 leads
            // to a key that is looked at in vain), as which it is varies word by word.
            const std::uint32_t first = m_slots[s];
            const bool same = ((first & kKeyMask) == want) & (m_keys[m_offsets[first & kNumberMask]] == key);
            if (same | (first == 0)) return same ? (first >> kListsShift) & 3 : 0;
            for (s = (s + 1) & (kSlots - 1);; s = (s + 1) & (kSlots - 1)) {
                const std::uint32_t slot = m_slots[s];
                if (slot == 0) return 0;
                if ((slot & kKeyMask) == want && m_keys[m_offsets[slot & kNumberMask]] == key) {
                    return (slot >> kListsShift) & 3;
                }
            }
        }
        if (size - 9 < 8) {
            // Two pieces, as most Visual LISP names of the source have.
            const std::uint64_t first = FoldUpper(LoadPiece(word, 8, readable));
            const std::uint64_t second = FoldUpper(LoadPiece(word + 8, size - 8, readable));
            const std::uint64_t h = HashNext(HashShort(first, size), second);
            const std::uint32_t want = Want(h, size);
            for (std::size_t s = h >> (64 - kSlotBits);; s = (s + 1) & (kSlots - 1)) {
                const std::uint32_t slot = m_slots[s];
                if (slot == 0) return 0;
                if ((slot & kKeyMask) == want) {
                    const std::uint64_t* stored = &m_keys[m_offsets[slot & kNumberMask]];
                    if (stored[0] == first && stored[1] == second) return (slot >> kListsShift) & 3;
                }
            }
        }
        return LookupLong(word, size, readable);  // empty or longer
    }

    // The same answer for a word of 1 to 16 bytes of which 16 bytes may be read from
    // `word` on, with no branch that depends on the word in the usual case: both forms of
    // the hash are made and one is taken, and the first slot answers unless it holds
    // another name.
    unsigned LookupUpTo16(const char* word, std::size_t size) const noexcept {
        if constexpr (std::endian::native != std::endian::little) {
            return Lookup(word, size, word + 16);
        } else {
            std::uint64_t low;
            std::uint64_t high;
            std::memcpy(&low, word, 8);
            std::memcpy(&high, word + 8, 8);
            const bool one = size <= 8;
            const std::size_t lowBytes = one ? size : 8;
            const std::size_t highBytes = one ? 0 : size - 8;
            low &= ~std::uint64_t{0} >> (64 - 8 * lowBytes);
            high &= highBytes == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * highBytes)) - 1;
            low = FoldUpper(low);
            high = FoldUpper(high);
            const std::uint64_t h1 = HashShort(low, size);
            const std::uint64_t h2 = HashNext(h1, high);
            const std::uint64_t h = one ? h1 : h2;
            const std::uint32_t want = Want(h, size);
            // The word's first two slots: a name lies in its first free slot from its home
            // on, so when neither holds the word and one is free, the word is no name.
            const std::size_t home = h >> (64 - kSlotBits);
            const std::uint32_t first = m_slots[home];
            const std::uint32_t second = m_slots[(home + 1) & (kSlots - 1)];
            const std::uint64_t* a = &m_keys[m_offsets[first & kNumberMask]];
            const std::uint64_t* b = &m_keys[m_offsets[second & kNumberMask]];
            const bool inFirst = ((first & kKeyMask) == want) & (a[0] == low) & (one | (a[1] == high));
            const bool inSecond = ((second & kKeyMask) == want) & (b[0] == low) & (one | (b[1] == high));
            if (inFirst | inSecond | (first == 0) | (second == 0)) {
                return ((inFirst ? first : 0) | (inSecond ? second : 0)) >> kListsShift & 3;
            }
            return Lookup(word, size, word + 16);
        }
    }

private:
    static constexpr std::size_t kMaxPieces = 6;  // names of up to 48 bytes; the longest has 41
    static constexpr std::size_t kNames = 178 + 1556;
    static constexpr unsigned kSlotBits = 13;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;  // over four times the names
    // A slot: bits 0-10 name number + 1 (0: free), 11-12 lists, 13-18 length, 19-31 tag.
    static constexpr std::uint32_t kNumberMask = 0x7FF;
    static constexpr unsigned kListsShift = 11;
    static constexpr unsigned kLengthShift = 13;
    static constexpr std::uint32_t kKeyMask = ~std::uint32_t{0} << kLengthShift;
    static_assert(kNames < kNumberMask && 8 * kMaxPieces < 64, "slot fields fit their bits");

    static std::uint64_t HashShort(std::uint64_t key, std::size_t size) noexcept {
        return (key ^ size) * 0x9E3779B97F4A7C15ull;
    }
    static std::uint64_t HashNext(std::uint64_t h, std::uint64_t piece) noexcept {
        return ((h ^ (h >> 29)) ^ piece) * 0xFF51AFD7ED558CCDull;
    }
    static std::uint64_t HashLong(const std::uint64_t* pieces, std::size_t count, std::size_t size) noexcept {
        std::uint64_t h = HashShort(pieces[0], size);
        for (std::size_t w = 1; w < count; ++w) h = HashNext(h, pieces[w]);
        return h;
    }
    static std::uint32_t Want(std::uint64_t hash, std::size_t size) noexcept {
        // The tag comes from hash bits below those that choose the slot.
        const auto tag = static_cast<std::uint32_t>(hash >> (64 - kSlotBits - 13)) & 0x1FFF;
        return static_cast<std::uint32_t>(size) << kLengthShift | tag << 19;
    }

    unsigned LookupLong(const char* word, std::size_t size, const char* readable) const noexcept;
    unsigned Find(const std::uint64_t* pieces, std::size_t count, std::size_t size) const noexcept;
    void Insert(std::string_view name, KeywordList list) noexcept;

    std::array<std::uint32_t, kSlots> m_slots{};
    std::array<std::uint16_t, kNames + 1> m_offsets{};  // by name number; 0 for no name
    // Room for names of 24 bytes on average, and one more piece that a two-piece
    // comparison may read after a one-piece name.
    std::array<std::uint64_t, kNames * 3 + 1> m_keys{};
    std::size_t m_used = 0;
    std::size_t m_names = 0;
    std::size_t m_longest = 0;
};

}  // namespace detail

class KeywordTable {
public:
    // Appends every entry of `list`, in list order, at the end of the table.
    void Append(KeywordList list);

    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }
    std::string_view operator[](std::size_t i) const { return m_entries[i]; }
    const std::vector<std::string_view>& Entries() const noexcept { return m_entries; }

    // Whether some entry equals `word` with the case of ASCII letters ignored.
    bool Contains(std::string_view word) const noexcept {
        return ContainsWord(word.data(), word.size(), word.data() + word.size());
    }
    // The same test for the scanner: the word's bytes may be read on up to `readable`
    // (at least the word's end), which lets short words be loaded in one piece.
    bool ContainsWord(const char* word, std::size_t size, const char* readable) const noexcept {
        return m_loaded != 0 && (m_index->Lookup(word, size, readable) & m_loaded) != 0;
    }

    // The same test for a word of 1 to 16 bytes of which 16 bytes may be read, as all
    // ones or zero, so that a caller can use the answer without a branch. Only for a
    // table with at least one list (Loaded()).
    std::uint64_t ShortWordMask(const char* word, std::size_t size) const noexcept {
        return std::uint64_t{0} - static_cast<std::uint64_t>((m_index->LookupUpTo16(word, size) & m_loaded) != 0);
    }
    bool Loaded() const noexcept { return m_loaded != 0; }

private:
    std::vector<std::string_view> m_entries;
    unsigned m_loaded = 0;  // KeywordList bits of the lists appended so far
    const detail::KeywordIndex* m_index = nullptr;  // set with the first list
};

}  // namespace tarnwick
