// The html5 page: a UTF-8 HTML5 document with the source's tokens as short classes, line
// anchors (#L1, #L2, ...) with a number gutter that copying leaves out, and light and
// dark themes. The body alone and the whole page; the stylesheet for --stylesheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/html5/annotations.hpp"

namespace tarnwick {
class PageFile;
}  // namespace tarnwick

namespace tarnwick::html5 {

enum class Theme : std::uint8_t { Auto, Light, Dark };

// Parses "auto", "light" or "dark".
std::optional<Theme> ParseTheme(std::string_view name);

struct BodyOptions {
    bool visualLisp = false;   // the Visual LISP names count as keywords
    bool lineNumbers = true;   // the gutter; the anchors are written either way
    // Every token written as the reader (or the notes' tape) gives it, none of the text
    // between tokens straight from the text: a slower way to the same page, which the
    // tests compare with.
    bool tokenByToken = false;
};

struct PageOptions {
    BodyOptions body;
    std::string title;                        // plain text: the heading and the <title>
    std::optional<std::int64_t> modified;     // seconds since 1970 (UTC), shown as <time>
    std::string background;                   // an image reference (URL) for the page's background
    Theme theme = Theme::Auto;
    std::string stylesheet;                   // a URL: link it instead of the inline <style>
    std::string extraStyle;                   // CSS of the caller's notes, inline after the theme's
};

// Appends the body: the <pre> with one anchor per line and the tokens of `text`, a
// decoded UTF-8 text (SourceText gives one). Tags stripped and entities decoded give
// `text` back with CR LF (and a lone CR) as LF, except that characters HTML does not
// allow in a document (controls other than tab, LF and FF; noncharacters) are shown as
// pictures of themselves or U+FFFD, and notes add their own text.
void WriteBody(std::string& out, std::string_view text, const BodyOptions& options,
               const Annotations* notes = nullptr);

// Appends the whole page, LF line ends only.
void WritePage(std::string& out, std::string_view text, const PageOptions& options,
               const Annotations* notes = nullptr);

// The same bytes written to an open page file as they are made, so that the page is never
// held whole. The gutter's width is counted from `text` beforehand, which gives the same
// width as the string's page when every character of `text` is whole (a SourceText's
// text); the page file's errors (FileError) pass.
void WriteBody(PageFile& page, std::string_view text, const BodyOptions& options,
               const Annotations* notes = nullptr);
void WritePage(PageFile& page, std::string_view text, const PageOptions& options,
               const Annotations* notes = nullptr);

// The stylesheet of a theme: what the inline <style> holds, and what --stylesheet's
// shared file holds.
const std::string& StyleSheet(Theme theme);

}  // namespace tarnwick::html5
