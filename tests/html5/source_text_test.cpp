// Decoding a source: labels, the automatic choice (BOM, UTF-8, detector, windows-1252),
// invalid sequences counted as U+FFFD, the text cut at NUL, line ends, the closing ^Z,
// and double-byte texts whose 0x5C trail bytes stay inside their strings and comments.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "html5_text.hpp"
#include "page_dump.hpp"
#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/html5/source_text.hpp"

namespace tarnwick::html5 {
namespace {

Encoding Named(const char* label) {
    const auto e = EncodingForLabel(label);
    EXPECT_TRUE(e.has_value()) << label;
    return e.value_or(Encoding{});
}

TEST(SourceTextTest, Labels) {
    const std::pair<const char*, const char*> cases[] = {
        {"utf-8", "UTF-8"},          {" UTF8 ", "UTF-8"},           {"latin1", "windows-1252"},
        {"ascii", "windows-1252"},   {"Shift_JIS", "Shift_JIS"},    {"sjis", "Shift_JIS"},
        {"windows-31j", "Shift_JIS"}, {"gb2312", "GBK"},            {"GBK", "GBK"},
        {"gb18030", "gb18030"},      {"big5", "Big5"},              {"euc-kr", "EUC-KR"},
        {"koi8-r", "KOI8-R"},        {"utf-16", "UTF-16LE"},        {"windows-1251", "windows-1251"},
    };
    for (auto [label, name] : cases) EXPECT_EQ(Named(label).name, name) << label;
    EXPECT_TRUE(EncodingForLabel("auto")->Auto());
    EXPECT_FALSE(EncodingForLabel("utf-9").has_value());
    EXPECT_FALSE(EncodingForLabel("").has_value());
}

// Every WHATWG encoding but two is taken by each of its labels; replacement and
// x-user-defined decode no source's text, and Windows has no code page that finds the
// invalid bytes of four others.
TEST(SourceTextTest, LabelsOfEveryWhatwgEncoding) {
    const std::pair<const char*, const char*> cases[] = {
        {"macintosh", "macintosh"},      {"x-mac-roman", "macintosh"},     {"x-mac-cyrillic", "x-mac-cyrillic"},
        {"x-mac-ukrainian", "x-mac-cyrillic"}, {"iso-8859-8-i", "ISO-8859-8-I"}, {"logical", "ISO-8859-8-I"},
        {"visual", "ISO-8859-8"},        {"latin3", "ISO-8859-3"},         {"l4", "ISO-8859-4"},
        {"arabic", "ISO-8859-6"},        {"iso-8859-13", "ISO-8859-13"},   {"ms932", "Shift_JIS"},
    };
    for (auto [label, name] : cases) EXPECT_EQ(Named(label).name, name) << label;
    const std::pair<const char*, const char*> notOnWindows[] = {
        {"iso-2022-jp", "ISO-2022-JP"}, {"csiso2022jp", "ISO-2022-JP"}, {"latin6", "ISO-8859-10"},
        {"iso8859-14", "ISO-8859-14"},  {"iso-8859-16", "ISO-8859-16"},
    };
    for (auto [label, name] : notOnWindows) {
#ifdef _WIN32
        EXPECT_FALSE(EncodingForLabel(label).has_value()) << label;
#else
        EXPECT_EQ(Named(label).name, name) << label;
#endif
    }
    for (const char* label : {"replacement", "hz-gb-2312", "iso-2022-kr", "x-user-defined"}) {
        EXPECT_FALSE(EncodingForLabel(label).has_value()) << label;
    }
}

struct DecodeCase {
    const char* what;
    std::string bytes;
    const char* label;  // nullptr: auto
    std::string text;
    const char* encoding;
    std::size_t invalid = 0;
};

const DecodeCase kDecodeCases[] = {
    {"ASCII is UTF-8", "(princ)\r\n", nullptr, "(princ)\r\n", "UTF-8"},
    {"valid UTF-8", "; caf\xC3\xA9\n", nullptr, "; caf\xC3\xA9\n", "UTF-8"},
    {"UTF-8 BOM left out", "\xEF\xBB\xBF(a)", nullptr, "(a)", "UTF-8"},
    {"UTF-16LE BOM", std::string("\xFF\xFE(\0a\0)\0\r\0\n\0", 12), nullptr, "(a)\r\n", "UTF-16LE"},
    {"UTF-16BE BOM", std::string("\xFE\xFF\0(\0\xE9\0)", 8), nullptr, "(\xC3\xA9)", "UTF-16BE"},
    {"not UTF-8: windows-1252 or its detector's guess", "; caf\xE9 \x80\n", "windows-1252",
     "; caf\xC3\xA9 \xE2\x82\xAC\n", "windows-1252"},
    {"lone CR as LF, CR LF kept", "a\rb\r\nc\n\r", nullptr, "a\nb\r\nc\n\n", "UTF-8"},
    {"lone CR in windows-1252", "a\rb\r\n\xE9\r", "windows-1252", "a\nb\r\n\xC3\xA9\n", "windows-1252"},
    {"cut at NUL", std::string("(a)\0garbage\xFF", 12), nullptr, "(a)", "UTF-8"},
    {"closing ^Z dropped", "(a)\r\n\x1A", nullptr, "(a)\r\n", "UTF-8"},
    {"^Z inside stays", "a\x1A" "b", nullptr, "a\x1A" "b", "UTF-8"},
    {"^Z before NUL dropped", std::string("a\x1A\0z", 4), nullptr, "a", "UTF-8"},
    {"invalid UTF-8 by label", "a\xFF" "b\xE6\x97", "utf-8", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD", "UTF-8", 2},
    {"surrogate and overlong", "\xED\xA0\x80\xC0\xAF", "utf-8",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "UTF-8", 5},
    {"Shift_JIS", "; \x95\x5C\x8E\xA6", "shift_jis", "; \xE8\xA1\xA8\xE7\xA4\xBA", "Shift_JIS"},
    {"Shift_JIS cut lead byte", "a\x95", "shift_jis", "a\xEF\xBF\xBD", "Shift_JIS", 1},
    {"GBK", "\xC4\xE3\xBA\xC3", "gbk", "\xE4\xBD\xA0\xE5\xA5\xBD", "GBK"},
    {"Big5", "\xA4\x5C", "big5", "\xE4\xB9\x88", "Big5"},
    {"EUC-KR", "\xC7\xD1", "euc-kr", "\xED\x95\x9C", "EUC-KR"},
    {"label's BOM left out", "\xEF\xBB\xBFx", "utf-8", "x", "UTF-8"},
    {"macintosh", "caf\x8E \xDB", "macintosh", "caf\xC3\xA9 \xE2\x82\xAC", "macintosh"},
    {"x-mac-cyrillic", "\x80\xE0", "x-mac-cyrillic", "\xD0\x90\xD0\xB0", "x-mac-cyrillic"},
    {"ISO-8859-8-I", "\xE0\xFA", "iso-8859-8-i", "\xD7\x90\xD7\xAA", "ISO-8859-8-I"},
#ifndef _WIN32
    {"ISO-2022-JP", "a\x1B$B\x30\x21\x1B(Bb", "iso-2022-jp", "a\xE4\xBA\x9C" "b", "ISO-2022-JP"},
    {"ISO-2022-JP keeps its character set past an invalid byte", "\x1B$B\x30\x21\xFF\x30\x21\x1B(B)", "iso-2022-jp",
     "\xE4\xBA\x9C\xEF\xBF\xBD\xE4\xBA\x9C)", "ISO-2022-JP", 1},
    // iconv takes the invalid last pair itself and reports it with no byte left over.
    {"EUC-KR invalid pair at the end", "e\xA2\xE8", "euc-kr", "e\xEF\xBF\xBD", "EUC-KR", 1},
#endif
};

TEST(SourceTextTest, Decoding) {
    for (const DecodeCase& c : kDecodeCases) {
        const SourceText s = DecodeSource(c.bytes, c.label ? Named(c.label) : Encoding{});
        EXPECT_EQ(s.Text(), c.text) << c.what;
        EXPECT_EQ(s.encoding, c.encoding) << c.what;
        EXPECT_EQ(s.invalid, c.invalid) << c.what;
    }
    const std::string nul("a\0b", 3);
    EXPECT_TRUE(DecodeSource(nul, Encoding{}).endedAtNul);
    EXPECT_FALSE(DecodeSource("ab", Encoding{}).endedAtNul);
}

// A text that its bytes already are is a view of them, not a copy; every other text is
// held by the SourceText. After Own every text is its own: it outlives its bytes, written
// over here before the text is read again, and the SourceText's move.
TEST(SourceTextTest, ViewsItsBytesUntilOwned) {
    for (const DecodeCase& c : kDecodeCases) {
        std::string bytes = c.bytes;
        SourceText s = DecodeSource(bytes, c.label ? Named(c.label) : Encoding{});
        const auto at = reinterpret_cast<std::uintptr_t>(s.Text().data());
        const auto from = reinterpret_cast<std::uintptr_t>(bytes.data());
        const bool viewed = at >= from && at + s.Text().size() <= from + bytes.size();
        const bool plain = std::string_view(c.encoding) == "UTF-8" && c.invalid == 0 && bytes.find(c.text) != std::string::npos;
        EXPECT_EQ(viewed, plain) << c.what;
        s.Own();
        bytes.assign(bytes.size(), '#');
        EXPECT_EQ(s.Text(), c.text) << c.what;
        const SourceText moved = std::move(s);
        bytes = std::string();
        EXPECT_EQ(moved.Text(), c.text) << c.what;
    }
}

// The cases of the table that the block search must find anywhere in a longer text:
// each piece at every place of a line of ASCII, so that it falls before, across and
// after the ends of the blocks that are looked at together, and next to the text's end.
TEST(SourceTextTest, DecodingFindsEachPieceAnywhereInALongText) {
    struct Piece {
        const char* what;
        std::string bytes;
        std::string text;
        const char* encoding;  // the automatic choice's
        std::size_t invalid = 0;
    };
    const Piece pieces[] = {
        {"CR LF kept", "\r\n", "\r\n", "UTF-8"},
        {"lone CR as LF", "\r", "\n", "UTF-8"},
        {"two lone CRs", "\r\r", "\n\n", "UTF-8"},
        {"lone CR then CR LF", "\r\r\n", "\n\r\n", "UTF-8"},
        {"two-byte character", "\xC3\xA9", "\xC3\xA9", "UTF-8"},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "UTF-8"},
        {"cut character", "\xE6\x97", "\xEF\xBF\xBD", "UTF-8", 1},
        {"stray trail byte", "\x80", "\xEF\xBF\xBD", "UTF-8", 1},
    };
    const std::string line = "(setq lst (cons (list 1 2 3) lst)) ; a line of ASCII, longer than a block.";
    for (const Piece& piece : pieces) {
        for (std::size_t at = 0; at <= line.size(); ++at) {
            const std::string bytes = line.substr(0, at) + piece.bytes + line.substr(at);
            const std::string text = line.substr(0, at) + piece.text + line.substr(at);
            const bool valid = piece.invalid == 0;
            const SourceText s = DecodeSource(bytes, valid ? Encoding{} : Named("utf-8"));
            EXPECT_EQ(s.Text(), text) << piece.what << " at " << at;
            EXPECT_EQ(s.encoding, piece.encoding) << piece.what << " at " << at;
            EXPECT_EQ(s.invalid, piece.invalid) << piece.what << " at " << at;
            // Without a label a text with an invalid sequence is no UTF-8.
            if (!valid) {
                EXPECT_NE(DecodeSource(bytes, Encoding{}).encoding, "UTF-8") << piece.what << " at " << at;
            }
            // At the very end, with no line after it.
            const std::string lastBytes = line.substr(0, at) + piece.bytes;
            const SourceText last = DecodeSource(lastBytes, valid ? Encoding{} : Named("utf-8"));
            EXPECT_EQ(last.Text(), line.substr(0, at) + piece.text) << piece.what << " ending a text of " << at;
        }
    }
    // A NUL anywhere ends the text, the invalid bytes after it unseen.
    for (std::size_t at = 0; at <= line.size(); ++at) {
        for (const Encoding& e : {Encoding{}, Named("utf-8")}) {
            const std::string bytes = line.substr(0, at) + std::string("\0\xFF", 2) + line;
            const SourceText s = DecodeSource(bytes, e);
            EXPECT_EQ(s.Text(), line.substr(0, at)) << "NUL at " << at;
            EXPECT_TRUE(s.endedAtNul) << "NUL at " << at;
            EXPECT_EQ(s.encoding, "UTF-8") << "NUL at " << at;
            EXPECT_EQ(s.invalid, 0u) << "NUL at " << at;
        }
    }
}

TEST(SourceTextTest, AutoFallsBackToTheDetectorThenWindows1252) {
    // Latin text with one high byte: not UTF-8; whatever the detector says, it is shown
    // without a U+FFFD and with a declared encoding.
    const SourceText latin = DecodeSource("; Rayon du cercle (diam\xE8tre / 2)\r\n", Encoding{});
    EXPECT_NE(latin.encoding, "UTF-8");
    EXPECT_EQ(latin.invalid, 0u);
    EXPECT_EQ(latin.Text().find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_NE(latin.Text().find("\xC3\xA8"), std::string::npos) << latin.encoding;  // è
}

// In Shift_JIS, GBK and Big5 many characters end with the byte 0x5C, the backslash of
// ASCII. Decoded first, such a character never escapes the string's closing quote nor
// hides a comment's end.
TEST(SourceTextTest, DoubleByteTrailBackslashesStayInside) {
    struct Case {
        const char* label;
        std::string bytes;  // ends a string and a comment with a 0x5C-trail character
    };
    const Case cases[] = {
        {"shift_jis", "(setq a \"\x95\x5C\") ;| \x83\x5C |; (princ a)\r\n"},  // 表, ソ
        {"gbk", "(setq a \"\xD7\x5C\") ;| \x81\x5C |; (princ a)\r\n"},        // 譢, 乗
        {"big5", "(setq a \"\xA4\x5C\") ;| \xB3\x5C |; (princ a)\r\n"},       // 么, 許
    };
    for (const Case& c : cases) {
        const SourceText s = DecodeSource(c.bytes, Named(c.label));
        EXPECT_EQ(s.invalid, 0u) << c.label;
        EXPECT_EQ(s.Text().find('\\'), std::string::npos) << c.label;
        std::string page;
        PageOptions options;
        options.title = std::string("trail-") + c.label + ".lsp";
        WritePage(page, s.Text(), options);
        test::DumpPage(std::string("trail-") + c.label + ".html", page);
        const std::string code(test::CodeOf(page));
        // The string closes after its one character; the comment ends before (princ a).
        EXPECT_NE(code.find("<span class=\"s\">\"" + std::string(s.Text().substr(9, s.Text().find('"', 9) - 9)) + "\"</span>"),
                  std::string::npos)
            << c.label << ": " << code;
        EXPECT_NE(code.find("|;</span> (<span class=\"k\">princ</span> a)"), std::string::npos) << c.label << ": " << code;
        EXPECT_EQ(test::ReadBody(code).text, test::ShownText(s.Text()));
    }
    EXPECT_EQ(DecodeSource("\"\x95\x5C\"", Named("shift_jis")).Text(), "\"\xE8\xA1\xA8\"");
    EXPECT_EQ(DecodeSource("\"\xA4\x5C\"", Named("big5")).Text(), "\"\xE4\xB9\x88\"");
    EXPECT_EQ(DecodeSource("\"\xD7\x5C\"", Named("gbk")).Text(), "\"\xE8\xAD\xA2\"");
}

}  // namespace
}  // namespace tarnwick::html5
