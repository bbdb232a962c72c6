// Blocks of 16 source bytes classified at once. A test gives a Hits value that tells
// whether any byte of the block passed and which one passed first. With GCC and Clang
// on little-endian targets the block is a vector of the compilers' own extension, which
// a target with 16-byte registers turns into a few instructions; elsewhere a plain byte
// loop gives the same results.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarnwick::blocks {

inline constexpr std::size_t kBlock = 16;

#if (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && \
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

// The bytes that need work inside a string or comment: the quote, "<", ">" and "&".
// 0x22 and 0x26 differ in bit 2 only, 0x3C and 0x3E in bit 1 only.
inline Hits QuietStops(const Block& b) noexcept {
    const Bytes v = b.v;
    return Hits::Of(((v | 0x04) == 0x26) | ((v | 0x02) == 0x3E));
}

// The same bytes and the LF.
inline Hits QuietRunStops(const Block& b) noexcept {
    const Bytes v = b.v;
    return Hits::Of(((v | 0x04) == 0x26) | ((v | 0x02) == 0x3E) | (v == '\n'));
}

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
    for (std::size_t k = 0; k < kBlock; ++k) {
        const unsigned char c = b.v[k];
        m |= static_cast<std::uint32_t>(c == '"' || c == '<' || c == '>' || c == '&') << k;
    }
    return Hits{m};
}

inline Hits QuietRunStops(const Block& b) noexcept {
    return Hits{QuietStops(b).bits | Equal(b, '\n').bits};
}

#endif

}  // namespace tarnwick::blocks
