// The stop bits of whole 64-byte blocks in wider steps than StopMask's sixteen bytes:
// AVX2 thirty-two or AVX-512 sixty-four bytes a step where the processor runs them
// (chosen once per process).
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
    const __m256i angles = _mm256_cmpeq_epi8(_mm256_or_si256(x, _mm256_set1_epi8(0x02)), _mm256_set1_epi8(0x3E));
    const __m256i others =
        _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('&')), _mm256_cmpeq_epi8(x, _mm256_set1_epi8(0x7F)));
    const __m256i ascii = _mm256_or_si256(angles, others);
    const __m256i controls = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), x);
    if (_mm256_movemask_epi8(x) == 0) [[likely]] {
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(controls, ascii)));
    }
    const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(0x1F)), x);
    const __m256i high = _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(static_cast<char>(0xF0))), x);
    const __m256i leads = _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xC2))),
                                          _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xEF))));
    const __m256i all = _mm256_or_si256(_mm256_or_si256(low, high), _mm256_or_si256(leads, ascii));
    return static_cast<unsigned>(_mm256_movemask_epi8(all));
}

[[gnu::target("avx2")]] void StopWordsAvx2(const char* p, std::size_t count, unsigned char* out) noexcept {
    for (std::size_t b = 0; b < count; ++b, p += 64, out += 8) {
        const std::uint64_t bits = std::uint64_t{StopMask32(p)} | std::uint64_t{StopMask32(p + 32)} << 32;
        std::memcpy(out, &bits, 8);
    }
}

// Sixty-four bytes a step, every test to a mask register, without a branch.
[[gnu::target("avx512bw")]] void StopWordsAvx512(const char* p, std::size_t count, unsigned char* out) noexcept {
    for (std::size_t b = 0; b < count; ++b, p += 64, out += 8) {
        const __m512i x = _mm512_loadu_si512(p);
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
#endif

StopWordsFn Choose(StopSteps steps) noexcept {
#if defined(TARNWICK_WIDE_STOPS)
    if (steps == StopSteps::Avx512) return StopWordsAvx512;
    if (steps == StopSteps::Avx2) return StopWordsAvx2;
#endif
    (void)steps;
    return nullptr;
}

}  // namespace

StopSteps WidestStopSteps() noexcept {
#if defined(TARNWICK_WIDE_STOPS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) return StopSteps::Avx512;
    if (__builtin_cpu_supports("avx2")) return StopSteps::Avx2;
#endif
    return StopSteps::Sse2;
}

StopSteps ChosenStopSteps() noexcept {
    static const StopSteps steps = [] {
        const StopSteps widest = WidestStopSteps();
        // TARNWICK_SIMD=sse2 or avx2 keeps to narrower steps, so that the tests run each.
        const char* const name = std::getenv("TARNWICK_SIMD");
        if (name == nullptr) return widest;
        if (std::strcmp(name, "sse2") == 0) return StopSteps::Sse2;
        if (std::strcmp(name, "avx2") == 0 && widest != StopSteps::Sse2) return StopSteps::Avx2;
        return widest;
    }();
    return steps;
}

StopWordsFn WideStopWords() noexcept {
    static const StopWordsFn fn = Choose(ChosenStopSteps());
    return fn;
}

}  // namespace tarnwick::html5::detail
