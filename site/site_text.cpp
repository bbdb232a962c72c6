// HTML, JSON and href text for the site's pages.
#include "site_text.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace tarnwick::site {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at `text[at]`, or 0 when it is not one or is a
// character that HTML does not allow; with `forbidden`, such a character's length, and
// `*forbidden` set.
std::size_t Utf8Length(std::string_view text, std::size_t at, bool* forbidden = nullptr) {
    const auto byte = [&](std::size_t n) { return static_cast<unsigned char>(text[n]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t n = 1; n < length; ++n) {
        if ((byte(at + n) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + n) & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
        return 0;
    }
    // Noncharacters and C1 controls are errors in an HTML page.
    if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE || (code >= 0x80 && code <= 0x9F)) {
        if (forbidden == nullptr) return 0;
        *forbidden = true;
    }
    return length;
}

}  // namespace

namespace {

// The bytes that need more than a copy: ASCII controls, the bytes each escape names, and
// every byte of a multi-byte sequence (checked as UTF-8); a table of them for HTML and
// one for JSON.
struct SpecialBytes {
    bool html[256] = {};
    bool json[256] = {};
    constexpr SpecialBytes() {
        for (int b = 0; b < 256; ++b) {
            const bool other = b < 0x20 || b >= 0x7F;
            html[b] = other || b == '&' || b == '<' || b == '>' || b == '"' || b == '\'';
            json[b] = other || b == '"' || b == '\\' || b == '<' || b == '>' || b == '&';
        }
    }
};
constexpr SpecialBytes kSpecial;

// The end of the run of quiet bytes from `at`.
std::size_t QuietRun(std::string_view text, std::size_t at, const bool (&special)[256]) {
    std::size_t end = at;
    while (end < text.size() && !special[static_cast<unsigned char>(text[end])]) ++end;
    return end;
}

}  // namespace

void AppendHtml(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t quiet = QuietRun(text, at, kSpecial.html);
        out.append(text.data() + at, quiet - at);
        at = quiet;
        if (at == text.size()) break;
        const char c = text[at];
        bool forbidden = false;
        const std::size_t length = Utf8Length(text, at, &forbidden);
        // Each byte that is not UTF-8 is a U+FFFD; so is a whole character that HTML does
        // not allow, as the page's code shows it.
        if (length == 0 || forbidden) {
            out += kReplacement;
            at += forbidden ? length : 1;
            continue;
        }
        at += length;
        if (length > 1) {
            out.append(text.data() + at - length, length);
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: {
                // A control character as its picture, U+2400..U+241F and U+2421 for DEL, as
                // the page's code shows it.
                const auto u = static_cast<unsigned char>(c);
                const char picture[3] = {'\xE2', '\x90', static_cast<char>(u == 0x7F ? 0xA1 : 0x80 + u)};
                out.append(picture, 3);
            }
        }
    }
}

void AppendJson(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + JsonRoom(text));
    const char* const end = PutJson(out.data() + at, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Each byte of the text takes at most six: \u00XX for one byte, \ufffd for one that is
// not UTF-8; a character of several bytes is copied.
char* PutJson(char* o, std::string_view text) noexcept {
    static constexpr char kHex[] = "0123456789abcdef";
    *o++ = '"';
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t quiet = QuietRun(text, at, kSpecial.json);
        std::memcpy(o, text.data() + at, quiet - at);
        o += quiet - at;
        at = quiet;
        if (at == text.size()) break;
        const char c = text[at];
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            std::memcpy(o, "\\ufffd", 6);
            o += 6;
            ++at;
            continue;
        }
        at += length;
        if (length > 1) {
            std::memcpy(o, text.data() + at - length, length);
            o += length;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        const auto escape = [&](char e) {
            o[0] = '\\';
            o[1] = e;
            o += 2;
        };
        switch (c) {
            case '"': escape('"'); break;
            case '\\': escape('\\'); break;
            case '\n': escape('n'); break;
            case '\r': escape('r'); break;
            case '\t': escape('t'); break;
            default:
                std::memcpy(o, "\\u00", 4);
                o[4] = kHex[u >> 4];
                o[5] = kHex[u & 15];
                o += 6;
        }
    }
    *o++ = '"';
    return o;
}

char* DecimalDigits(std::uint64_t n, char* end) noexcept {
    // Two digits a step, from a table of the pairs 00..99.
    static constexpr auto kPairs = [] {
        std::array<char, 200> pairs{};
        for (int k = 0; k < 100; ++k) {
            pairs[2 * k] = static_cast<char>('0' + k / 10);
            pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
        }
        return pairs;
    }();
    char* p = end;
    while (n >= 100) {
        p -= 2;
        std::memcpy(p, kPairs.data() + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10) {
        p -= 2;
        std::memcpy(p, kPairs.data() + 2 * n, 2);
    } else {
        *--p = static_cast<char>('0' + n);
    }
    return p;
}

void AppendNumber(std::string& out, std::uint64_t n) {
    char digits[24];
    char* const end = digits + sizeof digits;
    const char* const p = DecimalDigits(n, end);
    out.append(p, static_cast<std::size_t>(end - p));
}

void AppendHref(std::string& out, std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
}

std::string RelativePath(std::string_view from, std::string_view to) {
    std::string out;
    AppendRelativePath(out, from, to);
    return out;
}

void AppendRelativePath(std::string& out, std::string_view from, std::string_view to) {
    PutRelativePath(from, to, [&](std::string_view piece) { out += piece; });
}

}  // namespace tarnwick::site
