// The link table: loads found as the CAD program's loader finds them, and the names the
// run defines more than once.
#include <gtest/gtest.h>

#include "site_model.hpp"
#include "site_text.hpp"

using namespace tarnwick;
using namespace tarnwick::site;

namespace {

// Sources of a run, in site order, at these (folded) locations.
std::vector<SourceEntry> SourcesAt(const std::vector<std::string>& locations) {
    std::vector<SourceEntry> sources;
    for (const std::string& location : locations) {
        SourceEntry e;
        e.location = location;
        e.sourceRel = location.substr(3);
        e.pageRel = e.sourceRel + ".html";
        e.read = true;
        sources.push_back(std::move(e));
    }
    return sources;
}

TEST(LinkTableTest, LoadsAreFoundBesideTheLoaderFirstThenAnywhere) {
    std::vector<SourceEntry> sources = SourcesAt({"/r/a/x.lsp", "/r/app/helpers.lsp", "/r/app/main.lsp", "/r/b/x.lsp",
                                            "/r/lib/shapes.lsp", "/r/lib/sub/deep.lsp", "/r/noext",
                                            "/r/other/helpers.lsp"});
    const struct {
        const char* name;
        const char* target;  // sourceRel, or "" for none
    } rows[] = {
        {"helpers", "app/helpers.lsp"},          // beside, though other/ has one too
        {"HELPERS.LSP", "app/helpers.lsp"},      // any case, with the extension
        {"Shapes", "lib/shapes.lsp"},            // anywhere
        {"sub/deep", "lib/sub/deep.lsp"},        // anywhere, its folder matching
        {"sub\\Deep.lsp", "lib/sub/deep.lsp"},   // backslashes
        {"deep", "lib/sub/deep.lsp"},
        {"other/helpers", "other/helpers.lsp"},  // a folder that is not beside
        {"../lib/shapes", "lib/shapes.lsp"},     // relative to the loader
        {"c:\\acad\\support\\shapes.lsp", "lib/shapes.lsp"},  // an absolute path: its name anywhere
        {"x", "a/x.lsp"},                        // several anywhere: the first in site order
        {"noext", "noext"},                      // a name without the extension
        {"b/sub/deep", ""},                      // the folders must match
        {"shapes.fas", ""},
        {"missing", ""},
        {"", ""},
        {"lib/", ""},
    };
    for (const auto& row : rows) sources[2].facts.loads.push_back({row.name, 1, {}, 0, lisp::kNoDefinition, false});
    sources[7].facts.loads.push_back({"helpers", 1, {}, 0, lisp::kNoDefinition, false});

    const LinkTable links(sources);
    for (std::size_t n = 0; n < std::size(rows); ++n) {
        SCOPED_TRACE(rows[n].name);
        const std::size_t target = links.LoadTarget(2, n);
        EXPECT_EQ(target == kNone ? std::string() : sources[target].sourceRel, rows[n].target);
    }
    EXPECT_EQ(sources[links.LoadTarget(7, 0)].sourceRel, "other/helpers.lsp");
}

TEST(LinkTableTest, NamesDefinedMoreThanOnceAndTheirUses) {
    std::vector<SourceEntry> sources = SourcesAt({"/r/a.lsp", "/r/b.lsp"});
    sources[0].facts.definitions = {{"Twice", false, false, 1, 0, {}, {}}, {"once", false, false, 2, 10, {}, {}}};
    sources[1].facts.definitions = {{"TWICE", false, false, 5, 0, {}, {}}, {"c:go", true, false, 6, 9, {}, {}}};
    // name, offset, caller, line, built-in
    sources[1].facts.calls = {{"twice", 30, 1, 7, false}, {"once", 40, 1, 8, false}, {"princ", 50, 1, 8, true}};
    const LinkTable links(sources);
    ASSERT_EQ(links.Duplicates(), std::vector<std::string>{"twice"});
    EXPECT_EQ(links.DuplicateId("twice"), 0u);
    EXPECT_EQ(links.DuplicateId("once"), kNone);
    ASSERT_EQ(links.UsedIn(0, 0).size(), 1u);  // a use of a name defined twice is a use of each
    ASSERT_EQ(links.UsedIn(1, 0).size(), 1u);
    EXPECT_EQ(links.UsedIn(0, 1).size(), 1u);
    EXPECT_EQ(links.UsedIn(0, 1)[0].call, 1u);
    EXPECT_TRUE(links.UsedIn(1, 1).empty());
    const DefinitionRef second = links.Definitions("twice")->back();
    EXPECT_EQ(second.source, 1u);
    EXPECT_EQ(DefinitionHref(sources, "sub/x.html", second), "../b.lsp.html#L5");
    EXPECT_EQ(DefinitionHref(sources, "b.lsp.html", second), "#L5");
    EXPECT_EQ(links.UsedIn(1, 0)[0].line, 7u);  // the call's line and caller travel with the use
    EXPECT_EQ(links.UsedIn(1, 0)[0].caller, 1u);
    EXPECT_FALSE(links.Listed(1, 2));
    EXPECT_TRUE(links.Listed(1, 1));
    ASSERT_NE(links.CallTargets(1, 0), nullptr);
    EXPECT_EQ(links.CallTargets(1, 0)->size(), 2u);
    EXPECT_EQ(links.CallTargets(1, 2), nullptr);

    // A run that defines a built-in name: its calls reach the definition.
    sources[0].facts.definitions.push_back({"PRINC", false, false, 3, 20, {}, {}, true});
    const LinkTable redefined(sources);
    ASSERT_NE(redefined.CallTargets(1, 2), nullptr);
    EXPECT_TRUE(redefined.Listed(1, 2));
}

// A call reaches a definition whose name differs only in the case of ASCII letters, at
// any place of a name of any size; bytes 0x20 apart that are no letters ('@' and '`',
// '[' and '{', 0xC0 and 0xE0) stay apart.
TEST(LinkTableTest, CallsReachDefinitionsWhateverTheCaseOfTheirLetters) {
    const std::string pool = "AbZy@[q\xC0Mz-";
    const auto swapped = [](std::string name, bool letters) {
        for (char& c : name) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (letter == letters && (letter || c == '@' || c == '[' || c == '\xC0')) c = static_cast<char>(c ^ 0x20);
        }
        return name;
    };
    for (std::size_t size = 1; size <= 40; ++size) {
        for (std::size_t shift = 0; shift < pool.size(); ++shift) {
            std::string name;
            for (std::size_t n = 0; n < size; ++n) name += pool[(n + shift) % pool.size()];
            SCOPED_TRACE(testing::Message() << size << " bytes from " << shift);
            std::vector<SourceEntry> sources = SourcesAt({"/r/a.lsp", "/r/b.lsp"});
            sources[0].facts.definitions = {{name, false, false, 1, 0, {}, {}}};
            // name, offset, caller, line, built-in
            sources[1].facts.calls = {{swapped(name, true), 30, lisp::kNoDefinition, 7, false},
                                      {swapped(name, false), 40, lisp::kNoDefinition, 8, false}};
            const LinkTable links(sources);
            ASSERT_NE(links.CallTargets(1, 0), nullptr);
            EXPECT_EQ(links.CallTargets(1, 0)->front().source, 0u);
            if (swapped(name, false) != name) {
                EXPECT_EQ(links.CallTargets(1, 1), nullptr);
            }
        }
    }
}

