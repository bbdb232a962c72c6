// The AutoLISP reader: a table of cases for each rule (written as the tokens the text
// must give), the lines of the tokens, the round-trip property over the examples and
// over random sources, the same tokens as the reference reading over both, and the tokens
// read back from a tape.
#include <tarnwick/keyword_lists.hpp>
#include <tarnwick/lisp/facts.hpp>
#include <tarnwick/lisp/reader.hpp>
#include <tarnwick/lisp/token_tape.hpp>

#include <gtest/gtest.h>

#include "byte_search.hpp"
#include "reference_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using tarnwick::lisp::Keyword;
using tarnwick::lisp::Reader;
using tarnwick::lisp::Role;
using tarnwick::lisp::Token;
using tarnwick::lisp::TokenKind;
namespace detail = tarnwick::lisp::detail;

const char* KindCode(TokenKind kind) {
    switch (kind) {
    case TokenKind::Space: return "_";
    case TokenKind::Comment: return "C";
    case TokenKind::String: return "S";
    case TokenKind::StringEscape: return "E";
    case TokenKind::Integer: return "I";
    case TokenKind::Real: return "R";
    case TokenKind::Symbol: return "Y";
    case TokenKind::Quote: return "'";
    case TokenKind::Dot: return ".";
    case TokenKind::Open: return "(";
    case TokenKind::Close: return ")";
    }
    return "?";
}

// The tokens of a text, each as its kind's code, for a symbol its keyword list (a: the
// AutoLISP names, v: the Visual LISP names) and definition mark (f: function, c:
// command), and its text in brackets with line ends and tabs shown as \n \r \t.
std::string Describe(std::string_view text, bool visualLisp = false) {
    std::string out;
    Reader reader(text, visualLisp);
    Token t;
    while (reader.Next(t)) {
        if (!out.empty()) out += ' ';
        out += KindCode(t.kind);
        if (t.kind == TokenKind::Open || t.kind == TokenKind::Close || t.kind == TokenKind::Quote ||
            t.kind == TokenKind::Dot) {
            continue;  // the code is the text
        }
        if (t.keyword == Keyword::AutoLisp) out += 'a';
        if (t.keyword == Keyword::VisualLisp) out += 'v';
        if (t.role == Role::DefinesFunction) out += 'f';
        if (t.role == Role::DefinesCommand) out += 'c';
        out += '[';
        for (char c : t.Text(text)) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else out += c;
        }
        out += ']';
    }
    return out;
}

struct Case {
    const char* text;
    const char* tokens;
};

void CheckTable(const std::vector<Case>& cases, bool visualLisp = false) {
    for (const Case& c : cases) EXPECT_EQ(Describe(c.text, visualLisp), c.tokens) << "text: " << c.text;
}

TEST(Reader, Comments) {
    CheckTable({
        {"; a\n(x)", "C[; a] _[\\n] ( Y[x] )"},
        {"; a\r\nb", "C[; a] _[\\r\\n] Y[b]"},
        {"x;y", "Y[x] C[;y]"},
        {";;;\r\n", "C[;;;] _[\\r\\n]"},
        {";\r", "C[;\\r]"},
        {"; a\rb", "C[; a\\rb]"},  // a lone CR ends no line
        {";| a |;b", "C[;| a |;] Y[b]"},
        // Over lines: one token a line, the code after the close read as code.
        {";| a\nb\r\nc |; d", "C[;| a\\n] C[b\\r\\n] C[c |;] _[ ] Y[d]"},
        {"(a ;| in |; b)", "( Y[a] _[ ] C[;| in |;] _[ ] Y[b] )"},
        {";| never closed\nx", "C[;| never closed\\n] C[x]"},
        {";||;x", "C[;||;] Y[x]"},
        {";|;x", "C[;|;x]"},
        {";|", "C[;|]"},
        {"a|;b", "Y[a|] C[;b]"},  // "|;" without an opener: a symbol's byte, then a comment
        {"|; x", "Y[|] C[; x]"},
    });
}

TEST(Reader, Strings) {
    CheckTable({
        {"\"abc\"", "S[\"abc\"]"},
        {"\"a;|b\" c", "S[\"a;|b\"] _[ ] Y[c]"},
        {"\"a\\\"b\"", "S[\"a] E[\\\"] S[b\"]"},
        {"\"\\\\\\e\\n\\r\\t\\101\"", "S[\"] E[\\\\] E[\\e] E[\\n] E[\\r] E[\\t] E[\\101] S[\"]"},
        {"\"\\1234\\7x\"", "S[\"] E[\\123] S[4] E[\\7] S[x\"]"},
        {"\"\\q\\é\"", "S[\"] E[\\q] E[\\é] S[\"]"},  // any other character, whole
        {"\"ab\ncd\" x", "S[\"ab\\n] S[cd\"] _[ ] Y[x]"},
        {"\"ab\r\ncd\"", "S[\"ab\\r\\n] S[cd\"]"},
        {"\"a\\\nb\"", "S[\"a] E[\\\\n] S[b\"]"},
        {"\"a\\\r\nb\"", "S[\"a] E[\\\\r\\n] S[b\"]"},
        {"\"ab\ncd", "S[\"ab\\n] S[cd]"},  // unclosed: to the end of the text
        {"\"ab\\", "S[\"ab] E[\\]"},
        {"\"", "S[\"]"},
        {"\"\"", "S[\"\"]"},
        {"\"a\"b", "S[\"a\"] Y[b]"},
        {"abc\"d\"", "Y[abc] S[\"d\"]"},
        {"\"(x)\" ; c", "S[\"(x)\"] _[ ] C[; c]"},
    });
}

