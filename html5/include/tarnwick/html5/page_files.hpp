// The files of an html5 page: its source read whole with its modification time, and the
// page written as it stands (LF line ends on every platform) through the file layer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/html5/page_writer.hpp"

namespace tarnwick::html5 {

struct SourceFile {
    std::string bytes;
    std::optional<std::int64_t> modified;  // seconds since 1970 (UTC)
};

// Reads a source whole, through the file layer's InputFile: to its end whatever size the
// system reports, and never a device or a FIFO (whose open or read could wait for ever).
// Nothing when it cannot be opened (errorCode: the file layer's code, its text by
// OpenErrorText); a read error throws FileError.
std::optional<SourceFile> ReadSourceFile(const std::string& path, int& errorCode);

// Writes `bytes` to `path` through a temporary beside it that takes the page's name once
// written whole (the file layer's PageFile): a failed write leaves an earlier page as it
// was, a link in the page's place is replaced, not written through. False, with nothing
// written, when the page cannot be created (errorCode: the file layer's system code, its
// text by SystemErrorText) or when its name leads to the file `sourcePath` (errorCode 0).
// A write error throws FileError.
bool WritePageFile(const std::string& path, std::string_view bytes, const std::string& sourcePath, int& errorCode);
// The same for bytes in pieces, written one after the other (never joined in memory).
bool WritePageFile(const std::string& path, std::span<const std::string_view> pieces, const std::string& sourcePath,
                   int& errorCode);

// The same for the page of `text` (WritePage), written as it is made.
bool WritePageFile(const std::string& path, std::string_view text, const PageOptions& options,
                   const Annotations* notes, const std::string& sourcePath, int& errorCode);

}  // namespace tarnwick::html5
