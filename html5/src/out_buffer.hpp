// The page's bytes collected in a fixed buffer and appended to the target string a
// buffer at a time, so that the hot loop writes through a plain pointer.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tarnwick::html5::detail {

class OutBuffer {
public:
    static constexpr std::size_t kSize = 64 * 1024;
    // Enough room for any single piece that Put or Room asks for at once.
    static constexpr std::size_t kPiece = 1024;

    explicit OutBuffer(std::string& target) noexcept : m_target(target), m_p(m_buffer) {}
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;
    ~OutBuffer() { Flush(); }

    // At least `size` (up to kPiece) free bytes at the returned pointer; Advance takes them.
    char* Room(std::size_t size) {
        if (static_cast<std::size_t>(m_buffer + kSize - m_p) < size) Flush();
        return m_p;
    }
    void Advance(char* end) noexcept { m_p = end; }

    void Put(char c) { *Room(1) = c, ++m_p; }
    void Put(std::string_view text) {
        if (text.size() > kPiece) {
            Flush();
            m_target.append(text);
            return;
        }
        char* p = Room(text.size());
        std::memcpy(p, text.data(), text.size());
        m_p = p + text.size();
    }

    // Bytes written but not yet appended to the target.
    std::size_t Pending() const noexcept { return static_cast<std::size_t>(m_p - m_buffer); }

    void Flush() {
        m_target.append(m_buffer, static_cast<std::size_t>(m_p - m_buffer));
        m_p = m_buffer;
    }

private:
    std::string& m_target;
    char* m_p;
    char m_buffer[kSize];
};

}  // namespace tarnwick::html5::detail
