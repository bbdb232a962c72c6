// The files of an html5 page: its source read whole with its modification time, and the
// page written as it stands (LF line ends on every platform) through the file layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/html5/page_writer.hpp"

namespace tarnwick::html5 {

// A source read whole, as InputFile::ReadWhole reads it: its bytes are held by it, in memory
// of its own or, for a large file, as a mapping of the file itself, which stays open (and
// on Windows not shared) until the SourceFile goes.
class SourceFile {
public:
    std::string_view bytes;                // valid while this SourceFile is
    std::optional<std::int64_t> modified;  // seconds since 1970 (UTC)

    const FileIdentity& Identity() const noexcept { return m_file->Identity(); }
    // Throws FileError when the file was cut short, or failed to read, while it was mapped:
    // the bytes then end in zero bytes where the file did. Checked once the bytes have been
    // used, before what was made of them is kept.
    void CheckWhole() const { m_file->CheckWhole(); }

private:
    friend std::optional<SourceFile> ReadSourceFile(const std::string& path, int& errorCode);
    std::unique_ptr<InputFile> m_file;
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
// The same for the page of a text from `source`, open while the page is written: the page
// never takes the place of the source's own file, and a source that was cut short while it
// was read (SourceFile::CheckWhole) fails the page, which then leaves the previous page.
bool WritePageFile(const std::string& path, std::string_view text, const PageOptions& options,
                   const SourceFile& source, int& errorCode);

}  // namespace tarnwick::html5
