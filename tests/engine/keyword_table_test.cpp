// The keyword table: its contents and order, and the keyword test's answers, asked as
// the scanner asks them, against a plain walk over every entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "block_masks.hpp"
#include "html_converter.hpp"
#include "tarnwick/keyword_lists.hpp"

namespace tarnwick {
namespace {

unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    return out;
}

// The keyword test as a walk: every entry in order, same length, bytes equal once the
// letters a-z are folded to A-Z.
bool WalkIsKeyword(const KeywordTable& table, std::string_view word) {
    for (std::size_t e = 0; e < table.size(); ++e) {
        const std::string_view entry = table[e];
        if (entry.size() != word.size()) continue;
        bool equal = true;
        for (std::size_t i = 0; i < word.size() && equal; ++i) {
            equal = Fold(static_cast<unsigned char>(entry[i])) == Fold(static_cast<unsigned char>(word[i]));
        }
        if (equal) return true;
    }
    return false;
}

KeywordTable MakeTable(bool visualLisp) {
    CHtmlConverter c;
    c.AddLispKeywords();
    if (visualLisp) c.AddVisualLispKeywords();
    return c.m_keywords;
}

// The keyword test as the scanner asks it: the word stands in the text, whose bytes may
// be read up to the text's end. Asked with the word at the very end of a block of its
// own size (a read past it is caught under the address checker) and with the word
// followed by word bytes that would make it another word if they were taken in; the
// two answers must agree.
bool ScannerAnswer(const KeywordTable& table, std::string_view word) {
    const auto alone = std::make_unique_for_overwrite<char[]>(word.size());
    std::copy(word.begin(), word.end(), alone.get());
    const bool atEnd = table.ContainsWord(alone.get(), word.size(), alone.get() + word.size());
    const std::string text = std::string(word) + "qQ-x:_9Zqq-Q_x:9";
    const bool followed = table.ContainsWord(text.data(), word.size(), text.data() + text.size());
    EXPECT_EQ(atEnd, followed) << "word: " << word;
    if (!word.empty() && word.size() <= 24 && table.Loaded()) {
        // The short test: 24 bytes readable, the word followed by word bytes; once with
        // no byte more than those 24 (a read past them is caught under the address checker).
        const std::string block = std::string(word) + std::string(24, 'q');
        EXPECT_EQ(table.ShortWordMask(block.data(), word.size()), followed ? ~std::uint64_t{0} : 0) << "word: " << word;
        const auto exact = std::make_unique_for_overwrite<char[]>(24);
        std::copy(block.begin(), block.begin() + 24, exact.get());
        EXPECT_EQ(table.ShortWordMask(exact.get(), word.size()), followed ? ~std::uint64_t{0} : 0) << "word: " << word;
        // And from the bytes folded a block at a time, as that scanner folds them.
        std::string folded(std::max<std::size_t>(block.size(), 48), '\0');
        std::copy(block.begin(), block.end(), folded.begin());
        auto* bytes = reinterpret_cast<unsigned char*>(folded.data());
        masks::FoldBlock(bytes, bytes, 3);
        EXPECT_EQ(table.ShortFoldedWordMask(folded.data(), word.size()), followed ? ~std::uint64_t{0} : 0)
            << "word: " << word;
        if (word.size() <= 8) {
            EXPECT_EQ(table.TinyFoldedWordBits(folded.data(), word.size()) != 0, followed) << "word: " << word;
        }
    }
    return followed;
}

TEST(KeywordTable, CoreListAlone) {
    const KeywordTable t = MakeTable(false);
    ASSERT_EQ(t.size(), 178u);
    EXPECT_EQ(t[0], "abs");
    EXPECT_EQ(t[177], "zerop");
    EXPECT_EQ(t[16], "BOOLe");
    EXPECT_EQ(t[15], "atoms-family(*");
    // "line" fills entries 104-105 and "read" 133-135 (counting from 1).
    EXPECT_EQ(t[103], "line");
    EXPECT_EQ(t[104], "line");
    EXPECT_EQ(t[102], "length");
    EXPECT_EQ(t[132], "read");
    EXPECT_EQ(t[133], "read");
    EXPECT_EQ(t[134], "read");
    EXPECT_EQ(t[135], "redraw");
    std::set<std::string> distinct(t.Entries().begin(), t.Entries().end());
    EXPECT_EQ(distinct.size(), 175u);
    // A few places where the core list is not alphabetical.
    const auto at = [&](std::string_view name) {
        return std::find(t.Entries().begin(), t.Entries().end(), name) - t.Entries().begin();
    };
    EXPECT_LT(at("atoi"), at("atof"));
    EXPECT_LT(at("expt"), at("exp"));
    EXPECT_LT(at("setq"), at("set"));
}

TEST(KeywordTable, VisualLispListFollowsCoreList) {
    const KeywordTable t = MakeTable(true);
    ASSERT_EQ(t.size(), 1734u);
    for (std::size_t i = 0; i < 178; ++i) EXPECT_EQ(t[i], kLispKeywords[i]);
    for (std::size_t i = 0; i < 1556; ++i) EXPECT_EQ(t[178 + i], kVisualLispKeywords[i]);
    EXPECT_EQ(t[178], "*VLISP-LOAD-FASRES*");
    EXPECT_EQ(t[1733], "_VLISP-VERSION");
}

TEST(KeywordTable, AppendingTwiceStoresTwice) {
    KeywordTable t;
    EXPECT_TRUE(t.empty());
    t.Append(KeywordList::Lisp);
    t.Append(KeywordList::Lisp);
    ASSERT_EQ(t.size(), 356u);
    EXPECT_EQ(t[178], "abs");
}

// The groups of the Visual LISP list: table positions (counting from 1) and the
// prefix every entry of the group has once folded to upper case.
struct Group {
    std::size_t first;
    std::size_t last;
    const char* prefix;
};

TEST(KeywordTable, GroupsStandAtTheirPositions) {
    const KeywordTable t = MakeTable(true);
    const Group groups[] = {
        {179, 180, "*VLISP-"}, {181, 183, ":VLAX-"}, {184, 304, ":VLR-"}, {305, 307, ""},
        {308, 384, "VL-"}, {385, 483, "VLA-"}, {484, 997, "VLA-GET-"}, {998, 1076, "VLA-"},
        {1077, 1479, "VLA-PUT-"}, {1480, 1543, "VLA-"}, {1544, 1544, "VLARTS-"}, {1545, 1662, "VLAX-"},
        {1663, 1683, "VLISP-"}, {1684, 1730, "VLR-"}, {1731, 1734, "_V"}};
    for (const Group& g : groups) {
        for (std::size_t p = g.first; p <= g.last; ++p) {
            const std::string name = Folded(t[p - 1]);
            EXPECT_TRUE(name.starts_with(g.prefix)) << p << ": " << t[p - 1];
            // The plain "vla-" groups hold no get/put names.
            if (std::string_view(g.prefix) == "VLA-") {
                EXPECT_FALSE(name.starts_with("VLA-GET-") || name.starts_with("VLA-PUT-")) << p << ": " << t[p - 1];
            }
        }
    }
    for (std::size_t p : {305u, 306u}) EXPECT_TRUE(t[p - 1].starts_with("C:")) << t[p - 1];
    EXPECT_EQ(t[307 - 1], "VL");
    EXPECT_EQ(t[483 - 1], "vla-Float");
    EXPECT_EQ(t[998 - 1], "vla-GetAcadState");
    EXPECT_EQ(t[1076 - 1], "vla-PurgeFitData");
    EXPECT_EQ(t[1480 - 1], "vla-PutRemoteFile");
    // Mixed case stays as listed; lower- and upper-case families stand side by side.
    const auto& e = t.Entries();
    const auto pos = std::find(e.begin(), e.end(), "vlax-3d-point");
    ASSERT_NE(pos, e.end());
    EXPECT_EQ(*(pos + 1), "VLAX-ADD-CMD");
    for (const char* name : {"VLR-Reactor.getDictKey", "vla-get-ActiveDocument", ":vlax-true", "C:VLIDE",
                             "VL-LIST*", "VL-LIST->STRING", "_VL-TIMES", "vlr-pers"}) {
        EXPECT_NE(std::find(e.begin(), e.end(), name), e.end()) << name;
    }
}

TEST(KeywordTable, EntriesArePrintableAsciiAndListsAreDisjoint) {
    std::set<std::string> coreFolded;
    for (std::string_view name : kLispKeywords) coreFolded.insert(Folded(name));
    std::set<std::string> visualFolded;
    for (std::string_view name : kVisualLispKeywords) {
        EXPECT_EQ(coreFolded.count(Folded(name)), 0u) << name;
        visualFolded.insert(Folded(name));
    }
    EXPECT_EQ(visualFolded.size(), 1556u);
    auto printable = [](std::string_view name) {
        return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
    };
    for (std::string_view name : kLispKeywords) EXPECT_TRUE(printable(name)) << name;
    for (std::string_view name : kVisualLispKeywords) EXPECT_TRUE(printable(name)) << name;
    // The Visual LISP list ascends once its letters are folded to upper case.
    for (std::size_t i = 1; i < kVisualLispKeywords.size(); ++i) {
        EXPECT_LT(Folded(kVisualLispKeywords[i - 1]), Folded(kVisualLispKeywords[i])) << i;
    }
}

// Words that differ from an entry in a way a wrong comparison would miss.
std::vector<std::string> NearMisses(std::string_view entry) {
    std::vector<std::string> out;
    out.emplace_back(std::string(entry) + "x");
    out.emplace_back(std::string(entry) + "-");
    out.emplace_back(1, '-');
    out.back() += entry;
    out.emplace_back(entry.substr(0, entry.size() - 1));
    out.emplace_back(entry.substr(1));
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(entry[i]);
        std::string w(entry);
        // Bytes 0x20 apart that are not a letter pair, and the byte with its high bit.
        w[i] = static_cast<char>(c ^ 0x20);
        if (!((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) out.push_back(w);
        w[i] = static_cast<char>(c ^ 0x80);
        out.push_back(w);
        w[i] = static_cast<char>(c + 1);
        out.push_back(w);
    }
    return out;
}

std::string ToggleCase(std::string_view s, unsigned pattern) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && ((pattern >> (i % 8)) & 1)) out[i] = static_cast<char>(c ^ 0x20);
    }
    return out;
}

