// Searches for the byte that ends a run of an atom or of blanks (those of a string's text
// and of a comment's are in text_runs.hpp). Sixteen bytes a step where SSE2 is there, a
// byte a step elsewhere and near the end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "tarnwick/lisp/text_runs.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(_WIN32) && defined(__SSE2__)
#define TARNWICK_READER_AVX2 1
#include <immintrin.h>
#endif

namespace tarnwick::lisp::detail {

// Whether a byte ends an atom: a blank or control byte, an LF, ( ) ' " or ;.
inline bool EndsAtom(char c) noexcept {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == '(' || b == ')' || b == '\'' || b == '"' || b == ';';
}

// The first byte of [p, end) that ends an atom, or end.
inline const char* AtomEnd(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('(');
    const __m128i close = _mm_set1_epi8(')');
    const __m128i quote = _mm_set1_epi8('\'');
    const __m128i dquote = _mm_set1_epi8('"');
    const __m128i semicolon = _mm_set1_epi8(';');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, space), x);  // x <= 0x20
        const __m128i parens = _mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close));
        const __m128i quotes = _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, dquote));
        const __m128i hit = _mm_or_si128(_mm_or_si128(low, parens), _mm_or_si128(quotes, _mm_cmpeq_epi8(x, semicolon)));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && !EndsAtom(*p)) ++p;
    return p;
}

// The first byte of [p, end) that is no blank (a byte up to 0x20 other than LF), or end.
inline const char* BlankEnd(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i blank = _mm_andnot_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(_mm_min_epu8(x, space), x));
        if (const int mask = _mm_movemask_epi8(blank) ^ 0xFFFF; mask != 0) {
            return p + std::countr_zero(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p < end && static_cast<unsigned char>(*p) <= 0x20 && *p != '\n') ++p;
    return p;
}

}  // namespace tarnwick::lisp::detail

namespace tarnwick::lisp::detail {

// The classes of 64 bytes of code as bit masks, bit i for byte i, up to the end of the
// sixteen bytes that hold the first " or ;: tokens are cut only up to it, and the
// bytes after it are most often a comment's or a string's (their bits stay 0 here; the
// AVX2 copy below classifies all 64, which costs it less than stopping).
struct BlockMasks {
    std::uint64_t blank;    // up to 0x20, LF aside
    std::uint64_t lf;       // LF
    std::uint64_t single;   // ( ) ', each a token of its own
    std::uint64_t special;  // " and ;, where strings and comments start
    std::uint64_t quote;    // ', among the single ones
};

inline BlockMasks ClassifyBlock(const char* p) noexcept {
    BlockMasks m{};
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i open = _mm_set1_epi8('(');
    const __m128i close = _mm_set1_epi8(')');
    const __m128i quote = _mm_set1_epi8('\'');
    const __m128i dquote = _mm_set1_epi8('"');
    const __m128i semicolon = _mm_set1_epi8(';');
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i isLf = _mm_cmpeq_epi8(x, lf);
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, space), x);
        const __m128i isQuote = _mm_cmpeq_epi8(x, quote);
        const __m128i single = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close)), isQuote);
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(x, dquote), _mm_cmpeq_epi8(x, semicolon));
        const unsigned shift = 16 * static_cast<unsigned>(k);
        m.blank |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(isLf, low)))) << shift;
        m.lf |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isLf))) << shift;
        m.single |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(single))) << shift;
        m.quote |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isQuote))) << shift;
        const auto specials = static_cast<unsigned>(_mm_movemask_epi8(special));
        m.special |= static_cast<std::uint64_t>(specials) << shift;
        if (specials != 0) break;
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (b == '\n') m.lf |= bit;
        else if (b <= 0x20) m.blank |= bit;
        else if (b == '(' || b == ')' || b == '\'') {
            m.single |= bit;
            if (b == '\'') m.quote |= bit;
        }
        else if (b == '"' || b == ';') m.special |= bit;
        if (m.special != 0 && i % 16 == 15) break;
    }
#endif
    return m;
}

