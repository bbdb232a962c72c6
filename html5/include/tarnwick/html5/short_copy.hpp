// Short texts (names, hrefs, titles of a few bytes) put into room made for them by a few
// copies of fixed sizes, overlapping, in place of a call for each: for the page writer's
// tags and the site's records, links and index rows.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tarnwick::html5 {

// Writes `text` at `out`, which has room for it; returns its end.
inline char* PutBytes(char* out, std::string_view text) noexcept {
    const char* const s = text.data();
    const std::size_t n = text.size();
    if (n >= 16) {
        for (std::size_t k = 0; k + 16 < n; k += 16) std::memcpy(out + k, s + k, 16);
        std::memcpy(out + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(out, s, 8);
        std::memcpy(out + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(out, s, 4);
        std::memcpy(out + n - 4, s + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(out, s, 2);
        std::memcpy(out + n - 2, s + n - 2, 2);
    } else if (n == 1) {
        *out = *s;
    }
    return out + n;
}

}  // namespace tarnwick::html5
