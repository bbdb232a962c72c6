// The AutoLISP reader: byte classes, the atom rules (numbers, the dot, symbols and their
// keyword test), strings with their escapes, the two kinds of comment, and the "(defun
// NAME" marks.
#include <tarnwick/lisp/reader.hpp>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "byte_search.hpp"
#include "tarnwick/keyword_index.hpp"

namespace tarnwick::lisp {

namespace {

using detail::BlockRun;
using detail::EscapeEnd;
using detail::StringRun;

// What a byte starts or ends in code. Every byte that is none of the others belongs to
// an atom (UTF-8 lead and trail bytes included); the control bytes are blanks.
enum ByteClass : std::uint8_t {
    A,  // atom
    B,  // blank: space, tab, CR, the other control bytes
    L,  // LF, which ends the line
    O,  // (
    C,  // )
    Q,  // '
    S,  // " opens a string
    M,  // ; opens a comment
};

// clang-format off
constexpr ByteClass kClasses[256] = {
    //   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    /*0*/ B, B, B, B, B, B, B, B, B, B, L, B, B, B, B, B,
    /*1*/ B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
    /*2*/ B, A, S, A, A, A, A, Q, O, C, A, A, A, A, A, A,
    /*3*/ A, A, A, A, A, A, A, A, A, A, A, M, A, A, A, A,
    /*4*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*5*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*6*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*7*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*8*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*9*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*A*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*B*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*C*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*D*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*E*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    /*F*/ A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
};
// clang-format on

inline ByteClass ClassOf(char c) noexcept { return kClasses[static_cast<unsigned char>(c)]; }
constexpr bool IsDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

// Whether a run of decimal digits (no sign) is within AutoLISP's 32-bit integers; the
// reader takes a larger one as a real.
bool FitsInteger(const char* digits, std::size_t count, bool negative) noexcept {
    while (count > 1 && *digits == '0') {
        ++digits;
        --count;
    }
    if (count != 10) return count < 10;
    return std::memcmp(digits, negative ? "2147483648" : "2147483647", 10) <= 0;
}

// The kind of a whole atom [b, e) whose first byte is a digit, a sign or a dot:
// [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits], anything else a symbol.
inline TokenKind NumberKind(const char* b, const char* e) noexcept {
    const char* p = b;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (p < e && IsDigit(*p)) ++p;
    const std::size_t whole = static_cast<std::size_t>(p - digits);
    bool real = false;
    std::size_t fraction = 0;
    if (p < e && *p == '.') {
        real = true;
        const char* f = ++p;
        while (p < e && IsDigit(*p)) ++p;
        fraction = static_cast<std::size_t>(p - f);
    }
    if (whole + fraction == 0) return TokenKind::Symbol;
    if (p < e && (*p == 'e' || *p == 'E')) {
        real = true;
        ++p;
        if (p < e && (*p == '+' || *p == '-')) ++p;
        const char* x = p;
        while (p < e && IsDigit(*p)) ++p;
        if (p == x) return TokenKind::Symbol;
    }
    if (p != e) return TokenKind::Symbol;
    if (real || !FitsInteger(digits, whole, *b == '-')) return TokenKind::Real;
    return TokenKind::Integer;
}

// 1 for + and -, the signs that a number may start with, else 0.
constexpr auto kSign = [] {
    std::array<std::uint8_t, 256> signs{};
    signs['+'] = 1;
    signs['-'] = 1;
    return signs;
}();

// As NumberKind for an atom of up to eight bytes from `b`, given as `x` (the first in the
// low bits, those past the atom zero): the forms [+-] digits and [+-] digits . digits
// (a digit at least) told from all eight bytes at once, without a branch on which it is
// (eight digits fit an integer); the others, the dot and symbols such as 1+ by NumberKind.
inline TokenKind ShortNumberKind(std::uint64_t x, std::size_t size, const char* b) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x80 * kOnes;
    // The high bit of each byte that is a digit: the low seven bits plus 0x50 reach it
    // from '0' on, plus 0x46 from '9' + 1 on.
    const std::uint64_t low7 = x & ~kHigh;
    const std::uint64_t digits = (low7 + (0x80 - '0') * kOnes) & ~(low7 + (0x80 - '9' - 1) * kOnes) & ~x & kHigh;
    const unsigned sign = kSign[x & 0xFF];
    // The bytes that are no digit, but a leading sign: none for an integer, one dot for a
    // real (or none, which is the integer). The byte of the first is found by the place
    // of its high bit (for none, some byte, which is not asked).
    const std::uint64_t other = ~digits & keywords::kLowBytes[size] & kHigh & ~(std::uint64_t{sign} << 7);
    const auto first = static_cast<unsigned char>(x >> ((static_cast<unsigned>(std::countr_zero(other)) - 7) & 63));
    const bool integer = (other == 0) & (size > sign);
    const bool real = ((other & (other - 1)) == 0) & (first == '.') & (size > sign + 1u);
    static constexpr TokenKind kTold[4] = {TokenKind::Symbol, TokenKind::Integer, TokenKind::Real, TokenKind::Integer};
    const TokenKind told = kTold[static_cast<unsigned>(integer) | static_cast<unsigned>(real) << 1];
    if (told == TokenKind::Symbol) [[unlikely]] return size == 1 && *b == '.' ? TokenKind::Dot : NumberKind(b, b + size);
    return told;
}

// The token kind that a byte of code starts; an atom starts as a symbol.
constexpr TokenKind KindOf(ByteClass c) noexcept {
    switch (c) {
    case B:
    case L: return TokenKind::Space;
    case O: return TokenKind::Open;
    case C: return TokenKind::Close;
    case Q: return TokenKind::Quote;
    case S: return TokenKind::String;
    case M: return TokenKind::Comment;
    default: return TokenKind::Symbol;
    }
}

constexpr auto kKinds = [] {
    std::array<TokenKind, 256> kinds{};
    for (int b = 0; b < 256; ++b) kinds[static_cast<std::size_t>(b)] = KindOf(kClasses[b]);
    return kinds;
}();

// 1 for a byte that starts an atom, else 0: added to the count of atoms without a compare.
constexpr auto kStartsAtom = [] {
    std::array<std::uint8_t, 256> atoms{};
    for (int b = 0; b < 256; ++b) atoms[static_cast<std::size_t>(b)] = kClasses[b] == A ? 1 : 0;
    return atoms;
}();

// Whether an atom that starts with a byte may be a number or the dot: a digit, + - or .
constexpr auto kMayBeNumber = [] {
    std::array<bool, 256> numbers{};
    for (int b = 0; b < 256; ++b) numbers[static_cast<std::size_t>(b)] = IsDigit(static_cast<char>(b)) || b == '-' || b == '+' || b == '.';
    return numbers;
}();

// A new token's kind, keyword (none unless given), line and plain role: on a
// little-endian machine one store of the eight bytes that hold them.
inline void SetHead(Token& t, TokenKind kind, std::uint32_t line, Keyword keyword = Keyword::None) noexcept {
    static_assert(offsetof(Token, kind) == 0 && offsetof(Token, keyword) == 1 && offsetof(Token, role) == 2 &&
                  offsetof(Token, line) == 4);
    static_assert(static_cast<int>(Keyword::None) == 0 && static_cast<int>(Role::Plain) == 0);
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t head = static_cast<std::uint64_t>(kind) | static_cast<std::uint64_t>(keyword) << 8 |
                                   static_cast<std::uint64_t>(line) << 32;
        std::memcpy(static_cast<void*>(&t), &head, sizeof head);
    } else {
        t.kind = kind;
        t.keyword = keyword;
        t.role = Role::Plain;
        t.line = line;
    }
}

