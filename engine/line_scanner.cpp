// The line scanner: cuts the source text into lines and runs each line through the state
// machine that colours strings, comments, numbers, operators, "#" and keywords. The block
// scanner (block_scanner.cpp) hands it the stretches where it is the faster one. The
// markup goes straight into the page buffer, with the CR LF of each line end; runs of
// bytes that need no work (inside strings and comments, words, spaces) are copied in one
// piece.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "block_masks.hpp"
#include "body_markup.hpp"
#include "byte_blocks.hpp"
#include "byte_classes.hpp"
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

constexpr std::size_t kShortRun = PageCursor::kShortRun;

// What a byte of the classes operator, hash and other becomes outside strings and
// comments with no number tag open: a fixed text, copied as one block of kCodeByteText
// bytes of which `size` count. Size 0 for the classes that need more work, and for CR
// and LF, which may end the line.
constexpr std::size_t kCodeByteText = 40;

// Each entry takes 64 bytes, so that a byte's entry is found with a shift.
struct alignas(64) CodeByte {
    char text[kCodeByteText];
    std::uint8_t size;
};

// The longest fixed texts: the "#" markup, and an operator that is written as an entity.
static_assert(kHashMarkup.size() <= kCodeByteText);
static_assert(kOperatorTag.size() + markup::kAmp.size() + kEndTag.size() <= kCodeByteText);

constexpr std::array<CodeByte, 256> kCodeBytes = [] {
    std::array<CodeByte, 256> t{};
    for (int b = 0; b < 256; ++b) {
        std::size_t k = 0;
        auto put = [&t, b, &k](std::string_view text) {
            for (char ch : text) t[b].text[k++] = ch;
        };
        const char self = static_cast<char>(b);
        const std::string_view entity = markup::EntityOf(static_cast<unsigned char>(b));
        switch (kByteClass[b]) {
            case ByteClass::Other:
                if (b != '\r' && b != '\n') put(std::string_view(&self, 1));
                break;
            case ByteClass::Hash: put(kHashMarkup); break;
            case ByteClass::Operator:
                put(kOperatorTag);
                put(entity.empty() ? std::string_view(&self, 1) : entity);
                put(kEndTag);
                break;
            default: break;
        }
        t[b].size = static_cast<std::uint8_t>(k);
    }
    return t;
}();

// The keyword tags padded to whole blocks, so that they are copied without a branch.
template <std::size_t Block, std::size_t N>
constexpr std::array<char, Block> Padded(const markup::Joined<N>& text) {
    static_assert(N <= Block);
    std::array<char, Block> out{};
    for (std::size_t k = 0; k < N; ++k) out[k] = text.bytes[k];
    return out;
}
constexpr auto kKeywordOpenBlock = Padded<32>(kKeywordOpen);
constexpr auto kKeywordCloseBlock = Padded<16>(kKeywordClose);

// The most that one byte's handling writes, counting the fixed-size blocks whose tails are
// overwritten afterwards: within the room kept before it.
constexpr std::size_t kLongestByteWrite = std::max({
    kCodeByteText,                                                          // a fixed text
    kKeywordOpen.size() + kShortRun + kKeywordClose.size(),                 // a short word
    kEndTag.size() + kKeywordOpen.size() + kShortRun,                       // number end, word
    kEndTag.size() + kHashMarkup.size(),                                    // number end, "#"
    kEndTag.size() + kOperatorTag.size() + markup::kAmp.size() + kEndTag.size(),
    kEndTag.size() + kStringTag.size() + kQuote.size(),                     // number end, quote
    kEndTag.size() + kNumberTag.size() + kShortRun,                         // number end, digits
    kEndTag.size() + kCommentTag.size() + 1,                                // number end, ";"
    blocks::kBlock - 1 + kQuote.size() + kEndTag.size(),                    // a quiet run's end
});
static_assert(kLongestByteWrite <= kByteRoom, "one byte's handling may write past the room kept");
// A quiet run's step of two mask blocks and what its stop writes: within the room kept
// before it.
constexpr std::size_t kQuietStep = quiet::kStep;
constexpr std::size_t kQuietStepRoom = kQuietStep + kByteRoom;
static_assert(kQuietStep - 1 + kQuote.size() + kEndTag.size() <= kQuietStepRoom);
static_assert(kQuietStepRoom <= PageFile::kRoomLimit);
// Room kept before a comment line's tag: the tag, a quiet step and the line's end.
constexpr std::size_t kCommentLineRoom = kCommentTag.size() + 1 + kQuietStepRoom + kLineEndRoom;
static_assert(kCommentLineRoom <= PageFile::kRoomLimit);
// The number end, the comment end and CR LF: within the room kept before a line end.
static_assert(kEndTag.size() + kCommentEnd.size() + markup::kLineEnd.size() <= kLineEndRoom);

