// The line scanner: cuts the source text into lines and runs each line through the
// state machine that colours strings, comments, numbers, operators, "#" and keywords.
#include <cstring>

#include "byte_classes.hpp"
#include "html_converter.hpp"

namespace tarnwick {

namespace {

// The colour tags, as FontOpenTag builds them from their colour values.
constexpr std::string_view kStringTag = "<FONT COLOR=\"#FF0000\">";
constexpr std::string_view kCommentTag = "<FONT COLOR=\"#008000\"><I>";
constexpr std::string_view kOperatorTag = "<FONT COLOR=\"#800000\">";
constexpr std::string_view kNumberTag = "<FONT COLOR=\"#800080\">";
constexpr std::string_view kHashMarkup = "<FONT COLOR=\"#0000FF\"><B>#</B></FONT>";
constexpr std::string_view kEndTag = "</FONT>";
constexpr std::string_view kCommentEnd = "</I></FONT>";
constexpr std::string_view kQuote = "&quot;";

ByteClass ClassOf(unsigned char b) { return kByteClass[b]; }

bool InWordRun(unsigned char b) {
    const ByteClass c = ClassOf(b);
    return c == ByteClass::Word || c == ByteClass::Digit;
}

}  // namespace

void CHtmlConverter::ConvertBody() {
    ConvertText(m_fileIn.ReadAll());
}

void CHtmlConverter::ConvertText(std::string_view text) {
    m_bInString = m_bInComment = m_bCommentOpen = m_bInNumber = m_bEscaped = m_bStringStart = m_bInWord = 0;

    // The text ends at its first NUL byte.
    if (const void* nul = std::memchr(text.data(), '\0', text.size()); nul != nullptr) {
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    }

    std::size_t pos = 0;
    while (pos < text.size()) {
        const char* start = text.data() + pos;
        const std::size_t rest = text.size() - pos;
        std::string_view line;
        if (const void* lf = std::memchr(start, '\n', rest); lf != nullptr) {
            const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            // Only a CR belongs to the line end; any other byte before the LF stays.
            const std::size_t length = (k > 0 && start[k - 1] == '\r') ? k - 1 : k;
            line = std::string_view(start, length);
            pos += k + 1;
        } else {
            line = std::string_view(start, rest);
            pos = text.size();
        }
        ConvertLine(line);
        m_fileOut.Write(m_line);
    }
}

void CHtmlConverter::ConvertLine(std::string_view line) {
    std::string& out = m_line;
    out.clear();
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    std::size_t wordStart = 0;

    auto finishWord = [&](std::size_t end) {
        if (m_bInWord) MarkupWord(line.substr(wordStart, end - wordStart), m_bInWord, m_keywords, out);
    };

    std::size_t i = 0;
    while (i < n) {
        const bool quiet = (m_bInComment | m_bInString) != 0;
        if (quiet && !m_bInNumber) {
            // Inside a string or comment only quotes and the entity bytes need work.
            std::size_t j = i;
            while (j < n && !kQuietStop[s[j]]) ++j;
            out.append(line.data() + i, j - i);
            i = j;
            if (i == n) break;
        }
        const unsigned char b = s[i];

        // The number end check, made before the byte's class is looked at.
        if (m_bInNumber && !m_bInWord && !kNumberGoesOn[b]) {
            out.append(kEndTag);
            m_bInNumber = 0;
        }

        switch (ClassOf(b)) {
            case ByteClass::Quote: {
                finishWord(i);
                // Escaped when an odd run of backslashes stands directly before it.
                std::size_t k = i;
                while (k > 0 && s[k - 1] == '\\') --k;
                m_bEscaped = ((i - k) & 1) != 0 ? 1 : 0;
                if (!m_bInComment && !m_bInString && !m_bEscaped) {
                    out.append(kStringTag);
                    m_bStringStart = 1;
                }
                out.append(kQuote);
                if (!m_bInComment && m_bInString && !m_bEscaped) {
                    out.append(kEndTag);
                    m_bInString = 0;
                }
                if (m_bStringStart) {
                    m_bStringStart = 0;
                    m_bInString = 1;
                }
                ++i;
                break;
            }
            case ByteClass::Hash:
                finishWord(i);
                if (quiet) {
                    out.push_back('#');
                } else {
                    out.append(kHashMarkup);
                }
                ++i;
                break;
            case ByteClass::Operator: {
                finishWord(i);
                if (!quiet) out.append(kOperatorTag);
                switch (b) {
                    case '<': out.append("&lt;"); break;
                    case '>': out.append("&gt;"); break;
                    case '&': out.append("&amp;"); break;
                    default: out.push_back(static_cast<char>(b)); break;
                }
                if (!quiet) out.append(kEndTag);
                ++i;
                break;
            }
            case ByteClass::Word:
                if (quiet) {
                    out.push_back(static_cast<char>(b));
                    ++i;
                } else {
                    // The whole run of word and digit bytes is one word; nothing inside
                    // it writes anything, since the number end check waits for its end.
                    if (!m_bInWord) {
                        wordStart = i;
                        m_bInWord = 1;
                    }
                    ++i;
                    while (i < n && InWordRun(s[i])) ++i;
                }
                break;
            case ByteClass::Digit:
                if (m_bInWord) {
                    ++i;  // digits inside a word belong to it
                    break;
                }
                if (!m_bInNumber && !m_bInComment && !m_bInString) {
                    out.append(kNumberTag);
                    m_bInNumber = 1;
                }
                out.push_back(static_cast<char>(b));
                ++i;
                break;
            case ByteClass::Semicolon:
                finishWord(i);
                if (!quiet && i + 1 < n) {
                    m_bInComment = m_bCommentOpen = 1;
                    out.append(kCommentTag);
                }
                out.push_back(';');
                ++i;
                break;
            case ByteClass::Other: {
                finishWord(i);
                std::size_t j = i + 1;
                // With the number tag still open, the next byte's check closes it.
                if (!m_bInNumber) {
                    while (j < n && ClassOf(s[j]) == ByteClass::Other) ++j;
                }
                out.append(line.data() + i, j - i);
                i = j;
                break;
            }
        }
    }

    // End of the line: an open number closes unless a word is still being collected,
    // the word ends, and a comment always ends with its line. A string goes on.
    if (m_bInNumber && !m_bInWord) {
        out.append(kEndTag);
        m_bInNumber = 0;
    }
    finishWord(n);
    if (m_bCommentOpen) {
        out.append(kCommentEnd);
        m_bInComment = m_bCommentOpen = 0;
    }
    out.push_back('\n');
}

}  // namespace tarnwick
