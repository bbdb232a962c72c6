// The platform-independent part of the file layer: memory sources and targets, the
// page's text-mode buffer, the writer thread of large pages, and the register of page
// temporaries that a signal handler can remove.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "tarnwick/files/file_layer.hpp"
#include "file_platform.hpp"
#include "tarnwick/files/pending_pages.hpp"

namespace tarnwick {

namespace {
// The page buffer starts small, for the many pages of a few kilobytes, and grows to its
// full size before the first write. A page that fits is written in one write; a larger
// one goes to the writer thread a full buffer at a time (1 MiB: fewer hand-overs, and
// the three buffers still small beside the source).
constexpr std::size_t kFirstBufferSize = 16 * 1024;
constexpr std::size_t kPageBufferSize = 1024 * 1024;
static_assert(PageFile::kRoomLimit <= kPageBufferSize);
// Full buffers handed to the writer and not yet written; with the one being filled, a
// large page holds at most three buffers.
constexpr std::size_t kBuffersInFlight = 2;

// The temporaries of the pages being written, for RemovePendingPages. A slot holds a
// path of its own (owned by the page, or by the signal handler once it has taken it), so
// the handler never reads freed memory. A page finding every slot taken goes without one.
constexpr std::size_t kPendingSlots = 1024;
std::atomic<char*> g_pending[kPendingSlots];
// Paths the handler has taken: never freed (the process is ending), but kept reachable.
std::atomic<char*> g_taken[kPendingSlots];
static_assert(std::atomic<char*>::is_always_lock_free, "signal handlers need lock-free slots");

std::atomic<std::uint64_t> g_activity{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "read in a signal handler");

PageFile::Buffer NewBuffer(std::size_t capacity) {
    PageFile::Buffer b;
    b.bytes.reset(new char[capacity]);
    b.capacity = capacity;
    return b;
}

// The largest buffer of a thread's pages that are done, taken by its next page: a worker
// writing many pages grows one buffer once, not each page's again from the first size.
thread_local PageFile::Buffer t_spare;
}  // namespace

void RemovePendingPages() noexcept {
    for (std::size_t slot = 0; slot < kPendingSlots; ++slot) {
        // Taken for good: the page that registered it no longer frees it.
        if (char* path = g_pending[slot].exchange(nullptr)) {
            platform::RemoveQuietly(path);
            g_taken[slot].store(path);
        }
    }
}

std::uint64_t FileActivity() noexcept { return g_activity.load(std::memory_order_relaxed); }

namespace platform {

void CountActivity() noexcept { g_activity.fetch_add(1, std::memory_order_relaxed); }

std::size_t RegisterPending(const std::string& path) {
    auto* copy = new char[path.size() + 1];
    std::memcpy(copy, path.c_str(), path.size() + 1);
    for (std::size_t slot = 0; slot < kPendingSlots; ++slot) {
        char* expected = nullptr;
        if (g_pending[slot].compare_exchange_strong(expected, copy)) return slot;
    }
    delete[] copy;
    return kPendingSlots;
}

void ForgetPending(std::size_t slot) noexcept {
    if (slot >= kPendingSlots) return;
    delete[] g_pending[slot].exchange(nullptr);
}

std::string TemporaryName() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ now;
    }();
    static std::atomic<std::uint64_t> counter{0};
    // splitmix64: distinct counters give distinct names.
    std::uint64_t z = seed + (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = ".tarnwick-0000000000000000.tmp";
    for (int i = 0; i < 16; ++i) name[10 + i] = kHex[(z >> (4 * i)) & 15];
    return name;
}

}  // namespace platform

// Writes the full buffers of one large page, in order, on a thread of its own, so that
// the page costs about the longer of conversion and write rather than their sum. The
// first error stops the writes; the page's thread receives it at its next hand-over.
class PageFile::Writer {
public:
    Writer(std::intptr_t handle, const std::string& path) : m_handle(handle), m_path(path) {
        m_thread = std::thread([this] { Run(); });
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { Stop(true); }

    // Queues a full buffer and gives back an empty one; throws what an earlier write threw.
    Buffer Swap(Buffer full) {
        Buffer b = Queue(std::move(full));
        return b.capacity != 0 ? std::move(b) : NewBuffer(kPageBufferSize);
    }

    // Queues a full buffer and gives back one that has been written, or none (no
    // capacity); throws what an earlier write threw.
    Buffer Queue(Buffer full) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_queue.size() < kBuffersInFlight || m_error; });
        if (m_error) std::rethrow_exception(m_error);
        m_queue.push_back(std::move(full));
        m_changed.notify_all();
        Buffer b;
        if (!m_spare.empty()) {
            b = std::move(m_spare.back());
            m_spare.pop_back();
            b.used = 0;
        }
        return b;
    }

    // Waits until every queued buffer is written; throws what a write threw.
    void Finish() {
        Stop(false);
        if (m_error) std::rethrow_exception(m_error);
    }

