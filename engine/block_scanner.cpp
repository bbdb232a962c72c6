// The block scanner: the source sixty-four bytes at a time, and the body's conversion,
// which starts with it and hands the line scanner (line_scanner.cpp) the lines where
// that one is the faster. The markup goes straight into the page buffer.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "block_masks.hpp"
#include "block_masks_avx2.hpp"
#include "block_scanner.hpp"
#include "body_markup.hpp"
#include "byte_blocks.hpp"
#include "byte_classes.hpp"
#include "chunked_body.hpp"
#include "html_converter.hpp"
#include "line_scanner.hpp"
#include "page_cursor.hpp"
#include "quiet_steps.hpp"

namespace tarnwick {

namespace {

using markup::kCommentEnd;
using markup::kCommentTag;
using markup::kHashMarkup;
using markup::kKeywordClose;
using markup::kKeywordOpen;
using markup::kNumberTag;
using markup::kOperatorTag;
using markup::kStringTag;
constexpr const auto& kEndTag = markup::kFontClose;
constexpr const auto& kQuote = markup::kQuot;

// The block scanner: the source sixty-four bytes at a time. Each block is classified into
// bit masks; the inside of strings and comments, escaped quotes, the starts and ends of
// numbers and keywords and the line ends follow from those masks with a few operations
// per block. Every position where the page holds more than the source byte itself is a
// piece; between pieces the bytes are copied as they are. A piece's text comes from a
// small table, chosen by what stands open before it (a keyword or a number, closed
// there), by the state before its byte (code, string or comment) and by the byte itself,
// so that no branch depends on the kind of token. It runs from a line's start to the
// text's end; it stops at the rare number that goes on into a hex letter or x, where the
// line scanner takes over for the rest of that line, and at a line start after a
// stretch of text with few pieces (long comments and strings), where the line scanner,
// which copies such text sixteen bytes a step, is the faster one for the next lines.

// What stands open before a piece, closed by its text.
enum Open : std::uint8_t { kOpenNothing, kOpenKeyword, kOpenNumber, kOpenKinds };

// The operator bytes in byte order, from the byte-class table.
constexpr std::size_t kOperators = [] {
    std::size_t n = 0;
    for (ByteClass c : kByteClass) n += c == ByteClass::Operator ? 1 : 0;
    return n;
}();
constexpr std::array<char, kOperators> kOperatorBytes = [] {
    std::array<char, kOperators> ops{};
    std::size_t n = 0;
    for (int b = 0; b < 256; ++b) {
        if (kByteClass[b] == ByteClass::Operator) ops[n++] = static_cast<char>(b);
    }
    return ops;
}();

// What a piece does with its own byte.
enum Kind : std::uint8_t {
    kNothing,      // the end of a word or number before a byte that stays as it is
    kOperatorByte, // the first of kOperators, in the order of kOperatorBytes
    kHashByte = kOperatorByte + kOperators,
    kStringOpen,
    kStringClose,
    kQuoteOnly,    // an escaped quote, or one inside a comment
    kLtEntity,
    kGtEntity,
    kAmpEntity,
    kCommentOpen,
    kKeywordStart,
    kNumberStart,
    kLineEndLf,
    kLineEndCrLf,
    kCommentLineEndLf,
    kCommentLineEndCrLf,
    kKinds
};

// The state before a piece's byte, with its extra bit X: an escaped quote, the semicolon
// that opens a comment, the CR of a CR LF, the first byte of a keyword.
enum Region : std::uint8_t { kCode, kCodeX, kString, kStringX, kComment, kCommentX, kRegions };

constexpr std::array<std::array<std::uint8_t, 256>, kRegions> kKindOf = [] {
    std::array<std::array<std::uint8_t, 256>, kRegions> t{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        std::uint8_t code = kNothing;
        std::uint8_t quiet = kNothing;
        for (std::size_t k = 0; k < kOperators; ++k) {
            if (kOperatorBytes[k] == static_cast<char>(b)) code = static_cast<std::uint8_t>(kOperatorByte + k);
        }
        if (kByteClass[byte] == ByteClass::Hash) code = kHashByte;
        if (kByteClass[byte] == ByteClass::Digit) code = kNumberStart;
        if (b == '<') quiet = kLtEntity;
        if (b == '>') quiet = kGtEntity;
        if (b == '&') quiet = kAmpEntity;
        t[kCode][b] = code;
        t[kString][b] = quiet;
        t[kComment][b] = quiet;
        if (kByteClass[byte] == ByteClass::Word) t[kCodeX][b] = kKeywordStart;
    }
    t[kCode]['"'] = kStringOpen;
    t[kCodeX]['"'] = kQuoteOnly;
    t[kString]['"'] = kStringClose;
    t[kStringX]['"'] = kQuoteOnly;
    t[kComment]['"'] = t[kCommentX]['"'] = kQuoteOnly;
    t[kCodeX][';'] = kCommentOpen;
    t[kCode]['\n'] = t[kString]['\n'] = kLineEndLf;
    t[kCodeX]['\r'] = t[kStringX]['\r'] = kLineEndCrLf;
    t[kComment]['\n'] = kCommentLineEndLf;
    t[kCommentX]['\r'] = kCommentLineEndCrLf;
    return t;
}();

// A piece's text: the close of what stood open, then its byte's markup, as one block of
// kPieceText bytes of which `size` count.
constexpr std::size_t kPieceText = 48;

// The two counts fill the rest of the piece's 64 bytes as whole words, which the piece
// loop adds straight from memory.
struct alignas(64) Piece {
    char text[kPieceText];
    std::uint64_t size;
    std::uint64_t consumed;  // source bytes the piece takes: 0, 1, or 2 for a CR LF
};
static_assert(sizeof(Piece) == 64);

constexpr std::array<std::array<Piece, kKinds>, kOpenKinds> kPieces = [] {
    std::array<std::array<Piece, kKinds>, kOpenKinds> t{};
    for (int open = 0; open < kOpenKinds; ++open) {
        for (int kind = 0; kind < kKinds; ++kind) {
            Piece& piece = t[open][kind];
            std::size_t k = 0;
            auto put = [&piece, &k](std::string_view text) {
                for (char ch : text) piece.text[k++] = ch;
            };
            if (open == kOpenKeyword) put(kKeywordClose);
            if (open == kOpenNumber) put(kEndTag);
            piece.consumed = 1;
            if (kind >= kOperatorByte && kind < kOperatorByte + static_cast<int>(kOperators)) {
                const char self = kOperatorBytes[kind - kOperatorByte];
                const std::string_view entity = markup::EntityOf(static_cast<unsigned char>(self));
                put(kOperatorTag);
                put(entity.empty() ? std::string_view(&self, 1) : entity);
                put(kEndTag);
            }
            switch (kind) {
                case kNothing: piece.consumed = 0; break;
                case kHashByte: put(kHashMarkup); break;
                case kStringOpen: put(kStringTag); put(kQuote); break;
                case kStringClose: put(kQuote); put(kEndTag); break;
                case kQuoteOnly: put(kQuote); break;
                case kLtEntity: put(markup::kLt); break;
                case kGtEntity: put(markup::kGt); break;
                case kAmpEntity: put(markup::kAmp); break;
                case kCommentOpen: put(kCommentTag); put(";"); break;
                case kKeywordStart: put(kKeywordOpen); piece.consumed = 0; break;
                case kNumberStart: put(kNumberTag); piece.consumed = 0; break;
                case kLineEndLf: put(markup::kLineEnd); break;
                case kLineEndCrLf: put(markup::kLineEnd); piece.consumed = 2; break;
                case kCommentLineEndLf: put(kCommentEnd); put(markup::kLineEnd); break;
                case kCommentLineEndCrLf: put(kCommentEnd); put(markup::kLineEnd); piece.consumed = 2; break;
                default: break;
            }
            piece.size = k;
        }
    }
    return t;
}();

// The pieces in one row, by closes * kKinds + kind.
constexpr std::size_t kPieceCount = std::size_t{kOpenKinds} * kKinds;
constexpr std::array<Piece, kPieceCount> kPieceRow = [] {
    std::array<Piece, kPieceCount> t{};
    for (int open = 0; open < kOpenKinds; ++open) {
        for (int kind = 0; kind < kKinds; ++kind) t[open * kKinds + kind] = kPieces[open][kind];
    }
    return t;
}();
static_assert(kPieceRow.size() * sizeof(Piece) <= 0x10000, "a piece offset fits its 16 bits");

// A piece's place in kPieceRow by its selector and its byte. The selector holds, for one
// position of a block, the X bit (bit 0) and what stands around the byte in three bits:
// 1 a string (bit 1), a comment (bit 2), the end of a keyword (bits 1 and 2) or the end
// of a number (bit 3); none of them, code. The ends of keywords and numbers lie in code.
enum Selector : unsigned { kSelectX = 1, kSelectString = 2, kSelectComment = 4, kSelectNumberEnd = 8, kSelectors = 16 };

// Indexed by the selector times 256 plus the byte: the word that the block operations
// make for each position (SelectorWords). Each entry is the byte offset of the piece in
// kPieceRow, so that the piece loop adds it without a multiply.
constexpr std::array<std::uint16_t, kSelectors * 256> kPieceOf = [] {
    std::array<std::uint16_t, kSelectors * 256> t{};
    for (unsigned sel = 0; sel < kSelectors; ++sel) {
        const unsigned x = sel & kSelectX;
        const bool string = (sel & kSelectString) != 0;
        const bool comment = (sel & kSelectComment) != 0;
        unsigned region = kCode + x;
        unsigned closes = kOpenNothing;
        if ((sel & kSelectNumberEnd) != 0) {
            closes = kOpenNumber;
        } else if (string && comment) {
            closes = kOpenKeyword;
        } else if (string) {
            region = kString + x;
        } else if (comment) {
            region = kComment + x;
        }
        for (int b = 0; b < 256; ++b) {
            t[sel * 256 + b] = static_cast<std::uint16_t>((closes * kKinds + kKindOf[region][b]) * sizeof(Piece));
        }
    }
    return t;
}();

// The longest piece: the close of a keyword and the "#" markup.
static_assert(kKeywordClose.size() + kHashMarkup.size() <= kPieceText);
static_assert(kKeywordClose.size() + kOperatorTag.size() + markup::kAmp.size() + kEndTag.size() <= kPieceText);

// Room for one block: a run of up to 64 bytes and up to 65 pieces, with the bytes that
// the fixed-size copies store past their end.
constexpr std::size_t kBlockRoom = masks::kBlock + (masks::kBlock + 1) * kPieceText + 2 * masks::kBlock;
// A block is read where it lies while this many bytes remain (its copies read up to 128
// bytes from its start, its line-end test two); the last ones are copied to a padded buffer.
constexpr std::size_t kReadInPlace = 192;
constexpr std::size_t kPadded = 256;
// The block's bytes folded for the keyword test: a word of up to 24 bytes from any start.
constexpr std::size_t kFoldedParts = 6;
static_assert(16 * kFoldedParts >= masks::kBlock - 1 + 24 && 16 * kFoldedParts <= kReadInPlace &&
              16 * kFoldedParts <= kPadded);

inline void Copy16(char* o, const void* p) noexcept { std::memcpy(o, p, 16); }
inline void Copy48(char* o, const void* p) noexcept { std::memcpy(o, p, 48); }

constexpr std::uint64_t LowBit(std::uint64_t x) noexcept { return x & (~x + 1); }
// Bits 0..k where k is the lowest set bit of x; all bits when x is 0.
constexpr std::uint64_t UpToLowest(std::uint64_t x) noexcept { return x == 0 ? ~std::uint64_t{0} : (LowBit(x) << 1) - 1; }

// The quiet step of two mask blocks (the line scanner's) and what its stop writes: within
// the room kept before it.
constexpr std::size_t kQuietStepRoom = quiet::kStep + kByteRoom;
static_assert(quiet::kStep - 1 + kQuote.size() + kEndTag.size() <= kQuietStepRoom);
static_assert(quiet::kStep - 1 + kCommentEnd.size() + markup::kLineEnd.size() <= kQuietStepRoom);
static_assert(kQuietStepRoom <= PageFile::kRoomLimit);

// A string or comment that goes on past a block: copied a quiet step (`step`, or the base
// step when null) of 128 bytes at a time while that many are left, then sixteen bytes a
// step, up to its end, a comment's line end (written with the comment's end tag) or a
// string's closing quote (written with the string's end tag), or up to the text's end.
// Returns where the blocks go on; `lineStart` follows the line ends passed, and `open`
// tells whether a string still stands open when the text ends inside it (and its last
// line end is written).
std::size_t ScanQuietRun(const unsigned char* text, std::size_t size, std::size_t i, bool comment, PageCursor& cursor,
                         std::size_t& lineStart, bool& endedInside, bool& open, quiet::StepFunction step) {
    PageCursor out = cursor;
    const std::size_t start = i;
    open = endedInside = false;
    for (;;) {
        if (size - i >= quiet::kStep) {
            // The bytes go to the page before they are looked at; only those up to the
            // first stop count. A CR at the step's end waits for the next step.
            out.Need(kQuietStepRoom);
            const std::size_t k = step != nullptr ? step(out.o, text + i) : quiet::BaseStep(out.o, text + i);
            if (k == quiet::kStep) {
                const std::size_t taken = quiet::kStep - (text[i + quiet::kStep - 1] == '\r' ? 1 : 0);
                out.o += taken;
                i += taken;
                continue;
            }
            out.o += k;
            i += k;
        } else if (size - i >= blocks::kBlock) {
            // As in the line scanner's quiet loop: a CR at a step's end waits for the next.
            out.Need(kByteRoom);
            const blocks::Block block = blocks::Load(text + i);
            blocks::Store(out.o, block);
            const std::size_t k = blocks::QuietRunStops(block).First();
            if (k == blocks::kBlock) {
                const std::size_t step = blocks::kBlock - (text[i + blocks::kBlock - 1] == '\r' ? 1 : 0);
                out.o += step;
                i += step;
                continue;
            }
            out.o += k;
            i += k;
        } else {
            out.Need(kByteRoom);
            const std::size_t j = FindQuietStop(text, i, size);
            out.PutRun(reinterpret_cast<const char*>(text) + i, j - i);
            i = j;
            if (i == size) {
                // The text ends inside: its last line ends here, unless an LF ended it.
                out.Need(kLineEndRoom);
                if (text[size - 1] != '\n') {
                    if (comment) out.Put(kCommentEnd);
                    out.Put(markup::kLineEnd);
                }
                open = !comment;
                endedInside = true;
                cursor = out;
                return size;
            }
            out.Need(kByteRoom);
        }
        switch (text[i]) {
            case '\n': {
                // The CR of a CR LF was copied with the bytes before; it is taken back.
                out.o -= i > start && text[i - 1] == '\r' ? 1 : 0;
                if (comment) out.Put(kCommentEnd);
                out.Put(markup::kLineEnd);
                lineStart = ++i;
                if (comment) {
                    cursor = out;
                    return i;
                }
                continue;
            }
            case '<': out.Put(markup::kLt); break;
            case '>': out.Put(markup::kGt); break;
            case '&': out.Put(markup::kAmp); break;
            default:  // the quote
                out.Put(kQuote);
                if (!comment && EscapedAt(text, i) == 0) {
                    out.Put(kEndTag);
                    cursor = out;
                    return i + 1;
                }
                break;
        }
        ++i;
    }
}

// The keyword test of a word of over eight bytes: from its folded bytes up to 24, from
// the text beyond.
[[gnu::noinline]] unsigned LongerWordBits(const KeywordTable& keywords, const char* folded, const char* word,
                                          std::size_t length, const char* textEnd) noexcept {
    return length <= 24 ? keywords.ShortFoldedWordBits(folded, length)
                        : static_cast<unsigned>(keywords.ContainsWord(word, length, textEnd));
}

// Where the block scan stopped.
struct BlockScanEnd {
    std::size_t pos;        // the text's end, or the byte where a number goes on
    std::size_t lineStart;  // the start of the line that holds pos
    bool numberGoesOn;      // stopped at a byte that lets an open number go on
    bool inString;          // a string stands open at pos
    bool linesNext;         // pos is a line start from where the line scanner goes on
};

// The blocks are measured in stretches of this many bytes; with fewer pieces than the
// block operations' kPiecesPerHundredBytes per hundred bytes, the line scanner takes over
// for kLineStretch lines. The two scanners cost about the same at that density in the
// engine benchmark.
constexpr std::size_t kStretch = 512;
constexpr std::size_t kLineStretch = 2048;

// The block operations of the portable path (SSE2 on x86-64, or a byte loop).
struct BaselineBlocks {
    static constexpr std::size_t kPiecesPerHundredBytes = 18;
    // Word k of out: the selector of position k (from the four masks, as SelectorBytes
    // makes it) times 256 plus byte k of the block.
    static void SelectorWords(const std::uint64_t (&m)[4], const unsigned char* bytes, std::uint16_t* out) noexcept {
        alignas(16) unsigned char selector[masks::kBlock];
        masks::SelectorBytes(m, selector);
#if defined(TARNWICK_VECTOR_MASKS) && defined(__SSE2__)
        for (int part = 0; part < 4; ++part) {
            const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(selector + 16 * part));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part), _mm_unpacklo_epi8(v, s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part + 8), _mm_unpackhi_epi8(v, s));
        }
#else
        for (std::size_t k = 0; k < masks::kBlock; ++k) out[k] = static_cast<std::uint16_t>(selector[k] << 8 | bytes[k]);
#endif
    }
    static void Copy48(char* o, const void* p) noexcept { std::memcpy(o, p, 48); }
    static masks::QuietMasks ClassifyQuiet(const unsigned char* p) noexcept { return masks::ClassifyQuiet(p); }
    static masks::CodeMasks ClassifyCode(const unsigned char* p) noexcept { return masks::ClassifyCode(p); }
    static void FoldBlock(const unsigned char* p, unsigned char* out, std::size_t parts) noexcept {
        masks::FoldBlock(p, out, parts);
    }
    static unsigned BitCount(std::uint64_t x) noexcept { return masks::BitCount(x); }
    static std::uint64_t PrefixXor(std::uint64_t x) noexcept { return masks::PrefixXor(x); }
};

