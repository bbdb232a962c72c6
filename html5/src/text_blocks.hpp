// Finds the bytes of a text that the body writer cannot copy as they stand, sixteen
// bytes a step where SSE2 is there: "<", ">", "&", the controls (LF and CR among them;
// tab and form feed are looked at and copied), DEL, and the UTF-8 lead bytes of the
// characters HTML does not allow in a document (C1 controls, noncharacters).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick::html5::detail {

inline constexpr auto kStopBytes = [] {
    struct Table {
        unsigned char v[256] = {};
    } t;
    for (int c = 0; c < 0x20; ++c) t.v[c] = 1;
    for (unsigned char c : {'<', '>', '&'}) t.v[c] = 1;
    t.v[0x7F] = 1;
    t.v[0xC2] = 1;  // U+0080..U+00BF: the C1 controls among them
    t.v[0xEF] = 1;  // U+F000..U+FFFF: U+FDD0..U+FDEF, U+FFFE, U+FFFF
    for (int c = 0xF0; c < 0x100; ++c) t.v[c] = 1;  // the planes' last two code points
    return t;
}();

inline bool IsStop(unsigned char c) noexcept { return kStopBytes.v[c] != 0; }

inline constexpr std::size_t kBlock = 16;

// Bit i set when byte i of the sixteen at p is a stop.
inline unsigned StopMask(const char* p) noexcept {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(0xF0))), v);
    // "<" and ">" differ in bit 1 only.
    const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x02)), _mm_set1_epi8(0x3E));
    const __m128i some = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xEF)))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, high), _mm_or_si128(angle, some))));
#else
    unsigned mask = 0;
    for (std::size_t i = 0; i < kBlock; ++i) mask |= static_cast<unsigned>(IsStop(static_cast<unsigned char>(p[i]))) << i;
    return mask;
#endif
}

}  // namespace tarnwick::html5::detail
