// The block scanner on whole bodies against the reference scanner: every case at every
// offset of a block, and long texts over which it moves between its two ways of reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block_masks.hpp"
#include "block_masks_avx2.hpp"
#include "block_scanner.hpp"
#include "html_converter.hpp"
#include "quiet_steps.hpp"
#include "reference_scanner.hpp"
#include "test_support.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kBlock = masks::kBlock;

// The tests run once with the processor's widest block operations and once with
// TARNWICK_SIMD=sse2; each run must use the ones it means.
TEST(BlockScanner, UsesTheBlockOperationsAskedFor) {
    const char* const asked = std::getenv("TARNWICK_SIMD");
    std::string want = "baseline";
#if defined(TARNWICK_AVX2_BLOCKS)
    if (masks::avx2::CpuHasAvx2Blocks()) want = "avx2";
#endif
    if (asked != nullptr && std::strcmp(asked, "sse2") == 0) want = "baseline";
    EXPECT_EQ(BlockScanPath(), want);
}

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

// Cases whose every byte may fall on a block's edge: line ends, a semicolon before a line
// end, quotes after backslash runs, keywords and numbers that run past a block, a number
// that goes on into a hex letter, strings and comments over lines, and the text's end.
const std::vector<std::string>& EdgeCases() {
    static const std::vector<std::string> cases = {
        "a\r\nb",
        "(setq x 1);\r\n;\r\n; c\r\n",
        "x \\\"y\\\\\"z\\\\\\\"w\"\r\n",
        "(vla-get-ActiveDocument (vlax-get-acad-object))\r\n",
        "(setq n 1234567890123456789012345)\r\n",
        "12ab 0x1F 1g 7\r\n",
        "\"one\r\ntwo \\\" ; <&>\r\nthree\" (car x)",
        "; <comment> \"q\" & more\r\n(princ)",
        "\r\r\n\n\r",
        "setq",
        "\"open",
        "; open",
        "#(+ 1 2)&<>^*=",
    };
    return cases;
}

TEST(BlockScanner, EveryCaseAtEveryOffsetMatchesReference) {
    for (quiet::Width width : test::OfferedWidths()) {
        const test::WidthInUse inUse(width);
        for (bool visualLisp : {false, true}) {
            CHtmlConverter tables;
            tables.AddLispKeywords();
            if (visualLisp) tables.AddVisualLispKeywords();
            test::ReferenceScanner reference(tables.m_keywords.Entries());
            for (const std::string& piece : EdgeCases()) {
                for (std::size_t offset = 0; offset < 2 * kBlock + 3; ++offset) {
                    // Two kinds of lead-in: spaces (an indent), and a word with an operator.
                    for (int lead = 0; lead < 2; ++lead) {
                        std::string source = lead == 0 ? std::string(offset, ' ')
                                                       : std::string(offset, 'q') + (offset > 0 ? "(" : "");
                        // Text on both sides of the case, so that it lies inside the text too.
                        source += piece;
                        const std::string tail = source + " (setq y 2)\r\n" + source;
                        for (const std::string& s : {source, tail}) {
                            ASSERT_EQ(EngineBody(s, visualLisp), test::ToDisk(reference.Convert(s)))
                                << "source: " << test::Escaped(s) << " vlisp " << visualLisp << " quiet step "
                                << quiet::NameOf(width);
                        }
                    }
                }
            }
        }
    }
}

// Sparse text (comments and strings) and dense code after each other, long enough that
// the scanner moves between its two ways of reading more than once.
TEST(BlockScanner, MovesBetweenDenseCodeAndSparseTextWithoutChange) {
    std::string source;
    for (int part = 0; part < 6; ++part) {
        for (int line = 0; line < 1500; ++line) {
            if (part % 2 == 0) {
                source += "  ;; plain words of a comment, with \"quotes\" & <tags> " + std::to_string(line) + "\r\n";
                if (line % 97 == 0) source += "  (princ \"a string that goes on\r\nover a line\")\r\n";
            } else {
                source += "(setq a (+ b 1) c (car (cdr x)) n 42)\r\n";
                if (line % 89 == 0) source += "(setq h 0x1F) ; hex\r\n";
            }
        }
    }
    CHtmlConverter tables;
    tables.AddLispKeywords();
    test::ReferenceScanner reference(tables.m_keywords.Entries());
    const std::string expected = test::ToDisk(reference.Convert(source));
    for (quiet::Width width : test::OfferedWidths()) {
        const test::WidthInUse inUse(width);
        EXPECT_EQ(EngineBody(source, false), expected) << "quiet step " << quiet::NameOf(width);
    }
}

// A comment or string that runs on past its first block, with the byte that stops it (a
// line end, an entity, a quote, a bare CR) at every place of the 128-byte quiet steps
// and their edges, and lines after it; through the whole engine and through the line
// scanner alone, which finishes comment lines in one step.
TEST(BlockScanner, QuietRunsStoppedAtEveryPlaceOfAStep) {
    const char* const openers[] = {"; ", "   ;", ";;; ", "                ;", "                     ;",
                                   "(princ \"", "  (setq s \"x"};
    const char* const stops[] = {"\r\n", "\n", "<", "&", ">", "\"", "\r", "\\\"", "<\r\n"};
    const std::string after = " tail & more\r\n  ; a later comment line that runs on for a while\r\n\r\n"
                              "  \n(setq y 2) ; code and a comment\r\n                \r\n"
                              "                 ; after a long indent\r\n                (princ)\r\n;; last\r\n";
    CHtmlConverter tables;
    tables.AddLispKeywords();
    test::ReferenceScanner reference(tables.m_keywords.Entries());
    for (quiet::Width width : test::OfferedWidths()) {
        const test::WidthInUse inUse(width);
        for (const char* opener : openers) {
            for (const char* stop : stops) {
                for (std::size_t length = 0; length < 2 * quiet::kStep + 24; ++length) {
                    const std::string source = opener + std::string(length, 'w') + stop + after;
                    const std::string expected = test::ToDisk(reference.Convert(source));
                    ASSERT_EQ(EngineBody(source, false), expected)
                        << "source: " << test::Escaped(source) << " quiet step " << quiet::NameOf(width);
                    ASSERT_EQ(test::ConvertSourceByLines(source), expected)
                        << "lines, source: " << test::Escaped(source) << " quiet step " << quiet::NameOf(width);
                }
            }
        }
    }
}

// A text that ends in a long run of spaces at a line's start, read where it lies (the
// address sanitizer sees a read past its end).
TEST(BlockScanner, SpacesToTheTextsEnd) {
    CHtmlConverter tables;
    tables.AddLispKeywords();
    test::ReferenceScanner reference(tables.m_keywords.Entries());
    for (std::size_t spaces : {191u, 192u, 200u, 208u, 300u}) {
        const std::string source = "(setq a 1)\r\n" + std::string(spaces, ' ');
        const auto block = std::make_unique<char[]>(source.size());
        std::copy(source.begin(), source.end(), block.get());
        EXPECT_EQ(EngineBody(std::string_view(block.get(), source.size()), false), test::ToDisk(reference.Convert(source)))
            << spaces;
    }
}

}  // namespace
}  // namespace tarnwick
