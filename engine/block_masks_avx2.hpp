// The block masks of block_masks.hpp from AVX2: a block is two registers of thirty-two
// bytes; each byte's classes are looked up by its two halves (nibbles) in small tables
// that are built from the byte-class table and checked against it for all 256 bytes,
// and each mask is read from those lookups with a shift or a comparison. Also the case
// fold and the selector words in whole registers, and the prefix XOR as a carry-less
// product. For x86-64 with GCC (whose target pragma compiles one copy of the scanner for
// these instructions), outside Windows (where it does not align the stack for these
// registers); callers ask CpuHasAvx2Blocks() first.
#pragma once

#if !defined(TARNWICK_SCALAR_BLOCKS) && defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(_WIN32)
#define TARNWICK_AVX2_BLOCKS 1
#endif

#if defined(TARNWICK_AVX2_BLOCKS)

#include <array>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "block_masks.hpp"
#include "byte_classes.hpp"

// Code between these two is compiled for the instructions that CpuHasAvx2Blocks asks for.
#define TARNWICK_AVX2_BEGIN \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2,lzcnt,popcnt,pclmul\")")
#define TARNWICK_AVX2_END _Pragma("GCC pop_options")

namespace tarnwick::masks::avx2 {

inline bool CpuHasAvx2Blocks() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("lzcnt") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
}

// A byte's classes by its nibbles: byte b is in class k when lo[b & 15] & hi[b >> 4] has
// one of the bits of bits[k]. Each class takes one bit per distinct set of low nibbles
// that it holds under some high nibble; a lookup has eight bits for its classes.
template <std::size_t N>
struct NibbleLookup {
    std::array<unsigned char, 16> lo;
    std::array<unsigned char, 16> hi;
    std::array<unsigned char, N> bits;
    bool fits;  // eight bits were enough
};

template <std::size_t N>
constexpr NibbleLookup<N> MakeNibbleLookup(const std::array<bool (*)(unsigned), N>& classes) {
    NibbleLookup<N> t{};
    t.fits = true;
    unsigned next = 0;
    for (std::size_t k = 0; k < N; ++k) {
        std::array<unsigned, 16> loSets{};  // the low nibbles of the class under each high nibble
        for (unsigned b = 0; b < 256; ++b) {
            if (classes[k](b)) loSets[b >> 4] |= 1u << (b & 15);
        }
        std::array<unsigned, 16> seenSet{};  // the sets given a bit so far, and their bits
        std::array<unsigned, 16> seenBit{};
        unsigned seen = 0;
        for (unsigned h = 0; h < 16; ++h) {
            if (loSets[h] == 0) continue;
            unsigned bit = 0;
            for (unsigned e = 0; e < seen; ++e) {
                if (seenSet[e] == loSets[h]) bit = seenBit[e];
            }
            if (bit == 0) {
                if (next == 8) {
                    t.fits = false;
                    return t;
                }
                bit = 1u << next++;
                seenSet[seen] = loSets[h];
                seenBit[seen++] = bit;
                t.bits[k] = static_cast<unsigned char>(t.bits[k] | bit);
                for (unsigned l = 0; l < 16; ++l) {
                    if ((loSets[h] >> l) & 1) t.lo[l] = static_cast<unsigned char>(t.lo[l] | bit);
                }
            }
            t.hi[h] = static_cast<unsigned char>(t.hi[h] | bit);
        }
    }
    return t;
}

template <std::size_t N>
constexpr bool LookupMatches(const NibbleLookup<N>& t, const std::array<bool (*)(unsigned), N>& classes) {
    if (!t.fits) return false;
    for (std::size_t k = 0; k < N; ++k) {
        for (unsigned b = 0; b < 256; ++b) {
            if (((t.lo[b & 15] & t.hi[b >> 4] & t.bits[k]) != 0) != classes[k](b)) return false;
        }
    }
    return true;
}

// The classes, from the byte-class table and the tables beside it.
constexpr bool IsQuote(unsigned b) { return kByteClass[b] == ByteClass::Quote; }
constexpr bool IsSemicolon(unsigned b) { return kByteClass[b] == ByteClass::Semicolon; }
constexpr bool IsLf(unsigned b) { return b == '\n'; }
constexpr bool IsCr(unsigned b) { return b == '\r'; }
constexpr bool IsBackslash(unsigned b) { return b == '\\'; }
constexpr bool IsEntity(unsigned b) { return kQuietStop[b] && kByteClass[b] != ByteClass::Quote; }
constexpr bool IsWordRun(unsigned b) { return kWordRun[b]; }
constexpr bool IsDigit(unsigned b) { return kByteClass[b] == ByteClass::Digit; }
constexpr bool IsMarked(unsigned b) { return kByteClass[b] == ByteClass::Operator || kByteClass[b] == ByteClass::Hash; }

// The bytes that every block needs, and those that only code needs.
enum QuietClass { kQuote, kSemicolon, kLf, kCr, kBackslash, kEntity, kQuietClasses };
enum CodeClass { kWordRun, kDigit, kMarked, kCodeClasses };

inline constexpr std::array<bool (*)(unsigned), kQuietClasses> kQuietClassTests = {IsQuote,     IsSemicolon, IsLf,
                                                                                    IsCr,        IsBackslash, IsEntity};
inline constexpr std::array<bool (*)(unsigned), kCodeClasses> kCodeClassTests = {IsWordRun, IsDigit, IsMarked};
inline constexpr NibbleLookup<kQuietClasses> kQuietLookup = MakeNibbleLookup(kQuietClassTests);
inline constexpr NibbleLookup<kCodeClasses> kCodeLookup = MakeNibbleLookup(kCodeClassTests);

