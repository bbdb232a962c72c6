// Golden pages: each example source converted by a whole job, compared byte for byte
// with its page under tests/data/golden/. After an intended change of the output,
// regenerate them with TARNWICK_REGENERATE_GOLDEN=1 set when running this test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tarnwick/conversion_job.hpp"
#include "tarnwick/path_rules.hpp"
#include "test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TARNWICK_SOURCE_DIR;
const fs::path kGoldenDir = fs::path(TARNWICK_TEST_DATA) / "golden";

bool Regenerating() {
    const char* v = std::getenv("TARNWICK_REGENERATE_GOLDEN");
    return v != nullptr && std::string(v) == "1";
}

std::vector<std::string> ExampleNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kSourceDir / "examples")) {
        if (entry.path().extension() == ".lsp") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Converts examples/NAME from the source tree, named by that relative path so that the
// TITLE is the same on every machine, into a scratch folder; gives the page.
std::string ConvertExample(const std::string& name, test::RecordingHost& host) {
    test::ScratchDir out;
    const fs::path cwd = fs::current_path();
    fs::current_path(kSourceDir);
    ConvertFile(host, "examples/" + name, "", out.path().string(), NativePathRules());
    fs::current_path(cwd);
    return test::ReadBytes(host.outputPath);
}

void CheckGolden(const std::string& example, bool visualLisp, const std::string& goldenName, quiet::Width width) {
    test::RecordingHost host(visualLisp);
    const test::WidthInUse inUse(width);
    const std::string page = ConvertExample(example, host);
    ASSERT_EQ(host.events, test::GoodJobEvents());
    // Whatever the golden holds, the page must keep these: CR LF line ends only, the
    // closing tags at the very end, and the source text back from the body once the
    // tags are taken out and the entities read.
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\n') {
            ASSERT_TRUE(i > 0 && page[i - 1] == '\r') << "bare LF at byte " << i;
        }
    }
    ASSERT_TRUE(page.ends_with("\r\n</PRE></BODY></HTML>"));
    const std::size_t body = page.find("<PRE>\r\n") + 7;
    const std::string lines = test::ReadBytes(kSourceDir / "examples" / example);
    std::string stripped = test::StripMarkup(page.substr(body, page.size() - body - 20));
    std::string bareLf;
    for (std::size_t i = 0; i < stripped.size(); ++i) {
        if (!(stripped[i] == '\r' && i + 1 < stripped.size() && stripped[i + 1] == '\n')) bareLf.push_back(stripped[i]);
    }
    EXPECT_EQ(bareLf, test::SourceLines(lines));

    const fs::path golden = kGoldenDir / goldenName;
    if (Regenerating() && width == quiet::Width::Base) {
        fs::create_directories(kGoldenDir);
        test::WriteBytes(golden, page);
        return;
    }
    if (Regenerating()) return;
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; regenerate with TARNWICK_REGENERATE_GOLDEN=1";
    const std::string expected = test::ReadBytes(golden);
    if (page != expected) {
        std::size_t at = 0;
        while (at < page.size() && at < expected.size() && page[at] == expected[at]) ++at;
        const std::size_t from = at > 60 ? at - 60 : 0;
        FAIL() << goldenName << " differs at byte " << at << " (quiet step " << quiet::NameOf(width) << ")\n  page:   ..."
               << test::Escaped(std::string_view(page).substr(from, 160)) << "\n  golden: ..."
               << test::Escaped(std::string_view(expected).substr(from, 160));
    }
}

class GoldenPage : public ::testing::TestWithParam<std::string> {};

// Each page once for every width of the line scanner's quiet step.
void CheckGolden(const std::string& example, bool visualLisp, const std::string& goldenName) {
    for (quiet::Width width : test::OfferedWidths()) CheckGolden(example, visualLisp, goldenName, width);
}

TEST_P(GoldenPage, MatchesWithVisualLisp) {
    CheckGolden(GetParam(), true, fs::path(GetParam()).replace_extension(".htm").string());
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenPage, ::testing::ValuesIn(ExampleNames()),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

TEST(GoldenPages, VisualLispExampleWithOptionOff) {
    CheckGolden("area_report.lsp", false, "area_report-core.htm");
}

TEST(GoldenPages, EveryGoldenPageHasItsExample) {
    if (Regenerating()) GTEST_SKIP() << "regenerating";
    const std::vector<std::string> examples = ExampleNames();
    for (const auto& entry : fs::directory_iterator(kGoldenDir)) {
        if (entry.path().extension() != ".htm") continue;
        std::string stem = entry.path().stem().string();
        if (stem.ends_with("-core")) stem.resize(stem.size() - 5);
        EXPECT_NE(std::find(examples.begin(), examples.end(), stem + ".lsp"), examples.end())
            << entry.path() << " has no example";
    }
}

// The examples cover both line-end styles, stored byte for byte.
TEST(GoldenPages, ExamplesHoldBothLineEnds) {
    bool crlf = false;
    bool lfOnly = false;
    for (const std::string& name : ExampleNames()) {
        const std::string text = test::ReadBytes(kSourceDir / "examples" / name);
        const auto lf = std::count(text.begin(), text.end(), '\n');
        std::size_t crlfCount = 0;
        for (std::size_t i = 1; i < text.size(); ++i) crlfCount += text[i] == '\n' && text[i - 1] == '\r';
        crlf |= lf > 0 && crlfCount == static_cast<std::size_t>(lf);
        lfOnly |= lf > 0 && crlfCount == 0;
    }
    EXPECT_TRUE(crlf);
    EXPECT_TRUE(lfOnly);
}

}  // namespace
}  // namespace tarnwick
