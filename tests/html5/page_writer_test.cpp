// The html5 page writer: a table of token cases, characters HTML does not allow, line
// anchors, the caller's notes, the page frame, and the round trip over the examples
// and over random texts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "html5_text.hpp"
#include "page_dump.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/html5/source_text.hpp"
#include "tarnwick/lisp/reader.hpp"
#include "tarnwick/lisp/token_tape.hpp"

namespace tarnwick::html5 {
namespace {

namespace fs = std::filesystem;

std::string Code(std::string_view text, bool visualLisp = false, bool lineNumbers = false,
                 const Annotations* notes = nullptr) {
    std::string out;
    WriteBody(out, text, BodyOptions{visualLisp, lineNumbers}, notes);
    return std::string(test::CodeOf(out));
}

struct TokenCase {
    const char* text;
    const char* code;  // the body's code part without the first line's anchor
    bool visualLisp = false;
};

// Each token kind's class, and where the reader differs from the classic colours.
const TokenCase kTokenCases[] = {
    {"(setq x \"a<b\")", "(<span class=\"k\">setq</span> x <span class=\"s\">\"a&lt;b\"</span>)"},
    {"; a & b > c", "<span class=\"c\">; a &amp; b &gt; c</span>"},
    // A token over lines is written a line at a time.
    {";| one\ntwo |; x", "<span class=\"c\">;| one\n<a id=\"L2\"></a></span><span class=\"c\">two |;</span> x"},
    {"\"a\\\"b\\n\"", "<span class=\"s\">\"a</span><span class=\"se\">\\\"</span><span class=\"s\">b</span>"
                      "<span class=\"se\">\\n</span><span class=\"s\">\"</span>"},
    {"12 -3 1.5 1e6 x 2", "<span class=\"mi\">12</span> <span class=\"mi\">-3</span> <span class=\"mf\">1.5</span> "
                          "<span class=\"mf\">1e6</span> x <span class=\"mi\">2</span>"},
    {"0x1F 12ab", "0x1F 12ab"},
    {"(defun c:Go () (foo))", "(<span class=\"k\">defun</span> <span class=\"nc\">c:Go</span> () (foo))"},
    {"(DEFUN area (r))", "(<span class=\"k\">DEFUN</span> <span class=\"nf\">area</span> (r))"},
    {"'(a . b)", "<span class=\"o\">'</span>(a <span class=\"o\">.</span> b)"},
    {"(vla-get-name o)", "(vla-get-name o)"},
    {"(vla-get-name o)", "(<span class=\"kv\">vla-get-name</span> o)", true},
    {"; a\r\n\"b\r\nc\" \r", "<span class=\"c\">; a</span>\n<a id=\"L2\"></a><span class=\"s\">\"b\n"
                                "<a id=\"L3\"></a></span><span class=\"s\">c\"</span> \n"},
    {"\"open\nstring", "<span class=\"s\">\"open\n<a id=\"L2\"></a></span><span class=\"s\">string</span>"},
    // Characters that HTML does not allow: their pictures, or U+FFFD.
    {"a\x01" "b\x7F\x1A", "a\xE2\x90\x81" "b\xE2\x90\xA1\xE2\x90\x9A"},
    {"\t\f\xC2\x85\xC2\xA0", "\t\f\xEF\xBF\xBD\xC2\xA0"},
    {"\xEF\xB7\x90\xEF\xBF\xBE\xEF\xBF\xBD\xF0\x9F\xBF\xBF\xF0\x9F\x98\x80",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80"},
};

TEST(PageWriterTest, TokenClasses) {
    for (const TokenCase& c : kTokenCases) {
        EXPECT_EQ(Code(c.text, c.visualLisp), std::string("<a id=\"L1\"></a>") + c.code) << c.text;
    }
}

TEST(PageWriterTest, LineAnchorsAndGutter) {
    // One anchor per line, none after a closing LF; the gutter link with the numbers.
    EXPECT_EQ(Code("a\nb\n", false, true),
              "<a class=\"n\" id=\"L1\" href=\"#L1\"></a>a\n<a class=\"n\" id=\"L2\" href=\"#L2\"></a>b\n");
    EXPECT_EQ(Code("a\n\nb"), "<a id=\"L1\"></a>a\n<a id=\"L2\"></a>\n<a id=\"L3\"></a>b");
    EXPECT_EQ(Code(""), "");
    std::string out;
    WriteBody(out, "x", BodyOptions{false, false});
    EXPECT_NE(out.find("<pre class=\"code bare\">"), std::string::npos);
    // The gutter grows with the number of lines, from the fourth digit.
    out.clear();
    WriteBody(out, "a", BodyOptions{});
    EXPECT_NE(out.find("<pre class=\"code\" style=\"--g:3ch\">"), std::string::npos);
    out.clear();
    WriteBody(out, std::string(999, '\n'), BodyOptions{});
    EXPECT_NE(out.find("<pre class=\"code\" style=\"--g:3ch\">"), std::string::npos);
    out.clear();
    WriteBody(out, std::string(1000, '\n'), BodyOptions{});
    EXPECT_NE(out.find("<pre class=\"code\" style=\"--g:4ch\">"), std::string::npos);
}

TEST(PageWriterTest, Notes) {
    const std::string text = "(defun f (x)\n  (g x \"s\"))\n(f 1)";
    Annotations notes;
    const std::size_t f = text.find("f ");
    const std::size_t g = text.find("g x");
    const std::size_t call = text.rfind("f 1");
    notes.tokens.push_back({call, "b.html#L1", "", "", ""});
    notes.tokens.push_back({f, "", "def", "used in <b.lsp> & \"c\"", "<button>2 uses</button>"});
    notes.tokens.push_back({g, "other page.html#L9", "glob", "global: not local", ""});
    notes.tokens.push_back({text.find("efun"), "nowhere", "", "", ""});  // no token starts there
    notes.lines.push_back({2, "<i>note</i>"});
    const std::string code = Code(text, false, false, &notes);
    EXPECT_EQ(code,
              "<a id=\"L1\"></a>(<span class=\"k\">defun</span> <span class=\"nf def\" "
              "title=\"used in &lt;b.lsp&gt; &amp; &quot;c&quot;\">f</span><span class=\"x\"><button>2 uses</button>"
              "</span> (x)\n"
              "<a id=\"L2\"></a>  (<a href=\"other page.html#L9\" class=\"glob\" title=\"global: not local\">g</a> x "
              "<span class=\"s\">\"s\"</span>))<span class=\"x\"><i>note</i></span>\n"
              "<a id=\"L3\"></a>(<a href=\"b.html#L1\">f</a> <span class=\"mi\">1</span>)");
    // Notes stay out of the text read back.
    const test::BodyText body = test::ReadBody(code);
    EXPECT_EQ(body.fault, "");
    EXPECT_EQ(body.text, text);

    // A token that holds a line end holds the next line's anchor, a link: it gets no href.
    const std::string multi = "\"a\nb\"";
    Annotations link;
    link.tokens.push_back({0, "x.html", "ld", "", ""});
    EXPECT_EQ(Code(multi, false, true, &link),
              "<a class=\"n\" id=\"L1\" href=\"#L1\"></a><span class=\"s ld\">\"a\n"
              "<a class=\"n\" id=\"L2\" href=\"#L2\"></a></span><span class=\"s\">b\"</span>");
}

// A note's href and title escaped whatever the byte's place: in the first eight bytes,
// across an eight-byte step, in the last few, in a value longer than the writer's piece.
TEST(PageWriterTest, NoteAttributesEscapedAtEveryPlace) {
    const auto escaped = [](std::string_view value) {
        std::string out;
        for (const char c : value) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                default: out += c;
            }
        }
        return out;
    };
    const std::string text = "(f 1)";
    for (const std::size_t size : {1, 7, 8, 9, 15, 16, 17, 23, 40, 171, 400}) {
        for (std::size_t at = 0; at < size; ++at) {
            for (const char special : {'&', '<', '>', '"'}) {
                std::string title(size, 'a');
                for (std::size_t k = 0; k < size; ++k) title[k] = static_cast<char>('a' + k % 26);
                title[at] = special;
                if (at + 3 < size) title[at + 3] = '&';  // a second one in the same step
                const std::string href = title + "#L1";
                Annotations notes;
                notes.tokens.push_back({1, href, "", title, ""});
                EXPECT_EQ(Code(text, false, false, &notes),
                          "<a id=\"L1\"></a>(<a href=\"" + escaped(href) + "\" title=\"" + escaped(title) + "\">f</a> "
                          "<span class=\"mi\">1</span>)")
                    << "size " << size << ", at " << at << ", " << special;
            }
        }
    }
}

// A note whose texts are plain (the caller's word that they hold none of & < > and ")
// is written as the same note not said to be: its texts copied whole whatever their
// lengths, in the short copies and across the writer's piece. Of several notes on one
// token, the href and title of one and the classes of each keep their own word.
TEST(PageWriterTest, PlainNotesWrittenAsEscapedOnes) {
    const std::string text = "(f 1)";
    for (const std::size_t size : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48, 171, 400}) {
        std::string value(size, 'a');
        for (std::size_t k = 0; k < size; ++k) value[k] = static_cast<char>('a' + k % 26);
        for (const bool plain : {false, true}) {
            Annotations notes;
            TokenNote note{1, value, value, value, ""};
            note.plain = plain;
            notes.tokens.push_back(note);
            const std::string tag = size == 0 ? "f"
                                              : "<a href=\"" + value + "\" class=\"" + value + "\" title=\"" + value +
                                                    "\">f</a>";
            EXPECT_EQ(Code(text, false, false, &notes), "<a id=\"L1\"></a>(" + tag + " <span class=\"mi\">1</span>)")
                << "size " << size << (plain ? ", plain" : "");
        }
    }
    Annotations notes;
    TokenNote first{1, "a.html#L1", "one", "plain", ""};
    first.plain = true;
    TokenNote second{1, "", "t&o", "x<y", ""};
    TokenNote third{1, "", "three", "", ""};
    third.plain = true;
    notes.tokens = {first, second, third};
    EXPECT_EQ(Code(text, false, false, &notes),
              "<a id=\"L1\"></a>(<a href=\"a.html#L1\" class=\"one t&amp;o three\" title=\"x&lt;y\">f</a> "
              "<span class=\"mi\">1</span>)");
}

