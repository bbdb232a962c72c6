// The engine's only platform code: the source read whole as bytes, the page written in
// text mode (each LF stored as CR LF) through one buffer; this platform's path rules
// (NativePathRules) are defined beside them.
// One implementation file per platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwick/path_rules.hpp"

namespace tarnwick {

// Identity of an open file, to tell whether two paths name the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool known = false;
};

class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Opens for reading only, not shared while open. False when the file cannot be opened
    // or is no regular file.
    bool Open(const std::string& path) noexcept;
    // Serves the given bytes as the file's contents (benchmarks and tests).
    void OpenMemory(std::string_view contents);
    bool IsOpen() const noexcept;
    // Reads the whole file from its start; throws FileError.
    std::string ReadAll();
    // The same bytes, held by the file until Close: a large file goes into memory that
    // the platform can hand out in large pages. Throws FileError.
    std::string_view ReadWhole();
    void Close() noexcept;
    const FileIdentity& Identity() const noexcept { return m_identity; }
    const std::string& Path() const noexcept { return m_path; }
    // The system error code of the last failed Open; 0 when none is known.
    int OpenError() const noexcept { return m_openError; }

private:
    int m_openError = 0;
    std::intptr_t m_handle = -1;
    bool m_memory = false;
    std::string_view m_contents;
    std::string m_path;
    FileIdentity m_identity;
    // What ReadWhole holds: a platform block (m_block, m_blockSize) or a string.
    char* m_block = nullptr;
    std::size_t m_blockSize = 0;
    std::string m_whole;
};

class PageFile {
public:
    PageFile() = default;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    // Writes out what is still buffered, ignoring errors, and closes.
    ~PageFile();

    // Creates the page, or empties it when it exists. False when it cannot be opened,
    // and when it is the same file as `source` (which then stays untouched).
    bool Open(const std::string& path, const FileIdentity& source) noexcept;
    // Collects the page in `target` instead of a file (benchmarks and tests).
    void OpenMemory(std::string* target);
    bool IsOpen() const noexcept;
    // Text-mode write: every LF is stored as CR LF. Throws FileError.
    void Write(std::string_view text);
    // Direct access for the body's writer, which stores its own CR LF pairs: the free
    // part of the page buffer, from the returned pointer up to `limit`, with at least
    // `size` (at most kRoomLimit) bytes; the buffer is written out first when it has
    // less. Throws FileError.
    char* Room(std::size_t size, char*& limit);
    // Takes the bytes from the free part's start up to `end` as written.
    void Commit(const char* end) noexcept { m_used = static_cast<std::size_t>(end - m_buffer.data()); }
    static constexpr std::size_t kRoomLimit = 64 * 1024;
    // Writes out the buffer and closes; throws FileError.
    void Close();
    // The system error code of the last failed Open; 0 when none is known.
    int OpenError() const noexcept { return m_openError; }

private:
    int m_openError = 0;
    void Flush();
    void MakeRoom(std::size_t size);
    void Discard() noexcept;

    std::intptr_t m_handle = -1;
    std::string* m_memory = nullptr;
    std::string m_buffer;  // grows to its full size; bytes [0, m_used) wait to be written
    std::size_t m_used = 0;
    std::string m_path;
};

}  // namespace tarnwick
