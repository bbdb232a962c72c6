// Finds the bytes of a text that the body writer cannot copy as they stand, sixteen
// bytes a step where SSE2 is there (a byte loop elsewhere): "<", ">", "&", the controls
// (LF and CR among them; tab and form feed are looked at and copied), DEL, and the UTF-8
// lead bytes of the characters HTML does not allow in a document (C1 controls,
// noncharacters).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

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

// The stop test written once for one byte (as an unsigned) and for a vector of bytes
// alike, and checked against the table for all 256 bytes below. "<" and ">" differ in
// bit 1 only.
template <typename V>
constexpr auto StopTest(V v) noexcept {
    return (v <= 0x1F) | (v >= 0xF0) | ((v | 0x02) == 0x3E) | (v == '&') | (v == 0x7F) | (v == 0xC2) | (v == 0xEF);
}

namespace checks {
constexpr bool StopTestMatchesTable() {
    for (unsigned b = 0; b < 256; ++b) {
        if ((StopTest(b) != 0) != (kStopBytes.v[b] != 0)) return false;
    }
    return true;
}
static_assert(StopTestMatchesTable(), "the stop test disagrees with the stop bytes");
}  // namespace checks

inline constexpr std::size_t kBlock = 16;

// Bit i set when byte i of the sixteen at p is a stop.
inline unsigned StopMask(const char* p) noexcept {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Sixteen bytes of ASCII (nearly all of them): a signed compare takes the controls,
    // "<" and ">" differ in bit 1 only.
    const __m128i controls = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
    const __m128i angles = _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x02)), _mm_set1_epi8(0x3E));
    const __m128i others = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('&')), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)));
    if (_mm_movemask_epi8(x) == 0) [[likely]] {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(controls, angles), others)));
    }
    // A byte of 0x80 or more: the whole test.
    __extension__ typedef unsigned char Bytes __attribute__((vector_size(16)));
    Bytes v;
    std::memcpy(&v, p, kBlock);
    const auto stops = StopTest(v);
    __m128i m;
    static_assert(sizeof stops == sizeof m);
    std::memcpy(&m, &stops, sizeof m);
    return static_cast<unsigned>(_mm_movemask_epi8(m));
#else
    unsigned mask = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        mask |= static_cast<unsigned>(StopTest(unsigned{static_cast<unsigned char>(p[i])}) != 0) << i;
    }
    return mask;
#endif
}

// The vector steps that the stop bits of a window and the plain runs of a source's bytes
// can be found in.
enum class VectorSteps { Sse2, Avx2, Avx512 };

// The widest steps that this processor runs (Sse2 off x86 or on Windows), and those
// taken: the widest, unless the environment's TARNWICK_SIMD names narrower ones ("sse2",
// "avx2"), so that the tests run each.
VectorSteps WidestSteps() noexcept;
VectorSteps ChosenSteps() noexcept;

// Writes the stop bits of `count` whole blocks of 64 bytes from p: eight bytes at out for
// each block, bit i of byte k for the block's byte 8 k + i.
using StopWordsFn = void (*)(const char* p, std::size_t count, unsigned char* out) noexcept;

// The function for the chosen steps wider than StopMask's, or null.
StopWordsFn WideStopWords() noexcept;

// The start of the first block of 64 bytes from p that holds a byte of 0x80 or more, a
// NUL, or a CR whose next byte is no LF, or the place where 65 bytes or fewer are left
// (each block looks one byte past itself), by the chosen steps wider than SSE2's; p
// itself without them.
const unsigned char* SkipPlainBlocks(const unsigned char* p, const unsigned char* end) noexcept;

}  // namespace tarnwick::html5::detail
