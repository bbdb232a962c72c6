// What index.html and symbols.json cost beside the whole site build: over a folder of
// sources, the median of five builds of the site (one worker, into a temporary folder)
// against the median of five writes of the index and symbols.json from the same facts.
//
// Usage: tarnwick_site_bench SOURCE_DIR
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "site_model.hpp"
#include "tarnwick/html5/source_text.hpp"
#include "tarnwick/site/site.hpp"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

// Times two jobs over the same sources: a whole site build, and the making of the index and symbol
// data alone. main gathers the .lsp files once and fills two parallel lists from them, one of
// source and page paths for BuildSite, one of collected facts for the index. Reading and decoding
// for the second list happen before its timing starts. Both jobs go through MedianSeconds, and the
// report sets one median against the other.
class QuietHost final : public site::SiteHost {
public:
    void Error(const std::string& path, const std::string& message, const std::string&) override {
        std::cerr << path << ": " << message << "\n";
    }
    void Decoded(const std::string&, std::string_view, const html5::SourceText&) override {}
    void PageWritten(const std::string&, const html5::SourceText&) override {}
    void FileWritten(const std::string&) override {}
    void SourceDone(const std::string&) override {}
    // Answering false lets a timed build run to its end.
    bool Interrupted() override { return false; }
};

// Calls the work five times in a row, so the work must be repeatable and reset any total it keeps.
template <typename Work>
double MedianSeconds(Work work) {
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        // The steady clock cannot jump when the system time is set.
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // The middle of five sorted times: 1.0, 1.1, 1.2, 1.3 and 9.0 give 1.2, so one stalled run
    // does not shift the result.
    return times[2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tarnwick_site_bench SOURCE_DIR\n";
        return 2;
    }
    const fs::path dir(argv[1]);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // The comparison is case-sensitive: a.lsp is taken, a.LSP is not.
        if (entry.is_regular_file() && entry.path().extension() == ".lsp") files.push_back(entry.path());
    }
    // Directory iteration has no promised order; sorting gives both lists the same order on each
    // run.
    std::sort(files.begin(), files.end());

    const fs::path out = fs::temp_directory_path() / "tarnwick-site-bench";
    // Clears what an earlier, broken-off run may have left. The folder is not cleared between the
    // five builds, so later ones meet the pages of the first.
    fs::remove_all(out);
    std::vector<site::SiteSource> given;
    std::vector<site::SourceEntry> entries;
    for (const fs::path& f : files) {
        const fs::path rel = f.lexically_relative(dir);
        fs::path page = out / rel;
        page.replace_extension(".htm");
        fs::create_directories(page.parent_path());
        given.push_back({f.string(), page.string()});

        site::SourceEntry e;
        e.source = f.string();
        e.sourceRel = rel.generic_string();
        e.pageRel = fs::path(rel).replace_extension(".htm").generic_string();
        e.location = fs::absolute(f).lexically_normal().generic_string();
        // Binary mode hands the decoder the bytes unchanged, line ends included.
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        e.facts = lisp::CollectFacts(html5::DecodeSource(bytes, {}).Text());
        e.read = true;
        site::PrepareTexts(e);
        entries.push_back(std::move(e));
    }

    site::SiteOptions options;
    options.root = out.string();
    options.jobs = 1;
    QuietHost host;
    const double whole = MedianSeconds([&] { site::BuildSite(given, options, host); });

    // The link table and the numbers are made once, outside the timed work, so their cost is not
    // in the second figure.
    const site::LinkTable links(entries);
    const std::vector<std::size_t> numbers = site::DefinitionNumbers(entries);
    std::size_t indexBytes = 0, jsonBytes = 0;
    const double extras = MedianSeconds([&] {
        std::vector<std::string> rows(entries.size());
        std::vector<site::SymbolParts> parts(entries.size());
        for (std::size_t s = 0; s < entries.size(); ++s) {
            rows[s] = site::IndexRow(entries, links, s);
            site::SymbolsOfSource(entries, links, s, numbers, parts[s]);
        }
        std::string indexText;
        // Reset in each run, or the sizes would add up over all five.
        indexBytes = 0;
        for (const std::string_view piece : site::IndexPage(entries, links, {}, rows, indexText)) indexBytes += piece.size();
        jsonBytes = 0;
        for (const std::string_view piece : site::SymbolsJsonPieces(parts)) jsonBytes += piece.size();
    });
    fs::remove_all(out);

    // Sizes are whole KiB rounded down: 2047 bytes show as 1 KiB.
    std::cout << "site_bench: " << files.size() << " sources, one worker\n"
              << "  whole site build           " << whole << " s\n"
              << "  index.html + symbols.json  " << extras << " s (" << 100.0 * extras / whole << " % of the build; "
              << indexBytes / 1024 << " KiB + " << jsonBytes / 1024 << " KiB)\n";
    return 0;
}
