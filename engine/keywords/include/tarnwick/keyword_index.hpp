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
// Sixteen bytes folded at once where SSE2 and its 64-bit moves are there.
#if defined(__SSE2__) && defined(__x86_64__)
#define TARNWICK_KEYWORD_FOLD16 1
#include <emmintrin.h>
#endif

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

// By a word's size (0 to 8): the mask of its bytes in one piece.
inline constexpr auto kLowBytes = [] {
    std::array<std::uint64_t, 9> masks{};
    for (std::size_t size = 0; size <= 8; ++size) masks[size] = BytesMask(size);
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
    // with masks rather than branches.
    unsigned LookupUpTo24(const char* word, std::size_t size) const noexcept {
        const std::array<std::uint64_t, 3>& mask = kPieceMasks[size];
#if defined(TARNWICK_KEYWORD_FOLD16)
        // Sixteen bytes a step: bytes 0-15 and 8-23, of which the second gives the third
        // piece.
        const __m128i front = FoldUpper16(word, mask.data());
        const __m128i back = FoldUpper16(word + 8, mask.data() + 1);
        return Find(static_cast<std::uint64_t>(_mm_cvtsi128_si64(front)),
                    static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(front, front))),
                    static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(back, back))), size);
#else
        return Find(FoldUpper(Load8(word) & mask[0]), FoldUpper(Load8(word + 8) & mask[1]),
                    FoldUpper(Load8(word + 16) & mask[2]), size);
#endif
    }

    // The same answer from the word's bytes already folded as FoldUpper folds them (a
    // caller that folds a whole block of text at once), 24 of them readable.
    unsigned LookupFoldedUpTo24(const char* folded, std::size_t size) const noexcept {
        const std::array<std::uint64_t, 3>& mask = kPieceMasks[size];
        return Find(Load8(folded) & mask[0], Load8(folded + 8) & mask[1], Load8(folded + 16) & mask[2], size);
    }

    // The same answer from a folded word of 1 to 8 bytes, 8 of them readable: its one
    // piece is hashed and compared alone, as the other two are zero, and so are those of
    // every name of its size (the sizes are compared).
    unsigned LookupFoldedUpTo8(const char* folded, std::size_t size) const noexcept {
        return FindUpTo8(Load8(folded) & kLowBytes[size], size);
    }

    // The same answer for a word of 1 to 8 bytes, not folded, of which 8 bytes may be
    // read from `word` on.
    unsigned LookupUpTo8(const char* word, std::size_t size) const noexcept {
        return FindUpTo8(FoldUpper(Load8(word) & kLowBytes[size]), size);
    }

private:
#if defined(TARNWICK_KEYWORD_FOLD16)
    // Sixteen bytes from `p` on, those outside the two masks (a piece's and the next
    // one's) zero, folded as FoldUpper folds them. Adding 0x1F takes 'a' to 'z' to the
    // lowest 26 signed byte values.
    static __m128i FoldUpper16(const char* p, const std::uint64_t* masks) noexcept {
        const __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks)));
        const __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(-128 + 26));
        return _mm_xor_si128(x, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    }
#endif

    // A slot holds its name whole for a name of up to 24 bytes (its three folded pieces
    // and its length), so that the test of a word is one load of a slot after the
    // displacement, and one comparison. A longer name's slot holds its first 24 bytes;
    // the rest is compared with the name's text.
    struct alignas(32) Slot {
        std::uint64_t key[3];
        std::uint32_t size;    // 0: a free slot, which no word matches
        std::uint16_t bits;    // the lookup's answer
        std::uint16_t number;  // of the name's text
    };

    // The bits of the word of `size` (1 to 24) bytes whose three folded pieces are given.
    unsigned Find(std::uint64_t p0, std::uint64_t p1, std::uint64_t p2, std::size_t size) const noexcept {
        const Slot& s = m_slots[SlotIndex(Hash(p0, p1, p2, size))];
        const std::uint64_t differ = (s.key[0] ^ p0) | (s.key[1] ^ p1) | (s.key[2] ^ p2) | (s.size ^ size);
        return s.bits & (0u - static_cast<unsigned>(differ == 0));
    }

    // The bits of the word of `size` (1 to 8) bytes whose one folded piece is given.
    unsigned FindUpTo8(std::uint64_t p0, std::size_t size) const noexcept {
        const Slot& s = m_slots[SlotIndex(Hash(p0, 0, 0, size))];
        const std::uint64_t differ = (s.key[0] ^ p0) | (s.size ^ size);
        return s.bits & (0u - static_cast<unsigned>(differ == 0));
    }

    constexpr KeywordIndex() noexcept;
    unsigned LookupOther(const char* word, std::size_t size, const char* readable) const noexcept;
    constexpr bool Build() noexcept;

    // Two products, independent of each other, so that they are made side by side; the
    // third piece (zero for words of up to sixteen bytes) is turned into the second. The
    // factors fit an instruction's 32-bit operand, which saves loading each into a
    // register; the hash's top bits, which the index uses, take in every bit of a piece.
    static constexpr std::uint64_t Hash(std::uint64_t p0, std::uint64_t p1, std::uint64_t p2, std::size_t size) noexcept {
        return ((p0 ^ size) * 0x7F4A7C15ull) ^ ((p1 ^ std::rotl(p2, 29)) * 0x1A85EC53ull);
    }
    // The bucket is the hash's top bits; the slot is the bits below them with the bucket's
    // displacement XORed in (no multiply on the way to the slot's load).
    static constexpr std::uint64_t Bucket(std::uint64_t h) noexcept { return h >> (64 - kBucketBits); }
    static constexpr std::uint32_t SlotHash(std::uint64_t h) noexcept {
        return static_cast<std::uint32_t>(h >> (32 - kBucketBits));
    }
    static constexpr std::size_t SlotOf(std::uint32_t slotHash, std::uint32_t displace) noexcept {
        return (slotHash ^ displace) & ((std::uint32_t{1} << kSlotBits) - 1);
    }
    std::size_t SlotIndex(std::uint64_t h) const noexcept { return SlotOf(SlotHash(h), m_displace[Bucket(h)]); }

    static constexpr std::size_t kNames = 178 + 1556 + 2;  // both lists, "defun" and "defun-q"
    static constexpr unsigned kBucketBits = 10;
    // 2048 slots hold the names at a load of 0.85.
    static constexpr unsigned kSlotBits = 11;
    static_assert(kNames < (std::size_t{1} << kSlotBits) && kNames < 0xFFFF, "the names fit the slots");

    std::array<std::uint16_t, std::size_t{1} << kBucketBits> m_displace{};
    std::array<Slot, std::size_t{1} << kSlotBits> m_slots{};
    // By name number (from 1): the name's text, for the names of over 24 bytes.
    std::array<const char*, kNames + 1> m_text{};
};

}  // namespace tarnwick::keywords
