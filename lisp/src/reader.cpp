// The AutoLISP reader: byte classes, the atom rules (numbers, the dot, symbols and their
// keyword test), strings with their escapes, the two kinds of comment, and the "(defun
// NAME" marks.
#include <tarnwick/lisp/reader.hpp>

#include <cstring>

#include "byte_search.hpp"
#include "keyword_index.hpp"

namespace tarnwick::lisp {

namespace {

// What a byte starts or ends in code. Every byte that is none of the others belongs to
// an atom (UTF-8 lead and trail bytes included); the control bytes are blanks.
enum ByteClass : std::uint8_t {
    A,  // atom
    B,  // blank: space, tab, CR, the other control bytes
    L,  // LF, which ends the line
    O,  // (
    C,  // )
    Q,  // '
    S,  // " opens a string
    M,  // ; opens a comment
};

// clang-format off
constexpr ByteClass kClasses[256] = {
    //   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    /*0*/ B, B, B, B, B, B, B, B, B, B, L, B, B, B, B, B,
    /*1*/ B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
    /*2*/ B, A, S, A, A, A, A, Q, O, C, A, A, A, A, A, A,
    /*3*/ A, A, A, A, A, A, A, A, A, A, A, M, A, A, A, A,
    /*4*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*5*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*6*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*7*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*8*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*9*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*A*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*B*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*C*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*D*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*E*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*F*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
};
// clang-format on

inline ByteClass ClassOf(char c) noexcept { return kClasses[static_cast<unsigned char>(c)]; }
inline bool IsDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }
inline bool IsOctal(char c) noexcept { return static_cast<unsigned char>(c - '0') < 8; }

// Whether a run of decimal digits (no sign) is within AutoLISP's 32-bit integers; the
// reader takes a larger one as a real.
bool FitsInteger(const char* digits, std::size_t count, bool negative) noexcept {
    while (count > 1 && *digits == '0') {
        ++digits;
        --count;
    }
    if (count != 10) return count < 10;
    return std::memcmp(digits, negative ? "2147483648" : "2147483647", 10) <= 0;
}

// The kind of a whole atom [b, e) whose first byte is a digit, a sign or a dot:
// [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits], anything else a symbol.
TokenKind NumberKind(const char* b, const char* e) noexcept {
    const char* p = b;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (p < e && IsDigit(*p)) ++p;
    const std::size_t whole = static_cast<std::size_t>(p - digits);
    bool real = false;
    std::size_t fraction = 0;
    if (p < e && *p == '.') {
        real = true;
        const char* f = ++p;
        while (p < e && IsDigit(*p)) ++p;
        fraction = static_cast<std::size_t>(p - f);
    }
    if (whole + fraction == 0) return TokenKind::Symbol;
    if (p < e && (*p == 'e' || *p == 'E')) {
        real = true;
        ++p;
        if (p < e && (*p == '+' || *p == '-')) ++p;
        const char* x = p;
        while (p < e && IsDigit(*p)) ++p;
        if (p == x) return TokenKind::Symbol;
    }
    if (p != e) return TokenKind::Symbol;
    if (real || !FitsInteger(digits, whole, *b == '-')) return TokenKind::Real;
    return TokenKind::Integer;
}

// "defun" or "defun-q", any case.
bool IsDefun(const char* p, std::size_t n) noexcept {
    if (n != 5 && n != 7) return false;
    constexpr char kWord[] = "DEFUN-Q";
    for (std::size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kWord[i]) return false;
    }
    return true;
}

// The length of the UTF-8 sequence that `lead` starts, 1 for any other byte.
inline std::size_t SequenceLength(unsigned char lead) noexcept {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return lead < 0xF8 ? 4 : 1;
}

}  // namespace

Reader::Reader(std::string_view text, bool visualLisp) noexcept
    : m_text(text), m_visualLisp(visualLisp), m_index(&detail::KeywordIndex::Get()) {}

bool Reader::Next(Token& token) noexcept {
    const char* const text = m_text.data();
    const char* const end = text + m_text.size();
    const char* const begin = text + m_pos;
    if (begin >= end) return false;
    const char* p = begin;
    token.begin = m_pos;
    token.line = m_line;
    token.keyword = Keyword::None;
    token.role = Role::Plain;

    if (m_inside == Inside::String) {
        if (*p == '\\') goto escape;
        goto string_text;
    }
    if (m_inside == Inside::BlockComment) goto block_comment;

    switch (ClassOf(*p)) {
    case B:
        ++p;
        while (p < end && ClassOf(*p) == B) ++p;
        if (p < end && *p == '\n') ++p;
        token.kind = TokenKind::Space;
        m_pos = static_cast<std::size_t>(p - text);
        break;
    case L:
        token.kind = TokenKind::Space;
        m_pos = static_cast<std::size_t>(p + 1 - text);
        ++m_line;
        token.end = m_pos;
        return true;  // leaves the "( defun NAME" state as it is
    case O:
        token.kind = TokenKind::Open;
        m_pos += 1;
        m_defunState = 1;
        token.end = m_pos;
        return true;
    case C:
        token.kind = TokenKind::Close;
        m_pos += 1;
        m_defunState = 0;
        token.end = m_pos;
        return true;
    case Q:
        token.kind = TokenKind::Quote;
        m_pos += 1;
        m_defunState = 0;
        token.end = m_pos;
        return true;
    case S:
        m_defunState = 0;
        m_inside = Inside::String;
        ++p;
        goto string_text;
    case M:
        token.kind = TokenKind::Comment;
        if (p + 1 < end && p[1] == '|') {
            p += 2;
            m_inside = Inside::BlockComment;
            goto block_comment;
        } else {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            const char* stop = lf ? static_cast<const char*>(lf) : end;
            if (lf && stop[-1] == '\r' && stop - 1 > p) --stop;  // the CR of a CR LF
            m_pos = static_cast<std::size_t>(stop - text);
        }
        token.end = m_pos;
        return true;
    case A: {
        ++p;
        while (p < end && ClassOf(*p) == A) ++p;
        const std::size_t size = static_cast<std::size_t>(p - begin);
        m_pos += size;
        const char c = *begin;
        if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
            if (size == 1 && c == '.') {
                token.kind = TokenKind::Dot;
                m_defunState = 0;
                token.end = m_pos;
                return true;
            }
            token.kind = NumberKind(begin, p);
            if (token.kind != TokenKind::Symbol) {
                m_defunState = 0;
                token.end = m_pos;
                return true;
            }
        }
        token.kind = TokenKind::Symbol;
        const unsigned lists = m_index->Lookup(begin, size, end);
        if (lists & detail::kInAutoLisp) {
            token.keyword = Keyword::AutoLisp;
        } else if ((lists & detail::kInVisualLisp) && m_visualLisp) {
            token.keyword = Keyword::VisualLisp;
        }
        if (m_defunState == 2) {
            const bool command = size >= 2 && (begin[0] | 0x20) == 'c' && begin[1] == ':';
            token.role = command ? Role::DefinesCommand : Role::DefinesFunction;
            m_defunState = 0;
        } else {
            m_defunState = m_defunState == 1 && IsDefun(begin, size) ? 2 : 0;
        }
        token.end = m_pos;
        return true;
    }
    }
    goto finish;

string_text: {
    // Plain text of a string up to its closing quote (included), an escape or a line end.
    token.kind = TokenKind::String;
    p = detail::FindAnyOf3(p, end, '"', '\\', '\n');
    if (p < end && *p != '\\') {
        if (*p == '"') m_inside = Inside::Code;
        ++p;
    }
    m_pos = static_cast<std::size_t>(p - text);
    goto finish;
}

escape: {
    token.kind = TokenKind::StringEscape;
    ++p;
    if (p < end) {
        const char c = *p;
        if (IsOctal(c)) {
            ++p;
            if (p < end && IsOctal(*p)) ++p;
            if (p < end && IsOctal(*p)) ++p;
        } else if (c == '\r' && p + 1 < end && p[1] == '\n') {
            p += 2;
        } else {
            // A whole character, so that a page never splits one.
            const std::size_t n = SequenceLength(static_cast<unsigned char>(c));
            ++p;
            for (std::size_t k = 1; k < n && p < end && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++k) ++p;
        }
    }
    m_pos = static_cast<std::size_t>(p - text);
    goto finish;
}

block_comment: {
    // Up to the "|;" that closes it (included) or the line end (included).
    token.kind = TokenKind::Comment;
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* stop = lf ? static_cast<const char*>(lf) + 1 : end;
    const std::string_view rest(p, static_cast<std::size_t>(stop - p));
    const std::size_t close = rest.find("|;");
    if (close != std::string_view::npos) {
        stop = p + close + 2;
        m_inside = Inside::Code;
    }
    m_pos = static_cast<std::size_t>(stop - text);
    goto finish;
}

finish:
    if (text[m_pos - 1] == '\n') ++m_line;
    token.end = m_pos;
    return true;
}

}  // namespace tarnwick::lisp
