// The background image copied beside the pages.
#include "background_image.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "shown_names.hpp"
#include "tarnwick/files/file_error.hpp"
#include "tarnwick/files/file_layer.hpp"

namespace fs = std::filesystem;

namespace tarnwick::cli {

namespace {

// Loads the background image into memory once, checks that its copies would not displace anything
// in the plan, and writes it into the output folders. The bytes filled in by ReadBackgroundImage
// are what CopyBackgroundImage compares and writes, so the read has to succeed first. The conflict
// check and the copy both form a target from the folder and the image's file name alone, and must
// keep doing so alike.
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

// Writes the image through the file layer: to a temporary beside `path` that replaces
// whatever has the name (an older image, a link) only when whole. The cause of a failure,
// or nothing.
std::string WriteWhole(const std::string& path, const std::string& bytes, const FileIdentity& image) {
    PageFile file;
    if (!file.Open(path, image)) return file.OpenError() != 0 ? SystemErrorText(file.OpenError()) : std::strerror(EIO);
    try {
        file.WriteBytes(bytes);
        file.Close();
    } catch (const FileError& e) {
        return e.reason();
    }
    return {};
}

}  // namespace

std::optional<std::string> ReadBackgroundImage(const std::string& path, std::string& bytes) {
    std::error_code ec;
    // Checked before opening, since some systems let a directory be opened and fail only at the
    // read. Links are followed, so a link to a regular file is accepted.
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
        // The image's own folder is no conflict. The normalized paths match spellings such as
        // img/./bg.png and img/bg.png; equivalent also sees through links. Its error code form
        // returns false for a target that does not exist instead of throwing.
        if (target.lexically_normal() == fs::path(path).lexically_normal() || fs::equivalent(target, path, ec)) continue;
        if (const auto taken = PlaceTaken(plan, target.string())) return "its copy would take the place of " + *taken;
    }
    return std::nullopt;
}

std::size_t CopyBackgroundImage(const std::string& path, const std::string& bytes,
                                const std::set<std::string>& folders, Console& console) {
    const fs::path name = fs::path(path).filename();
    const FileIdentity image = IdentityOfPath(path);
    std::size_t failures = 0;
    for (const std::string& folder : folders) {
        const fs::path target = fs::path(folder) / name;
        std::string there;
        // Equal bytes need no write, which also keeps the image itself untouched when its folder
        // is in the set. A target that cannot be read counts as different and is written.
        if (ReadWhole(target.string(), there) == 0 && there == bytes) continue;
        if (const std::string cause = WriteWhole(target.string(), bytes, image); !cause.empty()) {
            console.Error("tarnwick: " + Shown(target.string()) + ": cannot copy the background image: " + cause);
            // A failure is counted and the loop goes on, so one bad folder does not cost the
            // others their copy.
            ++failures;
        }
    }
    return failures;
}

}  // namespace tarnwick::cli
