// Interrupts during a batch (Ctrl-C; SIGTERM, SIGHUP and SIGPIPE alike): the first lets
// the running jobs finish and starts no new one, and the process then ends as the signal
// would have ended it. A second one ends it at once, after removing the temporaries of
// the pages still being written; so does (on POSIX systems) a run that reads and writes
// no file for 5 seconds after the first, which is blocked (on a full pipe, a stalled
// file system), so that no run waits for ever.
#pragma once

namespace tarnwick::cli {

void WatchInterrupt();
bool Interrupted();
// Ends the process as the first interrupt would have ended it.
[[noreturn]] void ExitInterrupted();

}  // namespace tarnwick::cli