// The LFs among the first `n` bytes of a block (bit i of lf: byte i is one), n up to 64.
inline std::uint32_t LineEndsBelow(std::uint64_t lf, std::size_t n) noexcept {
    const std::uint64_t below = n < 64 ? (std::uint64_t{1} << n) - 1 : ~std::uint64_t{0};
    return static_cast<std::uint32_t>(std::popcount(lf & below));
}

// The tokens of a block of code that a reader leaving out the blanks takes, up to the
// block's first " or ; (a bit of `special`): each atom from the first byte of its run (bit
// i of starts) to the last (bit i of lasts), a byte of `singles` both. An atom that
// reaches past the block is left to the next step; `taken` bytes are read (0: none).
struct BlockTokens {
    std::uint64_t starts, lasts;
    std::size_t taken;
};
inline BlockTokens TokensOfBlock(std::uint64_t atom, std::uint64_t singles, std::uint64_t special) noexcept {
    const std::uint64_t code = special != 0 ? (special & (0 - special)) - 1 : ~std::uint64_t{0};
    BlockTokens b{((atom & ~(atom << 1)) | singles) & code, ((atom & ~(atom >> 1)) | singles) & code,
                  static_cast<std::size_t>(std::countr_one(code))};
    if (special == 0 && (atom >> 63) != 0) {
        b.taken = static_cast<std::size_t>(63 - std::countl_zero(b.starts));
        b.starts &= ~(std::uint64_t{1} << b.taken);
        b.lasts &= ~(std::uint64_t{1} << 63);
    }
    return b;
}
inline bool Significant(TokenKind kind) noexcept { return kind != TokenKind::Space && kind != TokenKind::Comment; }

}  // namespace

