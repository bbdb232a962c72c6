// The keyword table and its index: one open-addressing hash over the upper-cased names
// of both lists, small enough to stay in the first-level cache. A slot holds the name's
// number, its length, a part of its hash and the list(s) that hold it, so that a word
// that is no keyword is almost always turned away without a look at any name.
#include "keyword_table.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "keyword_lists.hpp"

namespace tarnwick {

namespace {

constexpr std::size_t kMaxKeyWords = 6;                  // names of up to 48 bytes
constexpr std::size_t kMaxKeyLength = 8 * kMaxKeyWords;  // the longest name has 41
constexpr std::size_t kNames = kLispKeywords.size() + kVisualLispKeywords.size();
constexpr unsigned kSlotBits = 12;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;  // more than twice the 1,731 names

// A slot: bits 0-10 name number + 1 (0: free), 11-12 lists, 13-18 length, 19-31 hash tag.
constexpr std::uint32_t kNumberMask = 0x7FF;
constexpr unsigned kListsShift = 11;
constexpr unsigned kLengthShift = 13;
constexpr std::uint32_t kKeyMask = ~std::uint32_t{0} << kLengthShift;  // length and tag
static_assert(kNames < kNumberMask, "name numbers fit their bits");
static_assert(kMaxKeyLength < 64, "lengths fit their bits");

// ASCII letters a-z of eight bytes at once turned to A-Z; every other byte unchanged.
constexpr std::uint64_t FoldUpper(std::uint64_t x) noexcept {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low7 = x & ~kHigh;
    const std::uint64_t atLeastA = low7 + 0x1F1F1F1F1F1F1F1Full;  // high bit: low7 >= 'a'
    const std::uint64_t aboveZ = low7 + 0x0505050505050505ull;    // high bit: low7 > 'z'
    const std::uint64_t lower = (atLeastA ^ aboveZ) & ~x & kHigh;
    return x ^ (lower >> 2);
}

// The first `n` (1..7) bytes of a word loaded as one 64-bit value, the others zero.
constexpr std::uint64_t KeepBytes(std::uint64_t x, std::size_t n) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        return x & ((std::uint64_t{1} << (8 * n)) - 1);
    } else {
        return x & (~std::uint64_t{0} << (64 - 8 * n));
    }
}

// A word folded to upper case in 64-bit pieces, zero after its end.
struct FoldedKey {
    std::uint64_t words[kMaxKeyWords];
    std::size_t count;  // pieces in use

    // `bytes` may be read up to `readable`, which can lie beyond the word's end.
    void Load(const char* bytes, std::size_t size, const char* readable) noexcept {
        count = (size + 7) / 8;
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t piece;
            std::memcpy(&piece, bytes + i, 8);
            words[i / 8] = FoldUpper(piece);
        }
        if (i < size) {
            const std::size_t rest = size - i;
            std::uint64_t piece = 0;
            if (static_cast<std::size_t>(readable - (bytes + i)) >= 8) {
                std::memcpy(&piece, bytes + i, 8);
                piece = KeepBytes(piece, rest);
            } else if (size >= 8) {
                // The last eight bytes of the word, moved down over the bytes already taken.
                std::memcpy(&piece, bytes + size - 8, 8);
                if constexpr (std::endian::native == std::endian::little) {
                    piece >>= 8 * (8 - rest);
                } else {
                    piece <<= 8 * (8 - rest);
                }
            } else {
                for (std::size_t j = 0; j < rest; ++j) {
                    const auto b = static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + j]));
                    if constexpr (std::endian::native == std::endian::little) {
                        piece |= b << (8 * j);
                    } else {
                        piece |= b << (56 - 8 * j);
                    }
                }
            }
            words[i / 8] = FoldUpper(piece);
        }
    }

    std::uint64_t Hash(std::size_t size) const noexcept {
        std::uint64_t h = size * 0x9E3779B97F4A7C15ull;
        for (std::size_t w = 0; w < count; ++w) {
            h = (h ^ words[w]) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        return h * 0xC4CEB9FE1A85EC53ull;
    }
};

