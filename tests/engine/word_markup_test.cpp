// Word markup and the FONT tag builders, each case checked on the builders and on the
// body that the scanner writes, which takes its tags from the same table.
#include <gtest/gtest.h>

#include <string>

#include "html_converter.hpp"
#include "test_support.hpp"

namespace tarnwick {
namespace {

KeywordTable MakeTable(bool visualLisp) {
    CHtmlConverter c;
    c.AddLispKeywords();
    if (visualLisp) c.AddVisualLispKeywords();
    return c.m_keywords;
}

TEST(FontTags, JoinTheColourValue) {
    EXPECT_EQ(CHtmlConverter::FontOpenTag("\"#FF0000\""), "<FONT COLOR=\"#FF0000\">");
    EXPECT_EQ(CHtmlConverter::FontOpenTag(""), "<FONT COLOR=>");
    EXPECT_EQ(CHtmlConverter::FontCloseTag(), "</FONT>");
}

struct ColourCase {
    const char* source;
    const char* colour;  // the value given to FontOpenTag
    const char* inside;  // what stands between the open tag and the close tag
};

class ScannerColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ScannerColours, AreTheTagsThatTheBuildersMake) {
    const ColourCase& c = GetParam();
    const std::string body = CHtmlConverter::FontOpenTag(c.colour) + c.inside + CHtmlConverter::FontCloseTag();
    EXPECT_EQ(test::ConvertSource(c.source), test::ToDisk(body + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScannerColours, ::testing::Values(
    ColourCase{"\"s\"", "\"#FF0000\"", "&quot;s&quot;"},
    ColourCase{"; c", "\"#008000\"", "<I>; c</I>"},
    ColourCase{"(", "\"#800000\"", "("},
    ColourCase{"&", "\"#800000\"", "&amp;"},
    ColourCase{"42", "\"#800080\"", "42"},
    ColourCase{"#", "\"#0000FF\"", "<B>#</B>"}));

struct MarkupCase {
    const char* word;
    bool visualLisp;
    const char* markup;
};

class MarkupWordCases : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupWordCases, AppendsMarkupAndClearsInWord) {
    const MarkupCase& c = GetParam();
    const KeywordTable table = MakeTable(c.visualLisp);
    std::string out = "before ";
    std::int32_t inWord = 1;
    CHtmlConverter::MarkupWord(c.word, inWord, table, out);
    EXPECT_EQ(out, std::string("before ") + c.markup);
    EXPECT_EQ(inWord, 0);
}

// The scanner writes the same markup for the word standing alone, and amid other words
// (where it is read from a longer text).
TEST_P(MarkupWordCases, IsWhatTheScannerWrites) {
    const MarkupCase& c = GetParam();
    EXPECT_EQ(test::ConvertSource(c.word, c.visualLisp), test::ToDisk(std::string(c.markup) + "\n"));
    const std::string amid = std::string("a ") + c.word + " zz-long-trailing-word-of-text";
    EXPECT_EQ(test::ConvertSource(amid, c.visualLisp),
              test::ToDisk(std::string("a ") + c.markup + " zz-long-trailing-word-of-text\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkupWordCases, ::testing::Values(
    MarkupCase{"setq", false, "<B><FONT COLOR=\"#0000FF\">setq</FONT></B>"},
    MarkupCase{"SETQ", false, "<B><FONT COLOR=\"#0000FF\">SETQ</FONT></B>"},
    MarkupCase{"SetQ", false, "<B><FONT COLOR=\"#0000FF\">SetQ</FONT></B>"},
    MarkupCase{"bOOLE", false, "<B><FONT COLOR=\"#0000FF\">bOOLE</FONT></B>"},
    MarkupCase{"prin1", false, "<B><FONT COLOR=\"#0000FF\">prin1</FONT></B>"},
    MarkupCase{"x", false, "x"},
    MarkupCase{"setqx", false, "setqx"},
    MarkupCase{"se", false, "se"},
    MarkupCase{"vlax-get-property", false, "vlax-get-property"},
    MarkupCase{"vlax-get-property", true, "<B><FONT COLOR=\"#0000FF\">vlax-get-property</FONT></B>"},
    MarkupCase{"VLA-GET-AREA", true, "<B><FONT COLOR=\"#0000FF\">VLA-GET-AREA</FONT></B>"},
    MarkupCase{"_vlisp-version", true, "<B><FONT COLOR=\"#0000FF\">_vlisp-version</FONT></B>"},
    MarkupCase{"defun", true, "<B><FONT COLOR=\"#0000FF\">defun</FONT></B>"},
    MarkupCase{"c:TB", true, "c:TB"}));

}  // namespace
}  // namespace tarnwick