TEST(Reader, Numbers) {
    CheckTable({
        {"12 -12 +3 007", "I[12] _[ ] I[-12] _[ ] I[+3] _[ ] I[007]"},
        {"1.5 1. .5 -.5 +1.", "R[1.5] _[ ] R[1.] _[ ] R[.5] _[ ] R[-.5] _[ ] R[+1.]"},
        {"1e6 1.5e-3 1E+6 .5e2 2.e3", "R[1e6] _[ ] R[1.5e-3] _[ ] R[1E+6] _[ ] R[.5e2] _[ ] R[2.e3]"},
        {"1e6 x 2", "R[1e6] _[ ] Y[x] _[ ] I[2]"},  // three tokens
        {"0x1F 12ab 1e 1e+ 1.5.2", "Y[0x1F] _[ ] Y[12ab] _[ ] Y[1e] _[ ] Y[1e+] _[ ] Y[1.5.2]"},
        {"- + +. -e5 -- 1-", "Y[-] _[ ] Y[+] _[ ] Y[+.] _[ ] Y[-e5] _[ ] Y[--] _[ ] Y[1-]"},
        // Beyond 32 bits the reader takes an integer as a real.
        {"2147483647 2147483648 -2147483648 -2147483649 00000000002147483647",
         "I[2147483647] _[ ] R[2147483648] _[ ] I[-2147483648] _[ ] R[-2147483649] _[ ] I[00000000002147483647]"},
        {"(1)(2.5)'3", "( I[1] ) ( R[2.5] ) ' I[3]"},
        {"1;c", "I[1] C[;c]"},
        {"12\"s\"", "I[12] S[\"s\"]"},
    });
}

TEST(Reader, DotsAndDelimiters) {
    CheckTable({
        {"(a . b)", "( Y[a] _[ ] . _[ ] Y[b] )"},
        {"'(1 . 2)", "' ( I[1] _[ ] . _[ ] I[2] )"},
        {"(a.b)", "( Y[a.b] )"},
        {"(a .b)", "( Y[a] _[ ] Y[.b] )"},
        {"(1 .5)", "( I[1] _[ ] R[.5] )"},
        {".. (.)", "Y[..] _[ ] ( . )"},
        {"(a'b)", "( Y[a] ' Y[b] )"},
        {"a\tb\x01" "c\x7f" "d", "Y[a] _[\\t] Y[b] _[\x01] Y[c\x7f" "d]"},
        {"a\rb", "Y[a] _[\\r] Y[b]"},
        {"  \r\n\n\t x", "_[  \\r\\n] _[\\n] _[\\t ] Y[x]"},
        {"(setq größe 1)", "( Ya[setq] _[ ] Y[größe] _[ ] I[1] )"},
        {"x|y#z,w`v@u", "Y[x|y#z,w`v@u]"},
    });
}

TEST(Reader, Keywords) {
    CheckTable({
        {"setq SETQ SetQ setqx", "Ya[setq] _[ ] Ya[SETQ] _[ ] Ya[SetQ] _[ ] Y[setqx]"},
        {"vla-get-Name vlax-get-acad-object", "Y[vla-get-Name] _[ ] Y[vlax-get-acad-object]"},
        {"car", "Ya[car]"},
    });
    CheckTable({
        {"vla-get-Name VLAX-GET-ACAD-OBJECT :vlax-true princ",
         "Yv[vla-get-Name] _[ ] Yv[VLAX-GET-ACAD-OBJECT] _[ ] Yv[:vlax-true] _[ ] Ya[princ]"},
        {"vla-get-Namex vla-", "Y[vla-get-Namex] _[ ] Y[vla-]"},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", "Y[abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz]"},
    }, true);
}

