// The platform-independent part of the file layer: memory sources and targets, and the
// page's text-mode buffer.
#include <algorithm>
#include <cstring>
#include <new>

#include "file_layer.hpp"
#include "file_platform.hpp"

namespace tarnwick {

namespace {
// The page buffer starts small, for the many pages of a few kilobytes, and grows to its
// full size before the first write.
constexpr std::size_t kFirstBufferSize = 16 * 1024;
constexpr std::size_t kPageBufferSize = 256 * 1024;
static_assert(PageFile::kRoomLimit <= kPageBufferSize);
}  // namespace

void InputFile::OpenMemory(std::string_view contents) {
    Close();
    m_memory = true;
    m_contents = contents;
}

bool InputFile::IsOpen() const noexcept { return m_memory || m_handle != -1; }

void PageFile::OpenMemory(std::string* target) {
    Discard();
    m_memory = target;
}

bool PageFile::IsOpen() const noexcept { return m_memory != nullptr || m_handle != -1; }

void PageFile::Write(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // One byte of the free part stays for the LF after a CR.
        if (m_buffer.size() - m_used < 2) MakeRoom(2);
        char* out = m_buffer.data() + m_used;
        const std::size_t take = std::min(m_buffer.size() - m_used - 1, static_cast<std::size_t>(end - p));
        const void* lf = std::memchr(p, '\n', take);
        if (lf == nullptr) {
            std::memcpy(out, p, take);
            m_used += take;
            p += take;
            continue;
        }
        const auto k = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
        std::memcpy(out, p, k);
        out[k] = '\r';
        out[k + 1] = '\n';
        m_used += k + 2;
        p += k + 1;
    }
}

char* PageFile::Room(std::size_t size, char*& limit) {
    if (m_buffer.size() - m_used < size) MakeRoom(size);
    limit = m_buffer.data() + m_buffer.size();
    return m_buffer.data() + m_used;
}

void PageFile::MakeRoom(std::size_t size) {
    if (m_buffer.size() < kPageBufferSize) {
        std::size_t grown = std::max(m_buffer.size() * 2, kFirstBufferSize);
        while (grown < m_used + size && grown < kPageBufferSize) grown *= 2;
        m_buffer.resize(std::min(grown, kPageBufferSize));
        if (m_buffer.size() - m_used >= size) return;
    }
    Flush();
}

void PageFile::Flush() {
    if (m_used == 0) return;
    if (m_memory != nullptr) {
        m_memory->append(m_buffer.data(), m_used);
    } else if (m_handle != -1) {
        platform::WriteAll(m_handle, m_buffer.data(), m_used, m_path);
    }
    m_used = 0;
}

void PageFile::Close() {
    if (!IsOpen()) return;
    try {
        Flush();
    } catch (...) {
        Discard();
        throw;
    }
    m_memory = nullptr;
    if (m_handle != -1) {
        const std::intptr_t handle = m_handle;
        m_handle = -1;
        platform::CloseHandle(handle, m_path);
    }
}

void PageFile::Discard() noexcept {
    m_used = 0;
    m_memory = nullptr;
    if (m_handle != -1) platform::CloseQuietly(m_handle);
    m_handle = -1;
}

PageFile::~PageFile() {
    // A phase that failed leaves the page with what was written before the failure.
    try {
        Flush();
    } catch (...) {
    }
    Discard();
}

}  // namespace tarnwick
