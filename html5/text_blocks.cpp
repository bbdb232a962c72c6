// The stop bits of whole 64-byte blocks, and the plain blocks of a source's bytes, in
// wider steps than SSE2's sixteen bytes: AVX2 thirty-two or AVX-512 sixty-four bytes a
// step where the processor runs them (chosen once per process).
#include "text_blocks.hpp"

#include <cstdlib>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
// Not on Windows: mingw's GCC keeps the stack aligned to 16 bytes only, so a spilled
// 32- or 64-byte vector would fault there.
#define TARNWICK_WIDE_STOPS 1
#include <immintrin.h>
#endif

namespace tarnwick::html5::detail {

namespace {

#if defined(TARNWICK_WIDE_STOPS)
// Thirty-two bytes a step: a signed compare takes the controls of a run of ASCII, as
// StopMask does; a byte of 0x80 or more takes the whole test.
[[gnu::target("avx2")]] unsigned StopMask32(const char* p) noexcept {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Setting bit 1 turns "<" (0x3C) into ">" (0x3E) and brings no other byte there, so one
    // compare finds both.
    const __m256i angles = _mm256_cmpeq_epi8(_mm256_or_si256(x, _mm256_set1_epi8(0x02)), _mm256_set1_epi8(0x3E));
    const __m256i others =
        _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('&')), _mm256_cmpeq_epi8(x, _mm256_set1_epi8(0x7F)));
    const __m256i ascii = _mm256_or_si256(angles, others);
    // Bytes from 0x80 are negative in a signed compare and would count as below 0x20 too, so this
    // mask is exact only for the all-ASCII case tested next.
    const __m256i controls = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), x);
    if (_mm256_movemask_epi8(x) == 0) [[likely]] {
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(controls, ascii)));
    }
    // AVX2 has no unsigned byte compare: min(x, 0x1F) == x holds just for x <= 0x1F, and max(x,
    // 0xF0) == x below just for x >= 0xF0.
    const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(0x1F)), x);
    const __m256i high = _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(static_cast<char>(0xF0))), x);
    // Of a multi-byte character only the lead is marked; continuation bytes (0x80 to 0xBF) pass
    // every test here.
    const __m256i leads = _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xC2))),
                                          _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xEF))));
    const __m256i all = _mm256_or_si256(_mm256_or_si256(low, high), _mm256_or_si256(leads, ascii));
    return static_cast<unsigned>(_mm256_movemask_epi8(all));
}

// Writes one 64-bit word a block, bit i for byte i, so p needs 64 * count readable bytes and out
// room for 8 * count.
[[gnu::target("avx2")]] void StopWordsAvx2(const char* p, std::size_t count, unsigned char* out) noexcept {
    for (std::size_t b = 0; b < count; ++b, p += 64, out += 8) {
        // The masks are unsigned so that a set bit 31 does not spread into the upper half. A "<"
        // at byte 33 is bit 1 of the second mask, hence bit 33 here.
        const std::uint64_t bits = std::uint64_t{StopMask32(p)} | std::uint64_t{StopMask32(p + 32)} << 32;
        // A byte copy, since out need not be aligned for a 64-bit store.
        std::memcpy(out, &bits, 8);
    }
}

// Sixty-four bytes a step, every test to a mask register, without a branch.
[[gnu::target("avx512bw")]] void StopWordsAvx512(const char* p, std::size_t count, unsigned char* out) noexcept {
    for (std::size_t b = 0; b < count; ++b, p += 64, out += 8) {
        const __m512i x = _mm512_loadu_si512(p);
        // AVX-512 compares unsigned bytes directly, so non-ASCII text needs no separate path; the
        // words equal those of StopWordsAvx2.
        const __mmask64 low = _mm512_cmplt_epu8_mask(x, _mm512_set1_epi8(0x20));
        const __mmask64 high = _mm512_cmpge_epu8_mask(x, _mm512_set1_epi8(static_cast<char>(0xF0)));
        const __mmask64 angles =
            _mm512_cmpeq_epi8_mask(_mm512_or_si512(x, _mm512_set1_epi8(0x02)), _mm512_set1_epi8(0x3E));
        const __mmask64 amp = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('&'));
        const __mmask64 del = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(0x7F));
        const __mmask64 c2 = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(0xC2)));
        const __mmask64 ef = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(0xEF)));
        const std::uint64_t bits = low | high | angles | amp | del | c2 | ef;
        std::memcpy(out, &bits, 8);
    }
}

