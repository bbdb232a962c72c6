// A large body converted on several threads, in chunks of whole lines written in order.
// Between lines the scanner carries only whether a string and a number tag stand open, so a
// chunk is converted from a guess of that state (the state the last chunk written ended
// in: on real code, nothing open) and converted once more, from the state the chunk
// before really ended in, when the guess was wrong. The page is the same whatever the text.
#include "chunked_body.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "html_converter.hpp"

namespace tarnwick {

namespace {

// Below this a text converts in a few tens of milliseconds: threads would not pay. The
// same size from which the file layer maps a source.
constexpr std::size_t kChunkedTextMin = 8 * 1024 * 1024;
// A chunk's page fills up to three quarters of a page buffer (1 MiB): smaller writes
// cost the system more, larger chunks hold more memory while they wait to be written. A
// chunk is sized by the most page per source byte seen so far in the text (before the
// first chunk is done, by the most any byte makes), so that a text of dense markup, every
// byte an operator, holds no more; only the chunks being converted when such a stretch
// begins are larger, which the most source of a chunk bounds. Code makes 3.5 to 7 bytes
// of page per byte.
constexpr std::size_t kChunkBytes = 128 * 1024;
constexpr std::size_t kChunkPage = 768 * 1024;
constexpr std::size_t kLeastChunkBytes = 4 * 1024;
constexpr std::size_t kMostPagePerByte = 48;
// Three threads beside the job's own convert faster than one page is written; more would
// only take cores from the other jobs of a batch. The count is for the whole process.
constexpr unsigned kMostHelpers = 3;
// Chunks converted and not yet written, for each thread that converts: enough that no
// thread waits for the one that writes, few enough that the page is never held whole.
constexpr std::size_t kWindowPerThread = 2;

std::atomic<unsigned> g_helpersBusy{0};

// Helper threads taken from the process's share, returned when the conversion ends.
class HelperShare {
public:
    explicit HelperShare(unsigned wanted) noexcept {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned most = std::min(kMostHelpers, cores - 1);
        unsigned busy = g_helpersBusy.load();
        do {
            m_count = std::min(wanted, most > busy ? most - busy : 0u);
        } while (m_count != 0 && !g_helpersBusy.compare_exchange_weak(busy, busy + m_count));
    }
    HelperShare(const HelperShare&) = delete;
    HelperShare& operator=(const HelperShare&) = delete;
    ~HelperShare() { g_helpersBusy.fetch_sub(m_count); }
    unsigned Count() const noexcept { return m_count; }

private:
    unsigned m_count = 0;
};

// The scanner state at a line start that decides the page of the lines after it. Whether
// the last quote was escaped is carried too, though each quote's escape is found again
// from the backslashes before it.
struct LineState {
    std::int32_t inString = 0;
    std::int32_t inNumber = 0;
    std::int32_t escaped = 0;

    bool SamePageAs(const LineState& other) const noexcept {
        return inString == other.inString && inNumber == other.inNumber;
    }
};

// A chunk's page, and the state its last line ends in.
struct Converted {
    std::vector<PageFile::Buffer> page;
    std::size_t pageBytes = 0;
    LineState reached;
};

struct Chunk {
    std::size_t index = 0;  // which chunk of the text the slot holds
    std::size_t begin = 0;
    std::size_t end = 0;
    LineState from;  // the state it was converted from
    Converted result;
    std::exception_ptr error;
    bool done = false;
};

class ChunkedBody {
public:
    ChunkedBody(CHtmlConverter& c, std::string_view text, const ChunkPlan& plan)
        : m_main(c),
          m_text(text),
          m_plan(plan),
          m_chunks(std::max<std::size_t>(plan.window, 1)),
          m_guess{c.m_bInString, c.m_bInNumber, c.m_bEscaped},
          m_lastReached(m_guess) {}
    ChunkedBody(const ChunkedBody&) = delete;
    ChunkedBody& operator=(const ChunkedBody&) = delete;
    ~ChunkedBody() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        for (std::thread& t : m_helpers) t.join();
    }

