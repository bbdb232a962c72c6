// The platform-independent part of the file layer: memory sources and targets, and the
// page's text-mode buffer.
#include <cstring>
#include <new>

#include "file_layer.hpp"
#include "file_platform.hpp"

namespace tarnwick {

namespace {
constexpr std::size_t kPageBufferSize = 256 * 1024;
}

void InputFile::OpenMemory(std::string_view contents) {
    Close();
    m_memory = true;
    m_contents = contents;
}

bool InputFile::IsOpen() const noexcept { return m_memory || m_handle != -1; }

void PageFile::OpenMemory(std::string* target) {
    Discard();
    m_memory = target;
    m_buffer.reserve(kPageBufferSize);
}

bool PageFile::IsOpen() const noexcept { return m_memory != nullptr || m_handle != -1; }

void PageFile::Write(std::string_view text) {
    // The body arrives one line at a time, so most texts hold one LF, at their end.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* stop = lf != nullptr ? static_cast<const char*>(lf) : end;
        m_buffer.append(p, static_cast<std::size_t>(stop - p));
        if (stop == end) break;
        m_buffer.append("\r\n", 2);
        p = stop + 1;
    }
    if (m_buffer.size() >= kPageBufferSize) Flush();
}

void PageFile::Flush() {
    if (m_buffer.empty()) return;
    if (m_memory != nullptr) {
        m_memory->append(m_buffer);
    } else if (m_handle != -1) {
        platform::WriteAll(m_handle, m_buffer.data(), m_buffer.size(), m_path);
    }
    m_buffer.clear();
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
    m_buffer.clear();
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
