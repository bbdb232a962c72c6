// The site's text: HTML and JSON escapes (bytes that are not UTF-8 become U+FFFD, control
// characters their pictures in HTML), hrefs from paths, relative paths between pages.
#include <gtest/gtest.h>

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
