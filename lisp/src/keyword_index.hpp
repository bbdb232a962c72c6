// The reader's keyword test: a case-folded index over both name lists, built once per
// process, small enough to stay in the first-level cache.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarnwick::lisp::detail {

// List bits of a lookup's answer.
inline constexpr unsigned kInAutoLisp = 1;
inline constexpr unsigned kInVisualLisp = 2;

// ASCII letters a-z of eight bytes at once turned to A-Z; every other byte unchanged.
constexpr std::uint64_t FoldUpper(std::uint64_t x) noexcept {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low7 = x & ~kHigh;
    const std::uint64_t atLeastA = low7 + 0x1F1F1F1F1F1F1F1Full;  // high bit: low7 >= 'a'
    const std::uint64_t aboveZ = low7 + 0x0505050505050505ull;    // high bit: low7 > 'z'
    const std::uint64_t lower = (atLeastA ^ aboveZ) & ~x & kHigh;
    return x ^ (lower >> 2);
}

// Bytes p[0..n) (n 1..8) as one 64-bit value, the others zero; the memory up to
// `readable` (at least p + n) may be read, which lets most pieces load in one step.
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

class KeywordIndex {
public:
    static const KeywordIndex& Get() noexcept;

    // kInAutoLisp | kInVisualLisp bits of the lists that hold the word, case ignored.
    unsigned Lookup(const char* word, std::size_t size, const char* readable) const noexcept {
        if (size - 1 >= m_longest) return 0;  // empty or longer than every name
        std::uint64_t pieces[kMaxPieces];
        const std::size_t count = (size + 7) >> 3;
        pieces[0] = FoldUpper(LoadPiece(word, size < 8 ? size : 8, readable));
        std::uint64_t h = HashFirst(pieces[0], size);
        for (std::size_t w = 1; w < count; ++w) {
            const std::size_t at = 8 * w;
            pieces[w] = FoldUpper(LoadPiece(word + at, size - at < 8 ? size - at : 8, readable));
            h = HashNext(h, pieces[w]);
        }
        const std::uint32_t want = Want(h, size);
        for (std::size_t s = h >> (64 - kSlotBits);; s = (s + 1) & (kSlots - 1)) {
            const std::uint32_t slot = m_slots[s];
            if (slot == 0) return 0;
            if ((slot & kKeyMask) == want && Same(&m_keys[m_offsets[slot & kNumberMask]], pieces, count)) {
                return (slot >> kListsShift) & 3;
            }
        }
    }

private:
    KeywordIndex() noexcept;
    void Insert(const char* name, std::size_t size, unsigned list) noexcept;

    static constexpr std::size_t kMaxPieces = 6;  // names of up to 48 bytes; the longest has 41
    static constexpr std::size_t kNames = 178 + 1556;
    static constexpr unsigned kSlotBits = 13;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;  // over four times the names
    // A slot: bits 0-11 name number + 1 (0: free), 12-13 lists, 14-19 length, 20-31 tag.
    static constexpr std::uint32_t kNumberMask = 0xFFF;
    static constexpr unsigned kListsShift = 12;
    static constexpr unsigned kLengthShift = 14;
    static constexpr std::uint32_t kKeyMask = ~std::uint32_t{0} << kLengthShift;
    static_assert(kNames < kNumberMask && 8 * kMaxPieces < 64, "slot fields fit their bits");

    static std::uint64_t HashFirst(std::uint64_t piece, std::size_t size) noexcept {
        return (piece ^ size) * 0x9E3779B97F4A7C15ull;
    }
    static std::uint64_t HashNext(std::uint64_t h, std::uint64_t piece) noexcept {
        return ((h ^ (h >> 29)) ^ piece) * 0xFF51AFD7ED558CCDull;
    }
    static std::uint32_t Want(std::uint64_t hash, std::size_t size) noexcept {
        // The tag comes from hash bits below those that choose the slot.
        const auto tag = static_cast<std::uint32_t>(hash >> (64 - kSlotBits - 12)) & 0xFFF;
        return static_cast<std::uint32_t>(size) << kLengthShift | tag << 20;
    }
    static bool Same(const std::uint64_t* stored, const std::uint64_t* pieces, std::size_t count) noexcept {
        bool same = stored[0] == pieces[0];
        for (std::size_t w = 1; w < count; ++w) same &= stored[w] == pieces[w];
        return same;
    }

    std::array<std::uint32_t, kSlots> m_slots{};
    std::array<std::uint16_t, kNames + 1> m_offsets{};  // by name number
    std::array<std::uint64_t, kNames * 3> m_keys{};     // room for names of 24 bytes on average
    std::size_t m_used = 0;
    std::size_t m_names = 0;
    std::size_t m_longest = 0;
};

}  // namespace tarnwick::lisp::detail