// One copy of the scanner per set of block operations, each compiled for its own
// instructions; every copy writes the same page.
template <typename Blocks>
BlockScanEnd ScanBlocks(const unsigned char* text, std::size_t size, std::size_t pos, bool inStringAtStart,
                        PageCursor& cursor, const KeywordTable& keywords) {
    const char* const chars = reinterpret_cast<const char*>(text);
    const char* const textEnd = chars + size;
    const bool endsWithLf = text[size - 1] == '\n';
    const bool loaded = keywords.Loaded();  // an empty table: no word is a keyword
    const quiet::StepFunction step = quiet::WideStepInUse();  // the base step inline when null
    PageCursor out = cursor;
    std::uint64_t inString = inStringAtStart ? 1 : 0;
    std::uint64_t inComment = 0;
    std::uint64_t prevWordRun = 0;
    std::uint64_t escapeCarry = 0;
    unsigned open = kOpenNothing;
    std::size_t lineStart = pos;
    std::size_t piecesSeen = 0;
    std::size_t bytesSeen = 0;
    bool linesNext = false;
    alignas(16) unsigned char pad[kPadded];
    alignas(16) unsigned char folded[16 * kFoldedParts];

    for (;;) {
        const std::size_t rest = size - pos;
        if (rest == 0) {
            // The last line had no line end: it ends here all the same.
            if (!endsWithLf) {
                out.Need(kPieceText);
                const Piece& piece = kPieces[open][inComment != 0 ? kCommentLineEndLf : kLineEndLf];
                Copy48(out.o, piece.text);
                out.o += piece.size;
            }
            break;
        }
        if (inString != 0 || (pos == lineStart && rest >= kReadInPlace)) {
            // A string that goes on, and a line that is a comment after its indent, need no
            // blocks: their text is copied sixteen bytes a step.
            std::size_t at = pos;
            bool comment = false;
            if (inString == 0) {
                for (;;) {
                    const std::size_t k = blocks::Differ(blocks::Load(text + at), ' ').First();
                    at += k;
                    if (k < blocks::kBlock || size - at < blocks::kBlock) break;
                }
                comment = at < size && text[at] == ';' && !LineEndsAt(text, at + 1, size);
            }
            if (inString != 0 || comment) {
                out.PutRun(chars + pos, at - pos);
                if (comment) {
                    out.Need(kByteRoom);
                    out.Put(kCommentTag);
                    out.Put(';');
                    ++at;
                }
                bool endedInside = false;
                bool open = false;
                pos = ScanQuietRun(text, size, at, comment, out, lineStart, endedInside, open, step);
                if (endedInside) {
                    cursor = out;
                    return BlockScanEnd{size, lineStart, false, open, false};
                }
                inString = inComment = 0;
                prevWordRun = escapeCarry = 0;  // after a quote or a line end
                continue;
            }
        }
        const unsigned char* b = text + pos;
        std::size_t valid = masks::kBlock;
        std::uint64_t pseudoLf = 0;  // the line end that the text's end stands for
        if (rest < kReadInPlace) {
            std::memset(pad, 0, sizeof pad);
            std::memcpy(pad, b, std::min(rest, kReadInPlace));
            b = pad;
            if (rest < masks::kBlock) {
                valid = rest;
                if (!endsWithLf) {
                    pad[valid] = '\n';
                    pseudoLf = std::uint64_t{1} << valid;
                }
            }
        }
        const std::uint64_t validMask = valid == masks::kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << valid) - 1;
        const std::uint64_t inBlock = validMask | pseudoLf;
        const masks::QuietMasks m = Blocks::ClassifyQuiet(b);

        // Line ends: a CR LF (the piece at its CR), a bare LF, the text's end.
        const std::uint64_t lf = m.lf & validMask;
        const std::uint64_t nextIsLf = valid == masks::kBlock && b[masks::kBlock] == '\n' ? 1 : 0;
        const std::uint64_t crlf = m.cr & validMask & ((lf >> 1) | (nextIsLf << 63));
        const std::uint64_t lineEnds = crlf | ((lf | pseudoLf) & ~(crlf << 1));

        // Quotes after an odd run of backslashes are escaped.
        const std::uint64_t escaped = masks::Escaped(m.backslash & validMask, escapeCarry);
        const std::uint64_t quotes = m.quote & validMask;
        const std::uint64_t escapedQuotes = quotes & escaped;

        // Strings and comments. A comment runs from its semicolon to its line end, and
        // takes the quotes and semicolons in it out of the count.
        std::uint64_t comment = 0;  // bytes taken in a comment
        std::uint64_t opens = 0;    // semicolons that open a comment
        std::uint64_t liveQuotes = quotes & ~escaped;
        std::uint64_t semicolons = m.semicolon & validMask;
        if (inComment != 0) {
            comment = UpToLowest(lineEnds) & inBlock;
            liveQuotes &= ~comment;
            semicolons &= ~comment;
        }
        const std::uint64_t stringCarry = std::uint64_t{0} - inString;
        std::uint64_t afterString = Blocks::PrefixXor(liveQuotes) ^ stringCarry;  // in a string after the byte
        for (;;) {
            const std::uint64_t beforeString = (afterString << 1) | inString;
            const std::uint64_t candidates = semicolons & ~beforeString & ~comment;
            if (candidates == 0) break;
            const std::uint64_t bit = LowBit(candidates);
            semicolons &= ~bit;
            const auto at = static_cast<std::size_t>(std::countr_zero(bit));
            if (LineEndsAt(text, pos + at + 1, size)) continue;  // the line's last byte opens nothing
            opens |= bit;
            const std::uint64_t above = ~((bit << 1) - 1);
            const std::uint64_t region = UpToLowest(lineEnds & above) & above & inBlock;
            comment |= region;
            liveQuotes &= ~region;
            semicolons &= ~region;
            afterString = Blocks::PrefixXor(liveQuotes) ^ stringCarry;
        }
        const std::uint64_t string = ((afterString << 1) | inString) & ~comment;
        const std::uint64_t code = ~string & ~comment;
        const masks::CodeMasks c = Blocks::ClassifyCode(b);

        // Words and numbers, in code only. A run of word bytes that begins with a digit is
        // a number up to its first non-digit; a word may follow it at once.
        const std::uint64_t wordRun = c.wordRun & code & validMask;
        const std::uint64_t digits = c.digit & wordRun;
        const std::uint64_t runStarts = wordRun & ~((wordRun << 1) | prevWordRun);
        const std::uint64_t numberStarts = runStarts & digits;
        const std::uint64_t numberIn = numberStarts | (open == kOpenNumber ? 1 : 0);
        const std::uint64_t numberSum = numberIn + digits;
        const bool numberCarry = numberSum < numberIn;
        const std::uint64_t numberEnds = numberSum & ~digits & inBlock;
        const std::uint64_t lettersAfterNumber = numberEnds & wordRun;
        std::uint64_t stop = 0;  // the first byte that lets a number go on: the line scanner's
        for (std::uint64_t x = lettersAfterNumber; x != 0; x &= x - 1) {
            const auto at = static_cast<std::size_t>(std::countr_zero(x));
            if (kNumberGoesOn[b[at]]) {
                stop = LowBit(x);
                break;
            }
        }
        const std::uint64_t wordStarts = (runStarts & ~digits) | (lettersAfterNumber & ~stop);

        // The keyword test for each word; a keyword open from the block before ends at the
        // first byte that is no word byte.
        const std::uint64_t keywordIn = open == kOpenKeyword ? 1 : 0;
        const std::uint64_t wordSum = (wordStarts | keywordIn) + wordRun;
        const std::uint64_t wordEnds = wordSum & ~wordRun & inBlock;
        std::uint64_t keywordStarts = 0;
        bool keywordCarry = keywordIn != 0 && wordEnds == 0;
        if (loaded && wordStarts != 0) {
            // The index folds the case of each word it is asked about; the block's bytes
            // are folded here once for all its words, with the 24 bytes that a word
            // starting at its last byte is read with.
            Blocks::FoldBlock(b, folded, kFoldedParts);
            // The ends in the order of the starts, each word's the next one: the end of a
            // keyword open from the block before comes first and is no word's here. A last
            // word with no end here goes on past the block: it is asked about on its own.
            std::uint64_t ends = keywordIn != 0 ? wordEnds & (wordEnds - 1) : wordEnds;
            std::uint64_t starts = wordStarts;
            const char* const foldedChars = reinterpret_cast<const char*>(folded);
            std::uint64_t reachesEnd = 0;
            if (starts > ends) {  // its start above every end
                reachesEnd = std::uint64_t{1} << (63 - std::countl_zero(starts));
                starts ^= reachesEnd;
                const auto at = static_cast<std::size_t>(std::countr_zero(reachesEnd));
                const std::size_t length = FindWordEnd(text, pos + at + 1, size, text + size) - pos - at;
                const unsigned bits = length <= 8 ? keywords.TinyFoldedWordBits(foldedChars + at, length)
                                                  : LongerWordBits(keywords, foldedChars + at, chars + pos + at, length, textEnd);
                keywordStarts = bits != 0 ? reachesEnd : 0;
            }
            for (; starts != 0; starts &= starts - 1, ends &= ends - 1) {
                const auto at = static_cast<std::size_t>(std::countr_zero(starts));
                const std::size_t length = static_cast<std::size_t>(std::countr_zero(ends)) - at;
                // The answer is taken without a branch: whether a word is a keyword varies
                // from word to word. Most words have up to eight bytes, one piece.
                const unsigned bits = length <= 8 ? keywords.TinyFoldedWordBits(foldedChars + at, length)
                                                  : LongerWordBits(keywords, foldedChars + at, chars + pos + at, length, textEnd);
                keywordStarts |= LowBit(starts) & (std::uint64_t{0} - static_cast<std::uint64_t>(bits != 0));
            }
            keywordCarry |= (keywordStarts & reachesEnd) != 0;
        }
        // Each keyword ends where its run of word bytes does, as each word does above.
        const std::uint64_t keywordEnds = ((keywordStarts | keywordIn) + wordRun) & ~wordRun & inBlock;

        std::uint64_t pieces = (c.markedByte & code) | quotes | (m.entity & ~code) | opens | lineEnds |
                               keywordStarts | keywordEnds | numberStarts | numberEnds;
        pieces &= inBlock;
        if (stop != 0) pieces &= stop - 1;

        // Where pieces are few (long strings and comments, long names), the line scanner
        // is the faster one: measured over a stretch of blocks, and then the block ends
        // after its last line end and the line scanner takes the next lines.
        piecesSeen += Blocks::BitCount(pieces);
        bytesSeen += valid;
        std::uint64_t cut = 0;
        if (linesNext && stop == 0) {
            if (const std::uint64_t ends = lineEnds & validMask; ends != 0) {
                cut = std::uint64_t{1} << (63 - std::countl_zero(ends));
                pieces &= cut | (cut - 1);
            }
        }
        const std::uint64_t extra = escapedQuotes | opens | crlf | keywordStarts;
        // What the piece closes and what its byte is follow from the masks alone, so that
        // no piece waits for the one before: one selector byte for each position.
        alignas(64) std::uint16_t selector[masks::kBlock];
        Blocks::SelectorWords({extra, string | keywordEnds, comment | keywordEnds, numberEnds}, b, selector);

        out.Need(kBlockRoom);
        char* o = out.o;
        std::size_t src = 0;
        while (pieces != 0) {
            const auto at = static_cast<std::size_t>(std::countr_zero(pieces));
            pieces &= pieces - 1;
            const std::size_t run = at - src;
            Copy16(o, b + src);
            if (run > 16) Blocks::Copy48(o + 16, b + src + 16);
            o += run;
            const Piece& piece =
                *reinterpret_cast<const Piece*>(reinterpret_cast<const char*>(kPieceRow.data()) + kPieceOf[selector[at]]);
            Blocks::Copy48(o, piece.text);
            o += piece.size;
            src = at + piece.consumed;
        }
        // What stands open at the block's end: a keyword or number that reaches it.
        if (stop == 0) {
            open = (keywordCarry ? kOpenKeyword : kOpenNothing) | (numberCarry ? kOpenNumber : kOpenNothing);
        }
        if (cut != 0) {
            // The last piece was the line end.
            out.o = o;
            cursor = out;
            const auto last = static_cast<std::size_t>(std::countr_zero(cut));
            return BlockScanEnd{pos + src, pos + src, false, ((afterString >> last) & 1) != 0, true};
        }
        if (bytesSeen >= kStretch) {
            linesNext = piecesSeen * 100 < bytesSeen * Blocks::kPiecesPerHundredBytes;
            piecesSeen = bytesSeen = 0;
        }
        const std::size_t end = stop != 0 ? static_cast<std::size_t>(std::countr_zero(stop)) : valid;
        if (src < end) {
            Copy16(o, b + src);
            Copy48(o + 16, b + src + 16);
            o += end - src;
            src = end;
        }
        out.o = o;

        if (const std::uint64_t ends = lineEnds & (stop - 1); ends != 0) {  // all of them when stop is 0
            const auto last = static_cast<std::size_t>(63 - std::countl_zero(ends));
            lineStart = pos + last + 1 + ((crlf >> last) & 1);
        }
        if (stop != 0) {
            cursor = out;
            return BlockScanEnd{pos + end, lineStart, true, false, false};
        }
        if (valid < masks::kBlock) {  // the text's end
            inString = (afterString >> (valid - 1)) & 1;
            break;
        }
        // What goes on into the next block. The bytes taken follow from the masks (the
        // block, and the LF of a CR LF at its end), not from the piece loop: the next
        // block's loads need not wait for the last piece's table loads.
        const std::uint64_t crlfAtEnd = (crlf >> 63) & 1;
        inString = (afterString >> 63) & 1;
        inComment = ((comment | opens) >> 63) & ~(lineEnds >> 63) & 1;  // a semicolon at 63 opens one
        prevWordRun = (wordRun >> 63) & 1;  // a CR is no word byte
        pos += masks::kBlock + crlfAtEnd;
        if ((inComment | inString) != 0) {
            // The rest of a string or comment goes faster without blocks.
            bool endedInside = false;
            bool open = false;
            pos = ScanQuietRun(text, size, pos, inComment != 0, out, lineStart, endedInside, open, step);
            if (endedInside) {
                cursor = out;
                return BlockScanEnd{size, lineStart, false, open, false};
            }
            inString = inComment = 0;
            prevWordRun = escapeCarry = 0;  // after a quote or a line end
        }
    }
    cursor = out;
    return BlockScanEnd{size, lineStart, false, inString != 0, false};
}

