// Sixty-four source bytes classified at once into bit masks (bit k for byte k): quotes,
// backslashes, semicolons, LF, CR, word-run bytes, digits, operators, "#" and the bytes
// written as entities. Each test is written once, for one byte and for a vector of bytes
// alike, and checked against the byte-class table for all 256 bytes below. With GCC and
// Clang the bytes are compared as vectors of the compilers' own extension (SSE2 on
// x86-64); elsewhere, or with TARNWICK_SCALAR_BLOCKS, a byte loop gives the same masks.
// Also here: the escaped positions after runs of backslashes, the prefix XOR that
// turns quote positions into the inside of strings, and the keyword index's case fold
// of a whole block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_classes.hpp"
#include "tarnwick/keyword_index.hpp"

#if !defined(TARNWICK_SCALAR_BLOCKS) && (defined(__GNUC__) || defined(__clang__))
#define TARNWICK_VECTOR_MASKS 1
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#endif

namespace tarnwick::masks {

// The two ways have names of their own, so that a program may hold both (the tests).
#if defined(TARNWICK_VECTOR_MASKS)
inline namespace vector_compare {
#else
inline namespace byte_loop {
#endif

inline constexpr std::size_t kBlock = 64;

// Byte arithmetic as an SSE2 register does it: sums wrap at 8 bits, and a comparison
// reads the byte as signed. For one byte (an unsigned char) and for a vector alike.
constexpr unsigned char AddWrap(unsigned char v, int c) noexcept { return static_cast<unsigned char>(v + c); }
constexpr bool SignedLess(unsigned char v, int k) noexcept { return static_cast<signed char>(v) < k; }

#if defined(TARNWICK_VECTOR_MASKS)
__extension__ typedef unsigned char Bytes16 __attribute__((vector_size(16)));
__extension__ typedef signed char Signed16 __attribute__((vector_size(16)));

inline Bytes16 AddWrap(Bytes16 v, int c) noexcept { return v + static_cast<unsigned char>(c); }
inline Signed16 SignedLess(Bytes16 v, int k) noexcept {
    return reinterpret_cast<Signed16>(v) < static_cast<signed char>(k);
}
#endif

// Whether lo <= v <= hi (lo <= hi < 0x80) with one sum and one comparison: the range is
// moved to the bottom of the signed bytes.
template <typename V>
constexpr auto InRange(V v, int lo, int hi) noexcept {
    return SignedLess(AddWrap(v, 0x80 - lo), hi - lo - 0x80 + 1);
}

// The tests. V is one byte (an unsigned char) or a vector of bytes; beside the two helpers
// above only comparisons for equality, AND and OR are used, which mean the same for both.
template <typename V>
constexpr auto WordRunTest(V v) noexcept {  // the word and digit classes
    return InRange(static_cast<V>(v | 0x20), 'a', 'z') | InRange(v, '0', ':') | (v == '-') | (v == '_');
}
template <typename V>
constexpr auto DigitTest(V v) noexcept {
    return InRange(v, '0', '9');
}
template <typename V>
constexpr auto OperatorTest(V v) noexcept {  // ( ) * + are 0x28-0x2B; < = > are 0x3C-0x3E
    return (static_cast<V>(v | 0x03) == 0x2B) | InRange(v, '<', '>') | (v == '^') | (v == '&');
}
template <typename V>
constexpr auto OperatorOrHashTest(V v) noexcept {  // the bytes with markup of their own in code
    return OperatorTest(v) | (v == '#');
}
template <typename V>
constexpr auto EntityTest(V v) noexcept {  // the bytes other than the quote written as entities
    return (static_cast<V>(v | 0x02) == 0x3E) | (v == '&');
}
template <typename V>
constexpr auto QuoteTest(V v) noexcept {
    return v == '"';
}
template <typename V>
constexpr auto HashTest(V v) noexcept {
    return v == '#';
}
template <typename V>
constexpr auto SemicolonTest(V v) noexcept {
    return v == ';';
}

// The case fold of the keyword index (keywords::FoldUpper): a-z become A-Z, every other
// byte stays.
constexpr unsigned char FoldLetter(unsigned char v) noexcept {
    return InRange(v, 'a', 'z') ? static_cast<unsigned char>(v ^ 0x20) : v;
}
#if defined(TARNWICK_VECTOR_MASKS)
inline Bytes16 FoldLetter(Bytes16 v) noexcept { return v ^ (reinterpret_cast<Bytes16>(InRange(v, 'a', 'z')) & 0x20); }
#endif

namespace checks {

// Every byte value in every one of the eight lanes of the index's fold, next to bytes of
// other values.
constexpr bool FoldMatchesIndex() {
    for (unsigned b = 0; b < 256; ++b) {
        std::uint64_t x = 0;
        std::uint64_t want = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            const auto v = static_cast<unsigned char>(b + 37 * lane);
            x |= std::uint64_t{v} << (8 * lane);
            want |= std::uint64_t{FoldLetter(v)} << (8 * lane);
        }
        if (keywords::FoldUpper(x) != want) return false;
    }
    return true;
}
static_assert(FoldMatchesIndex(), "the block's case fold disagrees with the keyword index's");

constexpr bool Is(ByteClass c, unsigned b) { return kByteClass[b] == c; }

constexpr bool TestsMatchTable() {
    for (unsigned u = 0; u < 256; ++u) {
        const auto b = static_cast<unsigned char>(u);
        if ((WordRunTest(b) != 0) != kWordRun[b]) return false;
        if ((DigitTest(b) != 0) != Is(ByteClass::Digit, b)) return false;
        if ((OperatorTest(b) != 0) != Is(ByteClass::Operator, b)) return false;
        if ((QuoteTest(b) != 0) != Is(ByteClass::Quote, b)) return false;
        if ((HashTest(b) != 0) != Is(ByteClass::Hash, b)) return false;
        if ((OperatorOrHashTest(b) != 0) != (Is(ByteClass::Operator, b) || Is(ByteClass::Hash, b))) return false;
        if ((SemicolonTest(b) != 0) != Is(ByteClass::Semicolon, b)) return false;
        const bool entity = !markup::EntityOf(static_cast<unsigned char>(b)).empty() && !Is(ByteClass::Quote, b);
        if ((EntityTest(b) != 0) != entity) return false;
        // The bytes that need work inside a string or comment are the quote and these.
        if (((QuoteTest(b) | EntityTest(b)) != 0) != kQuietStop[b]) return false;
    }
    return true;
}
static_assert(TestsMatchTable(), "a block mask disagrees with the byte-class table");

}  // namespace checks

// The masks that every block needs, and those that only the code in it needs.
struct QuietMasks {
    std::uint64_t quote;
    std::uint64_t backslash;
    std::uint64_t semicolon;
    std::uint64_t lf;
    std::uint64_t cr;
    std::uint64_t entity;
};

struct CodeMasks {
    std::uint64_t wordRun;
    std::uint64_t digit;
    std::uint64_t markedByte;  // operators and "#"
};

#if defined(TARNWICK_VECTOR_MASKS)

// Bit k of the result is the top bit of byte k.
inline std::uint64_t TopBits(Signed16 m) noexcept {
#if defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(m)));
#else
    std::uint64_t half[2];
    std::memcpy(half, &m, sizeof half);
    std::uint64_t bits = 0;
    for (int h = 0; h < 2; ++h) {
        const std::uint64_t tops = (half[h] >> 7) & 0x0101010101010101ull;
        bits |= ((tops * 0x0102040810204080ull) >> 56) << (8 * h);
    }
    return bits;
#endif
}

inline QuietMasks ClassifyQuiet(const unsigned char* p) noexcept {
    QuietMasks m{};
    for (int part = 0; part < 4; ++part) {
        Bytes16 v;
        std::memcpy(&v, p + 16 * part, 16);
        const int at = 16 * part;
        m.quote |= TopBits(QuoteTest(v)) << at;
        m.backslash |= TopBits(v == '\\') << at;
        m.semicolon |= TopBits(SemicolonTest(v)) << at;
        m.lf |= TopBits(v == '\n') << at;
        m.cr |= TopBits(v == '\r') << at;
        m.entity |= TopBits(EntityTest(v)) << at;
    }
    return m;
}

// The bytes that stop a quiet run inside a string or comment: the quote, the bytes written
// as entities, and the LF that may end the line.
inline std::uint64_t QuietRunStops(const unsigned char* p) noexcept {
    std::uint64_t m = 0;
    for (int part = 0; part < 4; ++part) {
        Bytes16 v;
        std::memcpy(&v, p + 16 * part, 16);
        m |= TopBits(QuoteTest(v) | EntityTest(v) | (v == '\n')) << (16 * part);
    }
    return m;
}

inline CodeMasks ClassifyCode(const unsigned char* p) noexcept {
    CodeMasks m{};
    for (int part = 0; part < 4; ++part) {
        const int at = 16 * part;
        Bytes16 v;
        std::memcpy(&v, p + at, 16);
        m.wordRun |= TopBits(WordRunTest(v)) << at;
        m.digit |= TopBits(DigitTest(v)) << at;
        m.markedByte |= TopBits(OperatorOrHashTest(v)) << at;
    }
    return m;
}

#else

inline QuietMasks ClassifyQuiet(const unsigned char* p) noexcept {
    QuietMasks m{};
    for (unsigned k = 0; k < kBlock; ++k) {
        const unsigned char b = p[k];
        const std::uint64_t bit = std::uint64_t{1} << k;
        m.quote |= QuoteTest(b) ? bit : 0;
        m.backslash |= b == '\\' ? bit : 0;
        m.semicolon |= SemicolonTest(b) ? bit : 0;
        m.lf |= b == '\n' ? bit : 0;
        m.cr |= b == '\r' ? bit : 0;
        m.entity |= EntityTest(b) ? bit : 0;
    }
    return m;
}

inline std::uint64_t QuietRunStops(const unsigned char* p) noexcept {
    std::uint64_t m = 0;
    for (unsigned k = 0; k < kBlock; ++k) {
        const unsigned char b = p[k];
        m |= (QuoteTest(b) || EntityTest(b) || b == '\n') ? std::uint64_t{1} << k : 0;
    }
    return m;
}

inline CodeMasks ClassifyCode(const unsigned char* p) noexcept {
    CodeMasks m{};
    for (unsigned k = 0; k < kBlock; ++k) {
        const unsigned char b = p[k];
        const std::uint64_t bit = std::uint64_t{1} << k;
        m.wordRun |= WordRunTest(b) ? bit : 0;
        m.digit |= DigitTest(b) ? bit : 0;
        m.markedByte |= OperatorOrHashTest(b) ? bit : 0;
    }
    return m;
}

#endif

// The `parts` times sixteen bytes from p folded as FoldLetter folds one, into out.
inline void FoldBlock(const unsigned char* p, unsigned char* out, std::size_t parts) noexcept {
#if defined(TARNWICK_VECTOR_MASKS)
    for (std::size_t part = 0; part < parts; ++part) {
        Bytes16 v;
        std::memcpy(&v, p + 16 * part, 16);
        v = FoldLetter(v);
        std::memcpy(out + 16 * part, &v, 16);
    }
#else
    for (std::size_t k = 0; k < 16 * parts; ++k) out[k] = FoldLetter(p[k]);
#endif
}

// Four masks made one byte per position: byte k of out holds bit k of m[0] as its bit 0,
// bit k of m[1] as its bit 1, and so on; a table indexed by that byte then stands for
// the four tests of the position.
inline void SelectorBytes(const std::uint64_t (&m)[4], unsigned char* out) noexcept {
#if defined(TARNWICK_VECTOR_MASKS) && defined(__SSE2__)
    // Each mask byte repeated eight times, and the bit of its own position picked out.
    const __m128i bits = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    __m128i sum[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (int j = 0; j < 4; ++j) {
        const __m128i weight = _mm_set1_epi8(static_cast<char>(1 << j));
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&m[j]));
        v = _mm_unpacklo_epi8(v, v);
        const __m128i low = _mm_unpacklo_epi16(v, v);
        const __m128i high = _mm_unpackhi_epi16(v, v);
        const __m128i part[4] = {_mm_unpacklo_epi32(low, low), _mm_unpackhi_epi32(low, low),
                                 _mm_unpacklo_epi32(high, high), _mm_unpackhi_epi32(high, high)};
        for (int c = 0; c < 4; ++c) {
            const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(part[c], bits), bits);
            sum[c] = _mm_or_si128(sum[c], _mm_and_si128(set, weight));
        }
    }
    for (int c = 0; c < 4; ++c) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * c), sum[c]);