TEST(Reader, Definitions) {
    CheckTable({
        {"(defun foo (a / b) x)", "( Ya[defun] _[ ] Yf[foo] _[ ] ( Y[a] _[ ] Y[/] _[ ] Y[b] ) _[ ] Y[x] )"},
        {"(DEFUN C:Foo ()", "( Ya[DEFUN] _[ ] Yc[C:Foo] _[ ] ( )"},
        {"(defun c: ()", "( Ya[defun] _[ ] Yc[c:] _[ ] ( )"},
        {"(defun-q c:bar", "( Y[defun-q] _[ ] Yc[c:bar]"},
        {"(Defun-Q cbar", "( Y[Defun-Q] _[ ] Yf[cbar]"},
        {"( defun\n  ;; c\n  baz", "( _[ ] Ya[defun] _[\\n] _[  ] C[;; c] _[\\n] _[  ] Yf[baz]"},
        {"(defun ;| c |; car", "( Ya[defun] _[ ] C[;| c |;] _[ ] Yaf[car]"},
        {"(setq defun foo)", "( Ya[setq] _[ ] Ya[defun] _[ ] Y[foo] )"},
        {"defun foo", "Ya[defun] _[ ] Y[foo]"},
        {"(defun (x))", "( Ya[defun] _[ ] ( Y[x] ) )"},
        {"(defun 12 x)", "( Ya[defun] _[ ] I[12] _[ ] Y[x] )"},
        {"(defun \"s\" x)", "( Ya[defun] _[ ] S[\"s\"] _[ ] Y[x] )"},
        {"(defunx foo)", "( Y[defunx] _[ ] Y[foo] )"},
    });
}

// The line of each token, as "line:text" with the text's line ends shown.
std::string Lines(std::string_view text) {
    std::string out;
    Reader reader(text, false);
    Token t;
    while (reader.Next(t)) {
        if (!out.empty()) out += ' ';
        out += std::to_string(t.line) + ':';
        for (char c : t.Text(text)) out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    }
    return out;
}

TEST(Reader, Lines) {
    const std::vector<Case> cases = {
        {"a\nb\r\nc\rd", "1:a 1:\\n 2:b 2:\\r\\n 3:c 3:\\r 3:d"},
        {"\n\n\"x\ny\"\n;|\n\n|;z", "1:\\n 2:\\n 3:\"x\\n 4:y\" 4:\\n 5:;|\\n 6:\\n 7:|; 7:z"},
        {"\"\\\n\" ; e\r\n(", "1:\" 1:\\\\n 2:\" 2:  2:; e 2:\\r\\n 3:("},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.tokens) << "text: " << c.text;
}

// The reader's promises over any text: tokens in order, none empty, joined they give
// the text back; each token's line is 1 + the LFs before it; an LF only as a token's last byte.
void CheckProperties(std::string_view text, bool visualLisp) {
    Reader reader(text, visualLisp);
    Token t;
    std::size_t at = 0;
    std::uint32_t line = 1;
    while (reader.Next(t)) {
        ASSERT_EQ(t.begin, at);
        ASSERT_GT(t.end, t.begin);
        ASSERT_LE(t.end, text.size());
        ASSERT_EQ(t.line, line);
        const std::string_view piece = t.Text(text);
        const auto lf = piece.find('\n');
        ASSERT_TRUE(lf == std::string_view::npos || lf + 1 == piece.size()) << "LF inside a token at " << t.begin;
        if (lf != std::string_view::npos) ++line;
        if (t.kind != TokenKind::Symbol) {
            ASSERT_EQ(t.keyword, Keyword::None);
            ASSERT_EQ(t.role, Role::Plain);
        }
        at = t.end;
    }
    ASSERT_EQ(at, text.size());
    ASSERT_FALSE(reader.Next(t));
}

std::string Show(const Token& t, std::string_view text) {
    return std::string(KindCode(t.kind)) + " keyword " + std::to_string(static_cast<int>(t.keyword)) + " role " +
           std::to_string(static_cast<int>(t.role)) + " line " + std::to_string(t.line) + " at " +
           std::to_string(t.begin) + " [" + std::string(t.Text(text)) + "]";
}

// The tokens `got` are those `want` (read by `wantBy`), field by field.
void ExpectSameTokens(const std::vector<Token>& got, const std::vector<Token>& want, std::string_view text,
                      const char* wantBy) {
    for (std::size_t k = 0; k < got.size() && k < want.size(); ++k) {
        const Token& a = got[k];
        const Token& b = want[k];
        const bool same = a.kind == b.kind && a.keyword == b.keyword && a.role == b.role && a.line == b.line &&
                          a.begin == b.begin && a.end == b.end;
        ASSERT_TRUE(same) << "token " << k << ": " << Show(a, text) << ", " << wantBy << " " << Show(b, text);
    }
    ASSERT_EQ(got.size(), want.size());
}