class KeywordIndex {
public:
    KeywordIndex() noexcept {
        for (std::string_view name : kLispKeywords) Insert(name, KeywordList::Lisp);
        for (std::string_view name : kVisualLispKeywords) Insert(name, KeywordList::VisualLisp);
    }

    // The lists that hold the word, case ignored; 0 when none does. `readable` is the
    // end of the memory that may be read, at least the end of the word.
    unsigned Lookup(const char* word, std::size_t size, const char* readable) const noexcept {
        if (size == 0 || size > m_longest) return 0;
        FoldedKey key;
        key.Load(word, size, readable);
        const std::uint64_t h = key.Hash(size);
        const std::uint32_t want = Want(h, size);
        for (std::size_t s = h >> (64 - kSlotBits);; s = (s + 1) & (kSlots - 1)) {
            const std::uint32_t slot = m_slots[s];
            if (slot == 0) return 0;
            if ((slot & kKeyMask) == want && SameKey(slot, key)) return (slot >> kListsShift) & 3;
        }
    }

private:
    static std::uint32_t Want(std::uint64_t hash, std::size_t size) noexcept {
        // The tag comes from hash bits below those that choose the slot.
        const auto tag = static_cast<std::uint32_t>(hash >> (64 - kSlotBits - 13)) & 0x1FFF;
        return static_cast<std::uint32_t>(size) << kLengthShift | tag << 19;
    }

    bool SameKey(std::uint32_t slot, const FoldedKey& key) const noexcept {
        const std::uint64_t* stored = &m_keys[m_offsets[(slot & kNumberMask) - 1]];
        for (std::size_t w = 0; w < key.count; ++w)
            if (stored[w] != key.words[w]) return false;
        return true;
    }

    void Insert(std::string_view name, KeywordList list) noexcept {
        FoldedKey key;
        key.Load(name.data(), name.size(), name.data() + name.size());
        const std::uint64_t h = key.Hash(name.size());
        const std::uint32_t want = Want(h, name.size());
        for (std::size_t s = h >> (64 - kSlotBits);; s = (s + 1) & (kSlots - 1)) {
            std::uint32_t& slot = m_slots[s];
            if (slot == 0) {
                if (m_used + key.count > m_keys.size()) return;  // cannot happen with the two lists
                m_offsets[m_names] = static_cast<std::uint16_t>(m_used);
                for (std::size_t w = 0; w < key.count; ++w) m_keys[m_used++] = key.words[w];
                ++m_names;
                slot = want | static_cast<std::uint32_t>(list) << kListsShift | static_cast<std::uint32_t>(m_names);
                if (name.size() > m_longest) m_longest = name.size();
                return;
            }
            // The same name again ("read", "line"), or in the other list too.
            if ((slot & kKeyMask) == want && SameKey(slot, key)) {
                slot |= static_cast<std::uint32_t>(list) << kListsShift;
                return;
            }
        }
    }

    std::array<std::uint32_t, kSlots> m_slots{};
    std::array<std::uint16_t, kNames> m_offsets{};
    std::array<std::uint64_t, kNames * 3> m_keys{};  // room for names of 24 bytes on average
    std::size_t m_used = 0;
    std::size_t m_names = 0;
    std::size_t m_longest = 0;
};

const KeywordIndex& Index() noexcept {
    static const KeywordIndex index;
    return index;
}

}  // namespace

void KeywordTable::Append(KeywordList list) {
    if (list == KeywordList::Lisp) {
        m_entries.insert(m_entries.end(), kLispKeywords.begin(), kLispKeywords.end());
    } else {
        m_entries.insert(m_entries.end(), kVisualLispKeywords.begin(), kVisualLispKeywords.end());
    }
    m_loaded |= static_cast<unsigned>(list);
}

bool KeywordTable::Contains(std::string_view word) const noexcept {
    return ContainsWord(word.data(), word.size(), word.data() + word.size());
}

bool KeywordTable::ContainsWord(const char* word, std::size_t size, const char* readable) const noexcept {
    return m_loaded != 0 && (Index().Lookup(word, size, readable) & m_loaded) != 0;
}

}  // namespace tarnwick