class KeywordTest : public ::testing::TestWithParam<bool> {};

TEST_P(KeywordTest, AnswersAsThePlainWalk) {
    const KeywordTable table = MakeTable(GetParam());
    std::vector<std::string> words;
    // Every entry of both lists, whichever is loaded, in several cases, and its near misses.
    std::vector<std::string_view> all(kLispKeywords.begin(), kLispKeywords.end());
    all.insert(all.end(), kVisualLispKeywords.begin(), kVisualLispKeywords.end());
    for (std::string_view entry : all) {
        words.emplace_back(entry);
        for (unsigned pattern : {0x00u, 0xFFu, 0x55u, 0xAAu, 0x0Fu}) {
            std::string lower(entry);
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            words.push_back(ToggleCase(lower, pattern));
        }
        for (std::string& w : NearMisses(entry)) words.push_back(std::move(w));
    }
    for (const char* w : {"", "x", "n", "se", "setqx", "VL-LIST", "atoms-family", "vla", "vlax", "VL-",
                          "a", "A", "-", ":", "_", "0", "12", "x1F", "\xE1\xE2\xF3", "ABS\x80"}) {
        words.emplace_back(w);
    }
    words.emplace_back(std::string("abs\0", 4));
    words.emplace_back(300, 'a');
    // Random words over the word bytes, biased towards short names.
    std::mt19937 rng(1734);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-:_";
    for (int i = 0; i < 20000; ++i) {
        std::string w(1 + rng() % 8, ' ');
        for (char& c : w) c = alphabet[rng() % alphabet.size()];
        words.push_back(std::move(w));
    }

    std::size_t keywords = 0;
    for (const std::string& w : words) {
        const bool walk = WalkIsKeyword(table, w);
        keywords += walk;
        ASSERT_EQ(ScannerAnswer(table, w), walk) << "word: " << w;
    }
    // The words hold every loaded entry in six spellings: the test is not vacuous.
    EXPECT_GE(keywords, 6 * table.size());
}