// Read without blanks, the reader gives its tokens but the Space ones, lines and
// definition marks the same, in batches that end where Position() says, none empty
// before the text's end; and Line() at the end is 1 + the text's LFs.
void CheckWithoutBlanks(std::string_view text, bool visualLisp, const std::vector<Token>& all) {
    std::vector<Token> want;
    for (const Token& t : all) {
        if (t.kind != TokenKind::Space) want.push_back(t);
    }
    Reader reader(text, visualLisp);
    reader.WithoutBlanks();
    std::vector<Token> got;
    for (std::span<const Token> batch = reader.NextBatch(); !batch.empty(); batch = reader.NextBatch()) {
        ASSERT_LE(batch.size(), Reader::kMaxBatch);
        got.insert(got.end(), batch.begin(), batch.end());
        ASSERT_GE(reader.Position(), got.back().end);
    }
    ExpectSameTokens(got, want, text, "with blanks");
    EXPECT_EQ(reader.Position(), text.size());
    EXPECT_EQ(reader.Line(), 1 + static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n')));
}

// The reader's tokens are the reference reading's, and without blanks the same but the
// Space ones.
void CheckAgainstReference(std::string_view text, bool visualLisp) {
    const std::vector<Token> all = tarnwick::lisp::testing::ReaderTokens(text, visualLisp);
    ExpectSameTokens(all, tarnwick::lisp::testing::ReferenceTokens(text, visualLisp), text, "reference");
    CheckWithoutBlanks(text, visualLisp, all);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Reader, OverTheExamples) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_SOURCE_DIR "/examples")) {
        if (entry.path().extension() != ".lsp") continue;
        const std::string text = ReadFile(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        for (bool vl : {false, true}) {
            CheckProperties(text, vl);
            CheckAgainstReference(text, vl);
        }
        ++files;
    }
    EXPECT_GT(files, 0u);
}

TEST(Reader, OverRandomSources) {
    // Pieces that meet at every edge of the rules, glued in random order; long texts
    // too, so that runs of code are read 64 bytes at a time and tokens come in batches.
    static const char* const kPieces[] = {
        "(", ")", "'", ".", "\"", "\\", ";", ";|", "|;", "|", "\n", "\r\n", "\r", " ", "   ", "\t", "\x01",
        "1", "12", "e", "-", "+", "x", "\xc3\xa9", "\xff", "\xe2\x82", "defun", "DEFUN-Q", "c:", "C:Go", "setq",
        "vla-get-Name", "vla-get-ActiveViewport", "\\1", "1e6", ".5", "0x1F", "2147483648", "abcdefghijklmnopqrstuvwxyz",
    };
    std::mt19937 random(20261224);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> shortLength(0, 60);
    std::uniform_int_distribution<int> longLength(100, 1500);
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        for (int k = n % 3 == 0 ? longLength(random) : shortLength(random); k > 0; --k) text += kPieces[piece(random)];
        SCOPED_TRACE(text);
        CheckProperties(text, n % 2 == 1);
        CheckAgainstReference(text, n % 2 == 1);
        if (HasFatalFailure()) return;
    }
}

// Batches read in place, mixed with single tokens at random: each token once, in
// order, the same as Next alone gives; no empty batch before the end, nothing after it.
TEST(Reader, BatchesMixedWithSingleTokens) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_SOURCE_DIR "/examples")) {
        if (entry.path().extension() == ".lsp") text += ReadFile(entry.path());
    }
    ASSERT_GT(text.size(), 10000u);
    std::mt19937 random(20261224);
    for (bool vl : {false, true}) {
        const std::vector<Token> want = tarnwick::lisp::testing::ReaderTokens(text, vl);
        for (int mix : {0, 1, 2}) {
            SCOPED_TRACE("mix " + std::to_string(mix) + (vl ? " vlisp" : ""));
            tarnwick::lisp::Reader reader(text, vl);
            std::vector<Token> got;
            for (;;) {
                // 0: batches only; 1: one token, then the rest of its batch; 2: at random.
                const bool single = mix == 1 ? got.size() % 2 == 0 : mix == 2 && random() % 3 == 0;
                if (single) {
                    Token t;
                    if (!reader.Next(t)) break;
                    got.push_back(t);
                    continue;
                }
                const std::span<const Token> batch = reader.NextBatch();
                if (batch.empty()) break;
                ASSERT_LE(batch.size(), tarnwick::lisp::Reader::kMaxBatch);
                got.insert(got.end(), batch.begin(), batch.end());
            }
            EXPECT_TRUE(reader.NextBatch().empty());
            Token t;
            EXPECT_FALSE(reader.Next(t));
            ExpectSameTokens(got, want, text, "by Next");
        }
    }
}

