// The files of an html5 page: its source read whole with its modification time, and the
// page written as it stands (LF line ends on every platform).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::html5 {

struct SourceFile {
    std::string bytes;
    std::optional<std::int64_t> modified;  // seconds since 1970 (UTC)
};

// Reads a source whole. Nothing when it cannot be opened (errorCode: the system's
// code); a read error throws FileError.
std::optional<SourceFile> ReadSourceFile(const std::string& path, int& errorCode);

// Writes `page` to `path`, through a temporary beside it that replaces the page once
// written whole, so that a failed write leaves an earlier page as it was. False, with
// nothing written, when the page cannot be created (errorCode: the system's code) or
// when it is the file `sourcePath` itself (errorCode 0). A write error throws FileError.
bool WritePageFile(const std::string& path, std::string_view page, const std::string& sourcePath, int& errorCode);

}  // namespace tarnwick::html5
