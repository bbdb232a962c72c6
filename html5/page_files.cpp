// Source and page files for the html5 format: the source read and the pages written
// through the file layer, bytes as they stand.
#include "tarnwick/html5/page_files.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "tarnwick/files/file_error.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/html5/page_writer.hpp"

namespace tarnwick::html5 {

namespace fs = std::filesystem;

std::optional<SourceFile> ReadSourceFile(const std::string& path, int& errorCode) {
    errorCode = 0;
    auto file = std::make_unique<InputFile>();
    if (!file->Open(path)) {
        errorCode = file->OpenError();
        return std::nullopt;
    }
    SourceFile source;
    source.bytes = file->ReadWhole();
    source.m_file = std::move(file);
    std::error_code ec;
    const auto time = fs::last_write_time(fs::path(path), ec);
    if (!ec) {
        const auto system = std::chrono::file_clock::to_sys(time);
        source.modified = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
    }
    return source;
}

namespace {

// Opens `page` for `path`. False when it cannot be made (errorCode: the file layer's
// code) or when its name leads to the source (errorCode 0).
bool OpenPage(PageFile& page, const std::string& path, const FileIdentity& source, int& errorCode) {
    errorCode = 0;
    if (page.Open(path, source)) return true;
    if (!page.OpenFoundSource()) errorCode = page.OpenError();
    return false;
}

bool OpenPage(PageFile& page, const std::string& path, const std::string& sourcePath, int& errorCode) {
    return OpenPage(page, path, sourcePath.empty() ? FileIdentity{} : IdentityOfPath(sourcePath), errorCode);
}

// A guess at the size of a text's page: the head with its stylesheet, and about twice the
// text (each line's anchor and gutter link, each token's tags); room that a smaller page
// does not take is not touched.
std::size_t ExpectedPageBytes(std::string_view text) { return 8 * 1024 + 2 * text.size(); }

}  // namespace

bool WritePageFile(const std::string& path, std::string_view bytes, const std::string& sourcePath, int& errorCode) {
    return WritePageFile(path, std::span<const std::string_view>(&bytes, 1), sourcePath, errorCode);
}

bool WritePageFile(const std::string& path, std::span<const std::string_view> pieces, const std::string& sourcePath,
                   int& errorCode) {
    PageFile page;
    if (!OpenPage(page, path, sourcePath, errorCode)) return false;
    for (const std::string_view piece : pieces) page.WriteBytes(piece);
    page.Close();
    return true;
}

bool WritePageFile(const std::string& path, std::string_view text, const PageOptions& options,
                   const Annotations* notes, const std::string& sourcePath, int& errorCode) {
    PageFile page;
    if (!OpenPage(page, path, sourcePath, errorCode)) return false;
    page.Expect(ExpectedPageBytes(text));
    WritePage(page, text, options, notes);
    page.Close();
    return true;
}

bool WritePageFile(const std::string& path, std::string_view text, const PageOptions& options,
                   const SourceFile& source, int& errorCode) {
    PageFile page;
    if (!OpenPage(page, path, source.Identity(), errorCode)) return false;
    page.Expect(ExpectedPageBytes(text));
    WritePage(page, text, options);
    source.CheckWhole();
    page.Close();
    return true;
}

}  // namespace tarnwick::html5
