// The file layer's exception: a read or write that failed, with its cause, path and
// system error code.
#pragma once

#include <stdexcept>
#include <string>

namespace tarnwick {

class FileError : public std::runtime_error {
public:
    enum class Cause { None, Generic, AccessDenied, DiskFull, HardIO, FileTooLarge };

    FileError(Cause cause, std::string path, int osError, const std::string& reason)
        : std::runtime_error(reason), m_cause(cause), m_path(std::move(path)), m_osError(osError) {}

    Cause cause() const noexcept { return m_cause; }
    const std::string& path() const noexcept { return m_path; }
    int osError() const noexcept { return m_osError; }
    // The system's own text for the error, e.g. "No space left on device".
    const char* reason() const noexcept { return what(); }

private:
    Cause m_cause;
    std::string m_path;
    int m_osError;
};

}  // namespace tarnwick
