// Golden html5 pages: each example decoded and written as a page in a few variants,
// compared byte for byte with tests/data/golden/NAME-html5*.html. After an intended
// change of the output, regenerate them with TARNWICK_REGENERATE_GOLDEN=1 set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "html5_text.hpp"
#include "page_dump.hpp"
#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/html5/source_text.hpp"

namespace tarnwick::html5 {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(TARNWICK_TEST_DATA) / "golden";

// Only the exact value "1" turns regeneration on; unset, "0" or "true" leave the comparison in
// force.
bool Regenerating() {
    const char* v = std::getenv("TARNWICK_REGENERATE_GOLDEN");
    return v != nullptr && std::string(v) == "1";
}

// Read in binary mode, so that line ends reach the byte comparison untranslated. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The suffix goes into the golden file's name, so two variants must not share one. An empty suffix
// also marks the variant that is written for every example.
struct Variant {
    const char* suffix;
    bool visualLisp;
    bool lineNumbers;
    Theme theme;
    const char* stylesheet;
    const char* background;
};

// The default page for each example; the other options on the first of them.
const Variant kVariants[] = {
    {"", false, true, Theme::Auto, "", ""},
    {"-vlisp-dark-bare", true, false, Theme::Dark, "", "paper.gif"},
    {"-light-linked", false, true, Theme::Light, "tarnwick.css", ""},
};

TEST(GoldenHtml5Test, Examples) {
    std::vector<fs::path> examples;
    for (const auto& e : fs::directory_iterator(fs::path(TARNWICK_SOURCE_DIR) / "examples")) {
        if (e.path().extension() == ".lsp") examples.push_back(e.path());
    }
    // Directory order is unspecified; sorting fixes which example is first, and only that one has
    // golden files for the suffixed variants.
    std::sort(examples.begin(), examples.end());
    ASSERT_FALSE(examples.empty());
    for (const fs::path& example : examples) {
        const std::string bytes = ReadFile(example);
        const SourceText source = DecodeSource(bytes, Encoding{});
        for (const Variant& v : kVariants) {
            // With a.lsp and b.lsp, a.lsp gets all three pages and b.lsp only the default one.
            if (v.suffix[0] != '\0' && example != examples.front()) continue;
            PageOptions options;
            options.body = BodyOptions{v.visualLisp, v.lineNumbers};
            options.title = example.filename().string();
            // A fixed time, because the file's own would change the page's bytes from one checkout
            // to the next.
            options.modified = 1766570676;
            options.theme = v.theme;
            options.stylesheet = v.stylesheet;
            options.background = v.background;
            std::string page;
            WritePage(page, source.Text(), options);
            const std::string name = example.stem().string() + "-html5" + v.suffix + ".html";
            test::DumpPage("golden-" + name, page);
            // Read back before the golden file is touched, so these checks also run while
            // regenerating. They do not stop the test: a page that fails them is still written as
            // golden.
            const test::BodyText body = test::ReadBody(test::CodeOf(page));
            EXPECT_EQ(body.fault, "") << name;
            EXPECT_EQ(body.text, test::ShownText(source.Text())) << name;

            const fs::path golden = kGoldenDir / name;
            if (Regenerating()) {
                std::ofstream(golden, std::ios::binary) << page;
                continue;
            }
            ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; regenerate with TARNWICK_REGENERATE_GOLDEN=1";
            // Compared inside EXPECT_TRUE so that a difference does not print two whole pages.
            EXPECT_TRUE(page == ReadFile(golden)) << name << " differs from its golden page";
        }
    }
}

}  // namespace
}  // namespace tarnwick::html5
