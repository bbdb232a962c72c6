// The site's text: HTML and JSON escapes (bytes that are not UTF-8 become U+FFFD, control
// characters their pictures in HTML), hrefs from paths, relative paths between pages,
// numbers, and the texts of a page's arena.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "site_pages.hpp"
#include "site_text.hpp"

using namespace tarnwick::site;

namespace {

TEST(SiteTextTest, Escapes) {
    const struct {
        std::string_view text;
        const char* html;
        const char* json;
    } rows[] = {
        {"plain-name", "plain-name", "\"plain-name\""},
        {"a<b&c>\"d'", "a&lt;b&amp;c&gt;&quot;d&#39;", "\"a\\u003cb\\u0026c\\u003e\\\"d'\""},
        {"back\\slash\ttab\nline", "back\\slash\xE2\x90\x89tab\xE2\x90\x8Aline", "\"back\\\\slash\\ttab\\nline\""},
        {"\x01\x1B\x7F", "\xE2\x90\x81\xE2\x90\x9B\xE2\x90\xA1", "\"\\u0001\\u001b\\u007f\""},
        {"caf\xC3\xA9 \xE8\xA1\xA8", "caf\xC3\xA9 \xE8\xA1\xA8", "\"caf\xC3\xA9 \xE8\xA1\xA8\""},
        {"latin1 \xE9t\xE9", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD", "\"latin1 \\ufffdt\\ufffd\""},  // not UTF-8
        {"cut \xE8\xA1", "cut \xEF\xBF\xBD\xEF\xBF\xBD", "\"cut \\ufffd\\ufffd\""},
        // A character HTML does not allow: one U+FFFD, as the page's code shows it.
        {"nc\xEF\xB7\x90 c1\xC2\x85", "nc\xEF\xBF\xBD c1\xEF\xBF\xBD", "\"nc\\ufffd\\ufffd\\ufffd c1\\ufffd\\ufffd\""},
        {"\xED\xA0\x80 \xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD",
         "\"\\ufffd\\ufffd\\ufffd \\ufffd\\ufffd\""},  // a surrogate, an overlong form
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        std::string html, json;
        AppendHtml(html, r.text);
        AppendJson(json, r.text);
        EXPECT_EQ(html, r.html);
        EXPECT_EQ(json, r.json);
    }
}

// A text is copied whole into JSON or HTML only when none of its bytes needs an escape;
// the test that tells so takes the text in words. One byte that needs one, at every place
// of texts of every length up to 40, must be escaped there; the bytes next to those that
// need one (and every other printable one) are copied.
TEST(SiteTextTest, EscapesAtEveryPlace) {
    const struct {
        std::string_view byte;
        std::string_view json;
        std::string_view html;
    } specials[] = {
        {"\"", "\\\"", "&quot;"},
        {"\\", "\\\\", "\\"},
        {"<", "\\u003c", "&lt;"},
        {">", "\\u003e", "&gt;"},
        {"&", "\\u0026", "&amp;"},
        {"'", "'", "&#39;"},
        {"\n", "\\n", "\xE2\x90\x8A"},
        {"\x01", "\\u0001", "\xE2\x90\x81"},
        {"\x1F", "\\u001f", "\xE2\x90\x9F"},
        {"\x7F", "\\u007f", "\xE2\x90\xA1"},
        {"\x80", "\\ufffd", "\xEF\xBF\xBD"},
        {"\xFF", "\\ufffd", "\xEF\xBF\xBD"},
        {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
    };
    std::string quiet;
    for (int b = 0x20; b < 0x7F; ++b) {
        if (std::string_view("\"\\<>&'").find(static_cast<char>(b)) == std::string_view::npos) quiet += static_cast<char>(b);
    }
    for (std::size_t length = 0; length <= 40; ++length) {
        // Every quiet byte at every place, in turn.
        for (std::size_t shift = 0; shift < quiet.size(); shift += length == 0 ? quiet.size() : 1) {
            std::string text;
            for (std::size_t n = 0; n < length; ++n) text += quiet[(shift + n) % quiet.size()];
            std::string json, html;
            AppendJson(json, text);
            AppendHtml(html, text);
            ASSERT_EQ(json, "\"" + text + "\"");
            ASSERT_EQ(html, text);
        }
        for (const auto& special : specials) {
            for (std::size_t at = 0; at + special.byte.size() <= length; ++at) {
                const std::string before(at, 'q'), after(length - at - special.byte.size(), '=');
                const std::string text = before + std::string(special.byte) + after;
                std::string json, html;
                AppendJson(json, text);
                AppendHtml(html, text);
                ASSERT_EQ(json, "\"" + before + std::string(special.json) + after + "\"") << "length " << length << ", at " << at;
                ASSERT_EQ(html, before + std::string(special.html) + after) << "length " << length << ", at " << at;
            }
        }
    }
}

TEST(SiteTextTest, HrefsAndRelativePaths) {
    std::string href;
    AppendHref(href, "we <ird>/a&b #1%.htm");
    EXPECT_EQ(href, "we%20%3Cird%3E/a%26b%20%231%25.htm");
    const struct {
        const char* from;
        const char* to;
        const char* path;
    } rows[] = {
        {"a.htm", "b.htm", "b.htm"},
        {"a.htm", "a.htm", ""},
        {"app/main.htm", "app/helpers.htm", "helpers.htm"},
        {"app/main.htm", "lib/shapes.htm", "../lib/shapes.htm"},
        {"app/x/y.htm", "index.html", "../../index.html"},
        {"index.html", "app/x/y.htm", "app/x/y.htm"},
        {"ab/c.htm", "a/c.htm", "../a/c.htm"},  // a common prefix that is not a whole folder
    };
    for (const auto& r : rows) EXPECT_EQ(RelativePath(r.from, r.to), r.path) << r.from << " -> " << r.to;
}

}  // namespace

namespace {

TEST(SiteTextTest, Numbers) {
    for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{10}, std::uint64_t{99},
                                  std::uint64_t{100}, std::uint64_t{1009}, std::uint64_t{4294967296},
                                  std::uint64_t{18446744073709551615u}}) {
        std::string out = "x";
        AppendNumber(out, n);
        EXPECT_EQ(out, std::string("x").append(std::to_string(n)));
    }
    // In place: the digits, from their count, at each power of ten and either side of it.
    for (std::uint64_t power = 1, k = 0; k < 20; ++k, power *= 10) {
        for (const std::uint64_t n : {power - 1, power, power + 1, 2 * power - 1}) {
            char room[24];
            std::memset(room, '#', sizeof room);
            char* const end = PutDecimal(room, n);
            EXPECT_EQ(std::string(room, static_cast<std::size_t>(end - room)), std::to_string(n));
            EXPECT_EQ(*end, '#') << n;
        }
    }
    char room[24];
    EXPECT_EQ(std::string(room, static_cast<std::size_t>(PutDecimal(room, 18446744073709551615u) - room)), "18446744073709551615");
}

// Texts made in the arena a piece at a time, over the ends of its blocks and longer than
// a block, read back whole; the earlier ones stay as they were while later ones are made,
// and after Clear the arena makes other texts, the long ones elsewhere, in the blocks it
// kept (none of which may then hold two texts at once).
TEST(SiteTextTest, ArenaTexts) {
    TextArena arena;
    for (int round = 0; round < 3; ++round) {
        const std::string_view letters = round % 2 == 0 ? "ab" : "xy";
        std::vector<std::pair<std::string_view, std::string>> made;
        for (int n = 0; n < 3000; ++n) {
            std::string want;
            arena.Start();
            const bool longText = (n + round * 170) % 500 == 0;
            for (int piece = 0; piece < (longText ? 40000 + round * 9000 : n % 7); ++piece) {
                arena.Put(letters);
                arena.Put('c');
                arena.PutNumber(static_cast<std::uint64_t>(piece));
                want.append(letters).append("c").append(std::to_string(piece));
            }
            made.emplace_back(arena.Finish(), want);
            if (n % 3 == 0) made.emplace_back(arena.Keep(want), want);
        }
        for (const auto& [view, want] : made) ASSERT_EQ(view, want);
        arena.Clear();
    }
}

}  // namespace