// Texts of AutoLISP pieces, controls and multi-byte characters, in random order.
std::string RandomText(std::mt19937& rng) {
    static const char* const pieces[] = {
        "(", ")", " ", "\n", "\t", "\"", "\\", ";", ";|", "|;", "'", ".", "1", "-2.5e3", "defun", "c:x", "setq",
        "vla-get-name", "<", ">", "&", "&amp;", "\x01", "\x7F", "\x1A", "\xC2\x85", "\xC3\xA9", "\xE6\x97\xA5",
        "\xEF\xBF\xBE", "\xF0\x9F\x98\x80", "abc", "\f", "x", "e", "+", "\r\n", "\r",
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 200);
    std::string text;
    for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    return text;
}

TEST(PageWriterTest, RoundTripOverRandomTexts) {
    std::mt19937 rng(20261224);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = RandomText(rng);
        for (bool numbers : {false, true}) {
            std::string out;
            WriteBody(out, text, BodyOptions{i % 2 == 0, numbers});
            const test::BodyText body = test::ReadBody(test::CodeOf(out));
            ASSERT_EQ(body.fault, "") << testing::PrintToString(text);
            ASSERT_EQ(body.text, test::ShownText(text)) << testing::PrintToString(text);
            const std::string shown = test::ShownText(text);
            const std::size_t lines = static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')) +
                                      (!shown.empty() && shown.back() != '\n');
            ASSERT_EQ(body.lines, lines);
            ASSERT_EQ(body.links, numbers ? lines : 0);
        }
    }
}

