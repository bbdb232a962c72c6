// The kept workers of RunOnWorkers.
#include "parallel.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick::site {

namespace {

class WorkerPool {
public:
    // Runs a round on the kept workers; false, with nothing run, when they are taken.
    bool TryRun(std::size_t helpers, const std::function<void()>& task) {
        std::unique_lock<std::mutex> round(m_round, std::try_to_lock);
        if (!round.owns_lock()) return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // As many as can be had: the work is shared out by the task, so fewer still do it.
            try {
                while (m_threads.size() < helpers) m_threads.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
            }
            m_task = &task;
            m_wanted = std::min(helpers, m_threads.size());
            m_taken = 0;
            m_finished = 0;
            m_failure = nullptr;
            ++m_generation;
        }
        m_wake.notify_all();
        std::exception_ptr failure = RunCaught(task);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_finished == m_wanted; });
        m_task = nullptr;
        if (!failure) failure = m_failure;
        lock.unlock();
        if (failure) std::rethrow_exception(failure);
        return true;
    }

private:
    // Runs the task; what it throws, for the round to rethrow once every thread is done.
    static std::exception_ptr RunCaught(const std::function<void()>& task) noexcept {
        try {
            task();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    void Serve() {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_generation != seen && m_taken < m_wanted; });
            seen = m_generation;
            ++m_taken;
            const std::function<void()>& task = *m_task;
            lock.unlock();
            const std::exception_ptr failure = RunCaught(task);
            lock.lock();
            if (failure && !m_failure) m_failure = failure;
            if (++m_finished == m_wanted) m_done.notify_all();
        }
    }

    std::mutex m_round;  // held by the round that runs
    std::mutex m_mutex;  // the rest
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void()>* m_task = nullptr;
    std::size_t m_wanted = 0, m_taken = 0, m_finished = 0;
    std::uint64_t m_generation = 0;
    std::exception_ptr m_failure;
};

}  // namespace

void RunOnWorkers(std::size_t helpers, const std::function<void()>& task) {
    // Never destroyed: its workers wait until the process ends.
    static WorkerPool* const pool = new WorkerPool();
    if (helpers == 0) {
        task();
        return;
    }
    if (pool->TryRun(helpers, task)) return;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    std::exception_ptr failure;
    std::mutex failed;
    const auto guarded = [&] {
        try {
            task();
        } catch (...) {
            std::lock_guard<std::mutex> lock(failed);
            if (!failure) failure = std::current_exception();
        }
    };
    try {
        for (std::size_t h = 0; h < helpers; ++h) threads.emplace_back(guarded);
    } catch (const std::system_error&) {
        // Those made and this thread do the work.
    }
    guarded();
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tarnwick::site