    void Run(unsigned helpers) {
        for (unsigned k = 0; k < helpers; ++k) {
            try {
                m_helpers.emplace_back([this] { Help(); });
            } catch (const std::system_error&) {
                break;  // no thread to be had: fewer convert
            }
        }
        WriteInOrder(!m_helpers.empty());
    }

private:
    // A converter of chunks: the job's keyword table, and a page that collects its buffers.
    struct Scratch {
        CHtmlConverter c;
        Scratch(const CHtmlConverter& main, PageFile::BufferPool& pool) {
            c.m_keywords = main.m_keywords;
            c.m_fileOut.OpenPieces(pool);
        }
    };

    Converted Convert(Scratch& s, std::size_t begin, std::size_t end, const LineState& from) const {
        CHtmlConverter& c = s.c;
        c.m_bInString = from.inString;
        c.m_bInNumber = from.inNumber;
        c.m_bEscaped = from.escaped;
        c.m_bInComment = c.m_bCommentOpen = c.m_bStringStart = c.m_bInWord = 0;
        // The text up to the chunk's end, so that every byte keeps its place and the
        // scanners see the chunk's end as the text's.
        c.ConvertFrom(m_text.substr(0, end), begin);
        Converted out;
        out.page = c.m_fileOut.TakePieces();
        for (const PageFile::Buffer& b : out.page) out.pageBytes += b.used;
        out.reached = LineState{c.m_bInString, c.m_bInNumber, c.m_bEscaped};
        return out;
    }

    void Recycle(Converted& converted) {
        for (PageFile::Buffer& b : converted.page) m_pool.Give(std::move(b));
        converted.page.clear();
    }

    // Where a chunk whose end is due at `from` ends: after the first line end from there
    // that a line starting with "(" follows, within `within` bytes, so that the next
    // chunk most likely begins with a form, not inside a string; else after the first line
    // end; else at the text's end.
    std::size_t CutAfter(std::size_t from, std::size_t within) const noexcept {
        const char* const text = m_text.data();
        const std::size_t size = m_text.size();
        std::size_t first = size;
        for (std::size_t at = from; at < size;) {
            const void* lf = std::memchr(text + at, '\n', size - at);
            if (lf == nullptr) break;
            const auto end = static_cast<std::size_t>(static_cast<const char*>(lf) - text) + 1;
            if (first == size) first = end;
            if (end < size && text[end] == '(') return end;
            if (end - from > within) break;
            at = end;
        }
        return first;
    }

    // With the mutex held: whether a chunk may be handed out, and the next one.
    bool CanClaim() const noexcept { return m_cut < m_text.size() && m_claimed < m_written + m_chunks.size(); }
    Chunk& Claim() noexcept {
        Chunk& chunk = m_chunks[m_claimed % m_chunks.size()];
        chunk.index = m_claimed++;
        chunk.begin = m_cut;
        chunk.end = m_text.size();
        const std::size_t perByte = m_pagePerByte != 0 ? m_pagePerByte : kMostPagePerByte;
        const std::size_t size = std::min(m_plan.chunkBytes, std::max(kLeastChunkBytes, kChunkPage / perByte));
        if (m_text.size() - m_cut > size) chunk.end = CutAfter(m_cut + size, size / 8);
        m_cut = chunk.end;
        chunk.from = m_guess;
        chunk.error = nullptr;
        chunk.done = false;
        return chunk;
    }
    // With the mutex held: the chunk's page is in.
    void Done(Chunk& chunk, Converted&& converted) {
        Recycle(chunk.result);
        chunk.result = std::move(converted);
        chunk.done = true;
        const std::size_t source = chunk.end - chunk.begin;
        m_pagePerByte = std::max(m_pagePerByte, (chunk.result.pageBytes + source - 1) / source);
    }