// The portable copy first, so that the templates it uses are made for the portable
// instructions before the other copies use them too.
template BlockScanEnd ScanBlocks<BaselineBlocks>(const unsigned char*, std::size_t, std::size_t, bool, PageCursor&,
                                                 const KeywordTable&);

#if defined(TARNWICK_AVX2_BLOCKS)
TARNWICK_AVX2_BEGIN
struct Avx2Blocks {
    static constexpr std::size_t kPiecesPerHundredBytes = 12;  // its blocks cost less
    static masks::QuietMasks ClassifyQuiet(const unsigned char* p) noexcept { return masks::avx2::ClassifyQuiet(p); }
    static masks::CodeMasks ClassifyCode(const unsigned char* p) noexcept { return masks::avx2::ClassifyCode(p); }
    static void FoldBlock(const unsigned char* p, unsigned char* out, std::size_t parts) noexcept {
        masks::avx2::FoldBlock(p, out, parts);
    }
    static void SelectorWords(const std::uint64_t (&m)[4], const unsigned char* bytes, std::uint16_t* out) noexcept {
        masks::avx2::SelectorWords(m, bytes, out);
    }
    static void Copy48(char* o, const void* p) noexcept { masks::avx2::Copy48(o, p); }
    static unsigned BitCount(std::uint64_t x) noexcept { return masks::avx2::BitCount(x); }
    static std::uint64_t PrefixXor(std::uint64_t x) noexcept { return masks::avx2::PrefixXor(x); }
};
// Made here, where the pragma holds: the copy is compiled for these instructions.
template BlockScanEnd ScanBlocks<Avx2Blocks>(const unsigned char*, std::size_t, std::size_t, bool, PageCursor&,
                                             const KeywordTable&);
