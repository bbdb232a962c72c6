// Finds the next byte of a text that the body writer cannot copy as it stands, sixteen
// bytes a step: "<", ">", "&", LF, the other controls, and the UTF-8 lead bytes of the
// characters HTML does not allow in a document (C1 controls, noncharacters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarnwick::html5::detail {

// 1 for a byte that needs a look; tab and form feed are looked at and copied.
inline constexpr auto kStopBytes = [] {
    struct Table {
        unsigned char v[256] = {};
    } t;
    for (int c = 0; c < 0x20; ++c) t.v[c] = 1;
    for (unsigned char c : {'<', '>', '&'}) t.v[c] = 1;
    t.v[0x7F] = 1;
    t.v[0xC2] = 1;  // U+0080..U+00BF: the C1 controls among them
    t.v[0xEF] = 1;  // U+F000..U+FFFF: U+FDD0..U+FDEF, U+FFFE, U+FFFF
    for (int c = 0xF0; c < 0x100; ++c) t.v[c] = 1;  // the planes' last two code points
    return t;
}();

inline bool IsStop(unsigned char c) noexcept { return kStopBytes.v[c] != 0; }

#if (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

__extension__ typedef unsigned char Bytes16 __attribute__((vector_size(16)));
__extension__ typedef std::uint64_t Halves16 __attribute__((vector_size(16)));

// Position of the first stop byte in [p, end), or end.
inline const char* FindStop(const char* p, const char* end) noexcept {
    while (end - p >= 16) {
        Bytes16 v;
        std::memcpy(&v, p, 16);
        const auto m = (v < 0x20) | ((v | 0x02) == 0x3E) | (v == 0x26) | (v == 0x7F) | (v == 0xC2) |
                       (v == 0xEF) | (v >= 0xF0);
        Halves16 h;
        static_assert(sizeof m == sizeof h);
        std::memcpy(&h, &m, sizeof h);
        if (h[0] != 0) return p + __builtin_ctzll(h[0]) / 8;
        if (h[1] != 0) return p + 8 + __builtin_ctzll(h[1]) / 8;
        p += 16;
    }
    while (p != end && !IsStop(static_cast<unsigned char>(*p))) ++p;
    return p;
}

#else

inline const char* FindStop(const char* p, const char* end) noexcept {
    while (p != end && !IsStop(static_cast<unsigned char>(*p))) ++p;
    return p;
}

#endif

}  // namespace tarnwick::html5::detail