// Each ASCII byte at each place of the 64 that the writer looks at together (16, 32 or
// 64 at a step, by the vectors the processor has), in a comment (copied as a run) and in
// code (a token at a time), with no other byte of 0x80 or more near it: shown as HTML
// needs it, the text coming back whole.
TEST(PageWriterTest, RoundTripOfEachAsciiByteAtEachPlace) {
    for (int b = 1; b < 0x80; ++b) {
        for (std::size_t at = 0; at < 130; ++at) {
            for (const char* start : {"; ", "(setq a b) "}) {
                std::string text = start + std::string(at, 'a');
                text += static_cast<char>(b);
                text += std::string(200, 'a') + "\n(princ)\n";
                std::string out;
                WriteBody(out, text, BodyOptions{false, true});
                const test::BodyText body = test::ReadBody(test::CodeOf(out));
                ASSERT_EQ(body.fault, "") << b << " at " << at;
                ASSERT_EQ(body.text, test::ShownText(text)) << b << " at " << at;
            }
        }
    }
}

// Each character whose lead byte is 0x80 or more and a stop (C1 controls, noncharacters,
// the planes above the first), or next to one, at each place of the 64 looked at
// together, in a long comment: the step that takes the whole test finds each.
TEST(PageWriterTest, RoundTripOfEachWideCharacterAtEachPlace) {
    static const char* const characters[] = {
        "\xC2\x80", "\xC2\x9F", "\xC2\xA0", "\xC3\xA9", "\xDF\xBF", "\xE6\x97\xA5", "\xEF\xB7\x90",
        "\xEF\xB7\xAF", "\xEF\xB7\xB0", "\xEF\xBF\xBD", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80",
        "\xF0\x9F\xBF\xBE", "\xF3\xBF\xBF\xBF", "\xF4\x8F\xBF\xBF",
    };
    for (const char* c : characters) {
        for (std::size_t at = 0; at < 130; ++at) {
            const std::string text = "; " + std::string(at, 'a') + c + std::string(200, 'a') + "\n(princ)\n";
            std::string out;
            WriteBody(out, text, BodyOptions{false, true});
            const test::BodyText body = test::ReadBody(test::CodeOf(out));
            ASSERT_EQ(body.fault, "") << testing::PrintToString(c) << " at " << at;
            ASSERT_EQ(body.text, test::ShownText(text)) << testing::PrintToString(c) << " at " << at;
        }
    }
}

