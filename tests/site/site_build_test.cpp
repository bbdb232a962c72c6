// Sites built in-process: what a build held is freed with its result, or kept until the
// process ends when asked, and neither changes the files of a later build. Under the
// leak checker a model given up and not freed fails the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarnwick/site/site.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

class QuietHost final : public site::SiteHost {
public:
    void Error(const std::string& path, const std::string& message, const std::string&) override {
        errors.push_back(path + ": " + message);
    }
    void Decoded(const std::string&, std::string_view, const html5::SourceText&) override {}
    void PageWritten(const std::string&, const html5::SourceText&) override {}
    void FileWritten(const std::string&) override {}
    void SourceDone(const std::string&) override {}
    bool Interrupted() override { return false; }
    std::vector<std::string> errors;
};

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixture's sources as a site below `root`, and the files written, by name.
std::vector<std::pair<std::string, std::string>> Build(const fs::path& root, bool keep, unsigned jobs) {
    const fs::path src = fs::path(TARNWICK_TEST_DATA) / "site" / "src";
    std::vector<site::SiteSource> sources;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".lsp") continue;
        fs::path page = root / fs::relative(entry.path(), src);
        page += ".html";
        fs::create_directories(page.parent_path());
        sources.push_back({entry.path().string(), page.string()});
    }
    site::SiteOptions options;
    options.root = root.string();
    options.jobs = jobs;
    QuietHost host;
    site::SiteResult result = site::BuildSite(sources, options, host);
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    EXPECT_EQ(result.written, sources.size());
    EXPECT_EQ(result.failed, 0u);
    EXPECT_NE(result.model, nullptr);
    if (keep) site::KeepUntilExit(std::move(result.model));

    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.emplace_back(fs::relative(entry.path(), root).string(), Contents(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SiteBuildTest, RepeatedBuildsFreeOrKeepTheirModelAndWriteTheSameFiles) {
    const fs::path base = fs::temp_directory_path() / ("tarnwick-site-build-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const auto first = Build(base / "0", false, 1);
    ASSERT_FALSE(first.empty());
    const struct {
        bool keep;
        unsigned jobs;
    } runs[] = {{true, 1}, {true, 4}, {false, 4}, {true, 2}};  // a kept model replaced by the next
    for (std::size_t n = 0; n < std::size(runs); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Build(base / std::to_string(n + 1), runs[n].keep, runs[n].jobs), first);
    }
    fs::remove_all(base);
}

// A run that defines a built-in name links the calls of that name, and lists them in
// symbols.json; a run that defines none links and lists no call of a built-in. Either
// way whether the texts are kept to the second pass (the calls of built-ins are then
// taken after the first) or not one of them is (they are recorded as it is read).
TEST(SiteBuildTest, CallsOfABuiltInNameLinkOnlyWhenTheRunDefinesIt) {
    const fs::path base = fs::temp_directory_path() / ("tarnwick-site-builtin-" + std::to_string(::getpid()));
    // One job and a budget of 8000 bytes: a.lsp is kept; b.lsp's text would fit, but not
    // with its thousands of tokens, and only as it is dropped is that known.
    struct Case {
        bool defined;
        std::size_t budget;
        unsigned jobs;
    };
    const std::size_t all = site::SiteOptions().keptTextBudget;
    for (const Case& c : {Case{true, all, 2}, Case{false, all, 2}, Case{true, 0, 2}, Case{false, 0, 2},
                          Case{true, 8000, 1}, Case{false, 8000, 1}}) {
        const bool defined = c.defined;
        SCOPED_TRACE(testing::Message() << "defined " << defined << ", budget " << c.budget);
        fs::remove_all(base);
        const fs::path src = base / "src", out = base / "out";
        fs::create_directories(src);
        fs::create_directories(out);
        std::ofstream(src / "a.lsp") << (defined ? "(defun STRCAT (a b) a)\n" : "(defun other (a b) a)\n")
                                     << "(defun c:two () (strcat \"p\" \"q\"))\n";
        std::ofstream(src / "b.lsp") << "(defun c:go () (strcat \"x\" \"y\") (princ) (other 1 2))\n"
                                     << [] {
                                            std::string numbers;
                                            for (int n = 0; n < 2000; ++n) numbers += "1 ";
                                            return numbers;
                                        }() << "\n";
        std::vector<site::SiteSource> sources;
        for (const char* name : {"a.lsp", "b.lsp"}) {
            sources.push_back({(src / name).string(), (out / (std::string(name) + ".html")).string()});
        }
        site::SiteOptions options;
        options.root = out.string();
        options.jobs = c.jobs;
        options.keptTextBudget = c.budget;
        QuietHost host;
        const site::SiteResult result = site::BuildSite(sources, options, host);
        EXPECT_TRUE(host.errors.empty());
        const std::string page = Contents(out / "b.lsp.html");
        const std::string symbols = Contents(out / "symbols.json");
        EXPECT_EQ(page.find("<a href=\"a.lsp.html#L1\" class=\"k\" title=\"defined in a.lsp:1\">strcat</a>") != std::string::npos,
                  defined);
        EXPECT_EQ(symbols.find("{\"name\":\"strcat\",\"file\":\"b.lsp\",\"line\":1,\"in\":\"c:go\",\"definitions\":[0]}") !=
                      std::string::npos,
                  defined)
            << symbols;
        EXPECT_EQ(symbols.find("{\"name\":\"strcat\",\"file\":\"a.lsp\",\"line\":2,\"in\":\"c:two\",\"definitions\":[0]}") !=
                      std::string::npos,
                  defined)
            << symbols;
    }
    fs::remove_all(base);
}

// A worker keeps the hrefs of one folder's pages to the others from page to page: builds
// one after another in one thread, whose pages have the same names in the same folders
// but whose sources call different pages, each link to their own run's pages. Each
// case is built twice, the second time after the other case, at one job and at two.
TEST(SiteBuildTest, SuccessiveBuildsLinkToTheirOwnPages) {
    const fs::path base = fs::temp_directory_path() / ("tarnwick-site-successive-" + std::to_string(::getpid()));
    struct Case {
        const char* callee;  // the source that defines f
        const char* href;    // the link of a.lsp's call of f, from a.lsp's page in d/
    };
    const Case cases[] = {{"d/b.lsp", "b.lsp.html#L1"}, {"e/c.lsp", "../e/c.lsp.html#L1"},
                          {"d/b.lsp", "b.lsp.html#L1"}};
    for (const unsigned jobs : {1u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.callee << ", jobs " << jobs);
            fs::remove_all(base);
            const fs::path src = base / "src", out = base / "out";
            std::vector<site::SiteSource> sources;
            for (const char* name : {"d/a.lsp", "d/z.lsp", c.callee}) {
                fs::create_directories((src / name).parent_path());
                fs::create_directories((out / name).parent_path());
                const std::string text = std::string(name) == c.callee ? "(defun f () 1)\n"
                                         : std::string(name) == "d/a.lsp" ? "(defun g () (f) (g) (h))\n"
                                                                          : "(defun h () (f))\n";
                std::ofstream(src / name) << text;
                sources.push_back({(src / name).string(), (out / (std::string(name) + ".html")).string()});
            }
            site::SiteOptions options;
            options.root = out.string();
            options.jobs = jobs;
            QuietHost host;
            const site::SiteResult result = site::BuildSite(sources, options, host);
            EXPECT_TRUE(host.errors.empty());
            const std::string page = Contents(out / "d" / "a.lsp.html");
            EXPECT_NE(page.find(std::string("<a href=\"") + c.href + "\""), std::string::npos) << page;
            // Its own g, and h in the same folder.
            EXPECT_NE(page.find("<a href=\"#L1\" title=\"defined in d/a.lsp:1\">g</a>"), std::string::npos) << page;
            EXPECT_NE(page.find("<a href=\"z.lsp.html#L1\" title=\"defined in d/z.lsp:1\">h</a>"), std::string::npos)
                << page;
        }
    }
    fs::remove_all(base);
}

