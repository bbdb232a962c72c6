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
// Closes the handle of a complete page and gives it the page's name, replacing whatever
// entry has it: the named temporary `temp`, or with `temp` empty the unnamed file of the
// handle. `nameTaken` false: no entry had the page's name when it was opened, so the
// name is tried as new first. Throws FileError naming `page`; the handle is closed then
// too, and a named temporary still exists.
void Publish(std::intptr_t handle, const std::string& temp, const std::string& page, bool nameTaken);
// Counts one read or write of a file, for FileActivity.
void CountActivity() noexcept;
// Removes a file, ignoring errors; safe in a signal handler.
void RemoveQuietly(const char* path) noexcept;

// The register of named temporaries that RemovePendingPages removes: a slot, or a value
// that ForgetPending ignores when every slot is taken. RegisterPending throws bad_alloc.
std::size_t RegisterPending(const std::string& path);
void ForgetPending(std::size_t slot) noexcept;

// A file name for a page's temporary, different at every call in this process and, with
// high probability, from those of other processes.
std::string TemporaryName();

}  // namespace tarnwick::platform
