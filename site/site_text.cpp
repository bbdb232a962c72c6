// HTML, JSON and href text for the site's pages.
#include "site_text.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    if (HtmlPlain(text)) {
        out += text;
        return;
    }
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

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// The high bit of each byte of `x` that is not copied as it stands: a byte of 0x80 or
// more by its own high bit; of the others (each at most 0x7F, so that no sum below
// carries into the next byte), a byte under 0x20 is one whose sum with 0x60 stays under
// 0x80, 0x7F one whose sum with 1 reaches it, and one of the `named` bytes one whose
// difference from it (exclusive or) stays 0 when 0x7F is added.
template <char... Named>
constexpr std::uint64_t Specials(std::uint64_t x) noexcept {
    const std::uint64_t low = x & ~kHigh;
    const auto equal = [low](char c) {
        return ~((low ^ (kOnes * static_cast<unsigned char>(c))) + 0x7F * kOnes);
    };
    return (x | ~(low + 0x60 * kOnes) | (low + kOnes) | (equal(Named) | ...)) & kHigh;
}
// The bytes that JSON escapes (besides the controls and those from 0x7F), and HTML.
#define TARNWICK_JSON_NAMED '"', '\\', '<', '>', '&'
#define TARNWICK_HTML_NAMED '&', '<', '>', '"', '\''
static_assert(Specials<TARNWICK_JSON_NAMED>(0x7E5D5B3D3B272120ull) == 0, "none of ~ ] [ = ; ' ! and the space");
static_assert(Specials<TARNWICK_JSON_NAMED>(0x2261626364656667ull) == 0x8000000000000000ull, "a quote");
static_assert(Specials<TARNWICK_JSON_NAMED>(0x7F1F5C3C3E268001ull) == kHigh, "every byte");
static_assert(Specials<TARNWICK_HTML_NAMED>(0x7F1F273C3E268022ull) == kHigh, "every byte");

#if defined(__SSE2__)
// Whether none of sixteen bytes is one that is not copied: under 0x20 or 0x80 and over
// (one signed compare), 0x7F, or one of the `named` bytes.
template <char... Named>
bool Quiet16(__m128i v) noexcept {
    __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    ((special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8(Named)))), ...);
    return _mm_movemask_epi8(special) == 0;
}
#endif

// Whether no byte of `text` is one that is not copied (Specials), tested sixteen bytes
// at a time (eight without SSE2); a text shorter than that in one piece.
template <char... Named>
bool Plain(std::string_view text) noexcept {
    const char* const p = text.data();
    const std::size_t n = text.size();
    constexpr std::uint64_t kLetters = 0x6161616161616161ull;
#if defined(__SSE2__)
    if (n >= 16) {
        for (std::size_t k = 0; k + 16 < n; k += 16) {
            if (!Quiet16<Named...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)))) return false;
        }
        return Quiet16<Named...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)));
    }
#else
    if (n >= 8) {
        std::uint64_t special = 0;
        for (std::size_t k = 0; k + 8 < n; k += 8) special |= Specials<Named...>(Load8(p + k));
        return (special | Specials<Named...>(Load8(p + n - 8))) == 0;
    }
#endif
    // Its bytes in overlapping pieces, or one at a time, the rest of the words letters.
    std::uint64_t low = kLetters, high = kLetters;
    if (n >= 8) {
        low = Load8(p);
        high = Load8(p + n - 8);
    } else if (n >= 4) {
        low = Load4(p) | Load4(p + n - 4) << 32;
    } else if (n != 0) {
        low = (kLetters & ~0xFFFFFFull) | static_cast<unsigned char>(p[0]) |
              std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
              std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    }
#if defined(__SSE2__)
    return Quiet16<Named...>(_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
#else
    return (Specials<Named...>(low) | Specials<Named...>(high)) == 0;
#endif
}

}  // namespace

bool JsonPlainWords(std::string_view text) noexcept { return Plain<TARNWICK_JSON_NAMED>(text); }

bool HtmlPlain(std::string_view text) noexcept { return Plain<TARNWICK_HTML_NAMED>(text); }

#undef TARNWICK_JSON_NAMED
#undef TARNWICK_HTML_NAMED

void AppendJson(std::string& out, std::string_view text) {
    if (JsonPlain(text)) {
        out.reserve(out.size() + text.size() + 2);
        out += '"';
        out += text;
        out += '"';
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + JsonRoom(text));
    const char* const end = PutJsonEscaped(out.data() + at, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Each byte of the text takes at most six: \u00XX for one byte, \ufffd for one that is
// not UTF-8; a character of several bytes is copied.
char* PutJsonEscaped(char* o, std::string_view text) noexcept {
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
    // Two digits a step, from the table of the pairs 00..99.
    constexpr const std::array<char, 200>& kPairs = kDigitPairs;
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
