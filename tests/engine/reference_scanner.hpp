// A plain model of the line scanner: one byte at a time, every rule spelled out, no
// shortcuts. The engine's scanner must give the same body for every source.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::test {

class ReferenceScanner {
public:
    // The keyword entries, in any order; the test ignores the case of ASCII letters.
    explicit ReferenceScanner(const std::vector<std::string_view>& keywords);

    // The body for the source text, each line ended by a bare LF (before the page's
    // CR LF translation).
    std::string Convert(std::string_view source);

private:
    void ConvertLine(std::string_view line, std::string& out);
    void FinishWord(std::string& out);
    bool IsKeyword(const std::string& word) const;

    std::set<std::string> m_keywords;  // upper-cased
    bool m_inString = false;
    bool m_inComment = false;
    bool m_commentOpen = false;
    bool m_inNumber = false;
    bool m_escaped = false;
    bool m_stringStart = false;
    bool m_inWord = false;
    std::string m_word;
};

}  // namespace tarnwick::test