Reader::Reader(std::string_view text, bool visualLisp) noexcept
    : m_text(text), m_visualLisp(visualLisp), m_index(&keywords::KeywordIndex::Get()) {}

// The classification of a block of code that FillWith cuts tokens from, and the search
// for a string's end: the portable ones, and the AVX2 ones below.
namespace {
struct PortableBlocks {
    static detail::BlockMasks Classify(const char* p) noexcept { return detail::ClassifyBlock(p); }
    static const char* StringEnd(const char* p, const char* end) noexcept { return detail::StringEnd(p, end); }
    static void Fold(const char* p, char* folded) noexcept { detail::FoldBlock(p, folded); }
};
}  // namespace

template <typename Blocks, bool kOnlyAtoms, bool kNoBlanks>
bool Reader::FillWith() noexcept {
    static_assert(!(kOnlyAtoms && kNoBlanks));
    const char* const text = m_text.data();
    const char* const end = text + m_text.size();
    const std::size_t batchStart = m_pos;
    const char* p = text + batchStart;
    m_next = 0;
    m_count = 0;
    if (p >= end) return false;
    std::uint32_t line = m_line;
    Inside inside = m_inside;
    const bool stopAtRuns = m_stopAtRuns;
    bool atRun = false;
    std::uint32_t count = 0;  // tokens in m_tokens, or cut (with kOnlyAtoms)
    std::uint8_t atoms[kBatchRoom];  // the atoms among the tokens, by number
    std::size_t atomCount = 0;
    static_assert(kBatchRoom <= 256, "token numbers fit a byte");

    std::uint8_t defuns[kBatchRoom];  // the "defun" atoms among the tokens, by number
    std::size_t defunCount = 0;
    const keywords::KeywordIndex& index = *m_index;
    const unsigned listMask = m_visualLisp ? keywords::kInAutoLisp | keywords::kInVisualLisp : keywords::kInAutoLisp;
    // By list bits: a name in both lists counts as AutoLISP.
    static constexpr Keyword kKeywords[4] = {Keyword::None, Keyword::AutoLisp, Keyword::VisualLisp, Keyword::AutoLisp};

    // With kOnlyAtoms, each token as it is cut: its atom told apart as the atoms are after
    // the loop, into m_kept but the plain words (up to eight ASCII bytes, in no list, not
    // "defun"), which a page writes as they stand, as it does the bytes around them; the
    // token after a "defun" stays, as it may be the name that the definition gives. (A
    // character of several bytes stays in its token, so that one cut at the token's end
    // is told as a token tells it.) A word of a block of 64 bytes is looked up from the
    // block's bytes folded once for all its words: `folded` holds them at the token's
    // first byte, eight of them readable (else it is null).
    std::uint32_t kept = 0;
    bool afterDefun = m_defunPending;
    const auto take = [&](TokenKind kind, std::size_t tokenBegin, std::size_t tokenEnd, auto fromBlock,
                          const char* folded) noexcept {
        Keyword keyword = Keyword::None;
        bool keep = true;
        bool defun = false;
        if (kind == TokenKind::Symbol) {
            const char* const b = text + tokenBegin;
            const std::size_t size = tokenEnd - tokenBegin;
            const char c = *b;
            if (kMayBeNumber[static_cast<unsigned char>(c)]) {
                if constexpr (decltype(fromBlock)::value) {
                    kind = size <= 8 ? ShortNumberKind(keywords::Load8(folded) & keywords::kLowBytes[size], size, b)
                                     : NumberKind(b, b + size);
                } else {
                    kind = size == 1 && c == '.' ? TokenKind::Dot : NumberKind(b, b + size);
                }
            }
            if (kind == TokenKind::Symbol) {
                unsigned bits;
                bool plain = false;
                if constexpr (decltype(fromBlock)::value) {
                    if (size <= 8) {
                        bits = index.LookupFoldedUpTo8(folded, size);
                        const std::uint64_t piece = keywords::Load8(folded) & keywords::kLowBytes[size];
                        plain = (piece & 0x8080808080808080ull) == 0;  // as folding leaves the high bits
                    } else {
                        bits = index.Lookup(b, size, end);
                    }
                } else if (size <= 8 && end - b >= 8) {
                    bits = index.LookupUpTo8(b, size);
                    const std::uint64_t piece = keywords::Load8(b) & keywords::kLowBytes[size];
                    plain = (piece & 0x8080808080808080ull) == 0;
                } else {
                    bits = index.Lookup(b, size, end);
                }
                keyword = kKeywords[bits & listMask];
                defun = (bits & keywords::kDefun) != 0;
                keep = !plain | ((bits & (listMask | keywords::kDefun)) != 0) | afterDefun;
            }
        }
        Token& t = m_kept[kept];
        SetHead(t, kind, line, keyword);
        t.begin = tokenBegin;
        t.end = tokenEnd;
        defuns[defunCount] = static_cast<std::uint8_t>(kept);
        defunCount += defun;
        kept += keep;
        afterDefun = defun;
    };

    // With kNoBlanks, each atom told apart as it is cut (as the atoms are after the loop
    // otherwise), `number` its place in the batch; a word of a block of 64 bytes looked up
    // from the block's bytes folded once, as `take` does (`folded`, else null).
    const auto classify = [&](Token& t, std::size_t number, const char* folded) noexcept {
        const char* const b = text + t.begin;
        const std::size_t size = t.end - t.begin;
        const char c = *b;
        if (kMayBeNumber[static_cast<unsigned char>(c)]) {
            t.kind = size == 1 && c == '.' ? TokenKind::Dot : NumberKind(b, b + size);
            if (t.kind != TokenKind::Symbol) return;
        }
        unsigned bits;
        if (size <= 8 && folded != nullptr) {
            bits = index.LookupFoldedUpTo8(folded, size);
        } else {
            bits = size <= 8 && end - b >= 8 ? index.LookupUpTo8(b, size) : index.Lookup(b, size, end);
        }
        t.keyword = kKeywords[bits & listMask];
        defuns[defunCount] = static_cast<std::uint8_t>(number);
        defunCount += (bits & keywords::kDefun) != 0;
    };

    const auto takeText = [&](TokenKind kind, const char* from, const char* to) noexcept {
        take(kind, static_cast<std::size_t>(from - text), static_cast<std::size_t>(to - text), std::false_type{}, nullptr);
    };

    // A block's bytes folded (its words end within it), and eight more that a word's
    // last load may read, masked off.
    alignas(32) char folded[72];
    if constexpr (kOnlyAtoms || kNoBlanks) std::memset(folded + 64, 0, 8);

    const auto emit = [&](TokenKind kind, const char* from, const char* to) noexcept {
        Token& t = m_tokens[count];
        SetHead(t, kind, line);
        t.begin = static_cast<std::size_t>(from - text);
        t.end = static_cast<std::size_t>(to - text);
        if constexpr (kNoBlanks) {
            if (kind == TokenKind::Symbol) classify(t, count, nullptr);
        } else {
            atoms[atomCount] = static_cast<std::uint8_t>(count);
            atomCount += kind == TokenKind::Symbol;
        }
        ++count;
        line += to[-1] == '\n';
    };

    while (count < kBatch && p < end) {
        if (inside == Inside::Code && end - p >= 64 && ClassOf(*p) != S && ClassOf(*p) != M) {
            // 64 bytes of code at once: a token starts at each ( ) ' " ;, at the first
            // byte of each run of atom bytes or of blanks, and at an LF after no blank
            // (an LF after blanks ends their token). The token that reaches past the
            // block, and a string or comment, are left to the next step.
            const detail::BlockMasks m = Blocks::Classify(p);
            const std::uint64_t atom = ~(m.blank | m.lf | m.single | m.special);
            if constexpr (kOnlyAtoms) {
                // The atoms and quotes only, up to the first " or ;.
                auto [starts, lasts, taken] = TokensOfBlock(atom, m.quote, m.special);
                if (taken != 0) {
                    const std::size_t base = static_cast<std::size_t>(p - text);
                    Blocks::Fold(p, folded);
                    for (; starts != 0; starts &= starts - 1, lasts &= lasts - 1) {
                        const auto at = static_cast<std::size_t>(std::countr_zero(starts));
                        take(kKinds[static_cast<unsigned char>(p[at])], base + at,
                             base + static_cast<std::size_t>(std::countr_zero(lasts)) + 1, std::true_type{}, folded + at);
                        ++count;
                    }
                    p += taken;
                    continue;
                }
            } else if constexpr (kNoBlanks) {
                // The atoms and single tokens up to the first " or ;, each on the line of
                // the LFs before it; the blanks and line ends among them passed.
                auto [starts, lasts, taken] = TokensOfBlock(atom, m.single, m.special);
                if (taken != 0) {
                    const std::size_t base = static_cast<std::size_t>(p - text);
                    Blocks::Fold(p, folded);
                    Token* t = m_tokens + count;
                    for (; starts != 0; starts &= starts - 1, lasts &= lasts - 1) {
                        const auto at = static_cast<std::size_t>(std::countr_zero(starts));
                        const auto first = static_cast<unsigned char>(p[at]);
                        SetHead(*t, kKinds[first], line + LineEndsBelow(m.lf, at));
                        t->begin = base + at;
                        t->end = base + static_cast<std::size_t>(std::countr_zero(lasts)) + 1;
                        if (kStartsAtom[first] != 0) classify(*t, count, folded + at);
                        ++t;
                        ++count;
                    }
                    line += LineEndsBelow(m.lf, taken);
                    p += taken;
                    continue;
                }
            } else {
                std::uint64_t starts = m.single | m.special | (atom & ~(atom << 1)) | (m.blank & ~(m.blank << 1)) |
                                       (m.lf & ~(m.blank << 1)) | 1;
                if (m.special != 0) {
                    const std::uint64_t first = m.special & (0 - m.special);
                    starts &= first | (first - 1);
                }
                if ((starts & (starts - 1)) != 0) {
                    // Each token ends where the next starts, and ends a line when the byte
                    // before that is an LF (bit i of lfBefore: byte i - 1 is one); its slot
                    // and offsets are stepped in registers, not made from the count.
                    const std::uint64_t lfBefore = m.lf << 1;
                    const std::size_t base = static_cast<std::size_t>(p - text);
                    Token* t = m_tokens + count;
                    std::size_t begin = base;
                    std::size_t from = 0;
                    starts &= starts - 1;
                    do {
                        const auto to = static_cast<std::size_t>(std::countr_zero(starts));
                        const auto first = static_cast<unsigned char>(p[from]);
                        const TokenKind kind = kKinds[first];
                        SetHead(*t, kind, line);
                        t->begin = begin;
                        begin = base + to;
                        t->end = begin;
                        ++t;
                        atoms[atomCount] = static_cast<std::uint8_t>(count);
                        atomCount += kStartsAtom[first];
                        ++count;
                        line += static_cast<std::uint32_t>(lfBefore >> to) & 1;
                        from = to;
                        starts &= starts - 1;
                    } while (starts != 0);
                    p += from;
                    continue;
                }
            }
        }

        if constexpr (kOnlyAtoms) {
            // One atom, quote or whole string, or the blanks, line end or parenthesis
            // passed.
            if (ClassOf(*p) == M) {
                atRun = true;
                break;
            }
            const char* const begin = p;
            switch (ClassOf(*p)) {
            case B:
                p = detail::BlankEnd(p + 1, end);
                if (p < end && *p == '\n') ++p;
                break;
            case A:
                p = detail::AtomEnd(p + 1, end);
                takeText(TokenKind::Symbol, begin, p);
                ++count;
                break;
            case Q:
                ++p;
                takeText(TokenKind::Quote, begin, p);
                ++count;
                break;
            case S:
                p = Blocks::StringEnd(p, end);
                takeText(TokenKind::String, begin, p);
                ++count;
                break;
            default: ++p;  // LF ( )
            }
            continue;
        }

        // One token, byte by byte.
        const char* const begin = p;
        TokenKind kind;
        bool closed = false;
        if (inside != Inside::Code) {
            if (inside == Inside::String) {
                if (*p == '\\') {
                    kind = TokenKind::StringEscape;
                    p = EscapeEnd(p, end);
                } else {
                    kind = TokenKind::String;
                    p = StringRun(p, end, closed);
                    if (closed) inside = Inside::Code;
                }
            } else {
                kind = TokenKind::Comment;
                p = BlockRun(p, end, closed);
                if (closed) inside = Inside::Code;
            }
        } else {
            if (stopAtRuns && (ClassOf(*p) == S || ClassOf(*p) == M)) {
                atRun = true;
                break;
            }
            if constexpr (kNoBlanks) {
                // The blanks and line ends passed.
                if (ClassOf(*p) == B) {
                    p = detail::BlankEnd(p + 1, end);
                    if (p < end && *p == '\n') {
                        ++p;
                        ++line;
                    }
                    continue;
                }
                if (ClassOf(*p) == L) {
                    ++p;
                    ++line;
                    continue;
                }
            }
            kind = kKinds[static_cast<unsigned char>(*p)];
            switch (ClassOf(*p)) {
            case B:
                p = detail::BlankEnd(p + 1, end);
                if (p < end && *p == '\n') ++p;
                break;
            case S:
                p = StringRun(p + 1, end, closed);
                if (!closed) inside = Inside::String;
                break;
            case M:
                if (p + 1 < end && p[1] == '|') {
                    p = BlockRun(p + 2, end, closed);
                    if (!closed) inside = Inside::BlockComment;
                } else {
                    const char* stop = detail::FindLineEnd(p, end);
                    if (stop < end && stop[-1] == '\r' && stop - 1 > p) --stop;  // the CR of a CR LF
                    p = stop;
                }
                break;
            case A: p = detail::AtomEnd(p + 1, end); break;
            default: ++p;  // LF ( ) '
            }
        }
        emit(kind, begin, p);
    }
    m_pos = static_cast<std::size_t>(p - text);
    m_line = line;
    m_inside = inside;
    m_count = count;
    m_atRun = atRun;

    if constexpr (kOnlyAtoms) {
        m_count = kept;
        MarkAtomDefinitions(defuns, defunCount, batchStart);
        return true;
    }
    // The atoms: numbers, the dot, symbols with their keyword lists.
    for (std::size_t a = 0; a < atomCount; ++a) {
        Token& t = m_tokens[atoms[a]];
        const char* const b = text + t.begin;
        const std::size_t size = t.end - t.begin;
        const char c = *b;
        if (kMayBeNumber[static_cast<unsigned char>(c)]) {
            t.kind = size == 1 && c == '.' ? TokenKind::Dot : NumberKind(b, b + size);
            if (t.kind != TokenKind::Symbol) continue;
        }
        // A word of up to eight bytes (most of them) as one piece.
        const unsigned bits = size <= 8 && end - b >= 8 ? index.LookupUpTo8(b, size) : index.Lookup(b, size, end);
        t.keyword = kKeywords[bits & listMask];
        defuns[defunCount] = atoms[a];
        defunCount += (bits & keywords::kDefun) != 0;
    }
    MarkDefinitions(defuns, defunCount);
    return true;
}