// The 64 bytes of a block into `folded`, a to z turned to A to Z as keywords::FoldUpper
// turns them (every other byte as it is), so that each word of the block is looked up
// from there without folding it on its own.
inline void FoldBlock(const char* p, char* folded) noexcept {
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // Adding 0x1F takes a to z to the lowest 26 signed byte values.
        const __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(-128 + 26));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(folded + 16 * k), _mm_xor_si128(x, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        folded[i] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
    }
#endif
}

}  // namespace tarnwick::lisp::detail

// The AVX2 copy of ClassifyBlock, for x86-64 with GCC (whose target pragma compiles one
// copy of the reader for these instructions) outside Windows (where it does not align
// the stack for these registers); callers ask CpuHasAvx2() first.
#if defined(TARNWICK_READER_AVX2)
// Code between these two is compiled for the instructions that CpuHasAvx2 asks for.
#define TARNWICK_READER_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2,lzcnt,popcnt\")")
#define TARNWICK_READER_AVX2_END _Pragma("GCC pop_options")

namespace tarnwick::lisp::detail::avx2 {

inline bool CpuHasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("lzcnt") && __builtin_cpu_supports("popcnt");
}

TARNWICK_READER_AVX2_BEGIN

// As detail::ClassifyBlock, with the bits of all 64 bytes: two registers of 32, each
// class a comparison or two, no branch.
[[gnu::always_inline]] inline BlockMasks ClassifyBlock(const char* p) noexcept {
    const __m256i space = _mm256_set1_epi8(0x20);
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i open = _mm256_set1_epi8('(');
    const __m256i close = _mm256_set1_epi8(')');
    const __m256i quote = _mm256_set1_epi8('\'');
    const __m256i dquote = _mm256_set1_epi8('"');
    const __m256i semicolon = _mm256_set1_epi8(';');
    std::uint32_t blank[2];
    std::uint32_t lfs[2];
    std::uint32_t single[2];
    std::uint32_t special[2];
    std::uint32_t quotes[2];
    for (int k = 0; k < 2; ++k) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const __m256i isLf = _mm256_cmpeq_epi8(x, lf);
        const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(x, space), x);
        const __m256i parens = _mm256_or_si256(_mm256_cmpeq_epi8(x, open), _mm256_cmpeq_epi8(x, close));
        const __m256i specials = _mm256_or_si256(_mm256_cmpeq_epi8(x, dquote), _mm256_cmpeq_epi8(x, semicolon));
        blank[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(isLf, low)));
        lfs[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(isLf));
        const __m256i isQuote = _mm256_cmpeq_epi8(x, quote);
        single[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(parens, isQuote)));
        quotes[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(isQuote));
        special[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(specials));
    }
    const auto join = [](const std::uint32_t (&half)[2]) noexcept {
        return std::uint64_t{half[0]} | std::uint64_t{half[1]} << 32;
    };
    return BlockMasks{join(blank), join(lfs), join(single), join(special), join(quotes)};
}

// As detail::FoldBlock, 32 bytes a step.
[[gnu::always_inline]] inline void FoldBlock(const char* p, char* folded) noexcept {
    for (int k = 0; k < 2; ++k) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const __m256i lower = _mm256_cmpgt_epi8(_mm256_set1_epi8(-128 + 26), _mm256_add_epi8(x, _mm256_set1_epi8(0x1F)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(folded + 32 * k),
                            _mm256_xor_si256(x, _mm256_and_si256(lower, _mm256_set1_epi8(0x20))));
    }
}

// As detail::StringEnd, each block of 64 bytes read as two of 32.
[[gnu::always_inline]] inline const char* StringEnd(const char* p, const char* end) noexcept {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    ++p;
    std::uint64_t carry = 0;
    for (; end - p >= 64; p += 64) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const auto bits = [](__m256i a, __m256i b) noexcept {
            return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(a))} |
                   std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(b))} << 32;
        };
        const std::uint64_t quotes = bits(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote));
        const std::uint64_t backslashes = bits(_mm256_cmpeq_epi8(lo, backslash), _mm256_cmpeq_epi8(hi, backslash));
        if (const std::uint64_t closing = quotes & ~EscapedBytes(backslashes, carry); closing != 0) {
            return p + std::countr_zero(closing) + 1;
        }
    }
    return StringEndByBytes(p, end, carry);
}

TARNWICK_READER_AVX2_END

}  // namespace tarnwick::lisp::detail::avx2
#endif
