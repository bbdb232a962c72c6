// Source and page files for the html5 format, with the standard library's files: bytes
// in and out as they stand.
#include "tarnwick/html5/page_files.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "tarnwick/file_error.hpp"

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

bool WritePageFile(const std::string& path, std::string_view page, const std::string& sourcePath, int& errorCode) {
    errorCode = 0;
    std::error_code ec;
    if (fs::equivalent(fs::path(path), fs::path(sourcePath), ec) && !ec) return false;
    const std::string temporary = path + ".tarnwick-tmp";
    File f(std::fopen(temporary.c_str(), "wb"));
    if (!f) {
        errorCode = errno;
        return false;
    }
    const bool written = std::fwrite(page.data(), 1, page.size(), f.get()) == page.size();
    const int writeError = errno;
    const bool closed = std::fclose(f.release()) == 0;
    if (!written || !closed) {
        const int error = !written ? writeError : errno;
        std::remove(temporary.c_str());
        Throw(path, error != 0 ? error : EIO);
    }
    fs::rename(fs::path(temporary), fs::path(path), ec);
    if (ec) {
        std::remove(temporary.c_str());
        Throw(path, ec.value());
    }
    return true;
}

}  // namespace tarnwick::html5
