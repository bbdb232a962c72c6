// What each platform's file code provides to the shared part of the file layer.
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

}  // namespace tarnwick::platform