static_assert(LookupMatches(kQuietLookup, kQuietClassTests), "the quiet nibble lookup disagrees with the byte classes");
static_assert(LookupMatches(kCodeLookup, kCodeClassTests), "the code nibble lookup disagrees with the byte classes");

// The position of a class's only bit (a class read by a shift), or 8 (read by a comparison).
template <std::size_t N>
constexpr unsigned OnlyBit(const NibbleLookup<N>& t, std::size_t k) {
    const unsigned bits = t.bits[k];
    for (unsigned s = 0; s < 8; ++s) {
        if (bits == 1u << s) return s;
    }
    return 8;
}

TARNWICK_AVX2_BEGIN

// The classes of thirty-two bytes, by the two lookups of t.
template <std::size_t N>
[[gnu::always_inline]] inline __m256i ClassesOf(__m256i v, const NibbleLookup<N>& t) noexcept {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i lo = _mm256_and_si256(v, nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    const __m256i loTable = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.lo.data())));
    const __m256i hiTable = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.hi.data())));
    return _mm256_and_si256(_mm256_shuffle_epi8(loTable, lo), _mm256_shuffle_epi8(hiTable, hi));
}

// Bit k for each of the thirty-two bytes in class `k` of t.
template <std::size_t N>
[[gnu::always_inline]] inline std::uint32_t ClassMask(__m256i classes, const NibbleLookup<N>& t, std::size_t k) noexcept {
    const unsigned only = OnlyBit(t, k);
    if (only < 8) {
        // The bit shifted to the top of its byte; a 16-bit shift keeps each byte's own top.
        const __m256i top = _mm256_slli_epi16(classes, static_cast<int>(7 - only));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(top));
    }
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(static_cast<char>(t.bits[k]))),
                                           _mm256_setzero_si256());
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
}

[[gnu::always_inline]] inline std::uint64_t Join(std::uint32_t low, std::uint32_t high) noexcept {
    return std::uint64_t{low} | std::uint64_t{high} << 32;
}

[[gnu::always_inline]] inline QuietMasks ClassifyQuiet(const unsigned char* p) noexcept {
    const __m256i a = ClassesOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), kQuietLookup);
    const __m256i b = ClassesOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), kQuietLookup);
    auto mask = [&](std::size_t k) {
        return Join(ClassMask(a, kQuietLookup, k), ClassMask(b, kQuietLookup, k));
    };
    return QuietMasks{mask(kQuote), mask(kBackslash), mask(kSemicolon), mask(kLf), mask(kCr), mask(kEntity)};
}

[[gnu::always_inline]] inline CodeMasks ClassifyCode(const unsigned char* p) noexcept {
    const __m256i a = ClassesOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), kCodeLookup);
    const __m256i b = ClassesOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), kCodeLookup);
    auto mask = [&](std::size_t k) { return Join(ClassMask(a, kCodeLookup, k), ClassMask(b, kCodeLookup, k)); };
    return CodeMasks{mask(kWordRun), mask(kDigit), mask(kMarked)};
}

// As masks::FoldBlock, for a multiple of thirty-two bytes.
[[gnu::always_inline]] inline void FoldBlock(const unsigned char* p, unsigned char* out, std::size_t parts) noexcept {
    for (std::size_t at = 0; at < 16 * parts; at += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
        // a-z moved to the bottom of the signed bytes, as InRange does.
        const __m256i moved = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - 'a')));
        const __m256i letter = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>('z' - 'a' - 0x80 + 1)), moved);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                            _mm256_xor_si256(v, _mm256_and_si256(letter, _mm256_set1_epi8(0x20))));
    }
}

// Word k of out: the selector byte of position k (as masks::SelectorBytes makes it) times
// 256 plus byte k of `bytes`.
[[gnu::always_inline]] inline void SelectorWords(const std::uint64_t (&m)[4], const unsigned char* bytes,
                                                 std::uint16_t* out) noexcept {
    // Byte k of a half takes byte k / 8 of the half's mask, and keeps the bit of k % 8.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3,
                                            3, 3, 3, 3, 3, 3);
    const __m256i bits = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    for (int half = 0; half < 2; ++half) {
        __m256i sum = _mm256_setzero_si256();
        for (int j = 0; j < 4; ++j) {
            const __m256i word = _mm256_set1_epi32(static_cast<int>(m[j] >> (32 * half)));
            const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(word, spread), bits), bits);
            sum = _mm256_or_si256(sum, _mm256_and_si256(set, _mm256_set1_epi8(static_cast<char>(1 << j))));
        }
        // Interleaved with the bytes within each 16-byte lane (positions 0-7 and 16-23 in
        // `low`, 8-15 and 24-31 in `high`), then the lanes put in order.
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * half));
        const __m256i low = _mm256_unpacklo_epi8(v, sum);
        const __m256i high = _mm256_unpackhi_epi8(v, sum);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * half), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * half + 16), _mm256_permute2x128_si256(low, high, 0x31));
    }
}

// Forty-eight bytes copied as thirty-two and sixteen.
[[gnu::always_inline]] inline void Copy48(char* o, const void* p) noexcept {
    const auto* q = static_cast<const unsigned char*>(p);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), b);
}

[[gnu::always_inline]] inline unsigned BitCount(std::uint64_t x) noexcept {
    return static_cast<unsigned>(__builtin_popcountll(x));
}

// As masks::PrefixXor: the carry-less product with all ones sums (XORs) each bit into
// every higher one.
[[gnu::always_inline]] inline std::uint64_t PrefixXor(std::uint64_t x) noexcept {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

TARNWICK_AVX2_END

}  // namespace tarnwick::masks::avx2

#endif
