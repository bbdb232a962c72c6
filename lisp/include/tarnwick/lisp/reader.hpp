// The AutoLISP reader: tokens as AutoCAD's own reader takes them, pulled one at a time
// from a decoded (UTF-8) text. The tokens cover the text without gap or overlap, so
// their texts joined give the text back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick::lisp {

enum class TokenKind : std::uint8_t {
    Space,         // blanks, tabs and line ends between tokens
    Comment,       // ";" to the line end, or ";| ... |;" over any number of lines
    String,        // a run of a string's plain text, its quotes included
    StringEscape,  // one escape inside a string: \\ \" \e \n \r \t \nnn (and \x for any other x)
    Integer,       // 12 -12 +3
    Real,          // 1.5 1. 1e6 1.5e-3
    Symbol,        // any other atom, up to a delimiter
    Quote,         // '
    Dot,           // the dot of a dotted pair (a . b)
    Open,          // (
    Close,         // )
};

// Which name list holds a symbol (case-insensitive), if any.
enum class Keyword : std::uint8_t { None, AutoLisp, VisualLisp };

// What a symbol is where it stands: the name that follows "(defun" or "(defun-q" is a
// definition, a command when it starts with "c:" (any case).
enum class Role : std::uint8_t { Plain, DefinesFunction, DefinesCommand };

struct Token {
    TokenKind kind = TokenKind::Space;
    Keyword keyword = Keyword::None;  // symbols only
    Role role = Role::Plain;          // symbols only
    std::uint32_t line = 1;           // line of the token's first byte, from 1
    std::size_t begin = 0;            // byte offsets into the text
    std::size_t end = 0;

    std::string_view Text(std::string_view text) const { return text.substr(begin, end - begin); }
};

class Reader {
public:
    // `visualLisp`: whether the Visual LISP names count as keywords.
    Reader(std::string_view text, bool visualLisp) noexcept;

    // The next token; false at the end of the text.
    bool Next(Token& token) noexcept;

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::uint32_t m_line = 1;
    bool m_visualLisp = false;
    bool m_inString = false;  // between the quotes of a string that spans tokens
    int m_defunState = 0;     // how much of "( defun NAME" has been read
};

}  // namespace tarnwick::lisp
