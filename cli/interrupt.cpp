// Interrupt handling of the command-line converter: Ctrl-C, and on POSIX systems the
// signals that end a process from outside (SIGTERM, SIGHUP) or through its output
// (SIGPIPE, when the reader of -v goes away), all handled alike, with a watch that ends
// a run that no longer reads or writes its files.
#include "interrupt.hpp"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

#include "tarnwick/pending_pages.hpp"

namespace tarnwick::cli {

namespace {
// The first signal received; 0 while none has come.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

#ifndef _WIN32
constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// After the first signal, a run whose files see no read or write for this long waits on
// something that may never come (a pipe nobody reads, a stalled file system).
constexpr unsigned kQuietSeconds = 5;
// The file layer's activity when the watch last looked.
std::atomic<std::uint64_t> g_activity{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "read in a signal handler");

// Ends the process by `sig` with its default action, so that the caller sees the
// signal's status; only calls that are safe in a signal handler.
[[noreturn]] void DieBy(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

extern "C" void OnSignal(int sig) {
    int none = 0;
    if (g_signal.compare_exchange_strong(none, sig)) {  // the first: no new jobs
        g_activity.store(FileActivity());
        ::alarm(kQuietSeconds);
        return;
    }
    // Each later write to a closed pipe raises SIGPIPE again: only the first counts.
    if (sig == SIGPIPE) return;
    // A second interrupt does not wait for the running jobs: their temporaries go first.
    RemovePendingPages();
    DieBy(sig);
}

// The running jobs finish while they read or write; a run that has done neither since the
// last look is blocked, and ends as at a second interrupt.
extern "C" void OnQuiet(int) {
    const std::uint64_t now = FileActivity();
    if (now != g_activity.load()) {
        g_activity.store(now);
        ::alarm(kQuietSeconds);
        return;
    }
    RemovePendingPages();
    const int sig = g_signal.load();
    DieBy(sig != 0 ? sig : SIGTERM);
}
#else
extern "C" void OnSignal(int sig) {
    // The C run-time resets the handler before it calls it.
    std::signal(sig, OnSignal);
    int none = 0;
    if (g_signal.compare_exchange_strong(none, sig)) return;
    RemovePendingPages();
    std::_Exit(130);
}
#endif
}  // namespace

void WatchInterrupt() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kWatched) sigaddset(&action.sa_mask, sig);
    for (int sig : kWatched) ::sigaction(sig, &action, nullptr);
    struct sigaction quiet = action;
    quiet.sa_handler = OnQuiet;
    ::sigaction(SIGALRM, &quiet, nullptr);
    // Past the file-size limit a write then fails with "File too large": that page fails
    // alone, and the previous one stays.
    std::signal(SIGXFSZ, SIG_IGN);
#else
    std::signal(SIGINT, OnSignal);
    std::signal(SIGBREAK, OnSignal);
#endif
}

bool Interrupted() { return g_signal.load(std::memory_order_relaxed) != 0; }

void ExitInterrupted() {
#ifndef _WIN32
    const int sig = g_signal.load();
    DieBy(sig != 0 ? sig : SIGINT);
#else
    std::_Exit(130);
#endif
}

}  // namespace tarnwick::cli
