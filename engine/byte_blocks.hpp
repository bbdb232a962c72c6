// Blocks of source bytes classified at once. A test gives a Hits value that tells
// whether any byte of a 16-byte block passed and which one passed first. With GCC and
// Clang on little-endian targets the block is a vector of the compilers' own extension,
// which a target with 16-byte registers turns into a few instructions; elsewhere a plain
// byte loop gives the same results. Each test is written once, for one byte and for a
// vector alike, and checked against the byte-class table for all 256 bytes below.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_classes.hpp"

namespace tarnwick::blocks {

inline constexpr std::size_t kBlock = 16;

// The bytes that need work inside a string or comment: the quote, "<", ">" and "&".
// 0x22 and 0x26 differ in bit 2 only, 0x3C and 0x3E in bit 1 only. V is one byte (as
// an unsigned) or a vector of bytes.
template <typename V>
constexpr auto QuietStopTest(V v) noexcept {
    return ((v | 0x04) == 0x26) | ((v | 0x02) == 0x3E);
}

// The same bytes and the LF that may end a line.
template <typename V>
constexpr auto QuietRunStopTest(V v) noexcept {
    return QuietStopTest(v) | (v == '\n');
}

// Word runs eight bytes at once: the high bit of each byte of x that is a word or digit
// byte ("-", ":", "_", the letters and the digits). No sum carries into the next byte.
inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

constexpr std::uint64_t WordBytes(std::uint64_t x) noexcept {
    const std::uint64_t low7 = x & ~kHighs;
    const std::uint64_t folded = low7 | kOnes * 0x20;  // A-Z onto a-z, nothing else there
    const std::uint64_t letters = (folded + kOnes * 0x1F) & ~(folded + kOnes * 0x05);
    const std::uint64_t digitsOrColon = (low7 + kOnes * 0x50) & ~(low7 + kOnes * 0x45);
    const std::uint64_t dash = ~((low7 ^ kOnes * '-') + kOnes * 0x7F);
    const std::uint64_t underscore = ~((low7 ^ kOnes * '_') + kOnes * 0x7F);
    return (letters | digitsOrColon | dash | underscore) & ~x & kHighs;
}

namespace checks {

constexpr bool QuietTestsMatchTable() {
    for (unsigned b = 0; b < 256; ++b) {
        if ((QuietStopTest(b) != 0) != kQuietStop[b]) return false;
        if ((QuietRunStopTest(b) != 0) != (kQuietStop[b] || b == '\n')) return false;
    }
    return true;
}

// Every byte value in every one of the eight lanes, next to bytes of other classes.
constexpr bool WordBytesMatchTable() {
    for (unsigned b = 0; b < 256; ++b) {
        std::uint64_t x = 0;
        std::uint64_t want = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            const unsigned v = (b + 37 * lane) & 0xFF;
            x |= std::uint64_t{v} << (8 * lane);
            if (kWordRun[v]) want |= std::uint64_t{0x80} << (8 * lane);
        }
        if (WordBytes(x) != want) return false;
    }
    return true;
}

static_assert(QuietTestsMatchTable(), "the quiet-stop tests disagree with the byte classes");
static_assert(WordBytesMatchTable(), "the word-byte search disagrees with the byte classes");

}  // namespace checks

// TARNWICK_SCALAR_BLOCKS chooses the byte loop on any compiler (for its tests).
#if !defined(TARNWICK_SCALAR_BLOCKS) && (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

__extension__ typedef unsigned char Bytes __attribute__((vector_size(16)));
__extension__ typedef std::uint64_t Halves __attribute__((vector_size(16)));

struct Block {
    Bytes v;
};

// The bytes of a block that passed a test, as two halves of eight bytes, each byte
// all ones or zero.
struct Hits {
    std::uint64_t lo;
    std::uint64_t hi;

    template <typename Compared>
    static Hits Of(Compared m) noexcept {
        static_assert(sizeof m == sizeof(Halves));
        Halves h;
        std::memcpy(&h, &m, sizeof h);
        return Hits{h[0], h[1]};
    }
    bool Any() const noexcept { return (lo | hi) != 0; }
    // Position of the first byte that passed; kBlock when none did.
    std::size_t First() const noexcept {
        // Without a branch: the second half counts only when the first has no hit (8).
        const auto low = static_cast<std::size_t>(std::countr_zero(lo)) / 8;
        const auto high = static_cast<std::size_t>(std::countr_zero(hi)) / 8;
        return low + (high & (std::size_t{0} - (low >> 3)));
    }
};

inline Block Load(const unsigned char* p) noexcept {
    Block b;
    std::memcpy(&b.v, p, kBlock);
    return b;
}

inline void Store(char* p, const Block& b) noexcept { std::memcpy(p, &b.v, kBlock); }

// Bytes equal to c.
inline Hits Equal(const Block& b, unsigned char c) noexcept { return Hits::Of(b.v == c); }
// Bytes other than c.
inline Hits Differ(const Block& b, unsigned char c) noexcept { return Hits::Of(b.v != c); }

inline Hits QuietStops(const Block& b) noexcept { return Hits::Of(QuietStopTest(b.v)); }

inline Hits QuietRunStops(const Block& b) noexcept { return Hits::Of(QuietRunStopTest(b.v)); }

#else

struct Block {
    unsigned char v[kBlock];
};

// The bytes of a block that passed a test, bit k for byte k.
struct Hits {
    std::uint32_t bits;

    bool Any() const noexcept { return bits != 0; }
    std::size_t First() const noexcept {
        return static_cast<std::size_t>(std::countr_zero(bits | (std::uint32_t{1} << kBlock)));
    }
};

inline Block Load(const unsigned char* p) noexcept {
    Block b;
    std::memcpy(b.v, p, kBlock);
    return b;
}

inline void Store(char* p, const Block& b) noexcept { std::memcpy(p, b.v, kBlock); }

inline Hits Equal(const Block& b, unsigned char c) noexcept {
    std::uint32_t m = 0;
    for (std::size_t k = 0; k < kBlock; ++k) m |= static_cast<std::uint32_t>(b.v[k] == c) << k;
    return Hits{m};
}

inline Hits Differ(const Block& b, unsigned char c) noexcept {
    return Hits{Equal(b, c).bits ^ ((std::uint32_t{1} << kBlock) - 1)};
}

inline Hits QuietStops(const Block& b) noexcept {
    std::uint32_t m = 0;
    for (std::size_t k = 0; k < kBlock; ++k) m |= static_cast<std::uint32_t>(QuietStopTest(unsigned{b.v[k]}) != 0) << k;
    return Hits{m};
}

inline Hits QuietRunStops(const Block& b) noexcept {
    std::uint32_t m = 0;
    for (std::size_t k = 0; k < kBlock; ++k) {
        m |= static_cast<std::uint32_t>(QuietRunStopTest(unsigned{b.v[k]}) != 0) << k;
    }
    return Hits{m};
}

#endif

}  // namespace tarnwick::blocks
