// The wide quiet steps and the choice among the widths. The wide steps are compiled for
// their instruction sets alone and called only where the processor has them; x86-64
// builds other than Windows, with GCC or Clang, have them.
#include "quiet_steps.hpp"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#if !defined(TARNWICK_SCALAR_BLOCKS) && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && \
    !defined(_WIN32)
#define TARNWICK_WIDE_QUIET_STEPS 1
#include <immintrin.h>
#endif

namespace tarnwick::quiet {

namespace {

std::size_t BaseStepOutOfLine(char* out, const unsigned char* s) noexcept { return BaseStep(out, s); }

#if defined(TARNWICK_WIDE_QUIET_STEPS)

// The lookup table once for each 16-byte lane of a register.
struct LaneTables {
    alignas(64) unsigned char bytes[64];
};
constexpr LaneTables kLaneTables = [] {
    LaneTables t{};
    for (std::size_t k = 0; k < 64; ++k) t.bytes[k] = kStopOfLowBits[k % 16];
    return t;
}();

// The first stop of two 64-bit masks of a step (64 where a mask has none). The second
// mask's count is kept by an AND with all ones or zero, not chosen with a branch: whether
// a line ends within the first 64 bytes is the branch predictor's guess.
[[gnu::target("bmi")]] inline std::size_t FirstStop(std::uint64_t first, std::uint64_t second) noexcept {
    const std::uint64_t inSecond = std::uint64_t{0} - static_cast<std::uint64_t>(first == 0);
    return static_cast<std::size_t>(std::countr_zero(first)) +
           (static_cast<std::size_t>(std::countr_zero(second)) & inSecond);
}

[[gnu::target("avx2,bmi")]] std::size_t Avx2Step(char* out, const unsigned char* s) noexcept {
    const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneTables.bytes));
    const __m256i low = _mm256_set1_epi8(0x0F);
    std::uint64_t m[2];
    for (int half = 0; half < 2; ++half) {
        std::uint64_t bits = 0;
        for (int part = 0; part < 2; ++part) {
            const int at = 64 * half + 32 * part;
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), v);
            const __m256i stop = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(v, low)), v);
            bits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(stop))} << (32 * part);
        }
        m[half] = bits;
    }
    return FirstStop(m[0], m[1]);
}

[[gnu::target("avx512f,avx512bw,bmi")]] std::size_t Avx512Step(char* out, const unsigned char* s) noexcept {
    const __m512i table = _mm512_load_si512(kLaneTables.bytes);
    const __m512i low = _mm512_set1_epi8(0x0F);
    const __m512i a = _mm512_loadu_si512(s);
    const __m512i b = _mm512_loadu_si512(s + 64);
    _mm512_storeu_si512(out, a);
    _mm512_storeu_si512(out + 64, b);
    const std::uint64_t first = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, _mm512_and_si512(a, low)), a);
    const std::uint64_t second = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, _mm512_and_si512(b, low)), b);
    return FirstStop(first, second);
}

#endif

// Whether the processor has each width's instructions, asked once.
struct Offers {
    bool avx2;
    bool avx512;
};

Offers AskProcessor() noexcept {
    Offers offers{false, false};
#if defined(TARNWICK_WIDE_QUIET_STEPS)
    __builtin_cpu_init();
    const bool bmi = __builtin_cpu_supports("bmi") != 0;
    offers.avx2 = bmi && __builtin_cpu_supports("avx2") != 0;
    offers.avx512 = bmi && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
#endif
    return offers;
}

const Offers& ProcessorOffers() noexcept {
    static const Offers offers = AskProcessor();
    return offers;
}

// The widest width offered, unless the environment's TARNWICK_SIMD names a narrower one
// ("sse2" for the base step, or "avx2"), as the html5 body's steps do.
Width FirstChoice() noexcept {
    const Offers& offers = ProcessorOffers();
    const Width widest = offers.avx512 ? Width::Avx512 : offers.avx2 ? Width::Avx2 : Width::Base;
    const char* const name = std::getenv("TARNWICK_SIMD");
    if (name == nullptr) return widest;
    if (std::strcmp(name, "sse2") == 0) return Width::Base;
    if (std::strcmp(name, "avx2") == 0 && offers.avx2) return Width::Avx2;
    return widest;
}

std::atomic<std::uint8_t> g_inUse{static_cast<std::uint8_t>(Width::Base)};

}  // namespace

bool Offered(Width width) noexcept {
    switch (width) {
        case Width::Base: return true;
        case Width::Avx2: return ProcessorOffers().avx2;
        case Width::Avx512: return ProcessorOffers().avx512;
    }
    return false;
}

StepFunction StepOf(Width width) noexcept {
#if defined(TARNWICK_WIDE_QUIET_STEPS)
    switch (width) {
        case Width::Base: break;
        case Width::Avx2: return Avx2Step;
        case Width::Avx512: return Avx512Step;
    }
#else
    (void)width;
#endif
    return BaseStepOutOfLine;
}

Width InUse() noexcept {
    if (!detail::g_chosen.load(std::memory_order_acquire)) detail::ChooseFirst();
    return static_cast<Width>(g_inUse.load(std::memory_order_relaxed));
}

const char* NameOf(Width width) noexcept {
    switch (width) {
        case Width::Base: return "base";
        case Width::Avx2: return "avx2";
        case Width::Avx512: return "avx512";
    }
    return "";
}

void Use(Width width) noexcept {
    g_inUse.store(static_cast<std::uint8_t>(width), std::memory_order_relaxed);
    detail::g_wideStep.store(width == Width::Base ? nullptr : StepOf(width), std::memory_order_relaxed);
    detail::g_chosen.store(true, std::memory_order_release);
}

void detail::ChooseFirst() noexcept { Use(FirstChoice()); }

}  // namespace tarnwick::quiet
