// Searches for the byte that ends a run: of a string's text, of an atom, of blanks.
// Sixteen bytes a step where SSE2 is there, a byte a step elsewhere and near the end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick::lisp::detail {

#if defined(__SSE2__)
// The bits of the bytes of 64 at p that `hit` finds, bit i for byte i.
template <typename Hit>
inline std::uint64_t Hits64(const char* p, Hit hit) noexcept {
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit(x)))) << (16 * k);
    }
    return bits;
}

// The first byte of [p, end) that `hit` finds, sixty-four bytes a step while there are
// as many, then sixteen; else the place where fewer than sixteen are left, for the
// caller's byte loop (which stops at once on a byte found).
template <typename Hit>
inline const char* FindByBlocks(const char* p, const char* end, Hit hit) noexcept {
    for (; end - p >= 64; p += 64) {
        if (const std::uint64_t bits = Hits64(p, hit); bits != 0) return p + std::countr_zero(bits);
    }
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask = _mm_movemask_epi8(hit(x)); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
    return p;
}
#endif

// The first of a, b or c in [p, end), or end. Sixty-four bytes a step while there are
// as many: most strings and comments end within the first, so that the step's branch
// goes the same way nearly every time (sixteen a step leave after a varying number).
inline const char* FindAnyOf3(const char* p, const char* end, char a, char b, char c) noexcept {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    p = FindByBlocks(p, end, [&](__m128i x) noexcept {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc));
    });
#endif
    for (; p < end; ++p) {
        if (*p == a || *p == b || *p == c) return p;
    }
    return end;
}

// The first LF in [p, end), or end; sixty-four bytes a step as FindAnyOf3.
inline const char* FindLineEnd(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    p = FindByBlocks(p, end, [&](__m128i x) noexcept { return _mm_cmpeq_epi8(x, lf); });
#endif
    while (p < end && *p != '\n') ++p;
    return p;
}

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
// bytes after it are most often a comment's or a string's (their bits stay 0).
struct BlockMasks {
    std::uint64_t blank;    // up to 0x20, LF aside
    std::uint64_t lf;       // LF
    std::uint64_t single;   // ( ) ', each a token of its own
    std::uint64_t special;  // " and ;, where strings and comments start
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
        const __m128i single =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close)), _mm_cmpeq_epi8(x, quote));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(x, dquote), _mm_cmpeq_epi8(x, semicolon));
        const unsigned shift = 16 * static_cast<unsigned>(k);
        m.blank |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(isLf, low)))) << shift;
        m.lf |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isLf))) << shift;
        m.single |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(single))) << shift;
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
        else if (b == '(' || b == ')' || b == '\'') m.single |= bit;
        else if (b == '"' || b == ';') m.special |= bit;
        if (m.special != 0 && i % 16 == 15) break;
    }
#endif
    return m;
}

}  // namespace tarnwick::lisp::detail
