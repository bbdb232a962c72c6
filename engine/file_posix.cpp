// The file layer on POSIX systems: file descriptors, paths with "/" and no lead bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "tarnwick/file_error.hpp"
#include "file_layer.hpp"
#include "file_platform.hpp"

namespace tarnwick {

namespace {

FileError::Cause CauseOf(int error) {
    switch (error) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return FileError::Cause::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileError::Cause::AccessDenied;
        case EIO:
            return FileError::Cause::HardIO;
        case EFBIG:
            return FileError::Cause::FileTooLarge;
        default:
            return FileError::Cause::Generic;
    }
}

[[noreturn]] void Throw(int error, const std::string& path) {
    throw FileError(CauseOf(error), path, error, std::generic_category().message(error));
}

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

PathRules NativePathRules() { return PathRules{'/', nullptr}; }

namespace platform {

void WriteAll(std::intptr_t handle, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t n = ::write(Fd(handle), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno, path);
        }
        if (n == 0) Throw(EIO, path);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void CloseHandle(std::intptr_t handle, const std::string& path) {
    if (::close(Fd(handle)) != 0 && errno != EINTR) Throw(errno, path);
}

void CloseQuietly(std::intptr_t handle) noexcept { ::close(Fd(handle)); }

}  // namespace platform

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) noexcept {
    Close();
    m_openError = ENOENT;
    if (path.empty()) return false;
    // Without O_NONBLOCK the open of a FIFO would wait for a writer; it is no source.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_openError = errno;
        return false;
    }
    struct stat st {};
    // A folder or a device is no source.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_openError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    m_openError = 0;
    m_handle = fd;
    m_identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
    try {
        m_path = path;
    } catch (...) {
        Close();
        return false;
    }
    return true;
}

std::string InputFile::ReadAll() {
    if (m_memory) return std::string(m_contents);
    struct stat st {};
    if (::fstat(Fd(m_handle), &st) != 0) Throw(errno, m_path);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pread(Fd(m_handle), text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno, m_path);
        }
        if (n == 0) break;  // the file got shorter while it was read
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return text;
}

std::string_view InputFile::ReadWhole() {
    if (m_memory) return m_contents;
    struct stat st {};
    if (::fstat(Fd(m_handle), &st) != 0) Throw(errno, m_path);
    const auto size = static_cast<std::size_t>(st.st_size);
    // Small files take the heap, whose memory is used again from job to job. A large one
    // gets a mapping of its own in 2 MiB pages, which saves the system a page fault for
    // every 4 KiB read into it.
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    if (size < 4 * kLargePage) {
        m_whole = ReadAll();
        return m_whole;
    }
    const std::size_t blockSize = (size + kLargePage - 1) & ~(kLargePage - 1);
    void* block = ::mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    if (m_block != nullptr) ::munmap(m_block, m_blockSize);
    m_block = static_cast<char*>(block);
    m_blockSize = blockSize;
#ifdef MADV_HUGEPAGE
    ::madvise(block, blockSize, MADV_HUGEPAGE);  // only advice: without it the read still works
#endif
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(Fd(m_handle), m_block + done, size - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno, m_path);
        }
        if (n == 0) break;  // the file got shorter while it was read
        done += static_cast<std::size_t>(n);
    }
    return std::string_view(m_block, done);
}

void InputFile::Close() noexcept {
    if (m_block != nullptr) ::munmap(m_block, m_blockSize);
    m_block = nullptr;
    m_blockSize = 0;
    m_whole = std::string();
    if (m_handle != -1) ::close(Fd(m_handle));
    m_handle = -1;
    m_memory = false;
    m_contents = {};
    m_identity = {};
}

bool PageFile::Open(const std::string& path, const FileIdentity& source) noexcept {
    Discard();
    m_openError = ENOENT;
    if (path.empty()) return false;
    // Opened without truncation first, so that a page that is the source itself is
    // recognised before a byte of it is lost.
    // O_NONBLOCK makes the open of a FIFO without a reader fail instead of waiting for
    // one; writes are made blocking again once the page is open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        m_openError = errno;
        return false;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        m_openError = errno;
        ::close(fd);
        return false;
    }
    struct stat st {};
    const bool sameAsSource = ::fstat(fd, &st) == 0 && source.known &&
                              static_cast<std::uint64_t>(st.st_dev) == source.device &&
                              static_cast<std::uint64_t>(st.st_ino) == source.index;
    if (sameAsSource || (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)) {
        m_openError = sameAsSource ? EBUSY : errno;
        ::close(fd);
        return false;
    }
    m_openError = 0;
    try {
        m_path = path;
        m_buffer.reserve(256 * 1024);
    } catch (...) {
        ::close(fd);
        return false;
    }
    m_handle = fd;
    return true;
}

}  // namespace tarnwick