TARNWICK_AVX2_END
#endif

using ScanBlocksFunction = BlockScanEnd (*)(const unsigned char*, std::size_t, std::size_t, bool, PageCursor&,
                                            const KeywordTable&);

struct ScanPath {
    ScanBlocksFunction scan;
    const char* name;
};

// The copy for the widest instructions that the processor has, chosen once;
// TARNWICK_SIMD=sse2 in the environment keeps the portable one (for the tests, which
// run over every copy; the html5 steps take the same variable).
ScanPath ChooseScanPath() {
    const char* const asked = std::getenv("TARNWICK_SIMD");
    if (asked != nullptr && std::string_view(asked) == "sse2") return {ScanBlocks<BaselineBlocks>, "baseline"};
#if defined(TARNWICK_AVX2_BLOCKS)
    if (masks::avx2::CpuHasAvx2Blocks()) return {ScanBlocks<Avx2Blocks>, "avx2"};
#endif
    return {ScanBlocks<BaselineBlocks>, "baseline"};
}

const ScanPath& TheScanPath() {
    static const ScanPath path = ChooseScanPath();
    return path;
}

}  // namespace

const char* BlockScanPath() { return TheScanPath().name; }

void CHtmlConverter::ConvertBody() {
    const std::string_view text = m_fileIn.ReadWhole();
    m_nSourceBytes = text.size();
    ConvertText(text);
}

