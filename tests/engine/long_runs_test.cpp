// The scanner's copies of whole runs against the plain reference scanner where a run is
// longer than the page buffer, crosses its end, or ends at the last byte of the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "html_converter.hpp"
#include "reference_scanner.hpp"
#include "test_support.hpp"

namespace tarnwick {
namespace {

std::string EngineBody(std::string_view source, bool visualLisp) {
    std::string page;
    CHtmlConverter c;
    c.m_fileOut.OpenMemory(&page);
    c.AddLispKeywords();
    if (visualLisp) c.AddVisualLispKeywords();
    c.ConvertText(source);
    c.m_fileOut.Close();
    return page;
}

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

struct LongRunCase {
    const char* name;
    std::string source;
};

std::vector<LongRunCase> Cases() {
    constexpr std::size_t kBig = 700 * 1024;  // well over the 256 KiB page buffer
    return {
        {"word", "(" + std::string(kBig, 'q') + " x)\r\n"},
        {"wordAtTextEnd", std::string(kBig, 'w')},
        {"comment", "; " + Repeat("plain comment text ", kBig / 19) + "\r\n(setq a 1)\r\n"},
        {"commentWithEntities", "; " + Repeat("a<b&c>\"d\" ", kBig / 10) + "\r\n"},
        {"stringOverLines", "(princ \"" + Repeat("inside a string\r\n", kBig / 17) + "\")\r\n"},
        {"spaces", "(" + std::string(kBig, ' ') + ")\r\n"},
        {"digits", std::string(kBig, '7') + "x1F 12\r\n"},
        {"operators", Repeat("(<&>)", kBig / 5) + "\r\n"},
        {"manyShortLines", Repeat("(setq pt1 (getpoint \"\\nPick: \")) ; note <1>\r\n", kBig / 44)},
        {"keywordAtTextEnd", "x\r\nsetq"},
        {"longKeywordAtTextEnd", "x\r\nvla-get-ActiveDocument"},
        {"twoPieceWordAtTextEnd", "x\r\nabcdefghijk"},
        {"numberThenWordAtTextEnd", "12ab"},
    };
}

TEST(LongRuns, EngineMatchesReference) {
    for (quiet::Width width : test::OfferedWidths()) {
        const test::WidthInUse inUse(width);
        for (bool visualLisp : {false, true}) {
            CHtmlConverter tables;
            tables.AddLispKeywords();
            if (visualLisp) tables.AddVisualLispKeywords();
            for (const LongRunCase& c : Cases()) {
                test::ReferenceScanner reference(tables.m_keywords.Entries());
                const std::string expected = test::ToDisk(reference.Convert(c.source));
                const std::string actual = EngineBody(c.source, visualLisp);
                if (actual == expected) continue;
                std::size_t at = 0;
                while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
                ADD_FAILURE() << c.name << (visualLisp ? " (Visual LISP on)" : "") << " differs at byte " << at
                              << " of " << expected.size() << ", quiet step " << quiet::NameOf(width);
            }
        }
    }
}

// The scanner reads blocks of bytes and finds each line's end in them: a CR LF, a lone CR
// or an LF at every offset from where a comment, string or code run starts, with a
// stop byte or none before it, and at the text's end or with a line after it.
TEST(LongRuns, LineEndsAtEveryBlockOffset) {
    CHtmlConverter tables;
    tables.AddLispKeywords();
    test::ReferenceScanner reference(tables.m_keywords.Entries());
    for (std::string_view start : {"; ", "(princ \"", "  ", "(a 12"}) {
        for (std::string_view end : {"\r\n", "\r", "\r\r\n", "\n", "\n\r"}) {
            for (std::string_view after : {"", "b\r\n", "\"\r\n"}) {
                for (char fill : {'x', '<', ' '}) {
                    for (std::size_t length = 0; length <= 40; ++length) {
                        std::string source(start);
                        source.append(length, 'q');
                        if (length > 0) source.back() = fill;
                        source += end;
                        source += after;
                        const std::string expected = test::ToDisk(reference.Convert(source));
                        EXPECT_TRUE(EngineBody(source, false) == expected)
                            << "start '" << start << "', length " << length << ", fill '" << fill << "', end "
                            << (end == "\r\n" ? "CR LF" : end == "\r" ? "CR" : end == "\n" ? "LF" : "other")
                            << ", after '" << after << "'";
                    }
                }
            }
        }
    }
}

// Sources of 8 MiB and more are read into a block of their own; smaller ones into a
// string. Either way the body is the one of the same text in memory.
TEST(LongRuns, LargeAndSmallSourceFilesReadWhole) {
    test::ScratchDir dir;
    for (std::size_t size : {std::size_t{5000}, std::size_t{8} << 20, (std::size_t{9} << 20) + 3}) {
        std::string bytes;
        std::uint32_t x = 12345;
        while (bytes.size() < size) {
            x = x * 1103515245u + 12345u;
            bytes += "(setq a \"b<c\") ; d&e\r\n"[(x >> 8) % 22];
        }
        const std::string path = dir / "big.lsp";
        test::WriteBytes(path, bytes);

        InputFile in;
        ASSERT_TRUE(in.Open(path));
        EXPECT_EQ(in.ReadWhole(), bytes) << size;
        EXPECT_EQ(in.ReadWhole(), bytes) << size << ", read again";

        std::string fromFile;
        CHtmlConverter c;
        c.AddLispKeywords();
        c.m_fileOut.OpenMemory(&fromFile);
        ASSERT_TRUE(c.m_fileIn.Open(path));
        c.ConvertBody();
        c.CloseFiles();
        EXPECT_TRUE(fromFile == EngineBody(bytes, false)) << size;
    }
}

}  // namespace
}  // namespace tarnwick