#else
    for (unsigned k = 0; k < kBlock; ++k) {
        out[k] = static_cast<unsigned char>(((m[0] >> k) & 1) | ((m[1] >> k) & 1) << 1 | ((m[2] >> k) & 1) << 2 |
                                            ((m[3] >> k) & 1) << 3);
    }
#endif
}

// The number of bits set in x (without a call where the target has no instruction for it).
constexpr unsigned BitCount(std::uint64_t x) noexcept {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((x * 0x0101010101010101ull) >> 56);
}

// Bit k: the XOR of bits 0..k of x.
constexpr std::uint64_t PrefixXor(std::uint64_t x) noexcept {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// The positions that an odd run of backslashes directly precedes. `carry` says whether
// the block's first byte is so preceded (an odd run ends the block before) and comes
// back for the next block.
constexpr std::uint64_t Escaped(std::uint64_t backslash, std::uint64_t& carry) noexcept {
    constexpr std::uint64_t kEven = 0x5555555555555555ull;
    backslash &= ~carry;  // a backslash that is itself escaped starts no run
    const std::uint64_t followsEscape = backslash << 1 | carry;
    const std::uint64_t oddStarts = backslash & ~kEven & ~followsEscape;
    const std::uint64_t sum = oddStarts + backslash;
    carry = sum < oddStarts ? 1 : 0;
    const std::uint64_t invert = sum << 1;
    return (kEven ^ invert) & followsEscape;
}

}  // inline namespace

}  // namespace tarnwick::masks
