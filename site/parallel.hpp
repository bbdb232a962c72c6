// A pool of workers over the numbers 0..count-1, taken in turn from one shared counter;
// each number's work writes only its own slot, so the result does not depend on which
// worker finishes first. `stop` is asked before each number.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace tarnwick::site {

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
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

template <typename Work>
void ParallelFor(std::size_t count, unsigned jobs, Work work) {
    ParallelFor(count, jobs, work, [] { return false; });
}

}  // namespace tarnwick::site
