// Text as the site writes it: HTML and JSON escapes that also turn bytes that are not
// UTF-8 (a file name in another encoding) into U+FFFD, and paths as percent-encoded hrefs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::site {

// HTML text or attribute value: & < > " ' as entities, control characters as their
// pictures (U+2400..U+241F, U+2421), bytes that are not UTF-8 as U+FFFD.
void AppendHtml(std::string& out, std::string_view text);

// A JSON string, quotes included; < > & as \u escapes so that the text is also safe
// inside a script element.
void AppendJson(std::string& out, std::string_view text);
// The same written at `out`, which has room for JsonRoom(text) bytes; returns its end.
char* PutJson(char* out, std::string_view text) noexcept;
constexpr std::size_t JsonRoom(std::string_view text) noexcept { return 6 * text.size() + 2; }

// A number in decimal.
void AppendNumber(std::string& out, std::uint64_t n);
// Its digits written to end just before `end` (room for 20 before it); returns their start.
char* DecimalDigits(std::uint64_t n, char* end) noexcept;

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