// The portable copy first, so that the templates it uses are made for the portable
// instructions before the AVX2 copy uses them too.
template bool Reader::FillWith<PortableBlocks, false>() noexcept;
template bool Reader::FillWith<PortableBlocks, true>() noexcept;
template bool Reader::FillWith<PortableBlocks, false, true>() noexcept;

#if defined(TARNWICK_READER_AVX2)
TARNWICK_READER_AVX2_BEGIN
namespace {
struct Avx2Blocks {
    static detail::BlockMasks Classify(const char* p) noexcept { return detail::avx2::ClassifyBlock(p); }
    static const char* StringEnd(const char* p, const char* end) noexcept { return detail::avx2::StringEnd(p, end); }
    static void Fold(const char* p, char* folded) noexcept { detail::avx2::FoldBlock(p, folded); }
};
}  // namespace
// Made here, where the pragma holds: the copy is compiled for these instructions.
template bool Reader::FillWith<Avx2Blocks, false>() noexcept;
template bool Reader::FillWith<Avx2Blocks, true>() noexcept;
template bool Reader::FillWith<Avx2Blocks, false, true>() noexcept;
TARNWICK_READER_AVX2_END
#endif

// The copy for the widest instructions that the processor has, chosen once;
// TARNWICK_SIMD=sse2 in the environment keeps the portable one (for the tests, which
// run over both).
Reader::FillFunction Reader::ChosenFill(bool onlyAtoms, bool noBlanks) noexcept {
    [[maybe_unused]] static const bool avx2 = []() noexcept {
        const char* const asked = std::getenv("TARNWICK_SIMD");
        if (asked != nullptr && std::string_view(asked) == "sse2") return false;
#if defined(TARNWICK_READER_AVX2)
        return detail::avx2::CpuHasAvx2();
#else
        return false;
#endif
    }();
#if defined(TARNWICK_READER_AVX2)
    if (avx2) {
        if (noBlanks) return &Reader::FillWith<Avx2Blocks, false, true>;
        return onlyAtoms ? &Reader::FillWith<Avx2Blocks, true> : &Reader::FillWith<Avx2Blocks, false>;
    }
#endif
    if (noBlanks) return &Reader::FillWith<PortableBlocks, false, true>;
    return onlyAtoms ? &Reader::FillWith<PortableBlocks, true> : &Reader::FillWith<PortableBlocks, false>;
}

