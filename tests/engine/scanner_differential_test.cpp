// The engine's scanner against the plain reference scanner, on many random sources
// built to hit quotes, backslash runs, comments, numbers, words and line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "html_converter.hpp"
#include "reference_scanner.hpp"
#include "test_support.hpp"

namespace tarnwick {
namespace {

using test::Escaped;
using test::SourceLines;
using test::StripMarkup;
using test::ReferenceScanner;
using test::ToDisk;

KeywordTable MakeTable(bool visualLisp) {
    CHtmlConverter c;
    c.AddLispKeywords();
    if (visualLisp) c.AddVisualLispKeywords();
    return c.m_keywords;
}

std::string EngineBody(std::string_view source, bool visualLisp) {
    // The text lies in a block of exactly its size, so that a read past its end is
    // caught by the address sanitizer.
    const auto block = std::make_unique<char[]>(source.size());
    std::copy(source.begin(), source.end(), block.get());
    std::string page;
    CHtmlConverter c;
    c.m_fileOut.OpenMemory(&page);
    c.AddLispKeywords();
    if (visualLisp) c.AddVisualLispKeywords();
    c.ConvertText(std::string_view(block.get(), source.size()));
    c.m_fileOut.Close();
    return page;
}

// Random sources: each source draws its own weights over groups of pieces, so some are
// dense with quotes and backslashes, some are long words and numbers, some comments.
class SourceGenerator {
public:
    SourceGenerator(std::uint32_t seed, const KeywordTable& table) : m_rng(seed) {
        m_keywords = table.Entries();
        auto bytes = [](std::string_view set) {
            std::vector<std::string> v;
            for (char c : set) v.emplace_back(1, c);
            return v;
        };
        m_groups = {
            bytes("\""),
            bytes("\\"),
            bytes(";"),
            bytes("0123456789"),
            bytes("abcdefABCDEF"),
            bytes("xX"),
            bytes("ghijklmnopqrstuvwyzGHIJKLMNOPQRSTUVWYZ"),
            bytes("-:_"),
            {"\r", "\n", "\r\n", "\r\n", "\r\r\n", "\n\n"},
            {std::string(1, '\0')},
            {},  // high bytes, filled below
            bytes("#"),
            bytes("()*+<=>^&"),
            bytes(" \t'.,!$%/?@[]`{|}~\x7F\x01"),
            {},  // keyword entries in random case, drawn in Next
            {"\\\"", "\\\\\"", "\\\\\\\"", "0x1F", "12ab", "1.5", "-2", "prin1", "setqx", "VL-LIST*", "(setq ",
             "\"a<b\"", "; note", ";;; ", "atoms-family(*"},
        };
        for (int c = 0x80; c <= 0xFF; ++c) m_groups[10].emplace_back(1, static_cast<char>(c));
    }