    // A helper thread: converts chunks until every chunk is handed out, or the end. A
    // chunk that the job's thread has converted itself in the meantime is dropped.
    void Help() {
        try {
            Scratch s(m_main, m_pool);
            std::unique_lock lock(m_mutex);
            for (;;) {
                m_room.wait(lock, [this] { return m_stop || CanClaim() || m_cut == m_text.size(); });
                if (m_stop || !CanClaim()) return;
                Chunk& chunk = Claim();
                const std::size_t index = chunk.index;
                const std::size_t begin = chunk.begin;
                const std::size_t end = chunk.end;
                const LineState from = chunk.from;
                lock.unlock();
                Converted converted;
                std::exception_ptr error;
                try {
                    converted = Convert(s, begin, end, from);
                } catch (...) {
                    error = std::current_exception();
                }
                lock.lock();
                if (chunk.index == index && !chunk.done) {
                    chunk.error = error;
                    Done(chunk, std::move(converted));
                } else {
                    Recycle(converted);
                }
            }
        } catch (...) {
            // No converter to be had (memory): the job's thread converts what is left.
        }
    }

    // The job's thread: writes the chunks in order, each from the state the one before
    // ended in, and converts chunks itself while the next to write is not done: one not
    // yet handed out, or else the next itself, whose helper may be waiting for a core (the
    // one done first is used). Without helpers it converts as many chunks as the window
    // holds before it writes the first, as the helpers would (tests).
    void WriteInOrder(bool helped) {
        Scratch s(m_main, m_pool);
        LineState state{m_main.m_bInString, m_main.m_bInNumber, m_main.m_bEscaped};
        std::unique_lock lock(m_mutex);
        while (m_written < m_claimed || m_cut < m_text.size()) {
            Chunk& next = m_chunks[m_written % m_chunks.size()];
            if (m_written < m_claimed && next.done && (helped || !CanClaim())) {
                lock.unlock();
                if (next.error) std::rethrow_exception(next.error);
                if (!next.from.SamePageAs(state)) {
                    Recycle(next.result);
                    next.from = state;
                    next.result = Convert(s, next.begin, next.end, state);
                }
                state = next.result.reached;
                m_main.m_fileOut.AppendPieces(next.result.page, m_pool);
                lock.lock();
                ++m_written;
                // A state left open at one chunk's end is most often closed a few lines
                // later (a string over lines); two chunks in a row that end in it tell of
                // a text that stays in it.
                m_guess = state.SamePageAs(m_lastReached) ? state : LineState{};
                m_lastReached = state;
                m_room.notify_one();
            } else if (CanClaim()) {
                Chunk& chunk = Claim();
                lock.unlock();
                Converted converted = Convert(s, chunk.begin, chunk.end, chunk.from);
                lock.lock();
                Done(chunk, std::move(converted));
            } else {
                lock.unlock();
                Converted converted = Convert(s, next.begin, next.end, state);
                lock.lock();
                if (!next.done) {
                    next.from = state;
                    Done(next, std::move(converted));
                } else {
                    Recycle(converted);
                }
            }
        }
        m_main.m_bInString = state.inString;
        m_main.m_bInNumber = state.inNumber;
        m_main.m_bEscaped = state.escaped;
    }

    CHtmlConverter& m_main;
    const std::string_view m_text;
    const ChunkPlan m_plan;
    PageFile::BufferPool m_pool;
    std::mutex m_mutex;
    std::condition_variable m_room;  // a chunk may be handed out: the helpers wait
    std::vector<Chunk> m_chunks;     // a ring: chunk k in slot k % size
    std::size_t m_cut = 0;           // where the next chunk begins
    std::size_t m_claimed = 0;       // chunks handed out
    std::size_t m_written = 0;       // chunks written to the page
    LineState m_guess;               // the state a chunk handed out is converted from
    LineState m_lastReached;         // the state the last chunk written ended in
    std::size_t m_pagePerByte = 0;   // the most of the chunks done, rounded up; 0 before the first
    bool m_stop = false;
    std::vector<std::thread> m_helpers;
};

}  // namespace

bool ConvertInChunks(CHtmlConverter& c, std::string_view text) {
    if (text.size() < kChunkedTextMin) return false;
    const HelperShare share(kMostHelpers);
    if (share.Count() == 0) return false;
    ConvertInChunks(c, text, ChunkPlan{kChunkBytes, share.Count(), kWindowPerThread * (share.Count() + 1)});
    return true;
}

void ConvertInChunks(CHtmlConverter& c, std::string_view text, const ChunkPlan& plan) {
    ChunkedBody body(c, text, plan);
    body.Run(plan.helpers);
}

}  // namespace tarnwick
