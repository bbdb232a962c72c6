// Files being written: each is a temporary until it is complete. A program that is ended
// by a signal removes them so that nothing half-written stays behind.
#pragma once

#include <cstdint>

namespace tarnwick {

// Removes the temporary of every page (and every other file of the file layer) that is
// being written, in any thread. Safe in a signal handler; the jobs writing them must not
// go on (the process is ending).
void RemovePendingPages() noexcept;

// How many reads and writes of files the layer has made, in all threads: two readings
// a while apart tell a run at work from one that waits. Safe in a signal handler.
std::uint64_t FileActivity() noexcept;

}  // namespace tarnwick
