// The platform's converter and detector on Windows: MultiByteToWideChar, and the
// system's ANSI code page standing in for a detector.
#include <windows.h>

#include <string>
#include <vector>

#include "encodings.hpp"

namespace tarnwick::html5::detail {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 code units into UTF-8; a lone surrogate becomes U+FFFD.
std::size_t AppendUtf16(std::string& out, const wchar_t* p, std::size_t n) {
    std::size_t invalid = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t u = static_cast<char16_t>(p[i]);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (static_cast<char16_t>(p[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += "\xEF\xBF\xBD";
            ++invalid;
        } else {
            AppendUtf8(out, u);
        }
    }
    return invalid;
}

// Whether the first n bytes decode in the code page without error.
bool Decodes(unsigned cp, const char* p, std::size_t n) {
    return n == 0 || MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, p, static_cast<int>(n), nullptr, 0) > 0;
}

}  // namespace

std::size_t PlatformDecode(std::string_view bytes, const EncodingInfo& encoding, std::string& out) {
    if (encoding.codePage == 0) {  // UTF-16: the platform's own wide characters
        const bool big = encoding.name == "UTF-16BE";
        std::vector<wchar_t> units(bytes.size() / 2);
        for (std::size_t i = 0; i < units.size(); ++i) {
            const auto a = static_cast<unsigned char>(bytes[2 * i]);
            const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
            units[i] = static_cast<wchar_t>(big ? (a << 8) | b : (b << 8) | a);
        }
        std::size_t invalid = AppendUtf16(out, units.data(), units.size());
        if (bytes.size() % 2 != 0) {
            out += "\xEF\xBF\xBD";
            ++invalid;
        }
        return invalid;
    }
    const unsigned cp = encoding.codePage;
    std::size_t invalid = 0;
    std::vector<wchar_t> wide;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // The part up to the next byte that does not decode, in pieces of at most 1 MiB
        // that end on a line end, so that no character is cut.
        std::size_t n = std::min<std::size_t>(bytes.size() - pos, 1 << 20);
        if (pos + n < bytes.size()) {
            const std::size_t lf = std::string_view(bytes.data() + pos, n).rfind('\n');
            if (lf != std::string_view::npos) n = lf + 1;
        }
        const char* p = bytes.data() + pos;
        std::size_t good = n;
        if (!Decodes(cp, p, n)) {
            std::size_t lo = 0;
            for (;;) {
                std::size_t hi = n;  // Decodes(lo) holds, Decodes(hi) does not
                while (hi - lo > 1) {
                    const std::size_t mid = lo + (hi - lo) / 2;
                    (Decodes(cp, p, mid) ? lo : hi) = mid;
                }
                // A prefix that ends inside a character does not decode either: go on
                // when a character of two to four bytes starts at lo.
                std::size_t next = 0;
                for (std::size_t k = 2; k <= 4 && next == 0; ++k) {
                    if (lo + k < n && Decodes(cp, p, lo + k)) next = lo + k;
                }
                if (next == 0) break;
                lo = next;
            }
            good = lo;
        }
        if (good > 0) {
            const int size = MultiByteToWideChar(cp, 0, p, static_cast<int>(good), nullptr, 0);
            wide.resize(static_cast<std::size_t>(size));
            MultiByteToWideChar(cp, 0, p, static_cast<int>(good), wide.data(), size);
            invalid += AppendUtf16(out, wide.data(), wide.size());
        }
        pos += good;
        if (good < n) {  // one U+FFFD for the byte that does not decode
            out += "\xEF\xBF\xBD";
            ++invalid;
            ++pos;
        }
    }
    return invalid;
}

const EncodingInfo* PlatformDetect(std::string_view) { return FindEncodingByCodePage(GetACP()); }

}  // namespace tarnwick::html5::detail