    std::string Next() {
        // Weights 0-7 per group; NUL stays rare so that most sources are converted whole.
        std::vector<unsigned> weights(m_groups.size());
        unsigned total = 0;
        for (std::size_t g = 0; g < weights.size(); ++g) {
            unsigned w = m_rng() % 8;
            if (m_rng() % 3 == 0) w = 0;
            if (g == 9) w = (m_rng() % 16 == 0) ? 1 : 0;
            weights[g] = w;
            total += w;
        }
        if (total == 0) {
            weights[0] = 1;
            total = 1;
        }
        static constexpr std::size_t kLengths[] = {4, 16, 64, 256, 1024, 4096};
        // Now and then a source long enough to fill the page buffer several times.
        const std::size_t limit = m_rng() % 1000 == 0 ? 400000 : kLengths[m_rng() % std::size(kLengths)];
        const std::size_t length = m_rng() % (limit + 1);

        std::string s;
        while (s.size() < length) {
            unsigned pick = m_rng() % total;
            std::size_t g = 0;
            while (pick >= weights[g]) pick -= weights[g++];
            if (g == 14) {
                std::string k(m_keywords[m_rng() % m_keywords.size()]);
                const unsigned mode = m_rng() % 4;
                for (char& c : k) {
                    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
                    if (letter && (mode == 1 || (mode == 2 && m_rng() % 2 == 0))) c = static_cast<char>(c ^ 0x20);
                }
                s += k;
            } else {
                s += m_groups[g][m_rng() % m_groups[g].size()];
            }
        }
        return s;
    }

private:
    std::mt19937 m_rng;
    std::vector<std::string_view> m_keywords;
    std::vector<std::vector<std::string>> m_groups;
};

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoul(v, nullptr, 10) : fallback;
}

// The Visual LISP option, and the width of the line scanner's quiet step.
class ScannerDifferential : public ::testing::TestWithParam<std::tuple<bool, quiet::Width>> {};

TEST_P(ScannerDifferential, EngineMatchesReferenceOnRandomSources) {
    const auto [visualLisp, width] = GetParam();
    if (!quiet::Offered(width)) GTEST_SKIP() << quiet::NameOf(width) << " is not offered here";
    const test::WidthInUse inUse(width);
    const KeywordTable table = MakeTable(visualLisp);
    ReferenceScanner reference(table.Entries());
    // A longer or different run for local use: TARNWICK_DIFFERENTIAL_SOURCES=N and
    // TARNWICK_DIFFERENTIAL_SEED=S in the environment.
    const auto seed =
        static_cast<std::uint32_t>(EnvNumber("TARNWICK_DIFFERENTIAL_SEED", visualLisp ? 20261222u : 19990401u));
    SourceGenerator generator(seed, table);

    const unsigned long kSources = EnvNumber("TARNWICK_DIFFERENTIAL_SOURCES", 60000);
    int failures = 0;
    std::size_t bytes = 0;
    for (unsigned long n = 0; n < kSources && failures < 5; ++n) {
        const std::string source = generator.Next();
        bytes += source.size();
        const std::string expected = reference.Convert(source);
        ASSERT_EQ(StripMarkup(expected), SourceLines(source)) << "reference scanner lost bytes: " << Escaped(source);
        const std::string actual = EngineBody(source, visualLisp);
        const std::string expectedOnDisk = ToDisk(expected);
        if (actual != expectedOnDisk) {
            ++failures;
            std::size_t at = 0;
            while (at < actual.size() && at < expectedOnDisk.size() && actual[at] == expectedOnDisk[at]) ++at;
            const std::size_t from = at > 80 ? at - 80 : 0;
            ADD_FAILURE() << "source " << n << " of seed " << seed << " differs at byte " << at << "\n  source:    "
                          << Escaped(source.substr(0, 2000)) << "\n  engine:    ..."
                          << Escaped(std::string_view(actual).substr(from, 200)) << "\n  reference: ..."
                          << Escaped(std::string_view(expectedOnDisk).substr(from, 200));
        }
    }
    // About 450 bytes a source on average: the run covers tens of megabytes.
    if (failures == 0) {
        EXPECT_GT(bytes, kSources * 300);
    }
}

INSTANTIATE_TEST_SUITE_P(Option, ScannerDifferential,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(quiet::kWidths)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "VisualLispOn_" : "VisualLispOff_") +
                                    quiet::NameOf(std::get<1>(info.param));
                         });

// The reference itself, pinned to the rules on the cases written out by hand.
TEST(ReferenceScanner, FollowsTheRules) {
    const KeywordTable table = MakeTable(false);
    ReferenceScanner reference(table.Entries());
    EXPECT_EQ(reference.Convert("(setq x \"a<b\" n 12) ; note\r\n"),
              "<FONT COLOR=\"#800000\">(</FONT><B><FONT COLOR=\"#0000FF\">setq</FONT></B> x "
              "<FONT COLOR=\"#FF0000\">&quot;a&lt;b&quot;</FONT> n <FONT COLOR=\"#800080\">12</FONT>"
              "<FONT COLOR=\"#800000\">)</FONT> <FONT COLOR=\"#008000\"><I>; note</I></FONT>\n");
    EXPECT_EQ(reference.Convert("ab\ncd"), "ab\ncd\n");
    EXPECT_EQ(reference.Convert("\"a\\\\\\\"b\" c"),
              "<FONT COLOR=\"#FF0000\">&quot;a\\\\\\&quot;b&quot;</FONT> c\n");
    EXPECT_EQ(reference.Convert("12ab 34 ("),
              "<FONT COLOR=\"#800080\">12ab 34</FONT> <FONT COLOR=\"#800000\">(</FONT>\n");
}

}  // namespace
}  // namespace tarnwick