const char* Reader::BlockPath() noexcept {
#if defined(TARNWICK_READER_AVX2)
    if (ChosenFill(false) == &Reader::FillWith<Avx2Blocks, false>) return "avx2";
#endif
    return "portable";
}

bool Reader::Fill() noexcept { return (this->*ChosenFill(m_onlyAtoms, m_noBlanks))(); }

// The name after each "( defun" of the batch (spaces and comments between), and the
// state that the next batch starts from.
void Reader::MarkDefinitions(const std::uint8_t* defuns, std::size_t count) noexcept {
    const std::size_t n = m_count;
    const auto mark = [&](Token& t) noexcept {
        const char* const b = m_text.data() + t.begin;
        const bool command = t.end - t.begin >= 2 && (b[0] | 0x20) == 'c' && b[1] == ':';
        t.role = command ? Role::DefinesCommand : Role::DefinesFunction;
    };
    // The name that the last batch's "( defun" waited for.
    std::size_t first = 0;
    while (first < n && !Significant(m_tokens[first].kind)) ++first;
    if (m_defunPending && first < n) {
        if (m_tokens[first].kind == TokenKind::Symbol) mark(m_tokens[first]);
        m_defunPending = false;
    }
    for (std::size_t d = 0; d < count; ++d) {
        const std::size_t at = defuns[d];
        std::size_t before = at;
        while (before > 0 && !Significant(m_tokens[before - 1].kind)) --before;
        const bool opened = before == 0 ? m_openLast : m_tokens[before - 1].kind == TokenKind::Open;
        // "(defun defun": the second is the name, not a definition of its own.
        if (!opened || m_tokens[at].role != Role::Plain) continue;
        std::size_t name = at + 1;
        while (name < n && !Significant(m_tokens[name].kind)) ++name;
        if (name == n) {
            m_defunPending = true;
        } else if (m_tokens[name].kind == TokenKind::Symbol) {
            mark(m_tokens[name]);
        }
    }
    std::size_t last = n;
    while (last > 0 && !Significant(m_tokens[last - 1].kind)) --last;
    if (last > 0) m_openLast = m_tokens[last - 1].kind == TokenKind::Open;
}

