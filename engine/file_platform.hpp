// What each platform's file code provides to the shared part of the file layer, and what
// the shared part provides to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick::platform {

// Writes all bytes to an open page; throws FileError naming `path`.
void WriteAll(std::intptr_t handle, const char* data, std::size_t size, const std::string& path);
// Closes a handle; throws FileError when the close reports a lost write.
void CloseHandle(std::intptr_t handle, const std::string& path);
// Closes a handle, ignoring errors.
void CloseQuietly(std::intptr_t handle) noexcept;
// Gives the complete temporary the page's name, replacing whatever entry has it; throws
// FileError naming `page` (the temporary then still exists).
void ReplaceWith(const std::string& temp, const std::string& page);
// Removes a file, ignoring errors; safe in a signal handler.
void RemoveQuietly(const char* path) noexcept;

// A file name for a page's temporary, different at every call in this process and, with
// high probability, from those of other processes.
std::string TemporaryName();

}  // namespace tarnwick::platform
