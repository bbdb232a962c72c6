// The line scanner: line cutting, and the colouring of strings, comments, numbers,
// operators, "#" and words, checked against hand-written bodies.
#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace tarnwick {
namespace {

using test::ConvertSource;
using test::ToDisk;

// Tags as they stand in the body.
#define STR "<FONT COLOR=\"#FF0000\">"
#define COM "<FONT COLOR=\"#008000\"><I>"
#define OP(x) "<FONT COLOR=\"#800000\">" x "</FONT>"
#define NUM "<FONT COLOR=\"#800080\">"
#define KW(x) "<B><FONT COLOR=\"#0000FF\">" x "</FONT></B>"
#define HASH "<FONT COLOR=\"#0000FF\"><B>#</B></FONT>"
#define END "</FONT>"
#define CEND "</I></FONT>"
#define Q "&quot;"

struct BodyCase {
    const char* label;
    std::string source;
    std::string body;  // as written by the scanner, each line ended by a bare LF
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.label; }

class ScannerBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ScannerBody, MatchesExpectedMarkup) {
    const BodyCase& c = GetParam();
    EXPECT_EQ(ConvertSource(c.source), ToDisk(c.body)) << "source: " << test::Escaped(c.source);
    EXPECT_EQ(test::ConvertSourceByLines(c.source), ToDisk(c.body))
        << "line scanner alone, source: " << test::Escaped(c.source);
}