// As MarkDefinitions, for a batch of OnlyAtoms (in m_kept) over the text from `from` to
// m_pos: between its tokens (atoms, quotes and strings) stand only blanks, line ends,
// parentheses and plain words, so the significant token before or after one, where no
// token of the batch is, starts at the text's first byte there that is no blank (or none,
// up to the batch's ends); the token after a "defun" is in the batch.
void Reader::MarkAtomDefinitions(const std::uint8_t* defuns, std::size_t count, std::size_t from) noexcept {
    const std::size_t n = m_count;
    const char* const text = m_text.data();
    const auto mark = [&](Token& t) noexcept {
        const char* const b = text + t.begin;
        const bool command = t.end - t.begin >= 2 && (b[0] | 0x20) == 'c' && b[1] == ':';
        t.role = command ? Role::DefinesCommand : Role::DefinesFunction;
    };
    const auto blank = [text](std::size_t at) noexcept { return static_cast<unsigned char>(text[at]) <= 0x20; };
    // The first byte from b up to e that is no blank, or e.
    const auto skipForward = [&](std::size_t b, std::size_t e) noexcept {
        while (b < e && blank(b)) ++b;
        return b;
    };
    // The name that the last batch's "( defun" waited for.
    if (m_defunPending) {
        const std::size_t stop = n > 0 ? m_kept[0].begin : m_pos;
        if (skipForward(from, stop) != stop) {
            m_defunPending = false;
        } else if (n > 0) {
            if (m_kept[0].kind == TokenKind::Symbol) mark(m_kept[0]);
            m_defunPending = false;
        }
    }
    for (std::size_t d = 0; d < count; ++d) {
        const std::size_t at = defuns[d];
        Token& t = m_kept[at];
        // "(defun defun": the second is the name, not a definition of its own.
        if (t.role != Role::Plain) continue;
        const std::size_t low = at > 0 ? m_kept[at - 1].end : from;
        std::size_t before = t.begin;
        while (before > low && blank(before - 1)) --before;
        const bool opened = before > low ? text[before - 1] == '(' : at > 0 ? false : m_openLast;
        if (!opened) continue;
        const std::size_t stop = at + 1 < n ? m_kept[at + 1].begin : m_pos;
        if (skipForward(t.end, stop) != stop) continue;
        if (at + 1 == n) {
            m_defunPending = true;
        } else if (m_kept[at + 1].kind == TokenKind::Symbol) {
            mark(m_kept[at + 1]);
        }
    }
    const std::size_t low = n > 0 ? m_kept[n - 1].end : from;
    std::size_t last = m_pos;
    while (last > low && blank(last - 1)) --last;
    if (last > low) {
        m_openLast = text[last - 1] == '(';
    } else if (n > 0) {
        m_openLast = false;
    }
}

}  // namespace tarnwick::lisp
