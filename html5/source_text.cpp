// A source's bytes decoded into the text that the reader and the page take: the
// encoding chosen (label, BOM, UTF-8, the platform's detector, windows-1252), the text cut
// at its first NUL, decoded, a lone CR made LF and a closing ^Z dropped.
#include "tarnwick/html5/source_text.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encodings.hpp"
#include "text_blocks.hpp"

namespace tarnwick::html5 {

namespace {

using detail::EncodingInfo;

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 character at p (1 to 4), or 0 when the bytes there start no
// valid character; then `bad` is the length of the maximal valid prefix (at least 1),
// the bytes that one U+FFFD stands for.
std::size_t Utf8Length(const unsigned char* p, const unsigned char* end, std::size_t& bad) noexcept {
    const unsigned char c = p[0];
    std::size_t size;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        size = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        size = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        size = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i < size; ++i) {
        const unsigned char t = p + i < end ? p[i] : 0;
        const bool ok = p + i < end && (i == 1 ? t >= lo && t <= hi : t >= 0x80 && t <= 0xBF);
        if (!ok) {
            bad = i;
            return 0;
        }
    }
    return size;
}

// The length of the longest start of `bytes` that decodes to itself: valid UTF-8
// without a lone CR or a NUL (where the text ends). Looked at, not copied: a text that
// is all such (nearly every source) is then a view of the bytes. Thirty-two bytes a step
// where SSE2 is there; a step with a byte of 0x80 or more checks its characters one at a
// time.
std::size_t PlainPrefix(std::string_view bytes) noexcept {
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();
    const auto* p = begin;
    while (true) {
        p = detail::SkipPlainBlocks(p, end);
#if defined(__SSE2__)
        // A lone CR is one whose next byte is no LF: each step reads one byte past
        // its 32, so it stops 33 bytes before the end.
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        while (end - p > 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 17));
            const __m128i loneA = _mm_andnot_si128(_mm_cmpeq_epi8(a1, lf), _mm_cmpeq_epi8(a, cr));
            const __m128i loneB = _mm_andnot_si128(_mm_cmpeq_epi8(b1, lf), _mm_cmpeq_epi8(b, cr));
            const __m128i nuls = _mm_or_si128(_mm_cmpeq_epi8(a, _mm_setzero_si128()), _mm_cmpeq_epi8(b, _mm_setzero_si128()));
            // The high bit of a byte of 0x80 or more, or of a lone CR's or a NUL's mask byte.
            const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(loneA, loneB)), nuls);
            if (_mm_movemask_epi8(stops) != 0) break;
            p += 32;
        }
#endif
        // Up to the step's end (or the text's), a character at a time.
        const auto* const stepEnd = end - p > 32 ? p + 32 : end;
        while (p < stepEnd) {
            const unsigned char c = *p;
            if (c < 0x80) {
                if (c == 0 || (c == '\r' && (p + 1 == end || p[1] != '\n'))) return static_cast<std::size_t>(p - begin);
                ++p;
                continue;
            }
            std::size_t bad = 0;
            const std::size_t size = Utf8Length(p, end, bad);
            if (size == 0) return static_cast<std::size_t>(p - begin);
            p += size;
        }
        if (p >= end) return bytes.size();
    }
}

// Appends UTF-8 bytes up to their first NUL (`endedAtNul` then set) to out with lone
// CRs as LF (CR LF stays) and each invalid sequence as U+FFFD; returns how many invalid
// sequences there were. With `stopAtInvalid`, returns at the first one (for the test
// whether a text is UTF-8 at all). `plain`: PlainPrefix(bytes), which the caller has.
std::size_t DecodeUtf8(std::string_view bytes, std::size_t plain, std::string& out, bool stopAtInvalid,
                       bool& endedAtNul) {
    std::size_t invalid = 0;
    endedAtNul = false;
    while (true) {
        // The run that decodes to itself, in one copy.
        if (plain != bytes.size() && out.capacity() - out.size() < bytes.size()) out.reserve(out.size() + bytes.size());
        out.append(bytes.data(), plain);
        bytes.remove_prefix(plain);
        if (bytes.empty()) return invalid;
        if (bytes[0] == '\0') {
            endedAtNul = true;
            return invalid;
        }
        // A lone CR, which ends a line as LF does, or a sequence that is no character.
        if (bytes[0] == '\r') {
            out += '\n';
            bytes.remove_prefix(1);
        } else {
            ++invalid;
            if (stopAtInvalid) return invalid;
            const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
            std::size_t bad = 0;
            Utf8Length(p, p + bytes.size(), bad);
            out.append(kReplacement, 3);
            bytes.remove_prefix(bad);
        }
        plain = PlainPrefix(bytes);
    }
}