// What a byte that stops a quiet run becomes: its entity, copied as one block of
// kQuietEntityText bytes of which `size` count.
constexpr std::size_t kQuietEntityText = 8;

struct QuietEntity {
    char text[kQuietEntityText];
    std::uint8_t size;
};

constexpr std::array<QuietEntity, 256> kQuietEntities = [] {
    std::array<QuietEntity, 256> t{};
    for (int b = 0; b < 256; ++b) {
        if (!kQuietStop[b]) continue;
        const std::string_view entity = markup::EntityOf(static_cast<unsigned char>(b));
        for (std::size_t k = 0; k < entity.size(); ++k) t[b].text[k] = entity[k];
        t[b].size = static_cast<std::uint8_t>(entity.size());
    }
    return t;
}();
static_assert(markup::kQuot.size() <= kQuietEntityText && markup::kAmp.size() <= kQuietEntityText);
// A quiet run's stop, its entity block and a string's end: within the room kept before
// the step that found it (kByteRoom for the stops of the text's last bytes).
static_assert(kQuietStep - 1 + kQuietEntityText + kEndTag.size() <= kQuietStepRoom);
static_assert(kQuietEntityText + kEndTag.size() <= kByteRoom);

// Position of the first LF of the `size` bytes at s; size when there is none. Inline,
// sixteen bytes a step: most lines are too short for a call to pay.
std::size_t FindLineFeed(const unsigned char* s, std::size_t size) noexcept {
    std::size_t i = 0;
    for (; size - i >= blocks::kBlock; i += blocks::kBlock) {
        if (const blocks::Hits lf = blocks::Equal(blocks::Load(s + i), '\n'); lf.Any()) return i + lf.First();
    }
    while (i < size && s[i] != '\n') ++i;
    return i;
}


// One line and what its conversion reads. The line's end is found by the loops as they
// reach it (an LF, a CR LF or the text's end), so that its bytes are read once; only the
// loop for an open number asks for it beforehand. The loops below copy what they use
// into locals: the page bytes they store could otherwise, for the compiler, overwrite it.
constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

struct LineText {
    const unsigned char* s;  // the line's first byte
    std::size_t rest;        // bytes from s to the text's end
    std::size_t n;           // the line's length without its line end; kUnknown until found
    std::size_t next;        // where the next line starts, set with n
    const char* text;        // s as chars
    const char* textEnd;     // end of the readable source text
    const KeywordTable* keywords;
    quiet::StepFunction step;  // the 128-byte quiet step when wider than the base step
};

// The one place where a line's end is decided: at j lies the line's LF, or the text's
// end (j == rest). The CR directly before the LF belongs to the line end, any other byte
// to the line. Records the end in `line` and gives the line's length.
std::size_t EndLineAt(LineText& line, std::size_t j) noexcept {
    if (j == line.rest) {
        line.n = line.next = j;
    } else {
        line.n = (j > 0 && line.s[j - 1] == '\r') ? j - 1 : j;
        line.next = j + 1;
    }
    return line.n;
}

// Finds the end of the line from i on, which lies on no CR before an LF.
void FindLineEnd(LineText& line, std::size_t i) noexcept { EndLineAt(line, i + FindLineFeed(line.s + i, line.rest - i)); }

// The keyword test of a word of at least one byte. One of up to 24 bytes from which 24
// bytes can be read goes to the index's short test, which folds it sixteen bytes at a step.
inline bool IsKeyword(const KeywordTable& keywords, const char* word, std::size_t size, const char* textEnd) {
    if (!keywords.Loaded() || size > 24 || textEnd - word < 24) return keywords.ContainsWord(word, size, textEnd);
    return keywords.ShortWordMask(word, size) != 0;
}

