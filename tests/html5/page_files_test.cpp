// A source read whole and the page of its text written beside it: the page takes its name
// only when it is whole and its source was read whole, and never the source's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tarnwick/files/file_error.hpp"
#include "tarnwick/html5/page_files.hpp"
#include "tarnwick/html5/source_text.hpp"

namespace fs = std::filesystem;

namespace tarnwick::html5 {
namespace {

class Scratch {
public:
    Scratch() {
        std::random_device random;
        m_path = fs::temp_directory_path() / ("tarnwick-page-files-" + std::to_string(random()));
        fs::create_directories(m_path);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string operator/(const char* name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Small sources are read into memory, large ones (8 MiB on) mapped; a mapped source whose
// file is cut short while its page is written reads as zero bytes past the cut, which
// must not reach the page's name.
TEST(PageFilesTest, APageIsWrittenWholeOrLeavesThePreviousPage) {
    struct Case {
        const char* what;
        std::size_t size;
        bool cut;           // the file cut to 1 MiB once the text is decoded
        bool pageIsSource;  // the page's path names the source
    };
    const Case cases[] = {
        {"small source", 5000, false, false},
        {"large source", (9u << 20) + 123, false, false},
#ifndef _WIN32  // a source open for reading is not shared there: it cannot be cut meanwhile
        {"large source cut short", (9u << 20) + 123, true, false},
#endif
        {"page named as its source", 5000, false, true},
    };
    const Scratch dir;
    const std::string source = dir / "a.lsp";
    const std::string pagePath = dir / "a.htm";
    for (const Case& c : cases) {
        std::string text;
        while (text.size() < c.size) text += "(setq a \"b<c\") ; d&e\r\n";
        text.resize(c.size);
        Write(source, text);
        Write(pagePath, "the previous page");
        int error = -1;
        const std::optional<SourceFile> file = ReadSourceFile(source, error);
        ASSERT_TRUE(file.has_value()) << c.what;
        EXPECT_EQ(error, 0) << c.what;
        EXPECT_TRUE(file->bytes == text) << c.what;
        const SourceText decoded = DecodeSource(file->bytes, Encoding{});
        if (c.cut) fs::resize_file(source, 1u << 20);
        PageOptions options;
        options.title = "a.lsp";
        const std::string page = c.pageIsSource ? source : pagePath;
        if (c.cut) {
            EXPECT_THROW(WritePageFile(page, decoded.Text(), options, *file, error), FileError) << c.what;
            EXPECT_EQ(Read(pagePath), "the previous page") << c.what;
        } else if (c.pageIsSource) {
            EXPECT_FALSE(WritePageFile(page, decoded.Text(), options, *file, error)) << c.what;
            EXPECT_EQ(error, 0) << c.what;
            EXPECT_TRUE(Read(source) == text) << c.what;
        } else {
            ASSERT_TRUE(WritePageFile(page, decoded.Text(), options, *file, error)) << c.what;
            std::string expected;
            WritePage(expected, text, options);
            EXPECT_TRUE(Read(pagePath) == expected) << c.what;
        }
    }
}

}  // namespace
}  // namespace tarnwick::html5