// Passes over blocks of ASCII with no NUL and no CR lacking its LF. It returns the start of the
// block that fails, not the offending byte, so the caller reads on from there.
[[gnu::target("avx2")]] const unsigned char* SkipPlainAvx2(const unsigned char* p, const unsigned char* end) noexcept {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    // More than 64 bytes must be left, because the shifted load reads p[64]. The last 1 to 64
    // bytes are thus left to the caller.
    for (; end - p > 64; p += 64) {
        __m256i stops = _mm256_setzero_si256();
        for (int k = 0; k < 2; ++k) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
            // Byte i of next is the one after byte i of x, so a CR at byte 63 is judged by the
            // first byte of the following block.
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k + 1));
            const __m256i lone = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(x, cr));
            const __m256i nul = _mm256_cmpeq_epi8(x, _mm256_setzero_si256());
            // x goes in as it is: the movemask below reads only top bits, which are set in
            // non-ASCII bytes.
            stops = _mm256_or_si256(stops, _mm256_or_si256(x, _mm256_or_si256(lone, nul)));
        }
        if (_mm256_movemask_epi8(stops) != 0) break;
    }
    return p;
}

[[gnu::target("avx512bw")]] const unsigned char* SkipPlainAvx512(const unsigned char* p,
                                                                 const unsigned char* end) noexcept {
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    for (; end - p > 64; p += 64) {
        const __m512i x = _mm512_loadu_si512(p);
        const __m512i next = _mm512_loadu_si512(p + 1);
        const __mmask64 lone = _mm512_cmpeq_epi8_mask(x, cr) & ~_mm512_cmpeq_epi8_mask(next, lf);
        // testn of x with itself sets the bits of the zero bytes.
        if ((_mm512_movepi8_mask(x) | lone | _mm512_testn_epi8_mask(x, x)) != 0) break;
    }
    return p;
}
#endif

using SkipPlainFn = const unsigned char* (*)(const unsigned char*, const unsigned char*) noexcept;

// Null means that no wide version applies, and SkipPlainBlocks then skips nothing.
SkipPlainFn ChooseSkip(VectorSteps steps) noexcept {
#if defined(TARNWICK_WIDE_STOPS)
    if (steps == VectorSteps::Avx512) return SkipPlainAvx512;
    if (steps == VectorSteps::Avx2) return SkipPlainAvx2;
#endif
    (void)steps;
    return nullptr;
}

StopWordsFn Choose(VectorSteps steps) noexcept {
#if defined(TARNWICK_WIDE_STOPS)
    if (steps == VectorSteps::Avx512) return StopWordsAvx512;
    if (steps == VectorSteps::Avx2) return StopWordsAvx2;
#endif
    (void)steps;
    return nullptr;
}

}  // namespace

VectorSteps WidestSteps() noexcept {
#if defined(TARNWICK_WIDE_STOPS)
    __builtin_cpu_init();
    // The widest is asked for first, as a processor with AVX-512 would also pass the AVX2 test.
    if (__builtin_cpu_supports("avx512bw")) return VectorSteps::Avx512;
    if (__builtin_cpu_supports("avx2")) return VectorSteps::Avx2;
#endif
    return VectorSteps::Sse2;
}

// The environment is read on the first call only, so both function choices below rest on the same
// steps.
VectorSteps ChosenSteps() noexcept {
    static const VectorSteps steps = [] {
        const VectorSteps widest = WidestSteps();
        // TARNWICK_SIMD=sse2 or avx2 keeps to narrower steps, so that the tests run each.
        const char* const name = std::getenv("TARNWICK_SIMD");
        if (name == nullptr) return widest;
        if (std::strcmp(name, "sse2") == 0) return VectorSteps::Sse2;
        // The variable can only narrow the steps: "avx2" on a processor without it falls through
        // to widest, as does an unknown name.
        if (std::strcmp(name, "avx2") == 0 && widest != VectorSteps::Sse2) return VectorSteps::Avx2;
        return widest;
    }();
    return steps;
}

// May return null, which the caller must check before calling.
StopWordsFn WideStopWords() noexcept {
    static const StopWordsFn fn = Choose(ChosenSteps());
    return fn;
}

// Getting p back unchanged is a normal result: no wide steps, too few bytes, or a first block that
// is not plain.
const unsigned char* SkipPlainBlocks(const unsigned char* p, const unsigned char* end) noexcept {
    static const SkipPlainFn fn = ChooseSkip(ChosenSteps());
    return fn != nullptr ? fn(p, end) : p;
}

}  // namespace tarnwick::html5::detail
