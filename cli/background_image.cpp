// The background image copied beside the pages.
#include "background_image.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "shown_names.hpp"

namespace fs = std::filesystem;

namespace tarnwick::cli {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The whole file, or the system error that stopped the read.
int ReadWhole(const std::string& path, std::string& bytes) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return errno;
    bytes.clear();
    char block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) bytes.append(block, got);
    return std::ferror(file.get()) ? (errno != 0 ? errno : EIO) : 0;
}

int WriteWhole(const std::string& path, const std::string& bytes) {
    errno = 0;
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (raw == nullptr) return errno;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
    const int writeError = written ? 0 : (errno != 0 ? errno : EIO);
    errno = 0;
    const bool closed = std::fclose(raw) == 0;
    if (writeError != 0) return writeError;
    return closed ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace

std::optional<std::string> ReadBackgroundImage(const std::string& path, std::string& bytes) {
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(path), ec);
    std::string cause;
    if (ec) {
        cause = ec.message();
    } else if (!fs::is_regular_file(status)) {
        cause = fs::is_directory(status) ? std::strerror(EISDIR) : "not a regular file";
    } else if (const int error = ReadWhole(path, bytes); error != 0) {
        cause = std::strerror(error);
    } else {
        return std::nullopt;
    }
    return "tarnwick: " + Shown(path) + ": cannot read the background image: " + cause;
}

std::optional<std::string> BackgroundConflict(const std::string& path, const std::set<std::string>& folders,
                                              const Plan& plan) {
    const fs::path name = fs::path(path).filename();
    for (const std::string& folder : folders) {
        const fs::path target = fs::path(folder) / name;
        std::error_code ec;
        if (target.lexically_normal() == fs::path(path).lexically_normal() || fs::equivalent(target, path, ec)) continue;
        if (const auto taken = PlaceTaken(plan, target.string())) return "its copy would take the place of " + *taken;
    }
    return std::nullopt;
}

std::size_t CopyBackgroundImage(const std::string& path, const std::string& bytes,
                                const std::set<std::string>& folders, Console& console) {
    const fs::path name = fs::path(path).filename();
    std::size_t failures = 0;
    for (const std::string& folder : folders) {
        const fs::path target = fs::path(folder) / name;
        std::string there;
        if (ReadWhole(target.string(), there) == 0 && there == bytes) continue;
        // Written beside, then renamed into place: an image of that name is replaced
        // whole or not at all.
        const fs::path temporary = fs::path(target).concat(".tarnwick-new");
        std::string cause;
        std::error_code ec;
        if (const int error = WriteWhole(temporary.string(), bytes); error != 0) {
            cause = std::strerror(error);
        } else if (fs::rename(temporary, target, ec); ec) {
            cause = ec.message();
        }
        if (!cause.empty()) {
            fs::remove(temporary, ec);
            console.Error("tarnwick: " + Shown(target.string()) + ": cannot copy the background image: " + cause);
            ++failures;
        }
    }
    return failures;
}

}  // namespace tarnwick::cli
