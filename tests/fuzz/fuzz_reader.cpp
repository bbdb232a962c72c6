// Fuzz target for the AutoLISP reader: any bytes are read into tokens, with the Visual
// LISP names off for even sizes and on for odd ones.
//
// Checked for every input:
// - the tokens follow each other without gap or overlap from the text's start to its
//   end, none empty, so that joined they give the text back;
// - each token's line is 1 + the LFs before it, and an LF stands only as a token's last
//   byte (so the lines rise by one after such a token and never otherwise);
// - keyword and definition marks only on symbols; a definition mark only on a symbol
//   after "(" and "defun" or "defun-q" (spaces and comments between), a command mark
//   only on a name starting with "c:";
// - strings and ";|" comments, followed piece by piece: a string opens with its quote,
//   an escape (starting with a backslash) stands only inside one, and a piece ends at its
//   close, an escape or an LF; a comment piece ends at its first "|;" or an LF; either
//   may run to the end of the text, and nothing else comes inside them;
// - once the text is read, the reader keeps saying there is nothing more;
// - every token, with its kind, keyword list, definition mark and line, is the one the
//   plain reference reading of the rules gives;
// - read without blanks, the tokens are those but the Space ones, and the reader ends
//   at the text's end on the line after its last LF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <tarnwick/lisp/reader.hpp>

#include "reference_reader.hpp"

namespace {

using tarnwick::lisp::Keyword;
using tarnwick::lisp::Reader;
using tarnwick::lisp::Role;
using tarnwick::lisp::Token;
using tarnwick::lisp::TokenKind;

[[noreturn]] void Fail(const char* what, std::size_t offset) {
    std::fprintf(stderr, "reader property violated: %s (token at byte %zu)\n", what, offset);
    std::abort();
}

bool SameFolded(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Reader reader(text, size % 2 == 1);
    Token t;
    std::size_t at = 0;
    std::uint32_t line = 1;
    int defun = 0;  // 1: after "(", 2: after "(defun"
    bool inString = false;
    bool inBlock = false;  // inside a ";|" comment
    while (reader.Next(t)) {
        if (t.begin != at) Fail("gap or overlap", t.begin);
        if (t.end <= t.begin || t.end > size) Fail("empty token or one past the end", t.begin);
        if (t.line != line) Fail("line is not 1 + the LFs before the token", t.begin);
        const std::string_view piece = t.Text(text);
        const std::size_t lf = piece.find('\n');
        if (lf != std::string_view::npos && lf + 1 != piece.size()) Fail("LF inside a token", t.begin);
        if (lf != std::string_view::npos) ++line;

        if (t.kind != TokenKind::Symbol && (t.keyword != Keyword::None || t.role != Role::Plain)) {
            Fail("mark on a token that is no symbol", t.begin);
        }
        if (t.role != Role::Plain && defun != 2) Fail("definition mark without (defun", t.begin);
        if (t.role == Role::DefinesCommand && !(piece.size() >= 2 && (piece[0] | 0x20) == 'c' && piece[1] == ':')) {
            Fail("command mark on a name without c:", t.begin);
        }
        // Strings and ";|" comments: where each piece stands, and where it may end.
        if (t.kind == TokenKind::StringEscape && (!inString || piece[0] != '\\')) {
            Fail("escape outside a string or without a backslash", t.begin);
        }
        if (t.kind == TokenKind::String) {
            if (!inString && piece[0] != '"') Fail("string piece without its opening quote", t.begin);
            const std::string_view rest = piece.substr(inString ? 0 : 1);
            const std::size_t quote = rest.find('"');
            if (quote != std::string_view::npos && quote + 1 != rest.size()) Fail("string piece past its close", t.begin);
            inString = quote == std::string_view::npos;
            if (inString && !rest.ends_with('\n') && t.end != size && text[t.end] != '\\') {
                Fail("string piece ends at neither an escape, its close nor a line end", t.begin);
            }
        } else if (t.kind != TokenKind::StringEscape) {
            if (inString) Fail("string left without its close", t.begin);
        }
        if (t.kind == TokenKind::Comment && (inBlock || piece.starts_with(";|"))) {
            const std::string_view rest = piece.substr(inBlock ? 0 : 2);
            const std::size_t close = rest.find("|;");
            if (close != std::string_view::npos && close + 2 != rest.size()) Fail("comment piece past its close", t.begin);
            inBlock = close == std::string_view::npos;
            if (inBlock && !rest.ends_with('\n') && t.end != size) Fail("comment piece ends early", t.begin);
        } else if (inBlock) {
            Fail("block comment left without its close", t.begin);
        }
        if (t.kind == TokenKind::Comment && !piece.starts_with(";") && !inBlock && piece.find("|;") == std::string_view::npos) {
            Fail("comment that neither starts with ; nor is a block comment's piece", t.begin);
        }
        switch (t.kind) {
        case TokenKind::Space:
        case TokenKind::Comment: break;
        case TokenKind::Open: defun = 1; break;
        case TokenKind::Symbol:
            if (defun == 2 && t.role == Role::Plain) Fail("name after (defun without a mark", t.begin);
            defun = defun == 1 && (SameFolded(piece, "DEFUN") || SameFolded(piece, "DEFUN-Q")) ? 2 : 0;
            break;
        default: defun = 0;
        }
        at = t.end;
    }
    if (at != size) Fail("tokens end before the text", at);
    if (reader.Next(t)) Fail("a token after the end", at);

    const auto got = tarnwick::lisp::testing::ReaderTokens(text, size % 2 == 1);
    const auto want = tarnwick::lisp::testing::ReferenceTokens(text, size % 2 == 1);
    if (got.size() != want.size()) Fail("not as many tokens as the reference reading", 0);
    for (std::size_t k = 0; k < got.size(); ++k) {
        const Token& a = got[k];
        const Token& b = want[k];
        if (a.kind != b.kind || a.keyword != b.keyword || a.role != b.role || a.line != b.line || a.begin != b.begin ||
            a.end != b.end) {
            Fail("token unlike the reference reading's", a.begin);
        }
    }

    Reader noBlanks(text, size % 2 == 1);
    noBlanks.WithoutBlanks();
    std::size_t k = 0;
    for (auto batch = noBlanks.NextBatch(); !batch.empty(); batch = noBlanks.NextBatch()) {
        for (const Token& a : batch) {
            while (k < want.size() && want[k].kind == TokenKind::Space) ++k;
            if (k == want.size()) Fail("a token without blanks past the reference reading's", a.begin);
            const Token& b = want[k++];
            if (a.kind != b.kind || a.keyword != b.keyword || a.role != b.role || a.line != b.line ||
                a.begin != b.begin || a.end != b.end) {
                Fail("token without blanks unlike the reference reading's", a.begin);
            }
        }
    }
    while (k < want.size() && want[k].kind == TokenKind::Space) ++k;
    if (k != want.size()) Fail("tokens without blanks end early", k < want.size() ? want[k].begin : size);
    if (noBlanks.Position() != size || noBlanks.Line() != line) Fail("read without blanks, not to the text's end", size);
    return 0;
}
