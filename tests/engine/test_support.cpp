// Helpers shared by the engine tests.
#include "test_support.hpp"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "html_converter.hpp"
#include "line_scanner.hpp"
#include "page_cursor.hpp"

namespace tarnwick::test {

namespace fs = std::filesystem;

// The order matters: one reset, ten steps, then the status text, twelve events in all.
std::vector<std::string> GoodJobEvents() {
    std::vector<std::string> events{"reset"};
    events.insert(events.end(), 10, "step");
    events.emplace_back("status:Conversion Complete!");
    return events;
}

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    // The call creates the directory and overwrites the six X's in place, so the string must be
    // writable and holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = fs::canonical(pattern);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    fs::remove_all(m_path, ignored);
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ToDisk(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // A carriage return is added before every line feed, even one that already has one: CR LF
        // becomes CR CR LF.
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::string ConvertSource(std::string_view source, bool visualLisp) {
    std::string page;
    CHtmlConverter converter;
    converter.m_fileIn.OpenMemory(source);
    converter.m_fileOut.OpenMemory(&page);
    converter.AddLispKeywords();
    if (visualLisp) converter.AddVisualLispKeywords();
    // Only the body is converted, so the result has no page frame. Both files and the keywords
    // must be set up first.
    converter.ConvertBody();
    converter.CloseFiles();
    return page;
}

std::string ConvertSourceByLines(std::string_view source, bool visualLisp) {
    std::string page;
    CHtmlConverter c;
    c.m_fileOut.OpenMemory(&page);
    c.AddLispKeywords();
    if (visualLisp) c.AddVisualLispKeywords();
    // This path calls the line conversion directly, so it sets the scanner flags to zero itself.
    c.m_bInString = c.m_bInComment = c.m_bCommentOpen = c.m_bInNumber = c.m_bEscaped = c.m_bStringStart =
        c.m_bInWord = 0;
    // The text ends at the first NUL. Without one, find returns npos and substr keeps the whole
    // source.
    const std::string_view text = source.substr(0, source.find('\0'));
    if (!text.empty()) {
        PageCursor out = PageCursor::Start(c.m_fileOut, kByteRoom);
        ConvertLines(c, text, 0, text.size() + 1, out, 0, ScanState{0, 0, 0, 0, true});
        out.Done();
    }
    c.m_fileOut.Close();
    return page;
}

std::size_t OpenDescriptorCount() {
    std::size_t n = 0;
    // The iterator's own descriptor may be among those listed, but equally in each call, so two
    // counts can be compared.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    // The unsigned type matters: a negative char would be widened with its sign and print as more
    // than two hex digits. Backslashes are doubled so that they cannot be mistaken for an escape.
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

std::vector<quiet::Width> OfferedWidths() {
    std::vector<quiet::Width> widths;
    for (quiet::Width width : quiet::kWidths) {
        // The order of the width list is kept; a test expects the base width first.
        if (quiet::Offered(width)) widths.push_back(width);
    }
    return widths;
}

}  // namespace tarnwick::test
