// Word markup and the keyword test, and the two FONT tag builders.
#include "body_markup.hpp"
#include "html_converter.hpp"

namespace tarnwick {

std::string CHtmlConverter::FontOpenTag(std::string color) {
    std::string tag(markup::kFontOpen);
    tag += color;
    tag += markup::kTagEnd;
    return tag;
}

std::string CHtmlConverter::FontCloseTag() { return std::string(markup::kFontClose); }

std::int32_t CHtmlConverter::IsKeyword(const KeywordTable& keywords, std::string_view word) {
    return keywords.Contains(word) ? 1 : 0;
}

void CHtmlConverter::MarkupWord(std::string_view word, std::int32_t& inWord, const KeywordTable& keywords,
                                std::string& out) {
    if (IsKeyword(keywords, word)) {
        // The bold tag stands outside the colour; the word keeps the source's case.
        out.append(markup::kKeywordOpen);
        out.append(word);
        out.append(markup::kKeywordClose);
    } else {
        out.append(word);
    }
    inWord = 0;
}

}  // namespace tarnwick
