// The page's bytes collected through a plain pointer: in a fixed buffer appended to the
// target string a buffer at a time, or straight in the free part of a page file's buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "tarnwick/files/file_layer.hpp"

namespace tarnwick::html5::detail {

class OutBuffer {
public:
    static constexpr std::size_t kSize = 64 * 1024;
    // Enough room for any single piece that Put or Room asks for at once.
    static constexpr std::size_t kPiece = 1024;
    static_assert(kPiece <= PageFile::kRoomLimit);

    explicit OutBuffer(std::string& target) noexcept : m_target(&target), m_p(m_buffer), m_end(m_buffer + kSize) {}
    explicit OutBuffer(PageFile& page) : m_page(&page) { m_p = page.Room(kPiece, m_end); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;
    // A page file's bytes count only once flushed: a page that failed is abandoned anyway.
    ~OutBuffer() {
        if (m_target != nullptr) Flush();
    }

    // At least `size` (up to kPiece) free bytes at the returned pointer; Advance takes them.
    char* Room(std::size_t size) {
        if (static_cast<std::size_t>(m_end - m_p) < size) Refill(size);
        return m_p;
    }
    void Advance(char* end) noexcept { m_p = end; }
    // The end of the free part that Room gave.
    const char* End() const noexcept { return m_end; }

    void Put(char c) { *Room(1) = c, ++m_p; }
    void Put(std::string_view text) {
        if (text.size() > kPiece) {
            Flush();
            if (m_target != nullptr) {
                m_target->append(text);
            } else {
                m_page->WriteBytes(text);
                m_p = m_page->Room(kPiece, m_end);
            }
            return;
        }
        char* p = Room(text.size());
        std::memcpy(p, text.data(), text.size());
        m_p = p + text.size();
    }

    // Bytes of a string target written but not yet appended to it.
    std::size_t Pending() const noexcept { return static_cast<std::size_t>(m_p - m_buffer); }

    void Flush() {
        if (m_target != nullptr) {
            m_target->append(m_buffer, static_cast<std::size_t>(m_p - m_buffer));
            m_p = m_buffer;
        } else {
            m_page->Commit(m_p);
        }
    }

private:
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    void Refill(std::size_t size) {
        Flush();
        if (m_page != nullptr) m_p = m_page->Room(std::max(size, kPiece), m_end);
    }

    std::string* m_target = nullptr;
    PageFile* m_page = nullptr;
    char* m_p;
    char* m_end;
    char m_buffer[kSize];
};

}  // namespace tarnwick::html5::detail
