// A pool of workers over the numbers 0..count-1, taken in turn from one shared counter;
// each number's work writes only its own slot, so the result does not depend on which
// worker finishes first. `stop` is asked before each number.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>

namespace tarnwick::site {

// Runs `task` on the calling thread and on `helpers` more at once, and returns when all
// have returned; an exception of any of them is thrown here, after all have returned. The
// helpers are the process's kept workers, made at first use: a build has a dozen rounds of
// parallel work, and making and ending a thread for each took milliseconds a round (each
// new thread's stack is mapped while the others fault in their memory). A round asked for
// while the kept workers run another (a task of a round, or another thread's build) gets
// threads of its own.
void RunOnWorkers(std::size_t helpers, const std::function<void()>& task);

template <typename Work, typename Stop>
void ParallelFor(std::size_t count, unsigned jobs, Work work, Stop stop) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (;;) {
            if (stop()) return;
            const std::size_t n = next.fetch_add(1);
            if (n >= count) return;
            work(n);
        }
    };
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(jobs, count));
    if (workers == 1) {
        run();
        return;
    }
    RunOnWorkers(workers - 1, std::function<void()>(std::ref(run)));
}

template <typename Work>
void ParallelFor(std::size_t count, unsigned jobs, Work work) {
    ParallelFor(count, jobs, work, [] { return false; });
}

}  // namespace tarnwick::site
