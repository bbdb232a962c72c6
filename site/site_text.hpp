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

// A number in decimal.
void AppendNumber(std::string& out, std::uint64_t n);

// A relative path with '/' separators as an href: every byte but letters, digits and
// - . _ ~ / percent-encoded.
void AppendHref(std::string& out, std::string_view path);

// The href from the page `from` to the page `to`, both relative to the site's root
// with '/' separators; empty when they are the same page.
std::string RelativePath(std::string_view from, std::string_view to);
void AppendRelativePath(std::string& out, std::string_view from, std::string_view to);

}  // namespace tarnwick::site