// symbols.json's records of texts that grow most when escaped (each byte a \u00XX or a
// \ufffd), many of them in one record, and a call of a name defined many times: each
// record exactly as its fields escaped one by one.
TEST(LinkTableTest, SymbolsRecordsOfTextsThatGrowMostWhenEscaped) {
    const std::string worst = std::string(40, '\x01') + std::string(40, '\xFF') + "\"\\<>&";
    const auto json = [](std::string_view text) {
        std::string out;
        AppendJson(out, text);
        return out;
    };
    std::vector<SourceEntry> sources = SourcesAt({"/r/a.lsp", "/r/b.lsp"});
    sources[0].sourceRel = "a" + worst + ".lsp";
    sources[0].facts.description = worst + worst;
    const std::vector<std::string> names(30, worst);
    for (int d = 0; d < 12; ++d) sources[0].facts.definitions.push_back({worst, false, true, 3, 0, names, names});
    sources[1].facts.calls = {{worst, 7, lisp::kNoDefinition, 9, false}};
    sources[1].facts.globals = {{worst, 8, 0, 4, false}};
    sources[1].facts.definitions = {{"f", false, false, 2, 0, {}, {}}};
    sources[1].facts.loads = {{worst, 5, {}, 0, lisp::kNoDefinition, true}};
    for (SourceEntry& e : sources) e.facts.lines = 10;
    const LinkTable links(sources);
    const std::vector<std::size_t> numbers = DefinitionNumbers(sources);
    std::vector<SymbolParts> parts(2);
    for (std::size_t s = 0; s < 2; ++s) SymbolsOfSource(sources, links, s, numbers, parts[s]);

    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ',';
        list += json(name);
    }
    std::string definitions;
    for (int d = 0; d < 12; ++d) {
        definitions += ",\n  {\"name\":" + json(worst) + ",\"kind\":\"function\",\"file\":" + json(sources[0].sourceRel) +
                       ",\"line\":3,\"arguments\":[" + list + "],\"locals\":[" + list + "],\"quoted\":true}";
    }
    EXPECT_EQ(parts[0].source.View(), ",\n  {\"file\":" + json(sources[0].sourceRel) + ",\"page\":" +
                                          json(sources[0].pageRel) + ",\"lines\":10,\"description\":" +
                                          json(worst + worst) + "}");
    EXPECT_EQ(parts[0].definitions.View(), definitions);
    EXPECT_EQ(parts[1].calls.View(), ",\n  {\"name\":" + json(worst) + ",\"file\":\"b.lsp\",\"line\":9,\"in\":null,"
                                     "\"definitions\":[0,1,2,3,4,5,6,7,8,9,10,11]}");
    EXPECT_EQ(parts[1].globals.View(), ",\n  {\"name\":" + json(worst) +
                                           ",\"file\":\"b.lsp\",\"line\":4,\"in\":\"f\",\"conventional\":false}");
    EXPECT_EQ(parts[1].loads.View(), ",\n  {\"name\":" + json(worst) + ",\"file\":\"b.lsp\",\"line\":5,\"in\":null,"
                                     "\"autoload\":true,\"target\":null}");
}

}  // namespace
