// A body converted in chunks on several threads against the same body converted in one
// piece: strings, open numbers and escapes across the chunks' edges, chunks that are
// converted again, pages to memory and to files, and the failures of both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chunked_body.hpp"
#include "html_converter.hpp"
#include "tarnwick/files/file_error.hpp"
#include "test_support.hpp"

namespace tarnwick {
namespace {

struct Body {
    std::string page;
    std::int32_t inString;
    std::int32_t inNumber;

    bool operator==(const Body&) const = default;
};

void StartConverter(CHtmlConverter& c, bool visualLisp) {
    c.AddLispKeywords();
    if (visualLisp) c.AddVisualLispKeywords();
    c.m_bInString = c.m_bInComment = c.m_bCommentOpen = c.m_bInNumber = c.m_bEscaped = c.m_bStringStart = c.m_bInWord = 0;
}

// The whole text in one piece on the calling thread.
Body InOnePiece(std::string_view text, bool visualLisp = false) {
    Body body;
    CHtmlConverter c;
    StartConverter(c, visualLisp);
    c.m_fileOut.OpenMemory(&body.page);
    c.ConvertFrom(text, 0);
    c.m_fileOut.Close();
    body.inString = c.m_bInString;
    body.inNumber = c.m_bInNumber;
    return body;
}

Body InChunks(std::string_view text, const ChunkPlan& plan, bool visualLisp = false) {
    Body body;
    CHtmlConverter c;
    StartConverter(c, visualLisp);
    c.m_fileOut.OpenMemory(&body.page);
    ConvertInChunks(c, text, plan);
    c.m_fileOut.Close();
    body.inString = c.m_bInString;
    body.inNumber = c.m_bInNumber;
    return body;
}

// Lines whose end leaves something open for the next line, or whose start depends on
// what the line before left: a string over lines, a number tag kept open by a word after
// a hex letter, quotes after backslashes at a line's start and end, comments and a
// semicolon that ends its line, the three kinds of line end, and the text's end inside a
// string or a line without its end.
const std::vector<std::string>& EdgeCases() {
    static const std::vector<std::string> cases = {
        "(setq s \"one\r\ntwo ; not a comment\r\n(three)\")\r\n(princ)\r\n",
        "(setq n 12ab\r\n+ 3)\r\n",
        "12ab\r\nff 7\r\n0x1F\r\n1g\r\n",
        "(setq n 12ab\r\n\"x\" 5)\r\n",
        "\"a\\\r\n\\\"b\"\r\n\"c\\\\\r\n\" d\r\n",
        "x \\\"y\\\\\"z\\\\\\\"w\"\r\n",
        "\"\\\r\n\"\r\n",
        "; <comment> \"q\" & more\r\n(princ) ;\r\n;\r\n",
        "a\rb\r\r\n\n\r\nc\n",
        "(vla-get-ActiveDocument (vlax-get-acad-object))\r\n#(+ 1 2)&<>^*=\r\n",
        "\"open to the end\r\nand on",
        "(car x)",
        "\"\r\n\"\r\n\"\r\n",
    };
    return cases;
}

// Every edge case alone and all of them joined, cut at every line end (chunks of a few
// bytes), with no helper, one, and three, and windows from one chunk up.
TEST(ChunkedBody, EveryCutOfTheEdgeCasesGivesTheBodyOfOnePiece) {
    std::vector<std::string> texts = EdgeCases();
    std::string joined;
    for (const std::string& text : EdgeCases()) joined += text + "\r\n";
    texts.push_back(joined);
    for (bool visualLisp : {false, true}) {
        for (const std::string& text : texts) {
            const Body whole = InOnePiece(text, visualLisp);
            for (std::size_t chunk : {1, 2, 5, 13, 64}) {
                for (unsigned helpers : {0u, 1u, 3u}) {
                    for (std::size_t window : {1, 2, 7}) {
                        ASSERT_EQ(InChunks(text, ChunkPlan{chunk, helpers, window}, visualLisp), whole)
                            << "source: " << test::Escaped(text) << " chunk " << chunk << " helpers " << helpers
                            << " window " << window << " vlisp " << visualLisp;
                    }
                }
            }
        }
    }
}

// A text of a few MiB made of the edge cases and ordinary code in a random order, so that
// chunks begin inside strings, after open numbers and on ordinary lines alike; and one
// after an unclosed quote, which is a string to its end (each chunk is guessed wrong
// first, then right).
TEST(ChunkedBody, LongMixedTextsGiveTheBodyOfOnePiece) {
    std::vector<std::string> parts = EdgeCases();
    parts.erase(parts.begin() + 10, parts.begin() + 12);  // the two without a last line end
    parts.push_back("(defun c:demo (/ pt r) ; draws a circle\r\n  (setq pt (getpoint \"\\nCentre: \") r 12.5)\r\n");
    parts.push_back("  (if (and (> r 0) (<= r 100)) (princ \"ok & \\\"fine\\\"\") (princ)))\r\n");
    parts.push_back(std::string(3000, ' ') + ";" + std::string(5000, '-') + "\r\n");
    std::string text;
    std::uint32_t x = 2024;
    while (text.size() < (3u << 20)) {
        x = x * 1103515245u + 12345u;
        text += parts[(x >> 8) % parts.size()];
    }
    const std::string unclosed = "(setq a \"" + text;
    for (const std::string* t : std::vector<const std::string*>{&text, &unclosed}) {
        const Body whole = InOnePiece(*t);
        for (const ChunkPlan& plan : {ChunkPlan{100, 3, 8}, ChunkPlan{4096, 2, 3}, ChunkPlan{192 * 1024, 3, 8}}) {
            EXPECT_TRUE(InChunks(*t, plan) == whole) << "chunk " << plan.chunkBytes << " helpers " << plan.helpers
                                                     << (t == &unclosed ? ", unclosed" : "");
        }
    }
}

// ConvertText takes a text of 8 MiB and more to the chunks on its own; the body is the
// same as in one piece.
TEST(ChunkedBody, ALargeTextConvertsInChunksToTheSameBody) {
    std::string text;
    std::uint32_t x = 7;
    const std::vector<std::string>& parts = EdgeCases();
    while (text.size() < (9u << 20)) {
        x = x * 1103515245u + 12345u;
        text += parts[(x >> 8) % 10];
    }
    for (bool visualLisp : {false, true}) {
        Body chunked;
        CHtmlConverter c;
        c.AddLispKeywords();
        if (visualLisp) c.AddVisualLispKeywords();
        c.m_fileOut.OpenMemory(&chunked.page);
        c.ConvertText(text);
        c.m_fileOut.Close();
        chunked.inString = c.m_bInString;
        chunked.inNumber = c.m_bInNumber;
        EXPECT_TRUE(chunked == InOnePiece(text, visualLisp)) << "vlisp " << visualLisp;
    }
}

// The chunks' buffers go to the page's file through its writer, after the page's own
// bytes and before the ones written after them; a write that fails throws as it does
// for a page in one piece.
TEST(ChunkedBody, ChunksGoToTheFileInOrderAndAWriteErrorIsThrown) {
    test::ScratchDir dir;
    std::string text;
    for (int i = 0; text.size() < (2u << 20); ++i) text += "(setq v" + std::to_string(i) + " \"<" + std::to_string(i) + ">\")\r\n";
    const std::string path = dir / "p.htm";
    std::string expected;
    {
        CHtmlConverter c;
        c.m_fileOut.OpenMemory(&expected);
        c.m_fileOut.WriteBytes("head\r\n");
        c.m_fileOut.WriteBytes(InOnePiece(text).page);
        c.m_fileOut.WriteBytes("tail\r\n");
        c.m_fileOut.Close();
    }
    for (unsigned helpers : {0u, 3u}) {
        CHtmlConverter c;
        StartConverter(c, false);
        ASSERT_TRUE(c.m_fileOut.Open(path, FileIdentity{}));
        c.m_fileOut.WriteBytes("head\r\n");
        ConvertInChunks(c, text, ChunkPlan{50000, helpers, 4});
        c.m_fileOut.WriteBytes("tail\r\n");
        c.m_fileOut.Close();
        EXPECT_TRUE(test::ReadBytes(path) == expected) << "helpers " << helpers;
    }
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (bool chunked : {false, true}) {
        CHtmlConverter c;
        StartConverter(c, false);
        ASSERT_TRUE(c.m_fileOut.Open("/dev/full", FileIdentity{}));
        try {
            if (chunked) {
                ConvertInChunks(c, text, ChunkPlan{50000, 3, 4});
            } else {
                c.ConvertFrom(text, 0);
            }
            c.m_fileOut.Close();
            ADD_FAILURE() << "no error, chunked " << chunked;
        } catch (const FileError& e) {
            EXPECT_EQ(e.cause(), FileError::Cause::DiskFull) << "chunked " << chunked;
            EXPECT_EQ(e.path(), "/dev/full");
        }
    }
}

// A mapped source cut short while its chunks convert: the helpers' reads past the cut
// give zero bytes, not a crash, and the source reports itself cut.
TEST(ChunkedBody, ASourceCutWhileItsChunksConvertIsReportedCut) {
    test::ScratchDir dir;
    const std::string path = dir / "big.lsp";
    std::string text;
    while (text.size() < (9u << 20)) text += "(setq a \"b<c\") ; d&e\r\n";
    test::WriteBytes(path, text);
    CHtmlConverter c;
    StartConverter(c, false);
    std::string page;
    c.m_fileOut.OpenMemory(&page);
    ASSERT_TRUE(c.m_fileIn.Open(path));
    const std::string_view whole = c.m_fileIn.ReadWhole();
    ASSERT_EQ(whole.size(), text.size());
    ASSERT_EQ(::truncate(path.c_str(), 1u << 20), 0);
    ConvertInChunks(c, whole, ChunkPlan{64 * 1024, 3, 8});
    EXPECT_THROW(c.m_fileIn.CheckWhole(), FileError);
}

}  // namespace
}  // namespace tarnwick