// A word of any length; the cursor goes in and comes back by value.
PageCursor PutWord(PageCursor out, const KeywordTable& keywords, const char* word, std::size_t size,
                   const char* textEnd) {
    if (IsKeyword(keywords, word, size, textEnd)) {
        out.Put(kKeywordOpen);
        out.PutShort(word, size, textEnd);
        out.Need(kKeywordClose.size());
        out.Put(kKeywordClose);
    } else {
        out.PutShort(word, size, textEnd);
    }
    return out;
}

// Plain text of the byte class other, from i on; its end.
std::size_t PutOthers(PageCursor& out, const unsigned char* s, std::size_t i, std::size_t n, const char* textEnd) {
    std::size_t j = i + 1;
    while (j < n && kByteClass[s[j]] == ByteClass::Other) ++j;
    out.PutShort(reinterpret_cast<const char*>(s) + i, j - i, textEnd);
    return j;
}

// Outside strings and comments, with no number tag open; returns where that stops being
// so (a string or comment opens, a number goes on into a word) or the line's end.
std::size_t ScanCode(LineText& line, ScanState& state, PageCursor& cursor, std::size_t i) {
    const unsigned char* const s = line.s;
    const std::size_t rest = line.rest;
    const char* const text = line.text;
    const char* const textEnd = line.textEnd;
    const auto* const readable = reinterpret_cast<const unsigned char*>(textEnd);
    const KeywordTable& keywords = *line.keywords;
    PageCursor out = cursor;
    std::size_t next;

    for (;;) {
        if (i == rest) {
            next = EndLineAt(line, rest);
            break;
        }
        out.Need(kByteRoom);
        const unsigned char b = s[i];
        if (const CodeByte& fixed = kCodeBytes[b]; fixed.size != 0) {
            std::memcpy(out.o, fixed.text, sizeof fixed.text);
            out.o += fixed.size;
            ++i;
            continue;
        }
        if (kByteClass[b] == ByteClass::Word) {
            // The whole run of word and digit bytes is one word.
            const std::size_t end = FindWordEnd(s, i + 1, rest, readable);
            const char* word = text + i;
            const std::size_t size = end - i;
            if (size <= kShortRun && textEnd - word >= static_cast<std::ptrdiff_t>(kShortRun)) {
                // Tags and word as fixed blocks; only the keyword test decides what counts.
                const std::size_t tags = IsKeyword(keywords, word, size, textEnd) ? 1 : 0;
                std::memcpy(out.o, kKeywordOpenBlock.data(), kKeywordOpen.size());
                out.o += kKeywordOpen.size() * tags;
                std::memcpy(out.o, word, kShortRun);
                out.o += size;
                std::memcpy(out.o, kKeywordCloseBlock.data(), kKeywordClose.size());
                out.o += kKeywordClose.size() * tags;
            } else {
                out = PutWord(out, keywords, word, size, textEnd);
            }
            i = end;
        } else if (kByteClass[b] == ByteClass::Digit) {
            out.Put(kNumberTag);
            const std::size_t start = i;
            ++i;
            while (i < rest && kByteClass[s[i]] == ByteClass::Digit) ++i;
            out.PutShort(text + start, i - start, textEnd);
            // The number end check of the next byte; a hex letter or x goes on with the
            // number tag open, which the general loop handles. At the line's end the
            // tag closes all the same.
            if (i < rest && kNumberGoesOn[s[i]]) {
                state.inNumber = 1;
                next = i;
                break;
            }
            out.Need(kByteRoom);
            out.Put(kEndTag);
        } else if (kByteClass[b] == ByteClass::Quote) {
            state.escaped = EscapedAt(s, i);
            if (state.escaped == 0) {
                out.Put(kStringTag);
                out.Put(kQuote);
                state.inString = 1;
                next = i + 1;
                break;
            }
            out.Put(kQuote);
            ++i;
        } else if (kByteClass[b] == ByteClass::Semicolon) {
            if (!LineEndsAt(s, i + 1, rest)) {
                out.Put(kCommentTag);
                out.Put(';');
                state.inComment = 1;
                next = i + 1;
                break;
            }
            out.Put(';');
            ++i;
        } else if (b == '\n') {
            next = EndLineAt(line, i);
            break;
        } else {  // CR: the line end when an LF follows, plain text otherwise
            if (i + 1 < rest && s[i + 1] == '\n') {
                next = EndLineAt(line, i + 1);
                break;
            }
            out.Put('\r');
            ++i;
        }
    }
    cursor = out;
    return next;
}

