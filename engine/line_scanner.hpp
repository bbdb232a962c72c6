// The line scanner's entry for the block scanner, which hands it the lines where it is
// the faster one, and the rules that both scanners share: where a line ends and whether
// a quote is escaped.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_blocks.hpp"
#include "byte_classes.hpp"
#include "page_cursor.hpp"

namespace tarnwick {

class CHtmlConverter;

// Room kept free before each byte's handling: at least the most that one byte's handling
// writes, counting the fixed-size blocks whose tails are overwritten afterwards.
constexpr std::size_t kByteRoom = 64;
// Room kept before a line end: the number end, the comment end and CR LF.
constexpr std::size_t kLineEndRoom = 32;

// End of the run of word and digit bytes that starts at i; `readable` is the end of the
// memory that may be read. Always inline: out of line, the call costs more than the
// search for the usual word of a few bytes.
[[gnu::always_inline]] inline std::size_t FindWordEnd(const unsigned char* s, std::size_t i, std::size_t n,
                                                     const unsigned char* readable) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        while (readable - (s + i) >= 8) {
            std::uint64_t x;
            std::memcpy(&x, s + i, 8);
            const std::uint64_t others = ~blocks::WordBytes(x) & blocks::kHighs;
            if (others != 0) return std::min(n, i + static_cast<std::size_t>(std::countr_zero(others)) / 8);
            i += 8;
            if (i >= n) return n;
        }
    }
    while (i < n && kWordRun[s[i]]) ++i;
    return i;
}

// First position from i on of a byte that stops a quiet run (one that needs work inside
// a string or comment, or the LF that may end the line); n when there is none. For the
// last few bytes of the text, which are too few for a block.
inline std::size_t FindQuietStop(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
    while (i < n && !kQuietStop[s[i]] && s[i] != '\n') ++i;
    return i;
}

// The scanner state that goes on from byte to byte, and from line to line.
struct ScanState {
    std::int32_t inString;
    std::int32_t inComment;
    std::int32_t inNumber;
    std::int32_t escaped;
    // False for the byte right after a word: the number end check waits while a word is
    // collected, and the word is finished by that byte's handling.
    bool checkNumber;
};

// Whether the line ends at j: the text's end, an LF, or a CR directly before an LF (the CR
// belongs to the line end, any other CR to the line).
inline bool LineEndsAt(const unsigned char* s, std::size_t j, std::size_t rest) noexcept {
    return j == rest || s[j] == '\n' || (s[j] == '\r' && j + 1 < rest && s[j + 1] == '\n');
}

// Whether the quote at i is escaped: an odd run of backslashes stands directly before it.
inline std::int32_t EscapedAt(const unsigned char* s, std::size_t i) noexcept {
    std::size_t k = i;
    while (k > 0 && s[k - 1] == '\\') --k;
    return ((i - k) & 1) != 0 ? 1 : 0;
}

// Up to `lines` lines from `pos` on with the line scanner alone, the first from its byte
// `from` on with `state`, the others from the converter's members; where the next starts.
// One copy, with the line scanner's loops inside, as the per-line work is small.
std::size_t ConvertLines(CHtmlConverter& c, std::string_view text, std::size_t pos, std::size_t lines, PageCursor& out,
                         std::size_t from, ScanState state);

}  // namespace tarnwick
