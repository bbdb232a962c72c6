// The stylesheet: every class that colours a token, and the line numbers, hold 4.5:1
// against the page background and the targeted line's background in both themes; auto
// switches by prefers-color-scheme, light and dark hold one theme; print is light.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "tarnwick/html5/page_writer.hpp"

namespace tarnwick::html5 {
namespace {

using Vars = std::map<std::string, std::string>;

// The custom properties of each ":root{...}" block, in order.
std::vector<Vars> RootBlocks(const std::string& css) {
    std::vector<Vars> blocks;
    const std::regex root(R"(:root\{([^}]*)\})");
    const std::regex var(R"(--([a-z]+):(#[0-9a-f]{6}))");
    for (auto it = std::sregex_iterator(css.begin(), css.end(), root); it != std::sregex_iterator(); ++it) {
        Vars vars;
        const std::string body = (*it)[1];
        for (auto v = std::sregex_iterator(body.begin(), body.end(), var); v != std::sregex_iterator(); ++v) {
            vars[(*v)[1]] = (*v)[2];
        }
        blocks.push_back(vars);
    }
    return blocks;
}

double Luminance(const std::string& hex) {
    double l = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        const double c = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
        l += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return l;
}

double Contrast(const std::string& a, const std::string& b) {
    const double x = Luminance(a);
    const double y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST(StyleSheetTest, EveryTokenColourHoldsItsContrastInBothThemes) {
    const std::string css = StyleSheet(Theme::Auto);
    const std::vector<Vars> blocks = RootBlocks(css);
    ASSERT_GE(blocks.size(), 2u);
    // The classes that take a colour of their own: ".k{color:var(--k)...}", ".n{...;color:var(--ln)...}".
    const std::regex rule(R"(\n\.([a-z]+)\{[^}]*?color:var\(--([a-z]+)\))");
    std::vector<std::string> coloured;
    for (auto it = std::sregex_iterator(css.begin(), css.end(), rule); it != std::sregex_iterator(); ++it) {
        coloured.push_back((*it)[2]);
    }
    for (const char* cls : {"c", "s", "se", "mi", "mf", "k", "kv", "nf", "nc", "o", "n", "x"}) {
        EXPECT_NE(std::find(coloured.begin(), coloured.end(), cls == std::string("n") ? "ln" : cls), coloured.end())
            << cls;
    }
    for (std::size_t theme = 0; theme < 2; ++theme) {
        const Vars& vars = blocks[theme];
        for (const std::string& var : coloured) {
            ASSERT_TRUE(vars.count(var)) << var;
            for (const char* background : {"bg", "hl"}) {
                EXPECT_GE(Contrast(vars.at(var), vars.at(background)), 4.5)
                    << "--" << var << " on --" << background << (theme == 0 ? " (light)" : " (dark)");
            }
        }
        EXPECT_GE(Contrast(vars.at("fg"), vars.at("bg")), 7.0);
    }
    EXPECT_NE(blocks[0].at("bg"), blocks[1].at("bg"));
}

TEST(StyleSheetTest, ThemesAndPrint) {
    const std::string autoCss = StyleSheet(Theme::Auto);
    const std::string light = StyleSheet(Theme::Light);
    const std::string dark = StyleSheet(Theme::Dark);
    EXPECT_NE(autoCss.find("@media (prefers-color-scheme:dark){\n:root{color-scheme:dark"), std::string::npos);
    for (const std::string* css : {&light, &dark}) EXPECT_EQ(css->find("prefers-color-scheme"), std::string::npos);
    const auto lightBlocks = RootBlocks(light);
    const auto darkBlocks = RootBlocks(dark);
    const auto autoBlocks = RootBlocks(autoCss);
    ASSERT_EQ(lightBlocks.size(), 1u);
    ASSERT_EQ(darkBlocks.size(), 2u);  // the dark theme, and the light one for print
    EXPECT_EQ(lightBlocks[0], autoBlocks[0]);
    EXPECT_EQ(darkBlocks[0], autoBlocks[1]);
    EXPECT_EQ(darkBlocks[1], lightBlocks[0]);
    EXPECT_NE(dark.find("@media print{\n:root{color-scheme:light"), std::string::npos);
    // The gutter and the notes stay out of a copied selection.
    EXPECT_NE(autoCss.find(".n{counter-increment:l;"), std::string::npos);
    EXPECT_NE(autoCss.find("user-select:none"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::html5
