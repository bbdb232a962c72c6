// The site's workers: every number done once whatever the count of workers, a failure
// thrown to the caller only once all have returned, and rounds asked for inside a round or
// by two threads at once, which the kept workers cannot all serve.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parallel.hpp"

using namespace tarnwick::site;

namespace {

// Each number's count after a ParallelFor over `count` on `jobs` workers.
std::vector<int> Counts(std::size_t count, unsigned jobs) {
    std::vector<std::atomic<int>> done(count);
    ParallelFor(count, jobs, [&](std::size_t n) { done[n].fetch_add(1); });
    std::vector<int> counts;
    for (const std::atomic<int>& d : done) counts.push_back(d.load());
    return counts;
}

TEST(ParallelTest, EveryNumberDoneOnceWhateverTheWorkers) {
    for (const unsigned jobs : {1u, 2u, 3u, 8u, 40u, 3u, 1u}) {
        for (const std::size_t count : {0, 1, 2, 7, 1000}) {
            EXPECT_EQ(Counts(count, jobs), std::vector<int>(count, 1)) << count << " on " << jobs;
        }
    }
}

TEST(ParallelTest, AFailureIsThrownOnceAllWorkersHaveReturned) {
    for (const std::size_t failing : {0, 1, 500, 999}) {
        std::atomic<int> running{0};
        EXPECT_THROW(ParallelFor(1000, 8,
                                 [&](std::size_t n) {
                                     running.fetch_add(1);
                                     std::this_thread::yield();
                                     running.fetch_sub(1);
                                     if (n == failing) throw std::runtime_error("failed");
                                 }),
                     std::runtime_error);
        // No worker still runs the round that failed.
        EXPECT_EQ(running.load(), 0);
        // The workers serve the next round.
        EXPECT_EQ(Counts(100, 8), std::vector<int>(100, 1));
    }
}

TEST(ParallelTest, RoundsInsideARoundAndFromTwoThreads) {
    std::vector<std::atomic<int>> done(64 * 64);
    ParallelFor(64, 4, [&](std::size_t outer) {
        ParallelFor(64, 3, [&](std::size_t inner) { done[outer * 64 + inner].fetch_add(1); });
    });
    for (const std::atomic<int>& d : done) EXPECT_EQ(d.load(), 1);

    std::vector<int> first, second;
    std::thread other([&] {
        for (int k = 0; k < 20; ++k) first = Counts(500, 6);
    });
    for (int k = 0; k < 20; ++k) second = Counts(500, 5);
    other.join();
    EXPECT_EQ(first, std::vector<int>(500, 1));
    EXPECT_EQ(second, std::vector<int>(500, 1));
}

}  // namespace
