// Ctrl-C during a batch: the first interrupt lets the running jobs finish and starts no
// new one; the process then ends with the conventional status for an interrupt.
#pragma once

namespace tarnwick::cli {

void WatchInterrupt();
bool Interrupted();
// Ends the process as an interrupt would have ended it.
[[noreturn]] void ExitInterrupted();

}  // namespace tarnwick::cli