// Inside a string or comment, with no number tag open: quiet runs copied whole. A string
// returns after its closing quote; otherwise the line's end.
std::size_t ScanQuiet(LineText& line, ScanState& state, PageCursor& cursor, std::size_t i) {
    const unsigned char* const s = line.s;
    const std::size_t rest = line.rest;
    const char* const text = line.text;
    const bool comment = state.inComment != 0;
    const quiet::StepFunction step = line.step;
    PageCursor out = cursor;
    std::size_t next;

    for (;;) {
        out.Need(kQuietStepRoom);
        if (rest - i >= kQuietStep) {
            // Two blocks of sixty-four bytes go to the page before they are looked at, as
            // in the sixteen-byte step below; nearly every comment and string line ends
            // within them, so that the stop is found without a branch on the run's length.
            const std::size_t k = step != nullptr ? step(out.o, s + i) : quiet::BaseStep(out.o, s + i);
            if (k == kQuietStep) {
                const std::size_t taken = kQuietStep - (s[i + kQuietStep - 1] == '\r' ? 1 : 0);
                out.o += taken;
                i += taken;
                continue;
            }
            out.o += k;
            i += k;
            if (s[i] == '\n') {
                next = EndLineAt(line, i);
                out.o -= i - next;
                break;
            }
        } else if (rest - i >= blocks::kBlock) {
            // Sixteen bytes go to the page before they are looked at; only those up to
            // the first stop count. A CR at the block's end waits for the next block,
            // which tells whether it is part of a line end.
            const blocks::Block block = blocks::Load(s + i);
            blocks::Store(out.o, block);
            const std::size_t k = blocks::QuietRunStops(block).First();
            if (k == blocks::kBlock) {
                const std::size_t step = blocks::kBlock - (s[i + blocks::kBlock - 1] == '\r' ? 1 : 0);
                out.o += step;
                i += step;
                continue;
            }
            out.o += k;
            i += k;
            if (s[i] == '\n') {
                // The CR of a line end was written with the block; it is taken back.
                next = EndLineAt(line, i);
                out.o -= i - next;
                break;
            }
        } else {
            const std::size_t j = FindQuietStop(s, i, rest);
            if (j < rest && s[j] == '\n') {
                next = EndLineAt(line, j);
                out.PutRun(text + i, next - i);
                break;
            }
            out.PutRun(text + i, j - i);
            i = j;
            if (i == rest) {
                next = EndLineAt(line, rest);
                break;
            }
            out.Need(kByteRoom);
        }
        // The stop's entity from a table, with no branch on which of them it is; only a
        // quote has more to do.
        const QuietEntity& entity = kQuietEntities[s[i]];
        std::memcpy(out.o, entity.text, sizeof entity.text);
        out.o += entity.size;
        if (s[i] == '"') {
            state.escaped = EscapedAt(s, i);
            if (!comment && state.escaped == 0) {
                out.Put(kEndTag);
                state.inString = 0;
                cursor = out;
                return i + 1;
            }
        }
        ++i;
    }
    cursor = out;
    return next;
}

