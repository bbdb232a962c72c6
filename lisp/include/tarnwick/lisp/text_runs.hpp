// The ends of the runs that strings and comments are read in, by the reader's rules: the
// reader cuts its tokens by them, and the html5 writer takes comments and strings
// straight from the text by the same functions. Sixteen bytes a step where SSE2 is there
// (sixty-four while there are as many), a byte a step elsewhere and near the end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick::lisp::detail {

#if defined(__SSE2__)
// The bits of the bytes of 64 at p that `hit` finds, bit i for byte i.
template <typename Hit>
inline std::uint64_t Hits64(const char* p, Hit hit) noexcept {
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit(x)))) << (16 * k);
    }
    return bits;
}

// The first byte of [p, end) that `hit` finds, sixty-four bytes a step while there are
// as many, then sixteen; else the place where fewer than sixteen are left, for the
// caller's byte loop (which stops at once on a byte found).
template <typename Hit>
inline const char* FindByBlocks(const char* p, const char* end, Hit hit) noexcept {
    for (; end - p >= 64; p += 64) {
        if (const std::uint64_t bits = Hits64(p, hit); bits != 0) return p + std::countr_zero(bits);
    }
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask = _mm_movemask_epi8(hit(x)); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
    return p;
}
#endif

// The first of a, b or c in [p, end), or end. Sixty-four bytes a step while there are
// as many: most strings and comments end within the first, so that the step's branch
// goes the same way nearly every time (sixteen a step leave after a varying number).
inline const char* FindAnyOf3(const char* p, const char* end, char a, char b, char c) noexcept {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    p = FindByBlocks(p, end, [&](__m128i x) noexcept {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc));
    });
#endif
    for (; p < end; ++p) {
        if (*p == a || *p == b || *p == c) return p;
    }
    return end;
}

// The first of a or b in [p, end), or end; sixty-four bytes a step as FindAnyOf3.
inline const char* FindAnyOf2(const char* p, const char* end, char a, char b) noexcept {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    p = FindByBlocks(p, end, [&](__m128i x) noexcept { return _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)); });
#endif
    for (; p < end; ++p) {
        if (*p == a || *p == b) return p;
    }
    return end;
}

// The first LF in [p, end), or end; sixty-four bytes a step as FindAnyOf3.
inline const char* FindLineEnd(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    p = FindByBlocks(p, end, [&](__m128i x) noexcept { return _mm_cmpeq_epi8(x, lf); });
#endif
    while (p < end && *p != '\n') ++p;
    return p;
}

inline bool IsOctal(char c) noexcept { return static_cast<unsigned char>(c - '0') < 8; }

// The length of the UTF-8 sequence that `lead` starts, 1 for any other byte.
inline std::size_t SequenceLength(unsigned char lead) noexcept {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return lead < 0xF8 ? 4 : 1;
}

// The end of a string's plain text from p (past its opening quote, or where an escape or
// a line end left it): the closing quote (included, and the string ends), an escape, or
// the line end (included).
inline const char* StringRun(const char* p, const char* end, bool& closed) noexcept {
    p = FindAnyOf3(p, end, '"', '\\', '\n');
    closed = false;
    if (p < end && *p != '\\') {
        closed = *p == '"';
        ++p;
    }
    return p;
}

// The end of the escape that starts at p (a backslash): an octal number of up to three
// digits, CR LF, or one whole character (so that a page never splits one).
inline const char* EscapeEnd(const char* p, const char* end) noexcept {
    ++p;
    if (p == end) return p;
    const char c = *p;
    if (IsOctal(c)) {
        ++p;
        if (p < end && IsOctal(*p)) ++p;
        if (p < end && IsOctal(*p)) ++p;
        return p;
    }
    if (c == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
    const std::size_t n = SequenceLength(static_cast<unsigned char>(c));
    ++p;
    for (std::size_t k = 1; k < n && p < end && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++k) ++p;
    return p;
}

// The bytes of a block of 64 that a backslash escapes (bit i for byte i), from the bits
// of its backslashes; `carry` is 1 when the block's first byte is escaped by the one
// before it, and becomes 1 when the next block's first byte is. A run of backslashes
// escapes the byte after it when it is of odd length: the run's end is found by adding
// its first bit to it, once for the runs that start at even bytes and once for those at
// odd ones, no branch. The escape's other bytes (octal digits, an LF after CR, a
// character's continuation bytes) are no quote nor backslash, so that only the escaped
// byte tells a closing quote from one that is none.
inline std::uint64_t EscapedBytes(std::uint64_t backslash, std::uint64_t& carry) noexcept {
    constexpr std::uint64_t kEven = 0x5555555555555555ull;
    const std::uint64_t starts = backslash & ~(backslash << 1);
    // A run that starts escaped (at byte 0 after an escape) escapes from its second byte.
    const std::uint64_t evenMask = kEven ^ carry;
    const std::uint64_t evenStarts = starts & evenMask;
    const std::uint64_t oddStarts = starts & ~evenMask;
    const std::uint64_t evenEnds = (backslash + evenStarts) & ~backslash;
    const std::uint64_t oddSum = backslash + oddStarts;
    const std::uint64_t oddEnds = (oddSum | carry) & ~backslash;
    carry = oddSum < backslash ? 1 : 0;  // the sum's carry out: the last run escapes the next block's first byte
    return (evenEnds & ~kEven) | (oddEnds & kEven);
}

// The end of a string from p, its byte before escaped when `carry` is 1: past its
// closing quote, or the text's end; a byte a step.
inline const char* StringEndByBytes(const char* p, const char* end, std::uint64_t carry) noexcept {
    if (carry != 0 && p < end) ++p;
    for (;;) {
        p = FindAnyOf2(p, end, '"', '\\');
        if (p == end) return end;
        if (*p == '"') return p + 1;
        p = EscapeEnd(p, end);
    }
}

// The end of the string whose opening quote is at p: past its closing quote, or the
// text's end. Its line ends do not end its runs here, so only quotes and escapes are
// looked for: 64 bytes a step while there are as many, the quotes that close a string
// told from the escaped ones by the bits of the backslashes, so that the escapes take no
// branch (a step after each, they were mispredicted often); the last bytes one by one.
inline const char* StringEnd(const char* p, const char* end) noexcept {
    ++p;
    std::uint64_t carry = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; end - p >= 64; p += 64) {
        const std::uint64_t quotes = Hits64(p, [&](__m128i x) noexcept { return _mm_cmpeq_epi8(x, quote); });
        const std::uint64_t backslashes = Hits64(p, [&](__m128i x) noexcept { return _mm_cmpeq_epi8(x, backslash); });
        if (const std::uint64_t closing = quotes & ~EscapedBytes(backslashes, carry); closing != 0) {
            return p + std::countr_zero(closing) + 1;
        }
    }
#endif
    return StringEndByBytes(p, end, carry);
}

// The end of a ";|" comment's text from p: its "|;" (included, and the comment ends) or
// the line end (included).
inline const char* BlockRun(const char* p, const char* end, bool& closed) noexcept {
    const char* lf = FindLineEnd(p, end);
    const char* stop = lf < end ? lf + 1 : end;
    const std::size_t close = std::string_view(p, static_cast<std::size_t>(stop - p)).find("|;");
    closed = close != std::string_view::npos;
    return closed ? p + close + 2 : stop;
}

}  // namespace tarnwick::lisp::detail