TEST(Reader, DefinitionsAtEveryPlaceOfABatch) {
    // "(defun NAME" with its parts on either side of the point where one batch of
    // tokens ends and the next begins, wherever that falls.
    for (int before = 0; before < 200; ++before) {
        for (const char* form : {"(defun c:go", "( defun\n ;| c |; name", "(defun-q\tf", "(setq defun x"}) {
            std::string text;
            for (int k = 0; k < before; ++k) text += k % 7 == 0 ? "(" : "x ";
            text += form;
            text += " (a) 1)";
            SCOPED_TRACE(text);
            CheckAgainstReference(text, false);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(Reader, LongAtomsAndRuns) {
    // Atoms, blanks, strings and comments longer than a block of code, at every offset.
    for (std::size_t pad = 0; pad < 70; ++pad) {
        for (const std::string& body : {std::string(150, 'a'), std::string(150, ' '), "\"" + std::string(150, 's') + "\"",
                                       "; " + std::string(150, 'c') + "\n", std::string(100, '1') + ".5",
                                       "vla-get-ActiveDocument" + std::string(40, '-')}) {
            const std::string text = std::string(pad, ' ') + "(" + body + " x)";
            SCOPED_TRACE(text);
            CheckAgainstReference(text, true);
            if (HasFatalFailure()) return;
        }
    }
}

// Every name of both lists, in three spellings, at the end of a text and inside one, is
// the keyword of its list; with a byte more or less, or split, it is none (unless that
// too is a name).
TEST(Reader, EveryListedName) {
    std::set<std::string> autoLisp;
    std::set<std::string> visual;
    const auto upper = [](std::string s) {
        for (char& c : s) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        return s;
    };
    for (std::string_view n : tarnwick::kLispKeywords) autoLisp.insert(upper(std::string(n)));
    for (std::string_view n : tarnwick::kVisualLispKeywords) visual.insert(upper(std::string(n)));
    const auto keywordOf = [&](const std::string& word, bool vl) {
        const std::string u = upper(word);
        if (autoLisp.count(u)) return Keyword::AutoLisp;
        return vl && visual.count(u) ? Keyword::VisualLisp : Keyword::None;
    };
    std::size_t checked = 0;
    for (const auto* list : {&autoLisp, &visual}) {
        for (const std::string& name : *list) {
            if (name.find_first_of("()'\"; \t") != std::string::npos) continue;  // never one atom
            std::string lower = name;
            for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            std::string mixed = lower;
            for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = name[i];
            for (const std::string& word : {name, lower, mixed, name + "x", name.substr(1), name.substr(0, name.size() - 1)}) {
                if (word.empty()) continue;
                std::string inside = "(";  // read 64 bytes at a time
                inside += word;
                inside += " 1)";
                inside.append(70, ' ');
                for (bool vl : {false, true}) {
                    for (const std::string& text : {word, inside}) {
                        Reader reader(text, vl);
                        Token t;
                        while (reader.Next(t) && t.kind != TokenKind::Symbol && t.kind != TokenKind::Integer &&
                               t.kind != TokenKind::Real && t.kind != TokenKind::Dot) {
                        }
                        ASSERT_EQ(t.Text(text), word) << text;
                        if (t.kind == TokenKind::Symbol) {
                            ASSERT_EQ(t.keyword, keywordOf(word, vl)) << word << (vl ? " with" : " without") << " Visual LISP";
                        }
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 10000u);
}

TEST(Reader, EmptyText) {
    Reader reader("", false);
    Token t;
    EXPECT_FALSE(reader.Next(t));
}

// The tests run once with the processor's widest block classification and once with
// TARNWICK_SIMD=sse2; each run must use the one it means.
TEST(ReaderBlocks, UsesTheClassificationAskedFor) {
    const char* const asked = std::getenv("TARNWICK_SIMD");
    std::string want = "portable";
#if defined(TARNWICK_READER_AVX2)
    if (detail::avx2::CpuHasAvx2()) want = "avx2";
#endif
    if (asked != nullptr && std::strcmp(asked, "sse2") == 0) want = "portable";
    EXPECT_EQ(Reader::BlockPath(), want);
}

// A string's end found 64 bytes a step (portable and AVX2) against the byte by byte
// search: runs of backslashes of every length up to five ending at every place around
// the ends of the first two blocks, before a quote they escape or not; then random
// strings of quotes, backslashes and the bytes an escape takes more of.
#if defined(TARNWICK_READER_AVX2)
TARNWICK_READER_AVX2_BEGIN
const char* Avx2StringEnd(const char* p, const char* end) noexcept { return detail::avx2::StringEnd(p, end); }
TARNWICK_READER_AVX2_END
#endif

TEST(ReaderBlocks, StringEndByBlocksAsByBytes) {
    bool avx2 = false;
#if defined(TARNWICK_READER_AVX2)
    avx2 = detail::avx2::CpuHasAvx2();
#endif
    const auto check = [&](const std::string& text) {
        const char* const p = text.data();
        const char* const end = p + text.size();
        const char* const want = detail::StringEndByBytes(p + 1, end, 0);
        EXPECT_EQ(detail::StringEnd(p, end) - p, want - p) << text;
#if defined(TARNWICK_READER_AVX2)
        if (avx2) {
            EXPECT_EQ(Avx2StringEnd(p, end) - p, want - p) << text;
        }
#endif
    };
    for (std::size_t run = 1; run <= 5; ++run) {
        for (std::size_t before = 50; before < 140; ++before) {
            for (const char* after : {"\"\"", "x\"", "\\\"", "\"\\\"\""}) {
                std::string text = "\"";
                text.append(before, 'a').append(run, '\\').append(after);
                check(text);
                check(text.append(70, 'b').append(1, '"'));
                if (HasFailure()) return;
            }
        }
    }
    static const char kBytes[] = {'"', '\\', '\\', 'a', '0', '7', '\r', '\n', '\xc3', '\xa9'};
    std::mt19937 random(20261226);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
    std::uniform_int_distribution<int> length(0, 300);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int n = 0; n < 20000; ++n) {
        std::string text = "\"";
        const int quotes = n % 3 == 0 ? 10 : 1;  // few quotes: several blocks to the end
        for (int k = length(random); k > 0; --k) {
            const char c = kBytes[pick(random)];
            text += c == '"' && percent(random) >= quotes ? 'a' : c;
        }
        check(text);
        if (HasFailure()) return;
    }
    (void)avx2;
}

#if defined(TARNWICK_READER_AVX2)
// The AVX2 classification against the portable one, lane by lane, on the bits that the
// portable one gives: those up to the end of the sixteen bytes that hold the first " or
// ; (all 64 without one). Every byte value at every place of a block of atom bytes, then
// random blocks of the bytes that the classes tell apart.
TARNWICK_READER_AVX2_BEGIN
detail::BlockMasks Avx2Classify(const char* p) noexcept { return detail::avx2::ClassifyBlock(p); }
TARNWICK_READER_AVX2_END

TEST(ReaderBlocks, Avx2ClassesEveryByteAsThePortableCopy) {
    if (!detail::avx2::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    const auto check = [](const char* block) {
        const detail::BlockMasks want = detail::ClassifyBlock(block);
        const detail::BlockMasks got = Avx2Classify(block);
        std::uint64_t kept = ~std::uint64_t{0};
        if (want.special != 0) {
            const unsigned end = (static_cast<unsigned>(std::countr_zero(want.special)) / 16 + 1) * 16;
            if (end < 64) kept = (std::uint64_t{1} << end) - 1;
        }
        EXPECT_EQ(got.blank & kept, want.blank);
        EXPECT_EQ(got.lf & kept, want.lf);
        EXPECT_EQ(got.single & kept, want.single);
        EXPECT_EQ(got.special & kept, want.special);
    };
    char block[64];
    for (int b = 0; b < 256; ++b) {
        for (int at = 0; at < 64; ++at) {
            std::memset(block, 'a', sizeof block);
            block[at] = static_cast<char>(b);
            SCOPED_TRACE(testing::Message() << "byte " << b << " at " << at);
            check(block);
            if (HasFailure()) return;
        }
    }
    static const char kBytes[] = "\n \t\r\x01\x1f\x21()'\";;|\\.a0\x7f\x80\xc3\xff";
    std::mt19937 random(20261226);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);  // the NUL too
    std::uniform_int_distribution<int> specials(0, 3);
    for (int n = 0; n < 20000; ++n) {
        const int allowed = specials(random);  // blocks without " and ; too
        for (char& c : block) {
            do c = kBytes[pick(random)];
            while ((c == '"' || c == ';') && allowed == 0);
        }
        SCOPED_TRACE(std::string(block, sizeof block));
        check(block);
        if (HasFailure()) return;
    }
}
#endif

// A block's bytes folded for the keyword lookup, from the portable copy and (where the
// processor has it) the AVX2 one, against the bytes folded one by one: every byte value
// at every place of a block, then random blocks of the bytes next to a to z and A to Z
// and of those with the high bit.
#if defined(TARNWICK_READER_AVX2)
TARNWICK_READER_AVX2_BEGIN
void Avx2Fold(const char* p, char* folded) noexcept { detail::avx2::FoldBlock(p, folded); }
TARNWICK_READER_AVX2_END
#endif

TEST(ReaderBlocks, FoldsEveryByteAsByteByByte) {
    bool avx2 = false;
#if defined(TARNWICK_READER_AVX2)
    avx2 = detail::avx2::CpuHasAvx2();
#endif
    const auto check = [avx2](const char* block) {
        char want[64];
        for (unsigned i = 0; i < 64; ++i) {
            const auto b = static_cast<unsigned char>(block[i]);
            want[i] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
        }
        char folded[64];
        detail::FoldBlock(block, folded);
        EXPECT_EQ(std::string_view(folded, 64), std::string_view(want, 64)) << "portable";
#if defined(TARNWICK_READER_AVX2)
        if (avx2) {
            Avx2Fold(block, folded);
            EXPECT_EQ(std::string_view(folded, 64), std::string_view(want, 64)) << "avx2";
        }
#endif
    };
    char block[64];
    for (int b = 0; b < 256; ++b) {
        for (int at = 0; at < 64; ++at) {
            std::memset(block, 'q', sizeof block);
            block[at] = static_cast<char>(b);
            SCOPED_TRACE(testing::Message() << "byte " << b << " at " << at);
            check(block);
            if (HasFailure()) return;
        }
    }
    static const char kBytes[] = "`az{@AZ[0\x7f\x80\xc1\xda\xe0\xe1\xfa\xfb\xff";
    std::mt19937 random(20261226);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);  // the NUL too
    for (int n = 0; n < 5000; ++n) {
        for (char& c : block) c = kBytes[pick(random)];
        SCOPED_TRACE(std::string(block, sizeof block));
        check(block);
        if (HasFailure()) return;
    }
}

}  // namespace

// Walked for a caller that writes the blanks, line ends and parentheses itself, a tape
// hands over the reader's other tokens, with their codes; stopped at an offset, it stops
// at the first token from there on or at the first of the blanks and parentheses before
// the next other token, and the tokens taken one at a time from there are the reader's.
// Every text is walked with each of its offsets as the stop, and without a stop.
TEST(TokenTape, WalkedWithoutBlanksAndParentheses) {
    const std::vector<std::string> texts = {"", "x", "(defun c:go (a / b)\n  (setq b (vla-get-Name a)))\r\n",
                                            "( ( x ) )  \n\n", "\"a\\nb\" ; c\n;| d\n e |; (f)", "  (  ", "(a\f) 1.5 'b"};
    tarnwick::lisp::TokenTape tape;
    for (const std::string& text : texts) {
        tarnwick::lisp::CollectFacts(text, &tape);
        const std::vector<Token> all = tarnwick::lisp::testing::ReaderTokens(text, true);
        for (std::size_t stop = 0; stop <= text.size() + 1; ++stop) {
            SCOPED_TRACE(text + " stopped at " + std::to_string(stop));
            tarnwick::lisp::TapeReader reader(tape, text, true, false);
            reader.StopAt(stop > text.size() ? static_cast<std::size_t>(-1) : stop);
            std::vector<Token> got;
            reader.WalkOthers([&](std::uint8_t code, std::size_t begin, std::size_t end) {
                Token t;
                t.kind = static_cast<tarnwick::lisp::TokenKind>(code & 0x0Fu);
                t.keyword = static_cast<tarnwick::lisp::Keyword>((code >> 4) & 3u);
                t.role = static_cast<tarnwick::lisp::Role>(code >> 6);
                t.line = 0;
                t.begin = begin;
                t.end = end;
                got.push_back(t);
            });
            const std::size_t at = reader.Position();
            std::vector<Token> want;
            std::size_t k = 0;
            for (; k < all.size() && all[k].begin < at; ++k) {
                const auto kind = all[k].kind;
                if (kind == TokenKind::Space || kind == TokenKind::Open || kind == TokenKind::Close) continue;
                want.push_back(all[k]);
                want.back().line = 0;
            }
            ExpectSameTokens(got, want, text, "walked");
            ASSERT_EQ(reader.AtStop(), stop <= text.size() && k < all.size());
            if (!reader.AtStop()) {
                EXPECT_EQ(at, text.size());
                continue;
            }
            // Stopped at a token: the first from the stop on, or one of the blanks and
            // parentheses before the next other token, with no other token between.
            ASSERT_EQ(all[k].begin, at);
            const bool leftOut = all[k].kind == TokenKind::Space || all[k].kind == TokenKind::Open ||
                                 all[k].kind == TokenKind::Close;
            EXPECT_TRUE(at >= stop || leftOut);
            for (std::size_t j = k; j < all.size() && all[j].begin < stop; ++j) {
                const auto kind = all[j].kind;
                EXPECT_TRUE(kind == TokenKind::Space || kind == TokenKind::Open || kind == TokenKind::Close ||
                            all[j].end > stop);
            }
            for (std::size_t j = k; j < all.size(); ++j) {
                Token t = reader.Take();
                Token w = all[j];
                w.line = 0;
                ExpectSameTokens({t}, {w}, text, "taken");
            }
        }
    }
}

// Walked as a page is written: to a stop, one token taken there, then on to the next
// stop, which may fall in the same run of blanks and parentheses. Every other token comes
// once, in order, with each taken token the reader's at its place; for every two stops.
TEST(TokenTape, WalkedOnAfterATakenToken) {
    const std::vector<std::string> texts = {"( ( x ) )  \n\n", "(a\f) 1.5 'b", "  ( (\n\t) )\r\n(\n  ;c\n)) ",
                                            "\"a\\nb\" ; c\n;| d\n e |; (f)\n\n", std::string(300, ' ') + "(x\n" + std::string(300, ')')};
    tarnwick::lisp::TokenTape tape;
    for (const std::string& text : texts) {
        tarnwick::lisp::CollectFacts(text, &tape);
        std::vector<Token> all = tarnwick::lisp::testing::ReaderTokens(text, true);
        for (Token& t : all) t.line = 0;
        const auto leftOut = [](const Token& t) {
            return t.kind == TokenKind::Space || t.kind == TokenKind::Open || t.kind == TokenKind::Close;
        };
        const std::size_t step = text.size() > 100 ? 37 : 1;
        for (std::size_t first = 0; first <= text.size(); first += step) {
            for (std::size_t second = first; second <= text.size() + 1; second += step) {
                SCOPED_TRACE(text.substr(0, 40) + " stopped at " + std::to_string(first) + " and " + std::to_string(second));
                tarnwick::lisp::TapeReader reader(tape, text, true, false);
                const std::size_t stops[] = {first, second, static_cast<std::size_t>(-1)};
                std::size_t next = 0;
                std::size_t k = 0;  // the reader's token to come
                for (int rounds = 0; rounds < 10000; ++rounds) {
                    while (stops[next] < reader.Position()) ++next;
                    reader.StopAt(stops[next]);
                    reader.WalkOthers([&](std::uint8_t code, std::size_t begin, std::size_t end) {
                        while (k < all.size() && leftOut(all[k]) && all[k].begin < begin) ++k;
                        ASSERT_LT(k, all.size());
                        ASSERT_EQ(all[k].begin, begin);
                        ASSERT_EQ(all[k].end, end);
                        ASSERT_EQ(all[k].kind, static_cast<TokenKind>(code & 0x0Fu));
                        ++k;
                    });
                    if (!reader.AtStop()) break;
                    while (k < all.size() && leftOut(all[k]) && all[k].begin < reader.Position()) ++k;
                    ASSERT_LT(k, all.size());
                    ExpectSameTokens({reader.Take()}, {all[k]}, text, "taken");
                    ++k;
                    if (stops[next] < reader.Position()) ++next;
                }
                while (k < all.size() && leftOut(all[k])) ++k;
                EXPECT_EQ(k, all.size());
                EXPECT_EQ(reader.Position(), text.size());
            }
        }
    }
}

// The tape that the facts' walk fills gives back, batch by batch, the tokens the reader
// gives, with or without the Visual LISP names: over the examples, random sources, and
// tokens too long for a size byte (a string, a comment and a run of blanks of 300 bytes,
// an atom of 70,000). Read without lines, the same tokens with every line 0.
TEST(TokenTape, GivesTheReadersTokens) {
    std::string longTokens = "\"";
    longTokens.append(300, 's').append("\" ; ").append(300, 'c').append("\n").append(300, ' ');
    longTokens.append("\n(").append(70000, 'a').append(")");
    std::vector<std::string> texts = {"", "x", "(defun c:go (a / b) (setq b (vla-get-Name a)))\r\n", longTokens};
    for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_SOURCE_DIR "/examples")) {
        if (entry.path().extension() == ".lsp") texts.push_back(ReadFile(entry.path()));
    }
    static const char* const kPieces[] = {"(", ")", "'", "\"", "\\", ";", ";|", "|;", "\n", "\r\n", " ",
                                          "12", "defun", "c:go", "vla-get-Name", "strcat", "\xc3\xa9"};
    std::mt19937 random(20261226);
    for (int n = 0; n < 200; ++n) {
        std::string text;
        for (int k = static_cast<int>(random() % 400); k > 0; --k) text += kPieces[random() % std::size(kPieces)];
        texts.push_back(text);
    }
    tarnwick::lisp::TokenTape tape;  // reused, as a worker reuses its own
    for (const std::string& text : texts) {
        tarnwick::lisp::CollectFacts(text, &tape);
        EXPECT_EQ(tape.TextSize(), text.size());
        for (bool vl : {false, true}) {
            for (bool lines : {true, false}) {
                SCOPED_TRACE(text.substr(0, 200) + (vl ? " vlisp" : "") + (lines ? "" : " without lines"));
                std::vector<Token> want = tarnwick::lisp::testing::ReaderTokens(text, vl);
                if (!lines) {
                    for (Token& t : want) t.line = 0;
                }
                tarnwick::lisp::TapeReader reader(tape, text, vl, lines);
                std::vector<Token> got;
                for (std::span<const Token> batch = reader.NextBatch(); !batch.empty(); batch = reader.NextBatch()) {
                    ASSERT_LE(batch.size(), 64u);
                    got.insert(got.end(), batch.begin(), batch.end());
                }
                ExpectSameTokens(got, want, text, "by the reader");
            }
        }
    }
}
