// Source and page files for the html5 format: the source read with the standard
// library's files, the pages written through the file layer, bytes as they stand.
#include "tarnwick/html5/page_files.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "tarnwick/files/file_error.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/html5/page_writer.hpp"

namespace tarnwick::html5 {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Throw(const std::string& path, int error) {
    const FileError::Cause cause = error == ENOSPC ? FileError::Cause::DiskFull
                                   : error == EACCES ? FileError::Cause::AccessDenied
                                   : error == EIO    ? FileError::Cause::HardIO
                                                     : FileError::Cause::Generic;
    throw FileError(cause, path, error, std::generic_category().message(error));
}

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::optional<SourceFile> ReadSourceFile(const std::string& path, int& errorCode) {
    errorCode = 0;
    std::error_code ec;
    if (fs::is_directory(fs::path(path), ec)) {
        errorCode = EISDIR;
        return std::nullopt;
    }
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        errorCode = errno;
        return std::nullopt;
    }
    SourceFile source;
    // Room for the size the system reports (and the byte that shows the end), so that a
    // large source is not copied as it grows; the read still goes on to the end of file.
    if (const std::uintmax_t size = fs::file_size(fs::path(path), ec); !ec && size < (std::uintmax_t{1} << 40)) {
        source.bytes.reserve(static_cast<std::size_t>(size) + 1);
    }
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
        source.bytes.append(buffer, n);
        if (n < sizeof buffer) break;
    }
    if (std::ferror(f.get())) Throw(path, errno != 0 ? errno : EIO);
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
bool OpenPage(PageFile& page, const std::string& path, const std::string& sourcePath, int& errorCode) {
    errorCode = 0;
    const FileIdentity source = sourcePath.empty() ? FileIdentity{} : IdentityOfPath(sourcePath);
    if (page.Open(path, source)) return true;
    if (!page.OpenFoundSource()) errorCode = page.OpenError();
    return false;
}

}  // namespace

bool WritePageFile(const std::string& path, std::string_view bytes, const std::string& sourcePath, int& errorCode) {
    PageFile page;
    if (!OpenPage(page, path, sourcePath, errorCode)) return false;
    page.WriteBytes(bytes);
    page.Close();
    return true;
}

bool WritePageFile(const std::string& path, std::string_view text, const PageOptions& options,
                   const Annotations* notes, const std::string& sourcePath, int& errorCode) {
    PageFile page;
    if (!OpenPage(page, path, sourcePath, errorCode)) return false;
    WritePage(page, text, options, notes);
    page.Close();
    return true;
}

}  // namespace tarnwick::html5
