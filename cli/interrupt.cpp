// Interrupt handling of the command-line converter.
#include "interrupt.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace tarnwick::cli {

namespace {
std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) {
    g_interrupted.store(true);
    // A second interrupt ends the process at once.
    std::signal(SIGINT, SIG_DFL);
}
}  // namespace

void WatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

bool Interrupted() { return g_interrupted.load(std::memory_order_relaxed); }

void ExitInterrupted() {
    std::signal(SIGINT, SIG_DFL);
#ifndef _WIN32
    std::raise(SIGINT);
#endif
    std::_Exit(130);
}

}  // namespace tarnwick::cli
