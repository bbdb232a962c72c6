// The reference reading: every rule written out as directly as it reads.
#include "reference_reader.hpp"

#include <set>
#include <string>

#include <tarnwick/keyword_lists.hpp>

namespace tarnwick::lisp::testing {

namespace {

// Only the bytes a to z change, whatever the locale, so the bytes of multi-byte characters pass
// through untouched.
std::string Upper(std::string_view word) {
    std::string s(word);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Each set is built once, on first use, and holds upper-cased names, so a lookup must pass its
// word through Upper first to match regardless of case.
const std::set<std::string>& Names(bool visualLisp) {
    static const std::set<std::string> autoLisp = [] {
        std::set<std::string> s;
        for (std::string_view n : kLispKeywords) s.insert(Upper(n));
        return s;
    }();
    static const std::set<std::string> visual = [] {
        std::set<std::string> s;
        for (std::string_view n : kVisualLispKeywords) s.insert(Upper(n));
        return s;
    }();
    return visualLisp ? visual : autoLisp;
}

bool Delimiter(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // as blanks; as it is, they belong to atoms.
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || c == '(' || c == ')' || c == '\'' || c == '"' || c == ';';
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits], in 32 bits or else a real.
TokenKind AtomKind(std::string_view a) {
    if (a == ".") return TokenKind::Dot;
    std::size_t i = 0;
    if (i < a.size() && (a[i] == '+' || a[i] == '-')) ++i;
    const std::size_t digitsFrom = i;
    while (i < a.size() && Digit(a[i])) ++i;
    const std::string_view whole = a.substr(digitsFrom, i - digitsFrom);
    bool real = false;
    std::size_t fraction = 0;
    if (i < a.size() && a[i] == '.') {
        real = true;
        ++i;
        while (i < a.size() && Digit(a[i])) ++i, ++fraction;
    }
    // A number needs a digit on at least one side of the point: "1." and ".5" go on, while "+",
    // "-" and "-." are symbols. Past this check an atom without a point has a non-empty whole
    // part, which the size() - 1 below relies on.
    if (whole.empty() && fraction == 0) return TokenKind::Symbol;
    if (i < a.size() && (a[i] == 'e' || a[i] == 'E')) {
        real = true;
        ++i;
        if (i < a.size() && (a[i] == '+' || a[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < a.size() && Digit(a[i])) ++i, ++exponent;
        // An exponent mark without digits makes the whole atom a symbol, as in "1e" or "2e+".
        if (exponent == 0) return TokenKind::Symbol;
    }
    // Anything left over after the number also makes a symbol, so "1+" is a name and not the
    // integer 1.
    if (i != a.size()) return TokenKind::Symbol;
    if (real) return TokenKind::Real;
    // Leading zeros must not count towards the length. For "000" the search finds nothing and the
    // minimum keeps the last zero, leaving "0".
    const std::string_view digits = whole.substr(std::min(whole.find_first_not_of('0'), whole.size() - 1));
    const std::string_view limit = a[0] == '-' ? "2147483648" : "2147483647";
    // Two strings of ten digits compare as text just as they do as numbers, so nothing is
    // converted and nothing can overflow. "-2147483648" stays an integer, "2147483648" becomes a
    // real.
    const bool fits = digits.size() < 10 || (digits.size() == 10 && digits <= limit);
    return fits ? TokenKind::Integer : TokenKind::Real;
}

}  // namespace

// The first pass cuts the text into adjoining tokens that cover every byte; the second looks back
// over them to mark the names being defined.
std::vector<Token> ReferenceTokens(std::string_view text, bool visualLisp) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    std::uint32_t line = 1;
    bool inString = false;
    bool inComment = false;
    // Emits the bytes from i up to end and moves i there. The end must lie past i, or the loop
    // would stall. Only the last byte is checked for an LF, so a token may hold at most one, and
    // only at its end; otherwise the line numbers drift.
    const auto add = [&](TokenKind kind, std::size_t end) {
        Token t;
        t.kind = kind;
        t.line = line;
        t.begin = i;
        t.end = end;
        tokens.push_back(t);
        if (text[end - 1] == '\n') ++line;
        i = end;
    };
    const auto lineEnd = [&](std::size_t from) {  // just past the LF, or the text's end
        const std::size_t lf = text.find('\n', from);
        return lf == std::string_view::npos ? text.size() : lf + 1;
    };
    while (i < text.size()) {
        const char c = text[i];
        // Strings and block comments may run over several lines. They are emitted in pieces, and
        // these two flags carry the state from one piece to the next.
        if (inString) {
            if (c == '\\') {
                std::size_t e = i + 1;
                if (e < text.size()) {
                    const auto d = static_cast<unsigned char>(text[e]);
                    if (d >= '0' && d <= '7') {
                        ++e;
                        // At most three octal digits belong to the escape: in \1012 the token is
                        // \101 and the 2 is ordinary text.
                        for (int k = 0; k < 2 && e < text.size() && text[e] >= '0' && text[e] <= '7'; ++k) ++e;
                    } else if (d == '\r' && e + 1 < text.size() && text[e + 1] == '\n') {
                        // CR and LF stay together behind the backslash, so the token ends in the
                        // LF and the line is counted.
                        e += 2;
                    } else {
                        // The lead byte gives the length of a UTF-8 sequence, so an escaped
                        // character is not split. The loop below stops early where a continuation
                        // byte is absent.
                        const std::size_t n = d >= 0xF8 ? 1 : d >= 0xF0 ? 4 : d >= 0xE0 ? 3 : d >= 0xC0 ? 2 : 1;
                        ++e;
                        for (std::size_t k = 1; k < n && e < text.size() && (text[e] & 0xC0) == 0x80; ++k) ++e;
                    }
                }
                add(TokenKind::StringEscape, e);
                continue;
            }
            std::size_t e = i;
            while (e < text.size() && text[e] != '"' && text[e] != '\\' && text[e] != '\n') ++e;
            // A closing quote or an LF belongs to this piece, but only the quote ends the string.
            // A backslash is left for the next round, which emits the escape as its own token.
            if (e < text.size() && text[e] != '\\') {
                if (text[e] == '"') inString = false;
                ++e;
            }
            add(TokenKind::String, e);
            continue;
        }
        if (inComment) {
            const std::size_t close = text.find("|;", i);
            const std::size_t stop = lineEnd(i);
            // A close on a later line does not count yet; this line is emitted whole and the
            // search starts again on the next.
            if (close != std::string_view::npos && close + 2 <= stop) {
                inComment = false;
                add(TokenKind::Comment, close + 2);
            } else {
                add(TokenKind::Comment, stop);
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            // The opening quote and the text after it up to its close, an escape or an LF.
            std::size_t e = i + 1;
            while (e < text.size() && text[e] != '"' && text[e] != '\\' && text[e] != '\n') ++e;
            if (e < text.size() && text[e] != '\\') {
                if (text[e] == '"') inString = false;
                ++e;
            }
            add(TokenKind::String, e);
        } else if (c == ';' && i + 1 < text.size() && text[i + 1] == '|') {
            // The search starts after the opening pair so that its bar cannot serve twice: ";|;"
            // opens a comment and does not close it.
            const std::size_t close = text.find("|;", i + 2);
            const std::size_t stop = lineEnd(i);
            if (close != std::string_view::npos && close + 2 <= stop) {
                add(TokenKind::Comment, close + 2);
            } else {
                inComment = true;
                add(TokenKind::Comment, stop);
            }
        } else if (c == ';') {
            std::size_t e = text.find('\n', i);
            if (e == std::string_view::npos) {
                e = text.size();
            } else if (e - 1 > i && text[e - 1] == '\r') {
                // The CR is left out of the comment, so that CR and LF together form the Space
                // token that follows.
                --e;
            }
            add(TokenKind::Comment, e);
        } else if (c == '\n') {
            add(TokenKind::Space, i + 1);
        } else if (static_cast<unsigned char>(c) <= 0x20) {
            std::size_t e = i;
            while (e < text.size() && static_cast<unsigned char>(text[e]) <= 0x20 && text[e] != '\n') ++e;
            // A run of blanks stops just after its first LF, so blanks that begin the next line
            // form a separate token.
            if (e < text.size() && text[e] == '\n') ++e;
            add(TokenKind::Space, e);
        } else if (c == '(') {
            add(TokenKind::Open, i + 1);
        } else if (c == ')') {
            add(TokenKind::Close, i + 1);
        } else if (c == '\'') {
            add(TokenKind::Quote, i + 1);
        } else {
            // Every delimiter has been handled above, so the atom has at least one byte.
            std::size_t e = i;
            while (e < text.size() && !Delimiter(text[e])) ++e;
            const std::string_view atom = text.substr(i, e - i);
            add(AtomKind(atom), e);
            Token& t = tokens.back();
            if (t.kind == TokenKind::Symbol) {
                const std::string upper = Upper(atom);
                // The plain list is asked first, so a word in both lists is marked AutoLisp even
                // when visualLisp is set.
                if (Names(false).count(upper)) {
                    t.keyword = Keyword::AutoLisp;
                } else if (visualLisp && Names(true).count(upper)) {
                    t.keyword = Keyword::VisualLisp;
                }
            }
        }
    }
    // The names after "(defun" and "(defun-q", spaces and comments between.
    std::vector<std::size_t> significant;
    // Quotes and strings stay in this list, so "(defun 'f" marks nothing: the token after defun is
    // not a symbol.
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind != TokenKind::Space && tokens[k].kind != TokenKind::Comment) significant.push_back(k);
    }
    // Adding to s rather than subtracting from the size avoids unsigned wrap-around when there are
    // fewer than three tokens.
    for (std::size_t s = 0; s + 2 < significant.size(); ++s) {
        const Token& open = tokens[significant[s]];
        const Token& defun = tokens[significant[s + 1]];
        Token& name = tokens[significant[s + 2]];
        if (open.kind != TokenKind::Open || defun.kind != TokenKind::Symbol || name.kind != TokenKind::Symbol) continue;
        const std::string word = Upper(defun.Text(text));
        if (word != "DEFUN" && word != "DEFUN-Q") continue;
        const std::string_view n = name.Text(text);
        // "C:LINE" and "c:line" define commands, and so does a bare "c:"; "cube" defines a
        // function.
        name.role = n.size() >= 2 && (n[0] == 'c' || n[0] == 'C') && n[1] == ':' ? Role::DefinesCommand
                                                                              : Role::DefinesFunction;
    }
    return tokens;
}

// Drains the Reader into the same form that ReferenceTokens returns, so the two results can be
// compared token by token.
std::vector<Token> ReaderTokens(std::string_view text, bool visualLisp) {
    std::vector<Token> tokens;
    Reader reader(text, visualLisp);
    Token t;
    while (reader.Next(t)) tokens.push_back(t);
    return tokens;
}

}  // namespace tarnwick::lisp::testing
