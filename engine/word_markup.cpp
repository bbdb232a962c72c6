// Word markup and the keyword test, and the two FONT tag builders.
#include "html_converter.hpp"

namespace tarnwick {

std::string CHtmlConverter::FontOpenTag(std::string color) { return "<FONT COLOR=" + color + ">"; }

std::string CHtmlConverter::FontCloseTag() { return "</FONT>"; }

std::int32_t CHtmlConverter::IsKeyword(const KeywordTable& keywords, std::string_view word) {
    return keywords.Contains(word) ? 1 : 0;
}

void CHtmlConverter::MarkupWord(std::string_view word, std::int32_t& inWord, const KeywordTable& keywords,
                                std::string& out) {
    if (IsKeyword(keywords, word)) {
        // The bold tag stands outside the colour; the word keeps the source's case.
        out.append("<B><FONT COLOR=\"#0000FF\">");
        out.append(word);
        out.append("</FONT></B>");
    } else {
        out.append(word);
    }
    inWord = 0;
}

}  // namespace tarnwick