// Texts longer than the stretch whose stop bytes the writer finds at once (many times
// over), so that tokens, stops and line ends fall on every side of its edges; some pages
// with notes at the ends of lines, which the writer must not pass over at a line end.
TEST(PageWriterTest, RoundTripOverLongRandomTexts) {
    std::mt19937 rng(20261225);
    for (int i = 0; i < 24; ++i) {
        std::string text;
        while (text.size() < 20000) text += RandomText(rng);
        const std::string shown = test::ShownText(text);
        const std::size_t lines = static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')) +
                                  (!shown.empty() && shown.back() != '\n');
        Annotations notes;
        std::size_t noted = 0;
        for (std::uint32_t line = 3; line <= lines + 5; line += 7) {
            notes.lines.push_back({line, "<i>n</i>"});
            noted += line <= lines;
        }
        for (bool numbers : {false, true}) {
            const Annotations* n = i % 2 == 0 ? &notes : nullptr;
            std::string out;
            WriteBody(out, text, BodyOptions{i % 3 == 0, numbers}, n);
            const test::BodyText body = test::ReadBody(test::CodeOf(out));
            ASSERT_EQ(body.fault, "") << i;
            ASSERT_EQ(body.text, shown) << i;
            ASSERT_EQ(body.lines, lines) << i;
            ASSERT_EQ(body.links, numbers ? lines : 0) << i;
            std::size_t written = 0;
            for (std::size_t at = out.find("<i>n</i>"); at != std::string::npos; at = out.find("<i>n</i>", at + 1)) {
                ++written;
            }
            ASSERT_EQ(written, n != nullptr ? noted : 0) << i;
        }
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageWriterTest, RoundTripOverExamples) {
    for (const auto& entry : fs::directory_iterator(fs::path(TARNWICK_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".lsp") continue;
        const std::string bytes = ReadFile(entry.path());
        const SourceText source = DecodeSource(bytes, Encoding{});
        std::string page;
        PageOptions options;
        options.title = entry.path().filename().string();
        WritePage(page, source.Text(), options);
        test::DumpPage("writer-" + entry.path().stem().string() + ".html", page);
        const test::BodyText body = test::ReadBody(test::CodeOf(page));
        EXPECT_EQ(body.fault, "") << entry.path();
        EXPECT_EQ(body.text, test::ShownText(source.Text())) << entry.path();
        EXPECT_EQ(page.find('\r'), std::string::npos);
    }
}

// The text's token tape, as a site keeps it.
lisp::TokenTape TapeOf(std::string_view text) {
    lisp::TokenTape tape;
    lisp::Reader reader(text, true);
    for (std::span<const lisp::Token> batch = reader.NextBatch(); !batch.empty(); batch = reader.NextBatch()) {
        tape.Append(batch);
    }
    return tape;
}

// A page read from the text has its comments, strings, blanks, line ends and parentheses
// written straight from the text; read back from the text's token tape (with an empty
// table of notes), its blanks, line ends and parentheses. Both pages must be the page
// written token by token, whatever the text (decoded or not) and the options.
void ExpectSamePageBothWays(std::string_view text) {
    const lisp::TokenTape tape = TapeOf(text);
    Annotations none;
    none.tape = &tape;
    for (bool visualLisp : {false, true}) {
        for (bool numbers : {false, true}) {
            std::string direct;
            std::string taped;
            std::string tokens;
            WriteBody(direct, text, BodyOptions{visualLisp, numbers});
            WriteBody(taped, text, BodyOptions{visualLisp, numbers}, &none);
            WriteBody(tokens, text, BodyOptions{visualLisp, numbers, true}, &none);
            ASSERT_EQ(direct, tokens) << testing::PrintToString(std::string(text));
            ASSERT_EQ(taped, tokens) << testing::PrintToString(std::string(text));
        }
    }
}

// The reader's cases of comments, strings and lines, and where a run taken from the text
// meets the tokens: a definition's name after a comment or a string, a character cut at a
// run's end, blank lines and blanks between comments, a text that ends inside a run.
const char* const kRunCases[] = {
    "; a\n(x)", "; a\r\nb", "x;y", ";;;\r\n", ";\r", "; a\rb", ";| a |;b", ";| a\nb\r\nc |; d", "(a ;| in |; b)",
    ";| never closed\nx", ";||;x", ";|;x", ";|", "a|;b", "|; x", ";", "\n;", ";\n", ";\n\n ;\t;\n  \n\tx",
    ";a\n \r\n;b", ";a\n\f;b", ";a\n  ", ";a\n  (x)", ";a\n;|b|;c", ";a\n\"s\"", "\"abc\"", "\"a;|b\" c",
    "\"a\\\"b\"", "\"\\\\\\e\\n\\r\\t\\101\"", "\"\\1234\\7x\"", "\"\\q\\\xC3\xA9\"", "\"ab\ncd\" x", "\"ab\r\ncd\"",
    "\"a\\\nb\"", "\"a\\\r\nb\"", "\"ab\ncd", "\"ab\\", "\"", "\"\"", "\"a\"b", "abc\"d\"", "\"(x)\" ; c",
    "\"a<b>&c\"", "\"\xE2\"x", "\"\xE2\\x\"", "\"\xE2\nx\"", ";\xE2\n", ";\xE2\r\n", ";\xF0\x9F\n", ";|\xE2|;",
    "\"\\\xE2\"", "\"\\\xC2\x85\"", "; \xC2\x85 \xEF\xBF\xBE\n", "(defun ; c\n f ()", "(defun ;| c |; f ()",
    "(defun \"s\" f ()", "(\"s\" defun f)", "(; c\n defun f)", "(defun\n; c\n\n  ; d\n c:go ()", "(setq a \"x\")\n",
    "\"a\rb\"", "; a\r\r\n", "\r\n;", "\n\n;a\n\n",
    // After a run, the blanks, line ends and parentheses up to the next code.
    "(\"a\" \"b\")", "(\"a\")\n  (defun f ()", "\"a\"(defun f)", "\"a\" ( defun c:f)", "; c\n(defun f)",
    "\"a\"\r\n(defun f)", "\"x\"\t)", "\"a\"'b", "\"a\";c\n\"b\"", "(defun \"a\" (f))", "(defun ;c\n(f))",
    "((\"a\") defun f)", "\"a\"\r(defun f)", "\"a\" \f(defun f)", ";c\n)(\n\tdefun f",
    // The reader's cases of definitions and lines.
    "(defun foo (a / b) x)", "(DEFUN C:Foo ()", "(defun c: ()", "(defun-q c:bar", "(Defun-Q cbar",
    "( defun\n  ;; c\n  baz", "(defun ;| c |; car", "(setq defun foo)", "defun foo", "(defun (x))", "(defun 12 x)",
    "(defun \"s\" x)", "(defunx foo)", "a\nb\r\nc\rd", "\n\n\"x\ny\"\n;|\n\n|;z", "\"\\\n\" ; e\r\n(",
};

// A page with notes read from the text and the same page read back from the text's token
// tape: the page written token by token. The notes stand at token starts of every kind
// (strings and comments too, as a site's notes on a loaded file's name do), inside tokens
// and past the text, and at the ends of lines: on most tokens and lines (even seeds), or
// on few of them, as on a site's pages, with long stretches between (odd seeds).
void ExpectSameNotedPageBothWays(std::string_view text, std::uint32_t seed) {
    lisp::TokenTape tape;
    std::vector<std::size_t> starts;
    lisp::Reader reader(text, true);
    for (std::span<const lisp::Token> batch = reader.NextBatch(); !batch.empty(); batch = reader.NextBatch()) {
        tape.Append(batch);
        for (const lisp::Token& t : batch) starts.push_back(t.begin);
    }
    std::mt19937 rng(seed);
    Annotations notes;
    const bool sparse = seed % 2 != 0;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::uint32_t pick = rng() % (sparse ? 24 : 4);
        if (pick >= 3) continue;
        const std::size_t at = pick == 2 && k + 1 < starts.size() && starts[k + 1] > starts[k] + 1
                                   ? starts[k] + 1 + rng() % (starts[k + 1] - starts[k] - 1)
                                   : starts[k];
        notes.tokens.push_back({at, pick == 0 ? "p.html#L1" : "", pick == 1 ? "g" : "", "t<\"&", k % 3 ? "" : "<b>x</b>"});
    }
    notes.tokens.push_back({text.size() + 1, "", "g", "", "<b>past</b>"});
    for (std::uint32_t line = 1 + seed / 2 % 2; line < 400; line += 1 + rng() % (sparse ? 12 : 3)) {
        notes.lines.push_back({line, "<i>n</i>"});
    }
    Annotations taped = notes;
    taped.tape = &tape;
    for (bool visualLisp : {false, true}) {
        for (bool numbers : {false, true}) {
            std::string read;
            std::string back;
            std::string tokens;
            WriteBody(read, text, BodyOptions{visualLisp, numbers}, &notes);
            WriteBody(back, text, BodyOptions{visualLisp, numbers}, &taped);
            WriteBody(tokens, text, BodyOptions{visualLisp, numbers, true}, &taped);
            ASSERT_EQ(read, tokens) << testing::PrintToString(std::string(text));
            ASSERT_EQ(back, tokens) << testing::PrintToString(std::string(text));
        }
    }
}

// About 20,000 bytes of random texts with long comments (even i) or long strings (odd i)
// between them, of lengths that vary with i.
std::string LongRunsText(std::mt19937& rng, int i) {
    std::string text;
    while (text.size() < 20000) {
        text += RandomText(rng);
        text += i % 2 == 0 ? "\n  ; " + std::string(static_cast<std::size_t>(i * 37 % 300), 'c') + "\n"
                           : " \"" + std::string(static_cast<std::size_t>(i * 53 % 300), 's') + "\\\"s\" ";
    }
    return text;
}

TEST(PageWriterTest, SameNotedPageFromTheTextAsFromTheTape) {
    std::uint32_t seed = 1;
    for (const char* text : kRunCases) ExpectSameNotedPageBothWays(text, seed++);
    for (const auto& entry : fs::directory_iterator(fs::path(TARNWICK_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".lsp") continue;
        const std::string bytes = ReadFile(entry.path());
        const SourceText source = DecodeSource(bytes, Encoding{});
        ExpectSameNotedPageBothWays(source.Text(), seed++);
    }
    std::mt19937 rng(20261227);
    for (int i = 0; i < 2000; ++i) ExpectSameNotedPageBothWays(RandomText(rng), seed++);
    for (int i = 0; i < 8; ++i) ExpectSameNotedPageBothWays(LongRunsText(rng, i), seed++);
}

TEST(PageWriterTest, SamePageFromTheTextAsFromTokens) {
    for (const char* text : kRunCases) ExpectSamePageBothWays(text);
    for (const auto& entry : fs::directory_iterator(fs::path(TARNWICK_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".lsp") continue;
        const std::string bytes = ReadFile(entry.path());
        ExpectSamePageBothWays(bytes);
        const SourceText source = DecodeSource(bytes, Encoding{});
        ExpectSamePageBothWays(source.Text());
    }
    std::mt19937 rng(20261226);
    for (int i = 0; i < 3000; ++i) ExpectSamePageBothWays(RandomText(rng));
    // Long runs and many lines: runs across the edges of the stretch whose stop bytes the
    // writer finds at once, and near the text's end.
    for (int i = 0; i < 12; ++i) ExpectSamePageBothWays(LongRunsText(rng, i));
}

// A page without notes is written from the reader's atoms, quotes and strings but the
// plain words, the bytes between them taken from the text: definitions, line ends, long
// atoms and words that end in a cut character (a text not decoded) at each place of the
// reader's blocks of 64 bytes and its batches of tokens, after atoms, blanks or "(".
TEST(PageWriterTest, SamePageFromTheTextAsFromTokensAtEachPlace) {
    const std::string longAtom = "vla-" + std::string(96, 'x');
    const std::string tails[] = {
        "(defun f)", "(defun\r\n f)", "( defun (f))", "(defun ;c\n f)", "(defun \"s\" f)", "(defun ) f",
        "(defun\n", "defun c:g", "'x 'y", "\r\n(x)", "x\r\ny ", longAtom + " " + longAtom + ")",
        "(a\xC2)", "x\xF0\x9F (y)", "ab\xEF\xBF) c", "(defun f\xC2(",
        // Numbers of each form, and atoms that nearly are one.
        "(- + 5 -7 +5 5- 1+ 1- +-5 -. +. . .. .5 5. -.5 +5. 1.2 1.2.3 1..2 .5. 5.e 'x'.5)",
        "(0 9 -09 +90 0.9 9.0 .09 90. -1234567 876543.2 -.9876 5/ /5 5: :5 -/ +: .:)",
        "(12345678 123456789 1234567890 -123456789 +0000000001 2147483647 2147483648 -2147483648 0x1F)",
        "(1e5 1E5 1.5e-3 -2.e+7 .5e 1e e5 5e+ 1.5x x1.5 \xC2\xB1""5 5\xC2\xB5)",
    };
    for (const char* filler : {"a ", " ", "(", "x (", "1.5", "\n"}) {
        for (std::size_t k = 0; k < 140; ++k) {
            std::string head;
            for (std::size_t i = 0; i < k; ++i) head += filler;
            for (const std::string& tail : tails) ExpectSamePageBothWays(head + tail + " b");
        }
    }
}

// A string's events (escapes, stops, line ends) are written a block of bytes at a time:
// each piece at each place of the first blocks, so that escapes and characters cross a
// block's end and pieces follow each other at once, in strings that end far from the
// text's end, close to it (where the last bytes go piece by piece), or not at all; the
// text decoded or not.
TEST(PageWriterTest, SamePageOfStringEventsAtEachPlace) {
    const std::string pieces[] = {
        "\\n", "\\\\", "\\\"", "\\\\\\\"", "\\n\\t", "\\n\\101", "\\101", "\\7\\78", "\\\r\n", "\\\n", "\\<",
        "\\\xC3\xA9", "\\\xC2\x85", "<", "&>", "\t\f", "\n", "\r\n", "\r", "\r\r\n", "\\n\n", "\n\\n", "\\n<",
        "\xC2\x85", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xEF\xBF\xBE", "\x01\x7F", "\\n\"", "\\\\\"",
        // Characters cut at a run's end, as in a text not decoded.
        "\xE6\x97\\n", "\xF0\"", "\xC2\n", "\xEF\xBF\r\n", "\xF0\x9F\\", "\\\xF0\"", "\xFF\\\xFF\x80",
    };
    for (const std::string& piece : pieces) {
        for (std::size_t at = 0; at < 140; ++at) {
            const std::string head = "(setq a \"" + std::string(at, 'a') + piece;
            for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{200}}) {
                const std::string body = head + std::string(after, 'b');
                ExpectSamePageBothWays(body + "\")\n" + std::string(300, ' ') + "x");
                ExpectSamePageBothWays(body + "\")");
                ExpectSamePageBothWays(body);
                ExpectSamePageBothWays(body + "\\");
                ExpectSamePageBothWays(body + "\r");
            }
        }
    }
}

// Texts that end in a string's piece whose last byte is a line end's CR, each in a buffer
// of its own size (a read past the text is caught under the address checker): the page
// from the text and from the tape is the page written token by token.
TEST(PageWriterTest, SamePageOfTextsEndingInACarriageReturn) {
    for (const char* text : {"\"ab\r", "x \"\\ \r", "(a \"\\q\r", "'\"\r", "(f \"a\nb\r", "x\r"}) {
        const std::size_t size = std::strlen(text);
        const auto exact = std::make_unique_for_overwrite<char[]>(size);
        std::memcpy(exact.get(), text, size);
        ExpectSamePageBothWays(std::string_view(exact.get(), size));
    }
}

TEST(PageWriterTest, Frame) {
    PageOptions options;
    options.title = "a<b>&\"c\".lsp";
    options.modified = 1766570676;  // 2025-12-24 10:04:36 UTC
    options.background = "bg\"x\\.gif";
    std::string page;
    WritePage(page, "(princ)\r\n", options);
    test::DumpPage("writer-frame.html", page);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
    EXPECT_NE(page.find("<title>a&lt;b&gt;&amp;&quot;c&quot;.lsp</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>a&lt;b&gt;&amp;&quot;c&quot;.lsp</h1>"), std::string::npos);
    EXPECT_NE(page.find("<time datetime=\"2025-12-24T10:04:36Z\">2025-12-24 10:04 UTC</time>"), std::string::npos);
    EXPECT_NE(page.find("<body style=\"background-image:url(&quot;bg\\22 x\\5c .gif&quot;)\">"), std::string::npos);
    EXPECT_NE(page.find("<style>\n:root{"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</code></pre>\n</main>\n</body>\n</html>\n"));

    // A name's characters that HTML does not allow in a document are shown as the body
    // shows them: controls as their pictures, the rest (C1, noncharacters, bytes that
    // are not UTF-8) as U+FFFD.
    const struct {
        const char* name;
        const char* shown;
    } names[] = {
        {"h\x1B[2Jx\x7F.lsp", "h\xE2\x90\x9B[2Jx\xE2\x90\xA1.lsp"},
        {"tab\tlf\n\x01.lsp", "tab\xE2\x90\x89lf\xE2\x90\x8A\xE2\x90\x81.lsp"},
        {"c1\xC2\x85 nc\xEF\xBF\xBF\xEF\xB7\x90 caf\xC3\xA9.lsp",
         "c1\xEF\xBF\xBD nc\xEF\xBF\xBD\xEF\xBF\xBD caf\xC3\xA9.lsp"},
        {"latin1 \xE9t\xE9 cut\xE8\xA1.lsp", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD cut\xEF\xBF\xBD\xEF\xBF\xBD.lsp"},
    };
    for (const auto& n : names) {
        PageOptions named;
        named.title = n.name;
        std::string framed;
        WritePage(framed, "(princ)\n", named);
        test::DumpPage("writer-name-" + std::to_string(&n - names) + ".html", framed);
        EXPECT_NE(framed.find(std::string("<title>") + n.shown + "</title>"), std::string::npos) << n.name;
        EXPECT_NE(framed.find(std::string("<h1>") + n.shown + "</h1>"), std::string::npos) << n.name;
    }

    options.stylesheet = "../style.css";
    options.modified.reset();
    options.background.clear();
    page.clear();
    WritePage(page, "x", options);
    test::DumpPage("writer-linked.html", page);
    EXPECT_EQ(page.find("<style>"), std::string::npos);
    EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"../style.css\">"), std::string::npos);
    EXPECT_EQ(page.find("<time"), std::string::npos);
    EXPECT_NE(page.find("<body>\n"), std::string::npos);
}

// A page written to a page file as it is made is the string's page byte for byte: the
// gutter counted beforehand, pieces across the page buffer's ends, long notes.
TEST(PageWriterTest, PageFileGetsTheStringsBytes) {
    const auto lines = [](std::size_t n, std::string_view end) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += "(setq x" + std::to_string(i) + " \"<&>\") ; c" + std::string(end);
        return text;
    };
    const auto repeat = [](const std::string& piece, std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += piece;
        return text;
    };
    const std::string texts[] = {
        "", "x", "\n", "\r\n", "(princ)\r", "a\rb\rc", "a\r\nb\nc\r\n\r\n",
        lines(99, "\n"), lines(100, "\n"), lines(99, "\r\n") + "x", lines(999, "\r\n"), lines(1000, "\n"),
        "\"a string\nover\r\nlines\" ; and a comment\r", lines(40000, "\r\n") + "(end)",
        // Lone CRs, and CR LF across each place of the sixteen bytes that are counted at once.
        repeat("a\r", 100), repeat("a\r", 99) + "a", repeat(std::string(15, 'x') + "\r\n", 100),
        repeat(std::string(14, 'x') + "\r\n", 99) + "x", repeat("\r\r\n", 99) + "\r", repeat("\r", 1000), repeat("\r\n", 999),
    };
    Annotations notes;
    // Notes view their texts: they outlive the page.
    const std::string after(3000, 'x');
    const std::string lineNote(5000, 'y');
    notes.tokens.push_back({1, "#L2", "d", "a title", after});
    notes.lines.push_back({1, lineNote});
    for (const std::string& text : texts) {
        for (const bool numbers : {true, false}) {
            for (const Annotations* n : {static_cast<const Annotations*>(nullptr), static_cast<const Annotations*>(&notes)}) {
                PageOptions options;
                options.title = "t.lsp";
                options.body.lineNumbers = numbers;
                std::string expected;
                WritePage(expected, text, options, n);
                std::string written;
                PageFile page;
                page.OpenMemory(&written);
                WritePage(page, text, options, n);
                page.Close();
                ASSERT_EQ(written, expected) << "text of " << text.size() << " bytes, numbers " << numbers
                                             << ", notes " << (n != nullptr);
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick::html5
