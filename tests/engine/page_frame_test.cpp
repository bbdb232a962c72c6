// The page frame: exact text, byte counts, CR LF line ends and the entities of the
// three path values.
#include <gtest/gtest.h>

#include <string>

#include "byte_text.hpp"
#include "html_converter.hpp"

namespace tarnwick {
namespace {

// The frame alone (no body), as stored.
std::string Frame(const std::string& inputPath, const std::string& title, const std::string& background) {
    // The string is declared before the converter so that it outlives it, since the output file is
    // given its address.
    std::string page;
    CHtmlConverter c;
    c.m_strInputPath = inputPath;
    c.m_strTitle = title;
    c.m_strBackground = background;
    c.m_fileOut.OpenMemory(&page);
    // These calls follow the order of the page. No body is converted between them, so the PRE
    // element holds nothing but its opening line break.
    c.WriteHead();
    c.FinishBodyTag();
    c.WriteHeading();
    c.WriteTail();
    c.m_fileOut.Close();
    return page;
}

// The parameterized test builds its expected values with this same function, so it checks where
// and how often the frame applies the entities. The entity texts themselves are pinned by the
// literal strings in the last two tests.
std::string Escaped(std::string_view text) {
    std::string out;
    AppendEntities(out, text);
    return out;
}

TEST(PageFrame, ExactTextWithoutBackground) {
    EXPECT_EQ(Frame("C:\\lisp\\demo.lsp", "demo.lsp", ""),
              "<HTML>\r\n"
              "<HEAD>\r\n"
              "<TITLE>C:\\lisp\\demo.lsp</TITLE>\r\n"
              "</HEAD>\r\n"
              "<BODY >\r\n"
              "<CENTER><H1>demo.lsp</H1></CENTER>\r\n"
              "<SCRIPT LANGUAGE=\"JavaScript\">\r\n"
              "<!--  Hide script contents from old browsers\r\n"
              "document.write(\"Last Modified: \" + document.lastModified)\r\n"
              "// End hiding of contents from old browsers  -->\r\n"
              "</SCRIPT>\r\n"
              "<HR SIZE=5>\r\n"
              "<PRE>\r\n"
              "</PRE></BODY></HTML>");
}

TEST(PageFrame, ExactBodyTagWithBackground) {
    const std::string page = Frame("a.lsp", "a.lsp", "paper.gif");
    EXPECT_NE(page.find("\r\n<BODY BACKGROUND=\"paper.gif\">\r\n<CENTER><H1>a.lsp</H1></CENTER>\r\n"),
              std::string::npos);
}

struct FrameCase {
    const char* label;
    std::string inputPath;
    std::string title;
    std::string background;
};

class FrameSize : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameSize, CountsAndLineEnds) {
    const FrameCase& c = GetParam();
    const std::string page = Frame(c.inputPath, c.title, c.background);
    // The lengths are those of the texts as written, with their entities.
    const std::size_t values = Escaped(c.inputPath).size() + Escaped(c.title).size();
    // 317 is the frame's length with all values empty. A background turns the 7-byte bare body tag
    // into 20 bytes plus its own text, hence 330. The plain case gives 317 + 16 + 8 = 341, and
    // with paper.gif it becomes 330 + 24 + 9 = 363.
    const std::size_t expected = c.background.empty() ? 317 + values : 330 + values + Escaped(c.background).size();
    EXPECT_EQ(page.size(), expected);

    // Thirteen line breaks, each CR LF; the file ends with "</HTML>" and nothing after.
    std::size_t lf = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\n') {
            ++lf;
            // Testing i first keeps a line feed at index 0 from reading before the string.
            EXPECT_TRUE(i > 0 && page[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_EQ(lf, 13u);
    EXPECT_TRUE(page.ends_with("</PRE></BODY></HTML>"));

    EXPECT_NE(page.find("<TITLE>" + Escaped(c.inputPath) + "</TITLE>\r\n"), std::string::npos);
    EXPECT_NE(page.find("<CENTER><H1>" + Escaped(c.title) + "</H1></CENTER>\r\n"), std::string::npos);
    if (c.background.empty()) {
        EXPECT_NE(page.find("<BODY >\r\n"), std::string::npos);
    } else {
        EXPECT_NE(page.find("<BODY BACKGROUND=\"" + Escaped(c.background) + "\">\r\n"), std::string::npos);
    }
}

// The cases cover empty values and values that grow: the background of the entities case goes from
// 14 bytes to 28. High bytes, backslashes and apostrophes keep their length.
INSTANTIATE_TEST_SUITE_P(Cases, FrameSize, ::testing::Values(
    FrameCase{"plain", "C:\\lisp\\demo.lsp", "demo.lsp", ""},
    FrameCase{"withBackground", "C:\\lisp\\demo.lsp", "demo.lsp", "paper.gif"},
    FrameCase{"empty", "", "", ""},
    FrameCase{"oneByteBackground", "", "", "b"},
    FrameCase{"entities", "C:\\a&b\\<i>\"x\".lsp", "<i>\"x\".lsp", "\"><script>.gif"},
    FrameCase{"highBytesAndApostrophe", "C:\\\x95\x5C\\it's.lsp", "it's.lsp", "\xE9t\xE9.gif"}),
    [](const auto& info) { return std::string(info.param.label); });

// Each value tries to end the element or attribute it is written into. An entity already in a path
// is escaped again, so a browser shows the path's literal text.
TEST(PageFrame, PathsCannotAddMarkup) {
    const std::string page = Frame("C:\\x\\</TITLE><SCRIPT>alert(1)</SCRIPT>&amp;.lsp",
                                   "</H1><SCRIPT>alert(1)</SCRIPT>&amp;.lsp", "\" onload=\"alert(1)");
    EXPECT_NE(page.find("<TITLE>C:\\x\\&lt;/TITLE&gt;&lt;SCRIPT&gt;alert(1)&lt;/SCRIPT&gt;&amp;amp;.lsp</TITLE>"),
              std::string::npos);
    EXPECT_NE(page.find("<H1>&lt;/H1&gt;&lt;SCRIPT&gt;alert(1)&lt;/SCRIPT&gt;&amp;amp;.lsp</H1>"), std::string::npos);
    EXPECT_NE(page.find("<BODY BACKGROUND=\"&quot; onload=&quot;alert(1)\">"), std::string::npos);
    // The frame's own script is the only one.
    EXPECT_EQ(page.find("<SCRIPT"), page.rfind("<SCRIPT"));
}

// Apostrophes need no entity here because the frame puts its attribute value in double quotes.
TEST(AppendEntities, WritesTheFourEntitiesOnly) {
    EXPECT_EQ(Escaped("a&b<c>d\"e'f\\g\xE9"), "a&amp;b&lt;c&gt;d&quot;e'f\\g\xE9");
    EXPECT_EQ(Escaped(""), "");
    EXPECT_EQ(Escaped("&&"), "&amp;&amp;");
    // Text already in the output must survive, because the function appends and does not replace.
    std::string out = "x";
    AppendEntities(out, "<");
    EXPECT_EQ(out, "x&lt;");
}

}  // namespace
}  // namespace tarnwick
