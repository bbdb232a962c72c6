// Searches for the bytes that end a quiet run (of a string's text): sixteen bytes a step
// where SSE2 is there, a byte a step elsewhere.
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick::lisp::detail {

// The first of a, b or c in [p, end), or end.
inline const char* FindAnyOf3(const char* p, const char* end, char a, char b, char c) noexcept {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p) {
        if (*p == a || *p == b || *p == c) return p;
    }
    return end;
}

}  // namespace tarnwick::lisp::detail
