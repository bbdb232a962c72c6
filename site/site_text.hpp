// Text as the site writes it: HTML and JSON escapes that also turn bytes that are not
// UTF-8 (a file name in another encoding) into U+FFFD, and paths as percent-encoded hrefs.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tarnwick/html5/short_copy.hpp"

namespace tarnwick::site {

// HTML text or attribute value: & < > " ' as entities, control characters as their
// pictures (U+2400..U+241F, U+2421), bytes that are not UTF-8 as U+FFFD.
void AppendHtml(std::string& out, std::string_view text);

// A JSON string, quotes included; < > & as \u escapes so that the text is also safe
// inside a script element.
void AppendJson(std::string& out, std::string_view text);
constexpr std::size_t JsonRoom(std::string_view text) noexcept { return 6 * text.size() + 2; }

// Whether JSON writes `text` as it stands, between its quotes: none of its bytes is a
// control, a byte of 0x7F or more, or one of " \\ < > &. Sixteen bytes are tested at a
// time (eight where SSE2 is not to be had); a text of one byte (as most names of
// arguments and locals are) at once.
bool JsonPlainWords(std::string_view text) noexcept;
inline bool JsonPlain(std::string_view text) noexcept {
    if (text.size() != 1) return JsonPlainWords(text);
    const char c = text[0];
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}
// Whether HTML writes `text` as it stands: none of its bytes is a control, a byte of
// 0x7F or more, or one of & < > " and '.
bool HtmlPlain(std::string_view text) noexcept;

// Eight bytes, and four (in the low bits), as one value in the machine's byte order: for
// tests of which bytes are what, compares and hashes, which do not depend on that order.
inline std::uint64_t Load8(const char* p) noexcept {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}
inline std::uint64_t Load4(const char* p) noexcept {
    std::uint32_t x;
    std::memcpy(&x, p, 4);
    return x;
}

// PutBytes(out, text): a short text written into room made for it, as the page writer does.
using html5::PutBytes;

// A JSON string as AppendJson makes it, written at `out`, which has room for
// JsonRoom(text) bytes; returns its end. A plain text (JsonPlain) is copied in place.
char* PutJsonEscaped(char* out, std::string_view text) noexcept;
inline char* PutJson(char* out, std::string_view text) noexcept {
    if (!JsonPlain(text)) return PutJsonEscaped(out, text);
    *out = '"';
    out = PutBytes(out + 1, text);
    *out = '"';
    return out + 1;
}

// A number in decimal.
void AppendNumber(std::string& out, std::uint64_t n);
// Its digits written to end just before `end` (room for 20 before it); returns their start.
char* DecimalDigits(std::uint64_t n, char* end) noexcept;

// The pairs of digits 00..99, two bytes each.
inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

// The digits of `n` written at `out` (room for 20); returns their end. The count of
// digits is found first, so that they are put in their place from the last pair back.
inline char* PutDecimal(char* out, std::uint64_t n) noexcept {
    std::size_t size = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5;
    for (std::uint64_t bound = 100000; size < 20 && n >= bound; bound *= 10) ++size;
    char* p = out + size;
    while (n >= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs.data() + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10) {
        std::memcpy(p - 2, kDigitPairs.data() + 2 * n, 2);
    } else {
        p[-1] = static_cast<char>('0' + n);
    }
    return out + size;
}

// A relative path with '/' separators as an href: every byte but letters, digits and
// - . _ ~ / percent-encoded.
void AppendHref(std::string& out, std::string_view path);

// The href from the page `from` to the page `to`, both relative to the site's root
// with '/' separators; empty when they are the same page.
std::string RelativePath(std::string_view from, std::string_view to);
void AppendRelativePath(std::string& out, std::string_view from, std::string_view to);
// The same in pieces, each given to `put`: up out of the folders the two do not share,
// then down.
template <typename Put>
void PutRelativePath(std::string_view from, std::string_view to, Put&& put) {
    if (from == to) return;
    // The longest common run of whole folders.
    std::size_t common = 0;
    for (std::size_t n = 0; n < from.size() && n < to.size() && from[n] == to[n]; ++n) {
        if (from[n] == '/') common = n + 1;
    }
    for (std::size_t n = common; n < from.size(); ++n) {
        if (from[n] == '/') put(std::string_view("../"));
    }
    put(to.substr(common));
}

}  // namespace tarnwick::site