// The same sources given by paths written in different ways (absolute, relative to the
// working folder, with "." and ".." and doubled slashes) make the same files: their
// places below the root and the loads between them are found alike.
TEST(SiteBuildTest, SourcesGivenByPathsWrittenAnyWayMakeTheSameFiles) {
    const fs::path base = fs::absolute(fs::temp_directory_path()) / ("tarnwick-site-paths-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "src" / "d");
    fs::create_directories(base / "src" / "e");
    std::ofstream(base / "src" / "d" / "a.lsp") << "(load \"../e/b\")\n(defun g () (f))\n";
    std::ofstream(base / "src" / "e" / "b.lsp") << "(defun f () (g))\n";
    const fs::path before = fs::current_path();
    fs::current_path(base);
    const std::string b = base.generic_string();
    const struct {
        const char* name;
        std::string root, a, b, pageA, pageB;
    } ways[] = {
        {"absolute", b + "/out", b + "/src/d/a.lsp", b + "/src/e/b.lsp", b + "/out/d/a.htm", b + "/out/e/b.htm"},
        {"relative", "out", "src/d/a.lsp", "src/e/b.lsp", "out/d/a.htm", "out/e/b.htm"},
        {"dots", "./out/", "./src/e/../d/a.lsp", "src/./e/b.lsp", "out/./d/a.htm", "out/d/../e/b.htm"},
        {"slashes", b + "//out", b + "/src//d/a.lsp", b + "/src/e/./b.lsp", b + "/out//d/a.htm", b + "//out/e/b.htm"},
    };
    std::vector<std::pair<std::string, std::string>> first;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        fs::remove_all(base / "out");
        fs::create_directories(base / "out" / "d");
        fs::create_directories(base / "out" / "e");
        site::SiteOptions options;
        options.root = way.root;
        options.jobs = 2;
        QuietHost host;
        const site::SiteResult result = site::BuildSite({{way.a, way.pageA}, {way.b, way.pageB}}, options, host);
        EXPECT_TRUE(host.errors.empty());
        EXPECT_EQ(result.written, 2u);
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(base / "out")) {
            if (entry.is_regular_file()) {
                files.emplace_back(fs::relative(entry.path(), base / "out").generic_string(), Contents(entry.path()));
            }
        }
        std::sort(files.begin(), files.end());
        if (first.empty()) {
            first = files;
            ASSERT_EQ(files.size(), 4u);
            const std::string page = Contents(base / "out" / "d" / "a.htm");
            EXPECT_NE(page.find("<a href=\"../e/b.htm\""), std::string::npos) << page;  // the load
            EXPECT_NE(page.find("<a href=\"../e/b.htm#L1\""), std::string::npos) << page;  // the call
        } else {
            EXPECT_EQ(files, first);
        }
    }
    fs::current_path(before);
    fs::remove_all(base);
}

}  // namespace