// Line cutting: NUL, missing last line end, CR LF, and LF alone (which keeps its byte).
INSTANTIATE_TEST_SUITE_P(Lines, ScannerBody, ::testing::Values(
    BodyCase{"empty", "", ""},
    BodyCase{"nulFirst", std::string("\0(setq)\r\n", 9), ""},
    BodyCase{"afterNul", std::string("a\r\nb\0c\r\nd\r\n", 11), "a\nb\n"},
    BodyCase{"noLineEnd", "abc", "abc\n"},
    BodyCase{"lastLineWithoutEnd", "a\r\nb", "a\nb\n"},
    BodyCase{"crlfEndNoExtraLine", "a\r\nb\r\n", "a\nb\n"},
    BodyCase{"emptyLine", "\r\n", "\n"},
    BodyCase{"lfOnlyKeepsLastByte", "ab\ncd\n", "ab\ncd\n"},
    BodyCase{"lfAfterLf", "a\n\nb", "a\n\nb\n"},
    BodyCase{"lfFirst", "\nx", "\nx\n"},
    BodyCase{"onlyOneCrDropped", "a\r\r\n", "a\r\n"},
    BodyCase{"crOnlyIsOneLine", "a\rb\rc\r", "a\rb\rc\r\n"},
    BodyCase{"crAtLineStart", "\r\r\n", "\r\n"},
    BodyCase{"mixedEnds", "x\r\ny\nz", "x\ny\nz\n"}),
    [](const auto& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(Markup, ScannerBody, ::testing::Values(
    BodyCase{"workedExample", "(setq x \"a<b\" n 12) ; note\r\n",
             OP("(") KW("setq") " x " STR Q "a&lt;b" Q END " n " NUM "12" END OP(")") " " COM "; note" CEND "\n"},
    BodyCase{"string", "\"abc\"", STR Q "abc" Q END "\n"},
    BodyCase{"stringQuietBytes", "\"(setq #1 ;x) <&>\"",
             STR Q "(setq #1 ;x) &lt;&amp;&gt;" Q END "\n"},
    BodyCase{"stringOverLines", "(a \"one\r\ntwo ; 3\r\nend\" b)\r\n",
             OP("(") "a " STR Q "one\ntwo ; 3\nend" Q END " b" OP(")") "\n"},
    BodyCase{"stringNeverClosed", "\"abc\r\n(x)", STR Q "abc\n(x)\n"},
    BodyCase{"commentHeader", ";;; header", COM ";;; header" CEND "\n"},
    BodyCase{"commentQuietBytes", "; \"q\" #2 <a&b> (x)", COM "; " Q "q" Q " #2 &lt;a&amp;b&gt; (x)" CEND "\n"},
    BodyCase{"commentEndsWithLine", "; a\r\nb", COM "; a" CEND "\nb\n"},
    BodyCase{"semicolonAlone", ";", ";\n"},
    BodyCase{"semicolonLast", "x;", "x;\n"},
    BodyCase{"semicolonLastAfterSpace", "a ;\r\n", "a ;\n"},
    BodyCase{"twoSemicolonsAtEnd", ";;", COM ";;" CEND "\n"},
    BodyCase{"hash", "# a", HASH " a\n"},
    BodyCase{"hashInStringAndComment", "\"a#\" ; b#", STR Q "a#" Q END " " COM "; b#" CEND "\n"},
    BodyCase{"operators", "(<>&*+=^)",
             OP("(") OP("&lt;") OP("&gt;") OP("&amp;") OP("*") OP("+") OP("=") OP("^") OP(")") "\n"},
    BodyCase{"otherBytes", "'a\t!$%,./?@[\\]`{|}~\x7F\x80\xFF",
             "'a\t!$%,./?@[\\]`{|}~\x7F\x80\xFF\n"},
    BodyCase{"numberThenOperator", "12)", NUM "12" END OP(")") "\n"},
    BodyCase{"decimal", "1.5", NUM "1" END "." NUM "5" END "\n"},
    BodyCase{"numberAtLineEnd", "(x 42\r\n", OP("(") "x " NUM "42" END "\n"},
    BodyCase{"hexLettersInsideNumber", "12ab 34 (", NUM "12ab 34" END " " OP("(") "\n"},
    // The word x1F is still being collected at the ")", so the number tag closes only
    // at the end of the line.
    BodyCase{"hexNumber", "0x1F)", NUM "0x1F" OP(")") END "\n"},
    BodyCase{"numberLetterClosesFirst", "1g", NUM "1" END "g\n"},
    BodyCase{"numberOpenOverLineEnd", "0x1F\r\nA2 (", NUM "0x1F\nA2 " END OP("(") "\n"},
    BodyCase{"numberClosedOnEmptyLine", "0x1F\r\n\r\nb", NUM "0x1F\n" END "\nb\n"},
    BodyCase{"numberThenComment", "1;c", NUM "1" END COM ";c" CEND "\n"},
    BodyCase{"digitsInsideString", "\"12\"", STR Q "12" Q END "\n"},
    BodyCase{"digitsInsideComment", "; 12", COM "; 12" CEND "\n"},
    // The number tag stays open into a string and closes at its first byte that is no
    // hex digit; likewise after a word, at the byte after the one that ended the word.
    BodyCase{"numberTagAcrossString", "1x\"ag\"", NUM "1x" STR Q "a" END "g" Q END "\n"},
    BodyCase{"numberClosesAfterWordEnd", "0x .,", NUM "0x " END ".,\n"},
    BodyCase{"wordsWithDigits", "prin1 ab12", KW("prin1") " ab12\n"},
    BodyCase{"minusIsWord", "-2 (- 2)", "-2 " OP("(") "- " NUM "2" END OP(")") "\n"},
    BodyCase{"keywordKeepsCase", "SETQ SetQ setq", KW("SETQ") " " KW("SetQ") " " KW("setq") "\n"},
    BodyCase{"wordEndsAtLineEnd", "defun\r\nx", KW("defun") "\nx\n"},
    BodyCase{"visualLispNameWithOptionOff", "(vla-get-Area o)", OP("(") "vla-get-Area o" OP(")") "\n"},
    BodyCase{"entryWithStarNeverMatches", "(VL-LIST* 1)", OP("(") "VL-LIST" OP("*") " " NUM "1" END OP(")") "\n"},
    BodyCase{"colonWord", "(defun c:TB ())", OP("(") KW("defun") " c:TB " OP("(") OP(")") OP(")") "\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A quote is escaped by an odd run of backslashes directly before it, in its own line.
INSTANTIATE_TEST_SUITE_P(Escapes, ScannerBody, ::testing::Values(
    BodyCase{"oneBackslashOutside", "\\\"x", "\\" Q "x\n"},
    BodyCase{"oneBackslashInside", "\"a\\\"b\"", STR Q "a\\" Q "b" Q END "\n"},
    BodyCase{"twoBackslashesClose", "\"a\\\\\"b", STR Q "a\\\\" Q END "b\n"},
    BodyCase{"threeBackslashesEscape", "\"a\\\\\\\"b\"", STR Q "a\\\\\\" Q "b" Q END "\n"},
    BodyCase{"fourBackslashesClose", "\"\\\\\\\\\" x", STR Q "\\\\\\\\" Q END " x\n"},
    BodyCase{"escapedQuoteInComment", "; \\\" x", COM "; \\" Q " x" CEND "\n"},
    BodyCase{"backslashOnLineBeforeDoesNotCount", "\"a\\\r\n\"b", STR Q "a\\\n" Q END "b\n"},
    BodyCase{"quoteAtLineStartNotEscaped", "\\\r\n\"", "\\\n" STR Q "\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScannerOptions, VisualLispNamesNeedTheOption) {
    const std::string source = "(vlax-get-property o 'Name) (VLR-Add r)";
    EXPECT_EQ(ConvertSource(source, false),
              ToDisk(OP("(") "vlax-get-property o 'Name" OP(")") " " OP("(") "VLR-Add r" OP(")") "\n"));
    EXPECT_EQ(ConvertSource(source, true),
              ToDisk(OP("(") KW("vlax-get-property") " o 'Name" OP(")") " " OP("(") KW("VLR-Add") " r" OP(")") "\n"));
    EXPECT_EQ(test::ConvertSourceByLines(source, true), ConvertSource(source, true));
}

TEST(ScannerState, NothingCarriesOverFromAnEarlierText) {
    // One converter per page: a string left open in one source does not colour the next.
    EXPECT_EQ(ConvertSource("\"open"), ToDisk(STR Q "open\n"));
    EXPECT_EQ(ConvertSource("x"), ToDisk("x\n"));
}

TEST(ScannerComments, CommentLinesAmongSemicolonsThatEndTheirLine) {
    // Lines sparse enough that the line scanner takes them: a semicolon after an indent or
    // none opens a comment, unless the line ends right after it (CR LF, LF, the text's end).
    const std::string words = " plain words of a comment line that runs on for a while";
    std::string source;
    std::string body;
    for (int i = 0; i < 400; ++i) {
        source += "  ;;" + words + "\r\n;" + words + "\r\n";
        body += "  " COM ";;" + words + CEND "\n" COM ";" + words + CEND "\n";
        if (i % 8 == 7) {
            source += "    ;\r\n;\n";
            body += "    ;\n;\n";
        }
    }
    source += "  ;";
    body += "  ;\n";
    EXPECT_EQ(ConvertSource(source), ToDisk(body));
}

TEST(ScannerLongLines, LongRunsAreCopiedWhole) {
    // Lines much longer than any buffer the scanner might keep, and many lines.
    const std::string word(100000, 'q');
    const std::string comment = "; " + std::string(70000, '.');
    std::string source;
    std::string body;
    for (int i = 0; i < 2000; ++i) {
        source += "(setq a" + std::to_string(i) + " \"<\")\r\n";
        body += OP("(") KW("setq") " a" + std::to_string(i) + " " STR Q "&lt;" Q END OP(")") "\n";
    }
    source += word + "\n" + comment + "\n";
    body += word + "\n" COM + comment + CEND "\n";
    EXPECT_EQ(ConvertSource(source), ToDisk(body));
}

}  // namespace
}  // namespace tarnwick
