// Reading an html5 page back, for the tests and the html5 fuzz target: the body's text
// with the tags taken out and the entities read, checked for well-formed markup on the
// way; and the text a page is expected to show for a source text.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::test {

struct BodyText {
    std::string text;         // the body's characters, tags out, entities read
    std::string fault;        // empty when the markup is well formed
    std::size_t lines = 0;    // line anchors
    std::size_t links = 0;    // line anchors that link to themselves (the gutter)
};

// The part of a page between "<code>" and "</code></pre>".
std::string_view CodeOf(std::string_view page);

// Reads the code part of a page: only the tags the body writes (span with a class or
// title, a with an href, class, title or line id), each closed in order, line anchors
// numbered 1, 2, ... each at a line's start, the four entities and no raw "<", ">" or
// "&" outside them. Notes (span class="x") are left out of the text.
BodyText ReadBody(std::string_view code);

// What the page shows of a text: CR LF and a lone CR as LF; each character that HTML
// does not allow in a document as its picture (C0 controls but tab, LF and FF; DEL) or
// U+FFFD (C1 controls, noncharacters).
std::string ShownText(std::string_view text);

}  // namespace tarnwick::test