void CHtmlConverter::ConvertText(std::string_view text) {
    m_bInString = m_bInComment = m_bCommentOpen = m_bInNumber = m_bEscaped = m_bStringStart = m_bInWord = 0;

    // The text ends at its first NUL byte.
    if (const void* nul = std::memchr(text.data(), '\0', text.size()); nul != nullptr) {
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    }
    m_nTextBytes = text.size();
    if (text.empty()) return;
    // A large text goes to several threads, a chunk of lines each.
    if (ConvertInChunks(*this, text)) return;
    ConvertFrom(text, 0);
}

void CHtmlConverter::ConvertFrom(std::string_view text, std::size_t pos) {
    PageCursor out = PageCursor::Start(m_fileOut, kByteRoom);
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const ScanBlocksFunction scan = TheScanPath().scan;
    while (pos < text.size()) {
        const ScanState state{m_bInString, 0, m_bInNumber, m_bEscaped, true};
        if (m_bInNumber != 0) {
            pos = ConvertLines(*this, text, pos, 1, out, 0, state);
            continue;
        }
        // The block scanner from this line's start, up to the text's end, a number that
        // goes on (from where the line scanner finishes the line), or a line start from
        // where the line scanner is the faster one.
        const BlockScanEnd end = scan(bytes, text.size(), pos, m_bInString != 0, out, m_keywords);
        m_bInString = end.inString ? 1 : 0;
        if (end.linesNext) {
            pos = ConvertLines(*this, text, end.pos, kLineStretch, out, 0, ScanState{m_bInString, 0, 0, m_bEscaped, true});
        } else if (end.numberGoesOn) {
            pos = ConvertLines(*this, text, end.lineStart, 1, out, end.pos - end.lineStart,
                               ScanState{0, 0, 1, m_bEscaped, true});
        } else {
            break;
        }
    }
    out.Done();
}

}  // namespace tarnwick
