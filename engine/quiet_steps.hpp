// The quiet run's step of 128 bytes inside a string or comment, in each width that the
// build and the processor offer: the bytes go to the page, and the first that stops the
// run (the quote, "<", ">", "&", or the LF that may end the line) is found among them.
// The widths give the same results; the widest the processor has is used unless the
// environment's TARNWICK_SIMD ("sse2" or "avx2") or a test asks for a narrower one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_masks.hpp"
#include "byte_classes.hpp"

namespace tarnwick::quiet {

inline constexpr std::size_t kStep = 2 * masks::kBlock;

// Base: the two 64-byte masks of block_masks.hpp (SSE2 on x86-64, or the byte loop).
// Avx2 and Avx512: a table lookup on the low half of each byte, 32 or 64 bytes at a time.
enum class Width : std::uint8_t { Base, Avx2, Avx512 };
inline constexpr Width kWidths[] = {Width::Base, Width::Avx2, Width::Avx512};

// Copies kStep bytes from s to out; the position among them of the first stop, or kStep
// when none is there.
using StepFunction = std::size_t (*)(char* out, const unsigned char* s) noexcept;

// The base step, inline for the line scanner's own loop. The second block's first stop
// counts only when the first block has none; chosen by value, so that the search takes no
// branch on where the stop lies.
[[gnu::always_inline]] inline std::size_t BaseStep(char* out, const unsigned char* s) noexcept {
    std::memcpy(out, s, kStep);
    const std::uint64_t first = masks::QuietRunStops(s);
    const std::uint64_t second = masks::QuietRunStops(s + masks::kBlock);
    if ((first | second) == 0) return kStep;
    const std::uint64_t inSecond = std::uint64_t{0} - static_cast<std::uint64_t>(first == 0);
    const std::uint64_t stops = first | (second & inSecond);
    return (masks::kBlock & inSecond) + static_cast<std::size_t>(__builtin_ctzll(stops));
}

// The stops found by one lookup: byte b stops the run when it equals the entry of its low
// four bits. The five stops differ in their low four bits; every other entry differs from
// its index there, so that no byte matches it.
inline constexpr unsigned char kStopOfLowBits[16] = {0x01, 0x00, '"', 0x02, 0x05, 0x04, '&', 0x06,
                                                     0x09, 0x08, '\n', 0x0A, '<', 0x0C, '>', 0x0E};

namespace checks {
constexpr bool LookupMatchesTable() {
    for (unsigned b = 0; b < 256; ++b) {
        if ((kStopOfLowBits[b & 0x0F] == b) != (kQuietStop[b] || b == '\n')) return false;
    }
    return true;
}
static_assert(LookupMatchesTable(), "the quiet step's lookup disagrees with the byte classes");
}  // namespace checks

// Whether this build and this processor can run the width.
bool Offered(Width width) noexcept;
// The step of a width that is offered (the base step out of line for Base).
StepFunction StepOf(Width width) noexcept;
// The width the line scanner uses: the widest offered, or the narrower one that
// TARNWICK_SIMD names, unless Use chose another.
Width InUse() noexcept;
// For tests: the line scanner uses this width from now on (an offered one).
void Use(Width width) noexcept;
// The width's name, for tests: "base", "avx2", "avx512".
const char* NameOf(Width width) noexcept;

namespace detail {
// The step of the width in use where it is not the base step, once a width is chosen.
inline std::atomic<bool> g_chosen{false};
inline std::atomic<StepFunction> g_wideStep{nullptr};
void ChooseFirst() noexcept;
}  // namespace detail

// For the line scanner, which runs the base step inline: the step of the width in use,
// or nullptr for the base step. Two loads once a width is chosen.
inline StepFunction WideStepInUse() noexcept {
    if (!detail::g_chosen.load(std::memory_order_acquire)) [[unlikely]] {
        detail::ChooseFirst();
    }
    return detail::g_wideStep.load(std::memory_order_relaxed);
}

}  // namespace tarnwick::quiet