// Every state, byte by byte, as the rules stand: for the rest of a line on which a
// number tag is open where a word or a string or comment may follow. Returns once the
// number tag is closed.
std::size_t ScanWithNumberOpen(const LineText& line, ScanState& state, PageCursor& out, std::size_t i) {
    const unsigned char* const s = line.s;
    const std::size_t n = line.n;
    const char* const text = line.text;
    const char* const textEnd = line.textEnd;
    while (i < n) {
        out.Need(kByteRoom);
        const unsigned char b = s[i];
        const bool quiet = (state.inComment | state.inString) != 0;

        // The number end check, made before the byte's class is looked at.
        if (state.inNumber != 0 && state.checkNumber && !kNumberGoesOn[b]) {
            out.Put(kEndTag);
            state.inNumber = 0;
        }
        state.checkNumber = true;

        switch (kByteClass[b]) {
            case ByteClass::Quote: {
                state.escaped = EscapedAt(s, i);
                bool stringStart = false;
                if (state.inComment == 0 && state.inString == 0 && state.escaped == 0) {
                    out.Put(kStringTag);
                    stringStart = true;
                }
                out.Put(kQuote);
                if (state.inComment == 0 && state.inString != 0 && state.escaped == 0) {
                    out.Put(kEndTag);
                    state.inString = 0;
                }
                if (stringStart) state.inString = 1;
                ++i;
                break;
            }
            case ByteClass::Hash:
                if (quiet) {
                    out.Put('#');
                } else {
                    out.Put(kHashMarkup);
                }
                ++i;
                break;
            case ByteClass::Operator:
                if (!quiet) out.Put(kOperatorTag);
                switch (b) {
                    case '<': out.Put(markup::kLt); break;
                    case '>': out.Put(markup::kGt); break;
                    case '&': out.Put(markup::kAmp); break;
                    default: out.Put(static_cast<char>(b)); break;
                }
                if (!quiet) out.Put(kEndTag);
                ++i;
                break;
            case ByteClass::Word:
                if (quiet) {
                    out.Put(static_cast<char>(b));
                    ++i;
                } else {
                    // Nothing inside a word writes anything, since the number end check
                    // waits for its end.
                    const std::size_t end = FindWordEnd(s, i + 1, n, reinterpret_cast<const unsigned char*>(textEnd));
                    out = PutWord(out, *line.keywords, text + i, end - i, textEnd);
                    i = end;
                    state.checkNumber = false;
                }
                break;
            case ByteClass::Digit: {
                if (state.inNumber == 0 && !quiet) {
                    out.Put(kNumberTag);
                    state.inNumber = 1;
                }
                // Further digits go on the number (or stay plain text) whatever the state.
                const std::size_t start = i;
                ++i;
                while (i < n && kByteClass[s[i]] == ByteClass::Digit) ++i;
                out.PutShort(text + start, i - start, textEnd);
                break;
            }
            case ByteClass::Semicolon:
                if (!quiet && i + 1 < n) {
                    state.inComment = 1;
                    out.Put(kCommentTag);
                }
                out.Put(';');
                ++i;
                break;
            case ByteClass::Other:
                // With the number tag still open, the next byte's check closes it.
                if (state.inNumber == 0) {
                    i = PutOthers(out, s, i, n, textEnd);
                } else {
                    out.Put(static_cast<char>(b));
                    ++i;
                }
                break;
        }
        // Without a number tag, the faster loops take over again (and the wait after a
        // word no longer matters).
        if (state.inNumber == 0) {
            state.checkNumber = true;
            return i;
        }
    }
    return n;
}

