// The file layer on Windows: handles opened without sharing, ANSI paths with "\" and the
// lead bytes of the system's ANSI code page, errors with the system's own text.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <limits>

#include "tarnwick/files/file_error.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "file_platform.hpp"

namespace tarnwick {

namespace {

FileError::Cause CauseOf(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileError::Cause::DiskFull;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return FileError::Cause::AccessDenied;
        case ERROR_CRC:
        case ERROR_SEEK:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
            return FileError::Cause::HardIO;
        case ERROR_FILE_TOO_LARGE:
            return FileError::Cause::FileTooLarge;
        default:
            return FileError::Cause::Generic;
    }
}

// The system's text for an error, without the line end it comes with.
std::string SystemText(DWORD error) {
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string result;
    if (n > 0 && text != nullptr) {
        result.assign(text, n);
        while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' ')) {
            result.pop_back();
        }
    }
    if (text != nullptr) ::LocalFree(text);
    if (result.empty()) result = "System error " + std::to_string(error);
    return result;
}

[[noreturn]] void Throw(DWORD error, const std::string& path) {
    throw FileError(CauseOf(error), path, static_cast<int>(error), SystemText(error));
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

bool IsAnsiLeadByte(unsigned char byte) { return ::IsDBCSLeadByte(byte) != FALSE; }

FileIdentity IdentityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return {};
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

// The position of the last "\\" of a path, never the second byte of a double-byte
// character; npos when there is none.
std::size_t LastSeparator(const std::string& path) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsAnsiLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;
        } else if (path[i] == '\\') {
            last = i;
        }
    }
    return last;
}

}  // namespace

FileIdentity IdentityOfPath(const std::string& path) noexcept {
    if (path.empty()) return {};
    // No access asked, so that an exclusive open elsewhere does not stand in the way.
    HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    const FileIdentity identity = IdentityOf(h);
    ::CloseHandle(h);
    return identity;
}

// Without the system's closing full stop, as a cause in parentheses shows it.
std::string SystemErrorText(int code) {
    std::string text = SystemText(static_cast<DWORD>(code));
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// InputFile::Open refuses a device or a pipe as an invalid function.
std::string OpenErrorText(int code) {
    return code == ERROR_INVALID_FUNCTION ? "not a regular file" : SystemErrorText(code);
}

namespace platform {

void WriteAll(std::intptr_t handle, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        platform::CountActivity();
        if (!::WriteFile(Handle(handle), data, chunk, &written, nullptr)) Throw(::GetLastError(), path);
        if (written == 0) Throw(ERROR_WRITE_FAULT, path);
        data += written;
        size -= written;
    }
}

void CloseHandle(std::intptr_t handle, const std::string& path) {
    if (!::CloseHandle(Handle(handle))) Throw(::GetLastError(), path);
}

void CloseQuietly(std::intptr_t handle) noexcept { ::CloseHandle(Handle(handle)); }

void Publish(std::intptr_t handle, const std::string& temp, const std::string& page, bool) {
    CloseHandle(handle, page);
    // A reader that holds the old page open without sharing its deletion makes the
    // replace fail for as long as it holds it: a few tries ride over a short look.
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExA(temp.c_str(), page.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt >= 20) Throw(error, page);
        ::Sleep(5);
    }
}

void RemoveQuietly(const char* path) noexcept { ::DeleteFileA(path); }

}  // namespace platform

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) noexcept {
    Close();
    m_openError = ERROR_FILE_NOT_FOUND;
    if (path.empty()) return false;
    // Share mode 0: no other opener, reading or writing, while the source is open.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        m_openError = static_cast<int>(::GetLastError());
        return false;
    }
    // A device or a pipe is no source.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        m_openError = ERROR_INVALID_FUNCTION;
        ::CloseHandle(h);
        return false;
    }
    m_openError = 0;
    m_handle = Value(h);
    m_identity = IdentityOf(h);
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
    HANDLE h = Handle(m_handle);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size)) Throw(::GetLastError(), m_path);
    if (static_cast<unsigned long long>(size.QuadPart) > std::numeric_limits<std::size_t>::max() / 2) {
        Throw(ERROR_NOT_ENOUGH_MEMORY, m_path);
    }
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) Throw(::GetLastError(), m_path);
    // The reported size is only where the read starts looking for the end: one byte more,
    // and more room whenever the file turns out longer (it can grow while it is read).
    std::string text(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        if (text.size() - done < 4096) text.resize(std::max<std::size_t>(text.size() * 2, 16 * 1024));
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
        DWORD got = 0;
        platform::CountActivity();
        if (!::ReadFile(h, text.data() + done, chunk, &got, nullptr)) Throw(::GetLastError(), m_path);
        if (got == 0) break;
        done += got;
    }
    text.resize(done);
    return text;
}

void InputFile::CheckWhole() const {}

std::string_view InputFile::ReadWhole() {
    if (m_memory) return m_contents;
    m_whole = ReadAll();
    return m_whole;
}

void InputFile::Close() noexcept {
    m_whole = std::string();
    if (m_handle != -1) ::CloseHandle(Handle(m_handle));
    m_handle = -1;
    m_memory = false;
    m_contents = {};
    m_identity = {};
}

bool PageFile::Open(const std::string& path, const FileIdentity& source) noexcept {
    Abandon();
    m_openError = ERROR_FILE_NOT_FOUND;
    m_openFoundSource = false;
    if (path.empty()) return false;

    // What has the page's name now decides whether it may be replaced: a link is replaced
    // (what it leads to must not be the source); a file is looked at without being changed.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const DWORD attributeError = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_SUCCESS;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // No access asked, so the source's exclusive open does not stand in the way.
        HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            const FileIdentity target = IdentityOf(h);
            ::CloseHandle(h);
            if (source.known && target.known && target.device == source.device && target.index == source.index) {
                m_openError = ERROR_SHARING_VIOLATION;
                m_openFoundSource = true;
                return false;
            }
        }
    } else if (attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        m_openError = ERROR_ACCESS_DENIED;
        return false;
    } else if (attributeError != ERROR_FILE_NOT_FOUND) {
        // An existing file, or a device (which has no attributes to show): opened for
        // writing, without sharing, to learn that it may be replaced. The source's
        // exclusive open makes this fail when the page is the source.
        HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) {
                m_openError = static_cast<int>(error);
                return false;
            }
        } else {
            const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
            const FileIdentity page = disk ? IdentityOf(h) : FileIdentity{};
            if (source.known && page.known && page.device == source.device && page.index == source.index) {
                ::CloseHandle(h);
                m_openError = ERROR_SHARING_VIOLATION;
                m_openFoundSource = true;
                return false;
            }
            if (!disk) {
                // A device of that name is written directly.
                if (!Begin(Value(h), path, std::string())) {
                    m_openError = ERROR_NOT_ENOUGH_MEMORY;
                    return false;
                }
                return true;
            }
            ::CloseHandle(h);
        }
    }

    try {
        const std::size_t separator = LastSeparator(path);
        const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
        for (int attempt = 0;; ++attempt) {
            std::string temp = folder + platform::TemporaryName();
            // Deletion shared, so that a second interrupt can remove it while it is written.
            HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
                m_openError = static_cast<int>(error);
                return false;
            }
            if (!Begin(Value(h), path, temp)) {
                m_openError = ERROR_NOT_ENOUGH_MEMORY;
                return false;
            }
            return true;
        }
    } catch (...) {
        m_openError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
}

}  // namespace tarnwick
