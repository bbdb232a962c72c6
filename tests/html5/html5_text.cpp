// Reads html5 bodies back; written from the page's rules, not from the writer's code.
#include "html5_text.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

namespace {

// The value of attribute `name` in a tag's text; false when the tag has none.
bool Attribute(std::string_view tag, std::string_view name, std::string& value) {
    // The leading space makes the name match whole: looking for id does not find data-id="...".
    // The value is returned as written, its entities not decoded.
    std::string key(" ");
    key.append(name).append("=\"");
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos) return false;
    const std::size_t start = at + key.size();
    const std::size_t end = tag.find('"', start);
    value = std::string(tag.substr(start, end - start));
    return true;
}

// Reads the UTF-8 character at s[i] and moves i past it; i must be inside s. E2 90 81 gives 2,
// then 0x90, then 0x2401. Nothing is validated: the lead byte alone sets the length, and for a
// character cut by the end of s, i ends up past s.size().
std::uint32_t Decode(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return cp;
}

}  // namespace

// Gives a view into the page, which must outlive it. A missing or misplaced marker gives an empty
// view, which ReadBody reads without a fault, so callers notice it only by comparing the text.
std::string_view CodeOf(std::string_view page) {
    const std::size_t open = page.find("<code>");
    const std::size_t close = page.rfind("</code></pre>");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    return page.substr(open + 6, close - open - 6);
}

// One pass over the bytes, with a stack of open elements, that ends at the first fault; the text
// read up to there is kept.
BodyText ReadBody(std::string_view code) {
    BodyText body;
    std::vector<std::string> open;  // element names
    int noteDepth = -1;             // depth of the open note span, -1 when none
    bool lineStart = true;
    std::size_t i = 0;
    // Records the fault without leaving the current step; the loop's condition ends the reading
    // afterwards. Only the first fault is kept.
    auto fail = [&](const std::string& what) {
        if (body.fault.empty()) body.fault = what + " at byte " + std::to_string(i);
    };
    while (i < code.size() && body.fault.empty()) {
        const char c = code[i];
        if (c == '<') {
            const std::size_t end = code.find('>', i);
            if (end == std::string_view::npos) {
                fail("unclosed tag");
                break;
            }
            const std::string_view tag = code.substr(i, end - i + 1);
            std::string value;
            if (noteDepth >= 0) {
                // Inside a note: its own markup, up to the span that closes it.
                if (tag.starts_with("<span")) open.push_back("span");
                if (tag == "</span>") {
                    open.pop_back();
                    // The note ends when the stack is back to its depth from before the note's
                    // span. Opened at depth 1, with a span nested inside, the stack holds 3; the
                    // first close leaves 2, the second 1, and the note is over.
                    if (static_cast<int>(open.size()) == noteDepth) noteDepth = -1;
                }
                i = end + 1;
                continue;
            }
            if (tag == "</span>" || tag == "</a>") {
                const std::string name(tag.substr(2, tag.size() - 3));
                if (open.empty() || open.back() != name) fail("closes " + name + " that is not the open element");
                open.pop_back();
            } else if (tag.starts_with("<span ") || tag.starts_with("<a ") || tag == "<a>") {
                const std::string name = tag[1] == 's' ? "span" : "a";
                // The whole stack is searched, not just its top, so a link within a span within a
                // link is caught too. This comes before the anchor case, so a line anchor inside
                // an open link is also a fault.
                for (const std::string& e : open) {
                    if (name == "a" && e == "a") fail("a inside a");
                }
                if (Attribute(tag, "id", value)) {
                    // A line anchor: <a class="n" id="Ln" href="#Ln"></a> or <a id="Ln"></a>.
                    if (!lineStart) fail("line anchor not at a line start");
                    // Counted first, so the first anchor must be L1 and each later one the next
                    // number.
                    ++body.lines;
                    if (value != "L" + std::to_string(body.lines)) fail("line anchor " + value + " out of order");
                    std::string href;
                    if (Attribute(tag, "href", href)) {
                        if (href != "#" + value) fail("gutter link to another line");
                        ++body.links;
                    }
                    if (!code.substr(end + 1).starts_with("</a>")) fail("line anchor not empty");
                    // Steps over the ">" and the four bytes of "</a>". The anchor is consumed
                    // whole here and never enters the stack.
                    i = end + 5;
                    // Cleared so that a second anchor on the same line is a fault.
                    lineStart = false;
                    continue;
                }
                if (name == "span" && Attribute(tag, "class", value) && value == "x" && noteDepth < 0) {
                    // Taken before the push below, so it is the depth that the note's own closing
                    // tag brings back.
                    noteDepth = static_cast<int>(open.size());
                }
                open.push_back(name);
            } else {
                fail("a tag the body does not write: " + std::string(tag));
            }
            i = end + 1;
            continue;
        }
        // Checked at a character, not at a tag, so spans may open or close before the anchor, and
        // a text that ends in LF needs no anchor after it.
        if (lineStart && noteDepth < 0) fail("a line without its anchor");
        std::string text;
        // An entity is read once and its result not looked at again: "&amp;lt;" gives the text
        // "&lt;".
        if (c == '&') {
            for (auto [entity, ch] : {std::pair{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}}) {
                if (code.substr(i).starts_with(entity)) {
                    text = ch;
                    i += std::string_view(entity).size();
                    break;
                }
            }
            if (text.empty()) fail("raw &");
        } else if (c == '>') {
            fail("raw >");
        } else {
            // Bytes are copied singly, so a multi-byte character passes through unchanged.
            text = c;
            ++i;
        }
        // Characters in a note are still checked for raw "&" and ">", but neither join the text
        // nor start a line.
        if (noteDepth < 0) {
            body.text += text;
            if (text == "\n") lineStart = true;
        }
    }
    if (body.fault.empty() && !open.empty()) body.fault = open.back() + " left open";
    // After the last LF no anchor follows: the text ended there.
    if (lineStart && !body.text.empty() && body.text.back() != '\n') body.fault = "lost line";
    return body;
}

std::string ShownText(std::string_view text) {
    std::string shown;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const std::uint32_t cp = Decode(text, i);
        // A CR before an LF adds nothing, as the LF is copied on the next step: "a\r\r\n" gives
        // "a" and two LFs, one for the lone CR and one for the pair.
        if (cp == '\r') {
            if (i == text.size() || text[i] != '\n') shown += '\n';  // CR LF gives the LF alone
        } else if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\f') {
            // The pictures start at U+2400, E2 90 80 in UTF-8, in the order of the controls: 0x1A
            // gives E2 90 9A.
            shown += "\xE2\x90";
            shown += static_cast<char>(0x80 + cp);
        } else if (cp == 0x7F) {
            // DEL has its picture at U+2421, outside the sum above.
            shown += "\xE2\x90\xA1";
        } else if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) {
            // The mask finds the last two code points of every plane: 0x1FFFF gives 0xFFFE, while
            // U+FFFD gives 0xFFFC and is kept.
            shown += "\xEF\xBF\xBD";
        } else {
            // Copies the source bytes rather than encoding the code point again, so a character
            // that Decode read loosely keeps its bytes.
            shown += text.substr(start, i - start);
        }
    }
    return shown;
}

}  // namespace tarnwick::test
