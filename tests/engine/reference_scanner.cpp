// A plain model of the line scanner, written rule by rule.
#include "reference_scanner.hpp"

#include "page_reading.hpp"

namespace tarnwick::test {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Digits are missing on purpose: they extend a word that has begun but cannot start one.
bool IsWordByte(char c) { return c == '-' || c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOperator(char c) {
    return c == '(' || c == ')' || c == '*' || c == '+' || c == '<' || c == '=' || c == '>' || c == '^' || c == '&';
}
bool LetsNumberGoOn(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'x' || c == 'X';
}

const std::string kStringTag = "<FONT COLOR=\"#FF0000\">";
const std::string kCommentTag = "<FONT COLOR=\"#008000\">";
const std::string kOperatorTag = "<FONT COLOR=\"#800000\">";
const std::string kNumberTag = "<FONT COLOR=\"#800080\">";
const std::string kKeywordTag = "<FONT COLOR=\"#0000FF\">";
const std::string kEnd = "</FONT>";

}  // namespace

ReferenceScanner::ReferenceScanner(const std::vector<std::string_view>& keywords) {
    for (std::string_view k : keywords) {
        std::string folded;
        for (char c : k) folded.push_back(Upper(c));
        m_keywords.insert(folded);
    }
}

bool ReferenceScanner::IsKeyword(const std::string& word) const {
    std::string folded;
    for (char c : word) folded.push_back(Upper(c));
    return m_keywords.count(folded) != 0;
}

// A word is held back until a byte or the line's end finishes it, because the tags go before it
// and only the whole word can be looked up. It is written in its source case; only the lookup
// folds case.
void ReferenceScanner::FinishWord(std::string& out) {
    if (!m_inWord) return;
    if (IsKeyword(m_word)) {
        out += "<B>" + kKeywordTag + m_word + kEnd + "</B>";
    } else {
        out += m_word;
    }
    m_word.clear();
    m_inWord = false;
}

std::string ReferenceScanner::Convert(std::string_view source) {
    // The state is cleared once per source, not per line, so an open string carries over to the
    // next line.
    m_inString = m_inComment = m_commentOpen = m_inNumber = m_escaped = m_stringStart = m_inWord = false;
    m_word.clear();

    std::string body;
    for (std::string_view line : CutLines(source)) {
        std::string out;
        ConvertLine(line, out);
        body += out;
        // The last line gets a line feed even if the source has none: "ab\ncd" gives "ab\ncd\n".
        body += '\n';
    }
    return body;
}

void ReferenceScanner::ConvertLine(std::string_view line, std::string& out) {
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char b = line[i];

        // Step A: the number end check.
        if (m_inNumber && !m_inWord && !LetsNumberGoOn(b)) {
            // A pending word holds the number open even at a byte that would end it. In "12ab 34
            // (" the space after "ab" only finishes the word, the 3 goes on in the same number,
            // and the next space closes it, so "12ab 34" shares one tag.
            out += kEnd;
            m_inNumber = false;
        }

        const bool quiet = m_inComment || m_inString;
        if (b == '"') {
            FinishWord(out);
            std::size_t run = 0;
            for (std::size_t j = i; j > 0 && line[j - 1] == '\\'; --j) ++run;
            // An odd run of backslashes escapes the quote: one or three do, two do not. The count
            // stops at the start of the line.
            m_escaped = run % 2 == 1;
            if (!m_inComment && !m_inString && !m_escaped) {
                out += kStringTag;
                // The string flag is set only after the closing check below; set here, it would
                // make the opening quote close its own string.
                m_stringStart = true;
            }
            out += "&quot;";
            if (!m_inComment && m_inString && !m_escaped) {
                out += kEnd;
                m_inString = false;
            }
            if (m_stringStart) {
                m_stringStart = false;
                m_inString = true;
            }
        } else if (b == '#') {
            FinishWord(out);
            if (quiet) {
                out += "#";
            } else {
                out += kKeywordTag + "<B>#</B>" + kEnd;
            }
        } else if (IsOperator(b)) {
            FinishWord(out);
            // Inside strings and comments only the colour is dropped; the entities are still
            // written, or the source could form markup.
            if (!quiet) out += kOperatorTag;
            if (b == '<') {
                out += "&lt;";
            } else if (b == '>') {
                out += "&gt;";
            } else if (b == '&') {
                out += "&amp;";
            } else {
                out += b;
            }
            if (!quiet) out += kEnd;
        } else if (IsWordByte(b)) {
            if (quiet) {
                out += b;
            } else {
                m_word += b;
                m_inWord = true;
            }
        } else if (IsDigit(b)) {
            // This keeps names such as "prin1" whole for the keyword lookup.
            if (m_inWord) {
                m_word += b;
            } else {
                if (!m_inNumber && !m_inComment && !m_inString) {
                    out += kNumberTag;
                    m_inNumber = true;
                }
                out += b;
            }
        } else if (b == ';') {
            FinishWord(out);
            // A semicolon that is the last byte of its line opens no comment and is written
            // without tags.
            if (!quiet && i + 1 < n) {
                m_inComment = true;
                m_commentOpen = true;
                out += kCommentTag + "<I>";
            }
            out += ";";
        } else {
            FinishWord(out);
            out += b;
        }
    }

    // End of the line.
    if (m_inNumber && !m_inWord) {
        // This check runs before the last word is finished, so a line ending in "12ab" leaves the
        // number open for the next line.
        out += kEnd;
        m_inNumber = false;
    }
    FinishWord(out);
    if (m_commentOpen) {
        out += "</I>" + kEnd;
        // A comment ends with its line, while the string flag is left as it is.
        m_inComment = false;
        m_commentOpen = false;
    }
}

}  // namespace tarnwick::test
