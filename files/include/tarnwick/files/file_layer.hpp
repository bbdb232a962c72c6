// The file layer, the only platform code of the rooms that read sources and write pages:
// the source read whole as bytes, the page written through one buffer (in text mode, each
// LF stored as CR LF, or as its bytes stand) to a temporary that takes the page's name
// when whole. One implementation file per platform.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Identity of an open file, to tell whether two paths name the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool known = false;
};

// The identity of the file that `path` names, links followed; unknown when it cannot be
// seen.
FileIdentity IdentityOfPath(const std::string& path) noexcept;

// The system's text for an error code of this layer (OpenError, FileError::osError),
// e.g. "No such file or directory".
std::string SystemErrorText(int code);

// The cause of a failed InputFile::Open as a message gives it: "not a regular file" for
// a device or a FIFO that the open refused, else SystemErrorText.
std::string OpenErrorText(int code);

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
    // The same bytes, held by the file until Close: a large file may be a view of the
    // file itself. Throws FileError.
    std::string_view ReadWhole();
    // Throws FileError when the file was cut short, or failed to read, while the bytes
    // of ReadWhole were read: they then end in zero bytes where the file did. A caller
    // checks before it takes them for the whole file.
    void CheckWhole() const;
    void Close() noexcept;
    const FileIdentity& Identity() const noexcept { return m_identity; }
    const std::string& Path() const noexcept { return m_path; }
    // The system error code of the last failed Open; 0 when none is known.
    int OpenError() const noexcept { return m_openError; }

private:
    enum CloseWhat { CloseMapping, CloseAll };
    void Close(CloseWhat what) noexcept;

    int m_openError = 0;
    std::intptr_t m_handle = -1;
    std::size_t m_reportedSize = 0;  // the size the system gave at Open
    bool m_memory = false;
    std::string_view m_contents;
    std::string m_path;
    FileIdentity m_identity;
    // What ReadWhole holds: a platform block (m_block, m_blockSize), a block of the heap
    // (m_heap) or a string.
    char* m_block = nullptr;
    std::size_t m_blockSize = 0;
    std::size_t m_mappedSlot = static_cast<std::size_t>(-1);  // of a block that maps the file
    std::unique_ptr<char[]> m_heap;
    std::string m_whole;
};

// A page is written to a temporary file in its own folder and takes the page's name only
// when it is complete: a page that fails leaves the previous page as it was, and a name
// that is a link is replaced, never written through. A page larger than one buffer is
// written by a thread of the file layer while the conversion fills the next buffer.
class PageFile {
public:
    PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    // Abandons a page that was not closed: its temporary is removed, the previous page stays.
    ~PageFile();

    // Starts the page: a temporary beside `path`. False when the page cannot be made: its
    // folder is missing or refuses new files, the name is a folder or a page that may not
    // be replaced (read-only, in use), or it is the same file as `source` (which stays
    // untouched). A device or a pipe of that name is written directly.
    bool Open(const std::string& path, const FileIdentity& source) noexcept;
    // Collects the page in `target` instead of a file (benchmarks and tests).
    void OpenMemory(std::string* target);
    bool IsOpen() const noexcept;
    // Before the page's first byte: room at once for a page of about `bytes` (up to the full
    // buffer), where the buffer would grow to it step by step, each step a copy of what it
    // holds. Throws std::bad_alloc.
    void Expect(std::size_t bytes);
    // Text-mode write: every LF is stored as CR LF. Throws FileError.
    void Write(std::string_view text);
    // The bytes as they stand. Throws FileError.
    void WriteBytes(std::string_view bytes);
    // Direct access for the body's writer, which stores its own CR LF pairs: the free
    // part of the page buffer, from the returned pointer up to `limit`, with at least
    // `size` (at most kRoomLimit) bytes; the buffer is written out first when it has
    // less. Throws FileError.
    char* Room(std::size_t size, char*& limit);
    // Takes the bytes from the free part's start up to `end` as written.
    void Commit(const char* end) noexcept { m_buffer.used = static_cast<std::size_t>(end - m_buffer.bytes.get()); }
    static constexpr std::size_t kRoomLimit = 64 * 1024;
    // Writes out the buffer, closes, and gives the page its name, replacing what had it.
    // Throws FileError; the temporary is then removed and the previous page stays.
    void Close();
    // The system error code of the last failed Open; 0 when none is known.
    int OpenError() const noexcept { return m_openError; }
    // Whether the last Open failed because the page's name leads to `source`.
    bool OpenFoundSource() const noexcept { return m_openFoundSource; }
    // Where the page is written until Close: empty for a memory target, a device, or a
    // temporary without a name.
    const std::string& TemporaryPath() const noexcept { return m_tempPath; }

    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    class Writer;

    // Full-size buffers shared by the pieces of one page that several threads write: taken
    // by a page that collects pieces, given back once their bytes are written. Thread-safe.
    class BufferPool {
    public:
        // A buffer with nothing used: one given back, else a new one.
        Buffer Take();
        void Give(Buffer b);

    private:
        std::mutex m_mutex;
        std::vector<Buffer> m_free;
    };
    // Collects the page's bytes in buffers from `pool`, kept in order for another page to
    // write (AppendPieces), instead of writing them anywhere.
    void OpenPieces(BufferPool& pool);
    // The buffers collected so far, in order, the one being filled with them; the page
    // goes on collecting into new ones.
    std::vector<Buffer> TakePieces();
    // Writes the bytes of `pieces` after those of the page, handing the buffers over as
    // they are (no copy); the ones written go back to `pool`, and `pieces` is left empty.
    // Throws FileError.
    void AppendPieces(std::vector<Buffer>& pieces, BufferPool& pool);

private:
    void MakeRoom(std::size_t size);
    void HandOver();
    void Abandon() noexcept;
    // The end of a platform's Open: takes the open handle of the temporary: a named one
    // (`tempPath`), an unnamed one (`unnamed`, which no crash can leave behind), or none
    // for a device written directly. `nameTaken`: whether an entry had the page's name
    // when Open looked. False when memory runs out, the handle then closed and the
    // temporary removed.
    bool Begin(std::intptr_t handle, const std::string& path, const std::string& tempPath,
               bool unnamed = false, bool nameTaken = true) noexcept;

    int m_openError = 0;
    bool m_openFoundSource = false;
    std::intptr_t m_handle = -1;
    std::string* m_memory = nullptr;
    BufferPool* m_pool = nullptr;   // a page of pieces: its buffers come from here
    std::vector<Buffer> m_pieces;   // a page of pieces: its full buffers, in order
    Buffer m_buffer;  // grows to its full size; bytes [0, used) wait to be written
    std::unique_ptr<Writer> m_writer;  // from the page's first full buffer on
    std::string m_path;
    std::string m_tempPath;
    bool m_unnamed = false;
    bool m_nameTaken = true;
    std::size_t m_pendingSlot = static_cast<std::size_t>(-1);  // none
};

}  // namespace tarnwick
