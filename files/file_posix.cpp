// The file layer on POSIX systems: file descriptors, paths with "/" and no lead bytes.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "tarnwick/files/file_error.hpp"
#include "tarnwick/files/file_layer.hpp"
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

FileIdentity IdentityOfPath(const std::string& path) noexcept {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

std::string SystemErrorText(int code) { return std::generic_category().message(code); }

// InputFile::Open refuses a device or a FIFO as invalid.
std::string OpenErrorText(int code) { return code == EINVAL ? "not a regular file" : SystemErrorText(code); }

namespace platform {

void WriteAll(std::intptr_t handle, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        platform::CountActivity();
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

void Publish(std::intptr_t handle, const std::string& temp, const std::string& page, bool nameTaken) {
    if (!temp.empty()) {
        CloseHandle(handle, page);
        if (::rename(temp.c_str(), page.c_str()) != 0) Throw(errno, page);
        return;
    }
    // An unnamed file gets the page's name by a link; a page already there is replaced
    // through a named link to it and a rename, which keeps the name always whole. The
    // file systems that have unnamed files report write errors at the write, not at the
    // close, so the close waits until the name is given.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{Fd(handle)};
    const std::string self = "/proc/self/fd/" + std::to_string(Fd(handle));
    // Through the handle itself where the process may (it saves a lookup), else by /proc.
    const auto link = [&](const std::string& name) {
        if (::linkat(Fd(handle), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != EPERM && errno != ENOENT && errno != EINVAL) return errno;
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    };
    // A name that was taken at the open goes straight to the named link and the rename;
    // one that has been taken since fails the link and goes there too.
    if (!nameTaken) {
        const int error = link(page);
        if (error == 0) return;
        if (error != EEXIST) Throw(error, page);
    }
    const std::size_t slash = page.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : page.substr(0, slash + 1);
    for (int attempt = 0;; ++attempt) {
        const std::string named = folder + TemporaryName();
        const std::size_t slot = RegisterPending(named);
        if (const int error = link(named); error != 0) {
            ForgetPending(slot);
            if (error == EEXIST && attempt < 100) continue;
            Throw(error, page);
        }
        const int renamed = ::rename(named.c_str(), page.c_str());
        const int error = errno;
        ForgetPending(slot);
        if (renamed != 0) {
            ::unlink(named.c_str());
            Throw(error, page);
        }
        return;
    }
}

void RemoveQuietly(const char* path) noexcept { ::unlink(path); }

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
    // Where the read starts looking for the end; the file is read to its end whatever it is.
    m_reportedSize = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    m_identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
    try {
        m_path = path;
    } catch (...) {
        Close();
        return false;
    }
    return true;
}

namespace {

// Reads up to `size` bytes from `offset` on; fewer only at the end of the file.
std::size_t ReadAt(int fd, char* data, std::size_t size, std::size_t offset, const std::string& path) {
    std::size_t done = 0;
    while (done < size) {
        platform::CountActivity();
        const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno, path);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The size the system reports is only where the read starts looking for the end: files
// of /proc report 0 and have content, and a file can grow while it is read. `text`
// holds `done` bytes read so far; reads on until the end of the file.
void ReadRest(int fd, std::string& text, std::size_t done, const std::string& path) {
    for (;;) {
        if (text.size() - done < 4096) text.resize(std::max<std::size_t>(text.size() * 2, 16 * 1024));
        const std::size_t want = text.size() - done;
        const std::size_t got = ReadAt(fd, text.data() + done, want, done, path);
        done += got;
        if (got < want) break;
    }
    text.resize(done);
}

}  // namespace

std::string InputFile::ReadAll() {
    if (m_memory) return std::string(m_contents);
    // One byte more than reported, so that the end of the file shows in the first reads.
    std::string text(m_reportedSize + 1, '\0');
    ReadRest(Fd(m_handle), text, 0, m_path);
    return text;
}

namespace {

// A large source is read through a mapping of the file: its pages are those the system
// already holds, which costs neither a copy nor the fresh memory a copy needs (zeroing
// that memory took as long as converting half the text). A file cut short while mapped,
// or one whose pages fail to read, would end the process with SIGBUS at the first byte
// touched past the cut: the handler puts zero bytes in the place of the rest of the
// mapping instead (the text then ends there, at its first NUL) and marks it damaged, and
// the job fails when it checks the source before its page is given its name.
struct MappedSource {
    std::atomic<char*> start{nullptr};
    std::atomic<std::size_t> size{0};
    std::atomic<bool> damaged{false};
};
constexpr std::size_t kMappedSlots = 64;
MappedSource g_mapped[kMappedSlots];
struct sigaction g_previousBusAction;
static_assert(std::atomic<char*>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free);

void OnBusError(int signal, siginfo_t* info, void* context) {
    char* const at = static_cast<char*>(info->si_addr);
    for (MappedSource& m : g_mapped) {
        char* const start = m.start.load();
        const std::size_t size = m.size.load();
        if (start == nullptr || at < start || at >= start + size) continue;
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        char* const from = start + ((static_cast<std::uintptr_t>(at - start)) & ~(page - 1));
        const std::size_t rest = static_cast<std::size_t>(start + size - from);
        if (::mmap(from, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            m.damaged.store(true);
            return;  // the read is made again, of a zero byte
        }
        break;
    }
    // Not a source's mapping (or no room left to mend it): what the signal did before.
    ::sigaction(signal, &g_previousBusAction, nullptr);
    (void)context;
}

bool WatchBusErrors() noexcept {
    static const bool watching = [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &g_previousBusAction) == 0;
    }();
    return watching;
}

std::size_t TakeMappedSlot(char* start, std::size_t size) noexcept {
    for (std::size_t slot = 0; slot < kMappedSlots; ++slot) {
        std::size_t expected = 0;
        if (g_mapped[slot].size.compare_exchange_strong(expected, size)) {
            g_mapped[slot].damaged.store(false);
            g_mapped[slot].start.store(start);
            return slot;
        }
    }
    return kMappedSlots;
}

}  // namespace

std::string_view InputFile::ReadWhole() {
    if (m_memory) return m_contents;
    const std::size_t size = m_reportedSize;
    // Small files take the heap, whose memory is used again from job to job: a block that
    // the read fills, not zeroed first as a string's room is (a pass over the text's bytes
    // in fresh memory).
    if (size < 8 * 1024 * 1024) {
        m_heap.reset(new char[size + 1]);
        const std::size_t got = ReadAt(Fd(m_handle), m_heap.get(), size + 1, 0, m_path);
        if (got <= size) return std::string_view(m_heap.get(), got);
        // Grown since its open: read on to its end.
        m_whole.assign(m_heap.get(), got);
        m_heap.reset();
        ReadRest(Fd(m_handle), m_whole, got, m_path);
        return m_whole;
    }
    Close(CloseMapping);
    if (WatchBusErrors()) {
        void* const view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, Fd(m_handle), 0);
        if (view != MAP_FAILED) {
            const std::size_t slot = TakeMappedSlot(static_cast<char*>(view), size);
            if (slot == kMappedSlots) {
                ::munmap(view, size);
            } else {
                m_block = static_cast<char*>(view);
                m_blockSize = size;
                m_mappedSlot = slot;
                // Read on past the reported size: a file that has grown is read whole.
                char more;
                if (ReadAt(Fd(m_handle), &more, 1, size, m_path) == 0) return std::string_view(m_block, size);
                m_whole.assign(m_block, size);
                CheckWhole();
                Close(CloseMapping);
                ReadRest(Fd(m_handle), m_whole, size, m_path);
                return m_whole;
            }
        }
    }
    m_whole = ReadAll();
    return m_whole;
}

void InputFile::CheckWhole() const {
    if (m_mappedSlot < kMappedSlots && g_mapped[m_mappedSlot].damaged.load()) Throw(EIO, m_path);
}

void InputFile::Close() noexcept { Close(CloseAll); }

void InputFile::Close(CloseWhat what) noexcept {
    // The slot goes first: the range may be mapped again by another job at once.
    if (m_mappedSlot < kMappedSlots) {
        g_mapped[m_mappedSlot].start.store(nullptr);
        g_mapped[m_mappedSlot].size.store(0);
    }
    if (m_block != nullptr) ::munmap(m_block, m_blockSize);
    m_mappedSlot = static_cast<std::size_t>(-1);
    m_block = nullptr;
    m_blockSize = 0;
    if (what == CloseMapping) return;
    m_whole = std::string();
    m_heap.reset();
    if (m_handle != -1) ::close(Fd(m_handle));
    m_handle = -1;
    m_memory = false;
    m_contents = {};
    m_identity = {};
    m_reportedSize = 0;
}

namespace {

bool SameFile(const struct stat& st, const FileIdentity& id) {
    return id.known && static_cast<std::uint64_t>(st.st_dev) == id.device &&
           static_cast<std::uint64_t>(st.st_ino) == id.index;
}

// Opens a device or a pipe that has the page's name, without waiting for a reader.
int OpenDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (const int flags = ::fcntl(fd, F_GETFL); flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The names a folder held when the process first listed it, so that a page whose name
// was not there skips the look-up of its name. In a folder that many threads fill at once
// each look-up of a missing name waits for the folder's lock behind the pages being given
// their names, which doubles the time of a batch; one listing takes it once. A folder is
// listed at its few pages' open, not before, so that a run of a page or two into a large
// folder never reads it whole. A name that has been taken since the listing is still never
// written through: the page then takes it by a rename (and a folder that took it fails the
// page at its close instead of its open).
class FolderListings {
public:
    // True when `name` was not in `folder` ("" for the working folder) when it was listed.
    bool KnownMissing(const std::string& folder, std::string_view name) {
        Listing* listing = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto [it, fresh] = m_folders.try_emplace(folder);
            if (fresh) it->second = std::make_unique<Listing>();
            listing = it->second.get();
        }
        if (listing->opens.fetch_add(1, std::memory_order_relaxed) < kOpensBeforeListing) return false;
        std::call_once(listing->listed, [&] { listing->usable = Read(folder, listing->names); });
        return listing->usable && listing->names.find(std::string(name)) == listing->names.end();
    }

private:
    static constexpr int kOpensBeforeListing = 4;
    // A folder with more entries than that is not worth listing for the pages of one run.
    static constexpr std::size_t kMostEntries = 1 << 15;

    struct Listing {
        std::atomic<int> opens{0};
        std::once_flag listed;
        bool usable = false;
        std::unordered_set<std::string> names;
    };

    static bool Read(const std::string& folder, std::unordered_set<std::string>& names) {
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return false;
        }
        bool complete = true;
        try {
            errno = 0;
            while (const dirent* entry = ::readdir(dir)) {
                if (names.size() >= kMostEntries) {
                    complete = false;
                    break;
                }
                names.emplace(entry->d_name);
            }
            if (errno != 0) complete = false;
        } catch (...) {
            complete = false;
        }
        ::closedir(dir);
        if (!complete) names = {};
        return complete;
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, std::unique_ptr<Listing>> m_folders;
};

FolderListings& Listings() {
    static FolderListings listings;
    return listings;
}

}  // namespace

bool PageFile::Open(const std::string& path, const FileIdentity& source) noexcept {
    Abandon();
    m_openError = ENOENT;
    m_openFoundSource = false;
    if (path.empty()) return false;

    // What has the page's name now decides whether it may be replaced. The entry itself
    // is looked at (a link is replaced, never followed), but what a link leads to must
    // not be the source.
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(path).substr(nameStart);
    int mode = -1;
    bool taken = false;  // by an entry of any kind
    struct stat st {};
    bool missing = false;
    if (!name.empty() && name != "." && name != "..") {
        try {
            missing = Listings().KnownMissing(path.substr(0, nameStart), name);
        } catch (...) {
            missing = false;  // out of memory: the look-up decides
        }
    }
    if (missing) {
        // A new page: nothing to refuse, no permission bits to keep.
    } else if (::lstat(path.c_str(), &st) == 0) {
        taken = true;
        struct stat target = st;
        if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) != 0) target = {};
        if (SameFile(target, source)) {
            m_openError = EBUSY;
            m_openFoundSource = true;
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            m_openError = EISDIR;
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            // A page that may not be written (read-only, immutable) is not replaced either.
            // Asked, not opened: an open for writing would tell watchers it was written.
            if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
                m_openError = errno;
                return false;
            }
            mode = static_cast<int>(st.st_mode & 0777);
        } else if (!S_ISLNK(st.st_mode)) {
            const int fd = OpenDevice(path);
            if (fd < 0) {
                m_openError = errno;
                return false;
            }
            if (!Begin(fd, path, std::string())) {
                m_openError = ENOMEM;
                return false;
            }
            return true;
        }
    } else if (errno != ENOENT) {
        m_openError = errno;
        return false;
    }

    try {
        const std::string folder = path.substr(0, nameStart);
#ifdef O_TMPFILE
        // An unnamed file in the page's folder: nothing is left of it after a crash, and
        // it takes the folder's lock only once, when it gets its name. The name comes
        // through /proc; without it, or where the file system has no unnamed files, the
        // temporary gets a name of its own.
        static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
        if (procFds) {
            const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd >= 0) {
                if (mode != -1) ::fchmod(fd, static_cast<mode_t>(mode));
                if (!Begin(fd, path, std::string(), true, taken)) {
                    m_openError = ENOMEM;
                    return false;
                }
                return true;
            }
        }
#endif
        for (int attempt = 0;; ++attempt) {
            std::string temp = folder + platform::TemporaryName();
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST && attempt < 100) continue;
                m_openError = errno;
                return false;
            }
            // A replaced page keeps its permission bits (not set-id ones), as an emptied
            // one did.
            if (mode != -1) ::fchmod(fd, static_cast<mode_t>(mode));
            if (!Begin(fd, path, temp, false, taken)) {
                m_openError = ENOMEM;
                return false;
            }
            return true;
        }
    } catch (...) {
        m_openError = ENOMEM;
        return false;
    }
}

}  // namespace tarnwick