// One line, from the scanner state the line before left, into the page; from byte
// `from` on, with `state` as it stands there. Gives the state at the next line's start.
[[gnu::always_inline]] inline ScanState ConvertLine(LineText& line, PageCursor& out, std::size_t from,
                                                   ScanState state) {
    std::size_t i = from;
    if (from == 0 && (state.inNumber | state.inString) == 0) {
        // The indent of a code line: spaces, which stay as they are, sixteen at a step.
        while (line.rest - i >= blocks::kBlock) {
            out.Need(kByteRoom);
            const blocks::Block block = blocks::Load(line.s + i);
            blocks::Store(out.o, block);
            const std::size_t k = blocks::Differ(block, ' ').First();
            out.o += k;
            i += k;
            if (k < blocks::kBlock) break;
        }
        // A comment line: the semicolon after the indent opens the comment here, not after
        // the code loop's tests of the byte's class (a semicolon that ends the line is
        // plain text, which that loop writes).
        if (i < line.rest && line.s[i] == ';' && !LineEndsAt(line.s, i + 1, line.rest)) {
            out.Need(kCommentLineRoom);
            out.Put(kCommentTag);
            out.Put(';');
            ++i;
            // Most comment lines end within one quiet step with nothing to escape, and are
            // finished here; otherwise the step's bytes up to its stop count, and the
            // quiet loop goes on from there.
            if (line.rest - i >= kQuietStep) {
                const std::size_t k =
                    line.step != nullptr ? line.step(out.o, line.s + i) : quiet::BaseStep(out.o, line.s + i);
                if (k < kQuietStep) {
                    if (line.s[i + k] == '\n') {
                        EndLineAt(line, i + k);
                        out.o += line.n - i;
                        out.Put(kCommentEnd);
                        out.Put(markup::kLineEnd);
                        return ScanState{0, 0, 0, state.escaped, true};
                    }
                    out.o += k;
                    i += k;
                }
            }
            state.inComment = 1;
        }
    }
    while (i < line.n) {
        if (state.inNumber != 0) {
            if (line.n == kUnknown) FindLineEnd(line, i);
            i = ScanWithNumberOpen(line, state, out, i);
        } else if ((state.inString | state.inComment) != 0) {
            i = ScanQuiet(line, state, out, i);
        } else {
            i = ScanCode(line, state, out, i);
        }
    }

    // An open number closes unless a word was still being collected, and a comment always
    // ends with its line. A string goes on.
    out.Need(kLineEndRoom);
    if (state.inNumber != 0 && state.checkNumber) {
        out.Put(kEndTag);
        state.inNumber = 0;
    }
    if (state.inComment != 0) out.Put(kCommentEnd);
    out.Put(markup::kLineEnd);

    return ScanState{state.inString, 0, state.inNumber, state.escaped, true};
}

// Runs of comment lines and blank lines, the most common lines of commented code: a
// line's indent, a semicolon that opens a comment and a comment that ends within its
// quiet steps (one, and one more after each stop to escape), with no quote; or an indent
// and a line end. Each is written in one go, with one room check (and one for each stop
// escaped), no LineText and no scanner state (which such lines leave as it was). Stops at
// the first line of another kind, or one that lies within kCommentRunBytes of the text's
// end. Of a line with code after its indent the indent is written, and the line goes on
// from the code (`from`); of any other line nothing is written. The page is as
// ConvertLine writes those lines.
constexpr std::size_t kCommentRunBytes = blocks::kBlock + 2 + kQuietStep;
constexpr auto kSemicolon = markup::Text(";");
constexpr auto kCommentLineOpen = Padded<32>(markup::Join<kCommentTag, kSemicolon>());
constexpr auto kCommentLineClose = Padded<16>(markup::Join<kCommentEnd, markup::kLineEnd>());
// Room kept before a line of the run: its indent block, the comment's tag, a quiet step
// and its stop, and the line's end.
constexpr std::size_t kCommentRunRoom = blocks::kBlock + kCommentLineOpen.size() + kQuietStepRoom + kLineEndRoom;
static_assert(kCommentRunRoom <= PageFile::kRoomLimit);
static_assert(kCommentTag.size() + 1 <= kCommentLineOpen.size());
static_assert(kCommentEnd.size() + markup::kLineEnd.size() <= kCommentLineClose.size());
static_assert(kCommentLineClose.size() <= kLineEndRoom);

struct CommentRun {
    std::size_t pos;    // where the next line starts
    std::size_t lines;  // lines still to convert
    std::size_t from;   // where the line at pos goes on: 0, or its code after the indent
};