INSTANTIATE_TEST_SUITE_P(Option, KeywordTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "VisualLispOn" : "VisualLispOff"; });

TEST(KeywordTest, ExamplesOfTheRules) {
    const KeywordTable off = MakeTable(false);
    const KeywordTable on = MakeTable(true);
    const KeywordTable empty;
    struct Row {
        const char* word;
        bool withCore;
        bool withBoth;
    };
    const Row rows[] = {
        {"setq", true, true},         {"SETQ", true, true},          {"SetQ", true, true},
        {"defun", true, true},        {"abs", true, true},           {"zerop", true, true},
        {"boole", true, true},        {"Boole", true, true},         {"BOOLE", true, true},
        {"read", true, true},         {"LINE", true, true},          {"prin1", true, true},
        {"setqx", false, false},      {"se", false, false},          {"x", false, false},
        {"vla-Add", false, true},     {"VL-SORT", false, true},      {"vlax-get-property", false, true},
        {"_VLISP-VERSION", false, true}, {"*vlisp-load-fasres*", false, true}, {"VL-LIST", false, false},
        {"vla-get-activedocument", false, true}, {"vlr-reactor.getdictkey", false, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ScannerAnswer(off, r.word), r.withCore) << r.word;
        EXPECT_EQ(ScannerAnswer(on, r.word), r.withBoth) << r.word;
        EXPECT_FALSE(ScannerAnswer(empty, r.word)) << r.word;
    }
}

TEST(KeywordTest, VisualLispListAloneHoldsNoCoreName) {
    KeywordTable t;
    t.Append(KeywordList::VisualLisp);
    EXPECT_FALSE(ScannerAnswer(t, "setq"));
    EXPECT_TRUE(ScannerAnswer(t, "vla-Add"));
}

}  // namespace
}  // namespace tarnwick