private:
    // Ends the thread: after the queued writes, or dropping them when `abandon`.
    void Stop(bool abandon) noexcept {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_abandon = m_abandon || abandon;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !m_queue.empty() || m_stop; });
            if (m_queue.empty() || m_abandon) return;
            Buffer& b = m_queue.front();
            const bool write = !m_error;
            lock.unlock();
            std::exception_ptr error;
            if (write) {
                try {
                    platform::WriteAll(m_handle, b.bytes.get(), b.used, m_path);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            lock.lock();
            if (error) m_error = error;
            m_spare.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
            m_changed.notify_all();
        }
    }

    const std::intptr_t m_handle;
    const std::string& m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Buffer> m_queue;  // oldest first; the front one is being written
    std::vector<Buffer> m_spare;
    std::exception_ptr m_error;
    bool m_stop = false;
    bool m_abandon = false;
    std::thread m_thread;
};

void InputFile::OpenMemory(std::string_view contents) {
    Close();
    m_memory = true;
    m_contents = contents;
}

bool InputFile::IsOpen() const noexcept { return m_memory || m_handle != -1; }

void PageFile::OpenMemory(std::string* target) {
    Abandon();
    m_memory = target;
}

bool PageFile::IsOpen() const noexcept { return m_memory != nullptr || m_pool != nullptr || m_handle != -1; }

PageFile::Buffer PageFile::BufferPool::Take() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            Buffer b = std::move(m_free.back());
            m_free.pop_back();
            b.used = 0;
            return b;
        }
    }
    return NewBuffer(kPageBufferSize);
}

void PageFile::BufferPool::Give(Buffer b) {
    if (b.capacity != kPageBufferSize) return;
    std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(b));
}

void PageFile::OpenPieces(BufferPool& pool) {
    Abandon();
    if (m_buffer.capacity != 0 && m_buffer.capacity != kPageBufferSize) m_buffer = Buffer{};
    m_pool = &pool;
}

std::vector<PageFile::Buffer> PageFile::TakePieces() {
    if (m_buffer.used > 0) m_pieces.push_back(std::exchange(m_buffer, Buffer{}));
    return std::exchange(m_pieces, {});
}

void PageFile::AppendPieces(std::vector<Buffer>& pieces, BufferPool& pool) {
    for (Buffer& piece : pieces) {
        if (piece.used == 0) {
            pool.Give(std::move(piece));
            continue;
        }
        if (m_memory != nullptr) {
            HandOver();
            m_memory->append(piece.bytes.get(), piece.used);
            pool.Give(std::move(piece));
        } else if (m_handle != -1) {
            // The page's own bytes go first; then the piece, as it is.
            if (!m_writer) m_writer = std::make_unique<Writer>(m_handle, m_path);
            if (m_buffer.used > 0) pool.Give(m_writer->Queue(std::exchange(m_buffer, Buffer{})));
            pool.Give(m_writer->Queue(std::move(piece)));
        }
    }
    pieces.clear();
    // Room for what the page writes next.
    if (m_buffer.capacity == 0 && (m_memory != nullptr || m_handle != -1)) m_buffer = pool.Take();
}

bool PageFile::Begin(std::intptr_t handle, const std::string& path, const std::string& tempPath,
                     bool unnamed, bool nameTaken) noexcept {
    m_handle = handle;
    m_unnamed = unnamed;
    m_nameTaken = nameTaken;
    m_pendingSlot = kPendingSlots;
    try {
        m_path = path;
        m_tempPath = tempPath;
        m_pendingSlot = tempPath.empty() ? kPendingSlots : platform::RegisterPending(tempPath);
        if (m_buffer.capacity == 0) {
            m_buffer = t_spare.capacity != 0 ? std::exchange(t_spare, {}) : NewBuffer(kFirstBufferSize);
        }
    } catch (...) {
        Abandon();
        if (!tempPath.empty()) platform::RemoveQuietly(tempPath.c_str());
        return false;
    }
    m_openError = 0;
    return true;
}

void PageFile::Write(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // One byte of the free part stays for the LF after a CR.
        if (m_buffer.capacity - m_buffer.used < 2) MakeRoom(2);
        char* out = m_buffer.bytes.get() + m_buffer.used;
        const std::size_t take =
            std::min(m_buffer.capacity - m_buffer.used - 1, static_cast<std::size_t>(end - p));
        const void* lf = std::memchr(p, '\n', take);
        if (lf == nullptr) {
            std::memcpy(out, p, take);
            m_buffer.used += take;
            p += take;
            continue;
        }
        const auto k = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
        std::memcpy(out, p, k);
        out[k] = '\r';
        out[k + 1] = '\n';
        m_buffer.used += k + 2;
        p += k + 1;
    }
}

