// Interrupt handling of the command-line converter: Ctrl-C, and on POSIX systems the
// signals that end a process from outside (SIGTERM, SIGHUP) or through its output
// (SIGPIPE, when the reader of -v goes away), all handled alike.
#include "interrupt.hpp"

#include <atomic>
#include <csignal>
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
    if (g_signal.compare_exchange_strong(none, sig)) return;  // the first: no new jobs
    // Each later write to a closed pipe raises SIGPIPE again: only the first counts.
    if (sig == SIGPIPE) return;
    // A second interrupt does not wait for the running jobs: their temporaries go first.
    RemovePendingPages();
    DieBy(sig);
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