// Makes lone CRs LF, in place; CR LF stays.
void NormaliseLineEnds(std::string& text) {
    for (std::size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1)) {
        if (i + 1 == text.size() || text[i + 1] != '\n') text[i] = '\n';
    }
}

bool IsUtf16(const EncodingInfo& e) { return e.name == "UTF-16LE" || e.name == "UTF-16BE"; }

std::string_view CutAtNul(std::string_view bytes, bool& cut) {
    const std::size_t nul = bytes.find('\0');
    cut = nul != std::string_view::npos;
    return cut ? bytes.substr(0, nul) : bytes;
}

}  // namespace

std::optional<Encoding> EncodingForLabel(std::string_view label) {
    const std::string_view blanks = " \t\n\f\r";
    const std::size_t first = label.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::nullopt;
    label = label.substr(first, label.find_last_not_of(blanks) - first + 1);
    std::string lower(label);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "auto") return Encoding{};
    const EncodingInfo* e = detail::FindEncodingByLabel(lower);
    if (e == nullptr) return std::nullopt;
#ifdef _WIN32
    if (e->codePage == 0 && !IsUtf16(*e)) return std::nullopt;
#endif
    return Encoding{std::string(e->name)};
}

SourceText DecodeSource(std::string_view bytes, const Encoding& encoding) {
    SourceText source;
    const EncodingInfo* chosen = nullptr;
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (encoding.Auto()) {
        if (starts("\xEF\xBB\xBF")) {
            chosen = detail::FindEncodingByName("UTF-8");
        } else if (starts("\xFF\xFE")) {
            chosen = detail::FindEncodingByName("UTF-16LE");
        } else if (starts("\xFE\xFF")) {
            chosen = detail::FindEncodingByName("UTF-16BE");
        }
    } else {
        chosen = detail::FindEncodingByName(encoding.name);
        if (chosen == nullptr) chosen = detail::FindEncodingByName("windows-1252");
    }
    // The encoding's own byte order mark is no part of the text.
    if (chosen != nullptr) {
        if (chosen->name == "UTF-8" && starts("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        if (chosen->name == "UTF-16LE" && starts("\xFF\xFE")) bytes.remove_prefix(2);
        if (chosen->name == "UTF-16BE" && starts("\xFE\xFF")) bytes.remove_prefix(2);
    }

    if (chosen != nullptr && IsUtf16(*chosen)) {
        source.invalid = detail::PlatformDecode(bytes, *chosen, source.m_owned);
        // The text ends at its first NUL character.
        const std::size_t nul = source.m_owned.find('\0');
        source.endedAtNul = nul != std::string::npos;
        if (source.endedAtNul) source.m_owned.resize(nul);
        NormaliseLineEnds(source.m_owned);
    } else {
        // UTF-8 is decoded (or, for Auto without a BOM, tried) up to the first NUL in the
        // same pass; the text is UTF-8 when all of it up to there is.
        bool utf8 = chosen == nullptr || chosen->name == "UTF-8";
        if (utf8) {
            // Nearly every source is its text already, up to its end or its first NUL: the
            // text is then a view of it.
            const std::size_t plain = PlainPrefix(bytes);
            if (plain == bytes.size() || bytes[plain] == '\0') {
                source.m_view = bytes.substr(0, plain);
                source.m_viewed = true;
                source.endedAtNul = plain != bytes.size();
            } else {
                source.invalid = DecodeUtf8(bytes, plain, source.m_owned, chosen == nullptr, source.endedAtNul);
            }
            if (chosen == nullptr && source.invalid != 0) {
                // Not UTF-8: the detector's guess.
                source.m_owned.clear();
                source.invalid = 0;
                bytes = CutAtNul(bytes, source.endedAtNul);
                chosen = detail::PlatformDetect(bytes);
                if (chosen != nullptr && (chosen->name == "UTF-8" || IsUtf16(*chosen))) chosen = nullptr;
                source.detected = chosen != nullptr;
                if (chosen == nullptr) chosen = detail::FindEncodingByName("windows-1252");
                utf8 = false;
            } else if (chosen == nullptr) {
                chosen = detail::FindEncodingByName("UTF-8");
            }
        } else {
            bytes = CutAtNul(bytes, source.endedAtNul);
        }
        if (!utf8) {
            source.invalid = detail::PlatformDecode(bytes, *chosen, source.m_owned);
            NormaliseLineEnds(source.m_owned);
        }
    }
    source.encoding = std::string(chosen->name);
    // The old end-of-file mark.
    if (source.m_viewed) {
        if (source.m_view.ends_with('\x1A')) source.m_view.remove_suffix(1);
    } else if (source.m_owned.ends_with('\x1A')) {
        source.m_owned.pop_back();
    }
    return source;
}

void SourceText::Own() {
    if (!m_viewed) return;
    m_owned.assign(m_view);
    m_view = {};
    m_viewed = false;
}

}  // namespace tarnwick::html5