void PageFile::WriteBytes(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        if (m_buffer.capacity == m_buffer.used) MakeRoom(1);
        const std::size_t take = std::min(m_buffer.capacity - m_buffer.used, static_cast<std::size_t>(end - p));
        std::memcpy(m_buffer.bytes.get() + m_buffer.used, p, take);
        m_buffer.used += take;
        p += take;
    }
}

void PageFile::Expect(std::size_t bytes) {
    if (m_pool != nullptr || m_buffer.used != 0 || m_buffer.capacity == 0) return;
    std::size_t capacity = m_buffer.capacity;
    while (capacity < bytes && capacity < kPageBufferSize) capacity *= 2;
    capacity = std::min(capacity, kPageBufferSize);
    if (capacity > m_buffer.capacity) m_buffer = NewBuffer(capacity);
}

char* PageFile::Room(std::size_t size, char*& limit) {
    if (m_buffer.capacity - m_buffer.used < size) MakeRoom(size);
    limit = m_buffer.bytes.get() + m_buffer.capacity;
    return m_buffer.bytes.get() + m_buffer.used;
}

void PageFile::MakeRoom(std::size_t size) {
    if (m_pool != nullptr) {
        // A page of pieces keeps each full buffer and goes on in a fresh one.
        if (m_buffer.used > 0) m_pieces.push_back(std::exchange(m_buffer, Buffer{}));
        if (m_buffer.capacity == 0) m_buffer = m_pool->Take();
        return;
    }
    if (m_buffer.capacity < kPageBufferSize) {
        std::size_t grown = std::max(m_buffer.capacity * 2, kFirstBufferSize);
        while (grown < m_buffer.used + size && grown < kPageBufferSize) grown *= 2;
        Buffer bigger = NewBuffer(std::min(grown, kPageBufferSize));
        if (m_buffer.used > 0) std::memcpy(bigger.bytes.get(), m_buffer.bytes.get(), m_buffer.used);
        bigger.used = m_buffer.used;
        m_buffer = std::move(bigger);
        if (m_buffer.capacity - m_buffer.used >= size) return;
    }
    HandOver();
}

// The buffer is full: a memory target takes it at once, a file's writer in the background.
void PageFile::HandOver() {
    if (m_buffer.used == 0) return;
    if (m_memory != nullptr) {
        m_memory->append(m_buffer.bytes.get(), m_buffer.used);
    } else if (m_handle != -1) {
        if (!m_writer) m_writer = std::make_unique<Writer>(m_handle, m_path);
        m_buffer = m_writer->Swap(std::move(m_buffer));
        return;
    }
    m_buffer.used = 0;
}

void PageFile::Close() {
    if (!IsOpen()) return;
    if (m_pool != nullptr) {
        Abandon();
        return;
    }
    if (m_memory != nullptr) {
        HandOver();
        m_memory = nullptr;
        return;
    }
    try {
        // A page that fits one buffer is written in one write, without a thread.
        if (m_writer) {
            HandOver();
            m_writer->Finish();
            m_writer.reset();
        } else if (m_buffer.used > 0) {
            platform::WriteAll(m_handle, m_buffer.bytes.get(), m_buffer.used, m_path);
        }
        m_buffer.used = 0;
        const std::intptr_t handle = m_handle;
        m_handle = -1;
        if (m_tempPath.empty() && !m_unnamed) {
            platform::CloseHandle(handle, m_path);  // a device
        } else {
            platform::Publish(handle, m_tempPath, m_path, m_nameTaken);
        }
    } catch (...) {
        Abandon();
        throw;
    }
    m_unnamed = false;
    platform::ForgetPending(m_pendingSlot);
    m_pendingSlot = kPendingSlots;
    m_tempPath.clear();
}

void PageFile::Abandon() noexcept {
    m_buffer.used = 0;
    m_memory = nullptr;
    m_pool = nullptr;
    m_pieces.clear();
    m_writer.reset();
    if (m_handle != -1) platform::CloseQuietly(m_handle);
    m_handle = -1;
    m_unnamed = false;
    if (!m_tempPath.empty()) {
        platform::ForgetPending(m_pendingSlot);
        platform::RemoveQuietly(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_pendingSlot = kPendingSlots;
}

PageFile::PageFile() = default;

PageFile::~PageFile() {
    Abandon();
    // A buffer lost to a hand-over that threw has no bytes, whatever its capacity says.
    if (m_buffer.bytes && m_buffer.capacity > t_spare.capacity) t_spare = std::move(m_buffer);
}

}  // namespace tarnwick