[[gnu::always_inline]] inline CommentRun PutCommentLines(const unsigned char* bytes, std::size_t size, CommentRun run,
                                                        PageCursor& cursor, quiet::StepFunction step) {
    PageCursor out = cursor;
    while (run.lines != 0 && size - run.pos >= kCommentRunBytes) {
        const unsigned char* const s = bytes + run.pos;
        out.Need(kCommentRunRoom);
        char* o = out.o;
        const blocks::Block block = blocks::Load(s);
        blocks::Store(o, block);
        // Sixteen spaces or more: the first sixteen are this indent's, and the rest of
        // the line goes on as code would.
        const std::size_t k = blocks::Differ(block, ' ').First();
        const unsigned char first = s[k];
        if (first != ';') {
            o += k;
            if (first != '\n' && (first != '\r' || s[k + 1] != '\n')) {
                // Code after the indent.
                out.o = o;
                run.from = k;
                break;
            }
            // A blank line: its indent and its line end (an LF, or a CR LF).
            std::memcpy(o, markup::kLineEnd.data(), markup::kLineEnd.size());
            out.o = o + markup::kLineEnd.size();
            run.pos += k + 1 + (first == '\r' ? 1 : 0);
            --run.lines;
            continue;
        }
        if (s[k + 1] == '\n' || (s[k + 1] == '\r' && s[k + 2] == '\n')) {
            // A semicolon that ends its line is plain text, as code after the indent.
            out.o = o + k;
            run.from = k;
            break;
        }
        o += k;
        std::memcpy(o, kCommentLineOpen.data(), kCommentLineOpen.size());
        o += kCommentTag.size() + 1;
        std::size_t i = k + 1;
        std::size_t stop = step != nullptr ? step(o, s + i) : quiet::BaseStep(o, s + i);
        // A stop to escape: its entity, and the next step from the byte after it, while
        // the text and the room hold one more step.
        while (stop < kQuietStep && s[i + stop] != '\n' && s[i + stop] != '"' &&
               size - run.pos - (i + stop + 1) >= kQuietStep &&
               out.limit - (o + stop + kQuietEntityText) >= static_cast<std::ptrdiff_t>(kQuietStepRoom + kLineEndRoom)) {
            const QuietEntity& entity = kQuietEntities[s[i + stop]];
            o += stop;
            std::memcpy(o, entity.text, sizeof entity.text);
            o += entity.size;
            i += stop + 1;
            stop = step != nullptr ? step(o, s + i) : quiet::BaseStep(o, s + i);
        }
        if (stop == kQuietStep || s[i + stop] != '\n') break;
        // The LF ends the line; the CR before it, copied with the comment, is taken back.
        i += stop;
        o += stop - (s[i - 1] == '\r' ? 1 : 0);
        std::memcpy(o, kCommentLineClose.data(), kCommentLineClose.size());
        out.o = o + kCommentEnd.size() + markup::kLineEnd.size();
        run.pos += i + 1;
        --run.lines;
    }
    cursor = out;
    return run;
}

}  // namespace

// Up to `lines` lines from `pos` on with the line scanner alone, the first from its byte
// `from` on with `state`, the others from the state the line before left; where the next
// starts. The state at the end goes to the converter's members once, not line by line.
// One copy, with the line scanner's loops inside, as the per-line work is small.
[[gnu::noipa]] std::size_t ConvertLines(CHtmlConverter& c, std::string_view text, std::size_t pos,
                                        std::size_t lines, PageCursor& out, std::size_t from, ScanState state) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const char* const textEnd = text.data() + text.size();
    // The quiet step of the width in use; the base step inline.
    const quiet::StepFunction step = quiet::WideStepInUse();
    // A cursor of this call's own, which the page bytes stored cannot overwrite for the
    // compiler, so that it stays in registers from line to line.
    PageCursor cursor = out;
    if (lines == 0 || pos >= text.size()) return pos;
    for (; lines != 0 && pos < text.size(); --lines) {
        if (from == 0 && (state.inNumber | state.inString) == 0) {
            const CommentRun run = PutCommentLines(bytes, text.size(), CommentRun{pos, lines, 0}, cursor, step);
            pos = run.pos;
            lines = run.lines;
            from = run.from;
            if (lines == 0 || pos >= text.size()) break;
        }
        LineText line{bytes + pos, text.size() - pos, kUnknown, 0, text.data() + pos, textEnd, &c.m_keywords, step};
        state = ConvertLine(line, cursor, from, state);
        pos += line.next;
        from = 0;
    }
    out = cursor;
    c.m_bInString = state.inString;
    c.m_bInComment = c.m_bCommentOpen = 0;
    c.m_bInNumber = state.inNumber;
    c.m_bEscaped = state.escaped;
    c.m_bStringStart = 0;
    c.m_bInWord = 0;
    return pos;
}

}  // namespace tarnwick
