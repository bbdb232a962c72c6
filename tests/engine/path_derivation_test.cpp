// Path derivation: the background's name part, the page's directory and name, with
// backslash rules (the Windows build), slash rules (POSIX) and a double-byte code page.
#include <gtest/gtest.h>

#include <string>

#include "byte_text.hpp"
#include "tarnwick/conversion_job.hpp"
#include "tarnwick/path_rules.hpp"

namespace tarnwick {
namespace {

const PathRules kBackslash{'\\', nullptr};
const PathRules kSlash{'/', nullptr};

// Shift-JIS lead bytes; the byte after one is its trail byte, and may be 0x5C.
bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
const PathRules kShiftJis{'\\', IsShiftJisLead};

struct DerivationCase {
    const char* input;
    const char* background;
    const char* outputDir;
    const char* name;
    const char* page;
    const char* pageBackground;
};

class BackslashDerivation : public ::testing::TestWithParam<DerivationCase> {};

TEST_P(BackslashDerivation, GivesNamePageAndBackground) {
    const DerivationCase& c = GetParam();
    const DerivedPaths d = DerivePaths(c.input, c.background, c.outputDir, kBackslash);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.outputPath, c.page);
    EXPECT_EQ(d.background, c.pageBackground);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackslashDerivation, ::testing::Values(
    // The worked examples.
    DerivationCase{R"(C:\lisp\demo.lsp)", "", R"(C:\pages)", "demo.lsp", R"(C:\pages\demo.htm)", ""},
    DerivationCase{R"(C:\lisp\demo.lsp)", "", R"(C:\pages\)", "demo.lsp", R"(C:\pages\demo.htm)", ""},
    DerivationCase{R"(C:\lisp\demo.lsp)", "", "", "demo.lsp", R"(\demo.htm)", ""},
    DerivationCase{"demo.lsp", "", R"(C:\pages)", "demo.lsp", R"(C:\pages\demo.htm)", ""},
    // Background: only its name part, nothing for a folder or an empty path.
    DerivationCase{"demo.lsp", R"(D:\img\paper.gif)", R"(C:\p)", "demo.lsp", R"(C:\p\demo.htm)", "paper.gif"},
    DerivationCase{"demo.lsp", "paper.gif", R"(C:\p)", "demo.lsp", R"(C:\p\demo.htm)", "paper.gif"},
    DerivationCase{"demo.lsp", R"(D:\img\)", R"(C:\p)", "demo.lsp", R"(C:\p\demo.htm)", ""},
    // Exactly three bytes are replaced, whatever they are.
    DerivationCase{R"(C:\src\readme)", "", R"(C:\p)", "readme", R"(C:\p\reahtm)", ""},
    DerivationCase{R"(C:\src\x.lisp)", "", R"(C:\p)", "x.lisp", R"(C:\p\x.lhtm)", ""},
    DerivationCase{R"(C:\src\DEMO.LSP)", "", R"(C:\p)", "DEMO.LSP", R"(C:\p\DEMO.htm)", ""},
    DerivationCase{R"(C:\src\a.txt)", "", R"(C:\p)", "a.txt", R"(C:\p\a.htm)", ""},
    DerivationCase{R"(C:\src\page.htm)", "", R"(C:\src)", "page.htm", R"(C:\src\page.htm)", ""},
    // A name of three bytes or fewer is dropped whole: the page stays in the folder.
    DerivationCase{R"(C:\src\abcd)", "", R"(C:\out)", "abcd", R"(C:\out\ahtm)", ""},
    DerivationCase{R"(C:\src\abc)", "", R"(C:\out)", "abc", R"(C:\out\htm)", ""},
    DerivationCase{"ab", "", R"(C:\out)", "ab", R"(C:\out\htm)", ""},
    DerivationCase{R"(C:\src\a)", "", R"(C:\out\)", "a", R"(C:\out\htm)", ""},
    DerivationCase{R"(C:\src\)", "", R"(C:\out)", "", R"(C:\out\htm)", ""},
    DerivationCase{"", "", "", "", R"(\htm)", ""},
    DerivationCase{"x", "", "", "x", R"(\htm)", ""},
    // Slashes are ordinary bytes under backslash rules.
    DerivationCase{"C:/lisp/demo.lsp", "", "C:/pages", "C:/lisp/demo.lsp", R"(C:/pages\C:/lisp/demo.htm)", ""},
    // Paths with entity bytes are derived as they stand.
    DerivationCase{R"(C:\a&b\<x>".lsp)", R"(D:\"&<>.gif)", R"(C:\p)", R"(<x>".lsp)", R"(C:\p\<x>".htm)", R"("&<>.gif)"}));

class SlashDerivation : public ::testing::TestWithParam<DerivationCase> {};

TEST_P(SlashDerivation, GivesNamePageAndBackground) {
    const DerivationCase& c = GetParam();
    const DerivedPaths d = DerivePaths(c.input, c.background, c.outputDir, kSlash);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.outputPath, c.page);
    EXPECT_EQ(d.background, c.pageBackground);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlashDerivation, ::testing::Values(
    DerivationCase{"/home/cad/lisp/demo.lsp", "", "/srv/pages", "demo.lsp", "/srv/pages/demo.htm", ""},
    DerivationCase{"/home/cad/lisp/demo.lsp", "", "/srv/pages/", "demo.lsp", "/srv/pages/demo.htm", ""},
    DerivationCase{"lisp/demo.lsp", "img/paper.gif", "", "demo.lsp", "/demo.htm", "paper.gif"},
    DerivationCase{"demo.lsp", "img/", "out", "demo.lsp", "out/demo.htm", ""},
    DerivationCase{"dir/ab", "", "out", "ab", "out/htm", ""},
    // Backslashes are ordinary bytes under slash rules.
    DerivationCase{R"(dir/C:\lisp\demo.lsp)", R"(D:\img\paper.gif)", "out", R"(C:\lisp\demo.lsp)",
                   R"(out/C:\lisp\demo.htm)", R"(D:\img\paper.gif)"},
    DerivationCase{"demo.lsp", "", R"(out\)", "demo.lsp", R"(out\/demo.htm)", ""}));

TEST(NativePathRules, PosixUsesSlashWithoutLeadBytes) {
    const PathRules rules = NativePathRules();
    EXPECT_EQ(rules.separator, '/');
    EXPECT_EQ(rules.isLeadByte, nullptr);
}

struct SeparatorCase {
    const char* label;
    std::string text;
    std::size_t withShiftJis;    // last separator under Shift-JIS rules
    std::size_t withoutLeadBytes;  // the same text read byte by byte
};

class LastSeparator : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(LastSeparator, SkipsTrailBytes) {
    const SeparatorCase& c = GetParam();
    EXPECT_EQ(FindLastSeparator(c.text, kShiftJis), c.withShiftJis);
    EXPECT_EQ(FindLastSeparator(c.text, kBackslash), c.withoutLeadBytes);
}

constexpr std::size_t npos = std::string_view::npos;

INSTANTIATE_TEST_SUITE_P(Cases, LastSeparator, ::testing::Values(
    SeparatorCase{"plain", "C:\\a\\b", 4, 4},
    SeparatorCase{"none", "abc", npos, npos},
    SeparatorCase{"empty", "", npos, npos},
    // 0x95 0x5C is one character; its second byte is no separator.
    SeparatorCase{"trail5C", "C:\\d\\\x95\x5C", 4, 6},
    SeparatorCase{"trail5CNoOther", "\x95\x5C.lsp", npos, 1},
    SeparatorCase{"trail5CThenSep", "\x95\x5C\\x", 2, 2},
    // Two double-byte characters in a row: 0x81 0x81 then 0x81 0x5C.
    SeparatorCase{"pairs", "\\\x81\x81\x81\x5C", 0, 4},
    // A lead byte as the last byte takes nothing with it.
    SeparatorCase{"leadAtEnd", "a\\\x81", 1, 1},
    // 0xA0-0xDF are single-byte (katakana): a backslash after them counts.
    SeparatorCase{"katakana", "\xB1\\\xDF\\", 3, 3},
    // A separator directly after a complete pair counts.
    SeparatorCase{"afterPair", "\xE0\x40\\n", 2, 2},
    SeparatorCase{"highestLead", "\xFC\x5C", npos, 1},
    SeparatorCase{"notLeadFD", "\xFD\x5C", 1, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ShiftJisDerivation, TrailByteIsNoSeparator) {
    // A source named 0x95 0x5C ".lsp" (one double-byte character, then ".lsp").
    const std::string input = "C:\\data\\\x95\x5C.lsp";
    const DerivedPaths d = DerivePaths(input, "D:\\\x95\x5C.gif", "C:\\out", kShiftJis);
    EXPECT_EQ(d.name, "\x95\x5C.lsp");
    EXPECT_EQ(d.outputPath, "C:\\out\\\x95\x5C.htm");
    EXPECT_EQ(d.background, "\x95\x5C.gif");

    // The same bytes read one by one lose the character's first byte to the folder.
    const DerivedPaths bytewise = DerivePaths(input, "", "C:\\out", kBackslash);
    EXPECT_EQ(bytewise.name, ".lsp");
}

TEST(ShiftJisDerivation, FolderEndingInTrailByteGetsSeparator) {
    // The folder ends with a double-byte character whose second byte is 0x5C.
    const DerivedPaths d = DerivePaths("C:\\a.lsp", "", "C:\\\x95\x5C", kShiftJis);
    EXPECT_EQ(d.outputPath, "C:\\\x95\x5C\\a.htm");
    // With a real separator after it, none is added.
    EXPECT_EQ(DerivePaths("C:\\a.lsp", "", "C:\\\x95\x5C\\", kShiftJis).outputPath, "C:\\\x95\x5C\\a.htm");
}

TEST(NamePart, IsTextAfterLastSeparator) {
    EXPECT_EQ(NamePart("C:\\lisp\\demo.lsp", kBackslash), "demo.lsp");
    EXPECT_EQ(NamePart("demo.lsp", kBackslash), "demo.lsp");
    EXPECT_EQ(NamePart("C:\\lisp\\", kBackslash), "");
    EXPECT_EQ(NamePart("", kBackslash), "");
    EXPECT_EQ(NamePart("/a/b.lsp", kSlash), "b.lsp");
    EXPECT_EQ(NamePart("C:\\\x95\x5C", kShiftJis), "\x95\x5C");
}

}  // namespace
}  // namespace tarnwick
