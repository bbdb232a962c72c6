// The keyword test of the classic page and of the AutoLISP reader: a case-folded index
// over both name lists, built while compiling. A perfect hash (hash and displace) over
// the names gives the one slot where a word can be, so that the test of a word of up to
// 24 bytes takes the same steps whatever it finds: no branch on whether the word is a
// name, which varies word by word.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarnwick::keywords {

// Bits of a lookup's answer: the lists that hold the word, and whether it is "defun" or
// "defun-q" (which no list holds).
inline constexpr unsigned kInAutoLisp = 1;
inline constexpr unsigned kInVisualLisp = 2;
inline constexpr unsigned kDefun = 4;

// ASCII letters a-z of eight bytes at once turned to A-Z; every other byte unchanged.
constexpr std::uint64_t FoldUpper(std::uint64_t x) noexcept {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low7 = x & ~kHigh;
    const std::uint64_t atLeastA = low7 + 0x1F1F1F1F1F1F1F1Full;  // high bit: low7 >= 'a'
    const std::uint64_t aboveZ = low7 + 0x0505050505050505ull;    // high bit: low7 > 'z'
    const std::uint64_t lower = (atLeastA ^ aboveZ) & ~x & kHigh;
    return x ^ (lower >> 2);
}

// Eight bytes as one value, the first in the low bits.
inline std::uint64_t Load8(const char* p) noexcept {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r |= ((x >> (8 * i)) & 0xFF) << (56 - 8 * i);
        x = r;
    }
    return x;
}

// A mask of the low n bytes of a value, n taken as a signed count: none for n <= 0, all
// for n >= 8.
constexpr std::uint64_t BytesMask(std::size_t n) noexcept {
    const auto k = static_cast<std::ptrdiff_t>(n);
    const std::ptrdiff_t clamped = k < 0 ? 0 : k > 8 ? 8 : k;
    // Two shifts, as a shift by 64 is not defined.
    return ~(~std::uint64_t{0} << (4 * clamped) << (4 * clamped));
}

// By a word's size (0 to 24): the masks of its bytes in its three pieces.
inline constexpr auto kPieceMasks = [] {
    std::array<std::array<std::uint64_t, 3>, 25> masks{};
    for (std::size_t size = 0; size <= 24; ++size) {
        for (std::size_t w = 0; w < 3; ++w) masks[size][w] = BytesMask(size - 8 * w);
    }
    return masks;
}();

class KeywordIndex {
public:
    static const KeywordIndex& Get() noexcept;

    // The kInAutoLisp, kInVisualLisp and kDefun bits of the word, case ignored; the
    // memory up to `readable` (at least the word's end) may be read.
    unsigned Lookup(const char* word, std::size_t size, const char* readable) const noexcept {
        if (size - 1 < 24 && readable - word >= 24) [[likely]] return LookupUpTo24(word, size);
        return LookupOther(word, size, readable);
    }

    // The same answer for a word of 1 to 24 bytes of which 24 bytes may be read from
    // `word` on: three pieces of eight bytes, those past the word zero, made and compared
    // with masks rather than branches. The slot holds the name's length, so that a word
    // is found only by a name of its own length.
    unsigned LookupUpTo24(const char* word, std::size_t size) const noexcept {
        const std::array<std::uint64_t, 3>& mask = kPieceMasks[size];
        return Find(FoldUpper(Load8(word) & mask[0]), FoldUpper(Load8(word + 8) & mask[1]),
                    FoldUpper(Load8(word + 16) & mask[2]), size);
    }

    // The same answer from the word's bytes already folded as FoldUpper folds them (a
    // caller that folds a whole block of text at once), 24 of them readable.
    unsigned LookupFoldedUpTo24(const char* folded, std::size_t size) const noexcept {
        const std::array<std::uint64_t, 3>& mask = kPieceMasks[size];
        return Find(Load8(folded) & mask[0], Load8(folded + 8) & mask[1], Load8(folded + 16) & mask[2], size);
    }

private:
    // The bits of the word of `size` (1 to 24) bytes whose three folded pieces are given.
    unsigned Find(std::uint64_t p0, std::uint64_t p1, std::uint64_t p2, std::size_t size) const noexcept {
        const std::uint64_t h = Hash(p0, p1, p2, size);
        const std::uint32_t slot = m_slots[Slot(h)];
        const std::size_t n = slot & kNumberMask;  // 0: no name, and no bits
        const std::uint64_t* key = &m_keys[3 * n];
        const std::uint64_t differ =
            ((slot ^ SlotOf(h, size, 0)) & ~kNumberMask) | (key[0] ^ p0) | (key[1] ^ p1) | (key[2] ^ p2);
        return m_bits[n] & (0u - static_cast<unsigned>(differ == 0));
    }

    constexpr KeywordIndex() noexcept;
    unsigned LookupOther(const char* word, std::size_t size, const char* readable) const noexcept;
    constexpr bool Build(unsigned slotBits) noexcept;

    static constexpr std::uint64_t Hash(std::uint64_t p0, std::uint64_t p1, std::uint64_t p2, std::size_t size) noexcept {
        std::uint64_t h = (p0 ^ size) * 0x9E3779B97F4A7C15ull;
        h = ((h ^ (h >> 29)) ^ p1 ^ std::rotl(p2, 29)) * 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 32);
    }
    std::size_t Slot(std::uint64_t h) const noexcept {
        const std::uint32_t d = m_displace[h >> (64 - kBucketBits)];
        return static_cast<std::uint32_t>((static_cast<std::uint32_t>(h) + d) * 0x9E3779B1u) >> m_slotShift;
    }
    static constexpr std::uint32_t Tag(std::uint64_t h) noexcept {
        return static_cast<std::uint32_t>(h >> 20) & kTagMask;
    }
    // The slot of a name: its number, its length and its tag.
    static constexpr std::uint32_t SlotOf(std::uint64_t h, std::size_t size, std::size_t number) noexcept {
        return Tag(h) | static_cast<std::uint32_t>(size) << kSizeShift | static_cast<std::uint32_t>(number);
    }

    static constexpr std::size_t kNames = 178 + 1556 + 2;  // both lists, "defun" and "defun-q"
    static constexpr unsigned kBucketBits = 10;
    static constexpr std::size_t kMaxSlots = 4096;
    // A slot: bits 0-11 name number (0: free), 12-19 the name's length, 20-31 a tag from
    // the hash.
    static constexpr std::uint32_t kNumberMask = 0xFFF;
    static constexpr unsigned kSizeShift = 12;
    static constexpr std::uint32_t kSizeMask = 0xFF000;
    static constexpr std::uint32_t kTagMask = ~(kNumberMask | kSizeMask);
    static_assert(kNames < kNumberMask, "name numbers fit their bits");

    std::array<std::uint16_t, std::size_t{1} << kBucketBits> m_displace{};
    unsigned m_slotShift = 21;
    std::array<std::uint32_t, kMaxSlots> m_slots{};
    // By name number: the name's first 24 bytes, folded, its bits and its text.
    std::array<std::uint64_t, 3 * (kNames + 1)> m_keys{};
    std::array<std::uint8_t, kNames + 1> m_bits{};
    std::array<const char*, kNames + 1> m_text{};
    std::size_t m_names = 0;
};

}  // namespace tarnwick::keywords
