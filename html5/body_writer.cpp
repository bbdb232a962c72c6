// The html5 body: the reader's tokens as short classes inside one <pre>, an anchor at
// the start of every line, and the notes of the caller's table.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "out_buffer.hpp"
#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/html5/short_copy.hpp"
#include "tarnwick/lisp/reader.hpp"
#include "tarnwick/lisp/text_runs.hpp"
#include "tarnwick/lisp/token_tape.hpp"
#include "text_blocks.hpp"
#include "token_classes.hpp"

namespace tarnwick::html5 {

namespace {

using detail::OutBuffer;
using lisp::Token;
using lisp::detail::BlockRun;
using lisp::detail::EscapeEnd;
using lisp::detail::FindLineEnd;
using lisp::detail::StringEnd;
using lisp::detail::StringRun;
using lisp::TokenKind;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The lines that LineStart counts in a text whose characters are whole (a decoded
// text): one at its start, and one after every line end (LF, CR LF, lone CR) but the last
// byte's. Sixteen bytes a step where SSE2 is there, each byte's count of line ends kept in
// a byte of a vector for up to 255 steps.
std::size_t LinesOf(std::string_view text) {
    if (text.empty()) return 0;
    const char* const p = text.data();
    const std::size_t inner = text.size() - 1;  // the bytes whose line end counts
    std::size_t lines = 1;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (inner - i >= 16) {
        const std::size_t steps = std::min<std::size_t>((inner - i) / 16, 255);
        __m128i counts = _mm_setzero_si128();
        for (std::size_t k = 0; k < steps; ++k, i += 16) {
            // Bytes i + 1 .. i + 16 are the text's (i + 16 <= inner).
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(x, cr));
            counts = _mm_sub_epi8(counts, _mm_or_si128(_mm_cmpeq_epi8(x, lf), loneCr));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        lines += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; i < inner; ++i) lines += p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n');
    return lines;
}

// The bytes after a backslash that make an escape of two bytes, a stop in neither: ASCII
// but the octal digits and the stops.
constexpr auto kPlainEscapes = [] {
    struct Table {
        unsigned char v[256] = {};
    } t;
    for (int c = 0; c < 0x80; ++c) t.v[c] = (c < '0' || c > '7') && detail::kStopBytes.v[c] == 0;
    return t;
}();

// A string's run and escape tags, as kClassTags opens them.
constexpr std::string_view kStringOpen = "<span class=\"s\">";
constexpr std::string_view kEscapeOpen = "<span class=\"se\">";
static_assert(std::string_view(detail::kClassTags[static_cast<std::size_t>(TokenKind::String)].open) == kStringOpen);
static_assert(std::string_view(detail::kClassTags[static_cast<std::size_t>(TokenKind::StringEscape)].open) == kEscapeOpen);

// The events of a string that are written from a row: a plain escape (kPlainEscapes; its
// escaped byte put in at kEscapedAt), "<", ">" and "&" as references, tab and form feed
// as they stand. `row` by the event's byte (a backslash's by kPlainEscapes); 0 for the
// others.
constexpr unsigned kEscapeRow = 1;
constexpr std::size_t kEscapedAt = kEscapeOpen.size() + 1;
constexpr auto kStringRows = [] {
    struct Rows {
        unsigned char row[256] = {};
        char text[7][32] = {};
        unsigned char size[7] = {};
    } t;
    const auto put = [&](unsigned r, std::string_view s) {
        for (std::size_t k = 0; k < s.size(); ++k) t.text[r][k] = s[k];
        t.size[r] = static_cast<unsigned char>(s.size());
    };
    put(kEscapeRow, "<span class=\"se\">\\?</span>");
    const struct {
        char c;
        std::string_view text;
    } stops[] = {{'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'\t', "\t"}, {'\f', "\f"}};
    unsigned r = kEscapeRow + 1;
    for (const auto& stop : stops) {
        t.row[static_cast<unsigned char>(stop.c)] = static_cast<unsigned char>(r);
        put(r++, stop.text);
    }
    return t;
}();
static_assert(std::string_view(kStringRows.text[kEscapeRow], kEscapeOpen.size()) == kEscapeOpen &&
              kStringRows.text[kEscapeRow][kEscapedAt - 1] == '\\');

std::size_t DigitsOf(std::size_t n) {
    std::size_t digits = 1;
    while (n >= 10) n /= 10, ++digits;
    return digits;
}

class BodyWriter {
public:
    BodyWriter(std::string& out, std::string_view text, const BodyOptions& options, const Annotations* notes)
        : m_target(&out), m_out(out), m_text(text), m_options(options) {
        if (notes != nullptr) Order(*notes);
        NextNoteOffset();
    }
    BodyWriter(PageFile& page, std::string_view text, const BodyOptions& options, const Annotations* notes)
        : m_out(page), m_text(text), m_options(options) {
        if (notes != nullptr) Order(*notes);
        NextNoteOffset();
    }

    void Write() {
        m_out.Put(m_options.lineNumbers ? "<pre class=\"code\" style=\"--g:" : "<pre class=\"code bare\"");
        // The gutter is as wide as the last line's number, at least three digits: a
        // string's digit is put in once the lines are counted; a page file, which may
        // have written it already, counts them first.
        const std::size_t gutterDigit = m_target != nullptr ? m_target->size() + m_out.Pending() : 0;
        if (m_options.lineNumbers && m_target == nullptr) {
            m_out.Put(static_cast<char>('0' + std::max<std::size_t>(3, DigitsOf(LinesOf(m_text)))));
            m_out.Put("ch\"><code>");
        } else {
            m_out.Put(m_options.lineNumbers ? "3ch\"><code>" : "><code>");
        }
        if (!m_text.empty()) LineStart();
        FillWindow(0);
        if (m_tape != nullptr && m_tape->TextSize() == m_text.size()) {
            // The page takes no token's line: the tape's are not counted.
            lisp::TapeReader reader(*m_tape, m_text, m_options.visualLisp, false);
            if (m_options.tokenByToken) {
                WriteTokens(reader);
            } else {
                WriteTapeAtoms(reader);
            }
        } else {
            lisp::Reader reader(m_text, m_options.visualLisp);
            if (m_options.tokenByToken) {
                WriteTokens(reader);
            } else if (m_tokenNotes.empty() && m_lineNotes.empty()) {
                WriteAtomsAndRuns(reader);
            } else {
                WriteTokensAndRuns(reader);
            }
        }
        if (m_line > 0 && (m_text.empty() || m_text.back() != '\n')) LineNotes();
        m_out.Put("</code></pre>\n");
        m_out.Flush();
        if (m_options.lineNumbers && m_target != nullptr) {
            (*m_target)[gutterDigit] = static_cast<char>('0' + std::max<std::size_t>(3, Digits()));
        }
    }

private:
    // The batches read in place: no copy of each token.
    template <typename Tokens>
    void WriteTokens(Tokens& reader) {
        for (std::span<const Token> batch = reader.NextBatch(); !batch.empty(); batch = reader.NextBatch()) {
            WriteBatch(batch.data(), batch.data() + batch.size());
        }
    }

    // The reader's batches stop before each comment and string, which are written straight
    // from the text with what follows a comment up to the next code; the pieces of them at
    // which a token note stands go through the notes as their tokens would.
    void WriteTokensAndRuns(lisp::Reader& reader) {
        const bool noted = !m_tokenNotes.empty() || !m_lineNotes.empty();
        reader.StopBeforeRuns();
        for (;;) {
            const std::span<const Token> batch = reader.NextBatch();
            if (!batch.empty()) WriteBatch(batch.data(), batch.data() + batch.size());
            if (reader.AtRun()) {
                std::uint32_t line = reader.Line();
                Passed passed;
                const std::size_t pos = noted ? WriteNotedRuns(reader.Position(), line, passed)
                                              : WriteRuns<false>(reader.Position(), line, passed);
                reader.Resume(pos, line, passed.significant, passed.open);
            } else if (batch.empty()) {
                break;
            }
        }
    }

    // A page without notes: the reader's batches hold only the atoms, quotes and whole
    // strings, and the blanks, line ends and parentheses between them are written from the
    // text, as are the strings and comments.
    void WriteAtomsAndRuns(lisp::Reader& reader) {
        reader.StopBeforeRuns();
        reader.OnlyAtoms();
        std::size_t from = 0;  // the text written up to here
        for (;;) {
            const std::span<const Token> batch = reader.NextBatch();
            const std::size_t to = reader.Position();
            WriteAtoms(batch.data(), batch.data() + batch.size(), from, to);
            from = to;
            if (reader.AtRun()) {
                std::uint32_t line = reader.Line();
                Passed passed;
                from = WriteRuns<false>(to, line, passed);
                reader.Resume(from, line, passed.significant, passed.open);
            } else if (to >= m_text.size()) {
                break;
            }
        }
    }

    // A page from a tape: its batches hold the tokens but the blanks, line ends and
    // parentheses, which are written from the text between them, and end before each token
    // at which a note may stand (the next note's offset or after), which is written alone
    // as WriteBatch writes a noted token.
    void WriteTapeAtoms(lisp::TapeReader& reader) {
        std::size_t from = 0;  // the text written up to here
        for (;;) {
            reader.StopAt(m_noteOffset);
            from = WriteTapeRun(reader, from);
            const std::size_t to = reader.Position();
            Copy(m_text.data() + from, m_text.data() + to);
            from = to;
            if (reader.AtStop()) {
                const Token token = reader.Take();
                if (!Noted(token)) WriteToken(token);
                from = token.end;
            } else if (to >= m_text.size()) {
                break;
            }
        }
    }

    // The comment or string at `pos` in code, as its tokens would be written, and after
    // it the comments, strings, blanks (spaces and tabs), line ends and parentheses up to
    // any other byte: none of them has a class but the comments and strings, and none is
    // taken for what follows but a "(". Returns where the reader goes on; `line` counts
    // the LFs passed (the reader's lines), `passed` what the reader needs of the bytes passed.
    struct Passed {
        bool significant = false;  // a string or parenthesis among them
        bool open = false;         // ... the last of them a "("
    };
    // WriteRuns on a page with notes (kNoted), whose tests the page without them is spared:
    // the notes before `pos` and those within what it writes are passed over. Out of line,
    // as the page without notes has it inlined.
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    std::size_t WriteNotedRuns(std::size_t pos, std::uint32_t& line, Passed& passed) {
        PassNotesBefore(pos);
        pos = WriteRuns<true>(pos, line, passed);
        PassNotesBefore(pos);
        return pos;
    }

    template <bool kNoted>
    std::size_t WriteRuns(std::size_t pos, std::uint32_t& line, Passed& passed) {
        const char* const text = m_text.data();
        const char* const end = text + m_text.size();
        const char* p = text + pos;
        bool closed = false;
        const char* checked = p;  // the blanks and line ends before it hold no token note
        // Tested one after another, the likeliest first: a jump table's one indirect
        // branch, its target changing at nearly every byte here, was mispredicted often.
        while (p < end) {
            const char c = *p;
            // A token note at a parenthesis here, or from here to the end of the blanks
            // and line ends here: the reader goes on from p, where a token starts, and
            // writes them as tokens with their notes.
            if (kNoted && m_noteOffset != kNoNote && p >= checked && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(' || c == ')')) {
                checked = NoNoteInSpaceOrAt(p, end, c);
                if (checked == nullptr) break;
            }
            if (c == ' ' || c == '\t') {
                // Written as they stand.
                const char* q = p + 1;
                while (q < end && (*q == ' ' || *q == '\t')) ++q;
                const auto n = static_cast<std::size_t>(q - p);
                if (n <= kShort && static_cast<std::size_t>(end - p) >= kShort) {
                    char* const o = m_out.Room(kShort);
                    std::memcpy(o, p, kShort);
                    m_out.Advance(o + n);
                } else {
                    m_out.Put(std::string_view(p, n));
                }
                p = q;
            } else if (c == ')' || c == '(') {
                passed = {true, c == '('};
                m_out.Put(c);
                ++p;
            } else if (c == '\n' || (c == '\r' && p + 1 < end && p[1] == '\n')) {
                p += c == '\r' ? 2 : 1;
                LineEnd<kNoted>(p == end);
                ++line;
            } else if (c == '"') {
                passed = {true, false};
                p = kNoted && m_noteOffset != kNoNote && m_noteOffset < static_cast<std::size_t>(StringEnd(p, end) - text)
                        ? WriteNotedString(p, end, line)
                        : WriteString<kNoted>(p, end, line);
            } else if (c == ';') {
                if (p + 1 < end && p[1] == '|') {
                    const char* q = BlockRun(p + 2, end, closed);
                    WriteBlockPiece<kNoted>(p, q, line);
                    for (p = q; !closed && p < end; p = q) {
                        q = BlockRun(p, end, closed);
                        WriteBlockPiece<kNoted>(p, q, line);
                    }
                } else if (kNoted && m_noteOffset != kNoNote) {
                    const char* stop = FindLineEnd(p, end);
                    if (stop < end && stop[-1] == '\r' && stop - 1 > p) --stop;  // the CR of a CR LF
                    if (m_noteOffset < static_cast<std::size_t>(stop - text)) {
                        WriteNotedPiece(TokenKind::Comment, p, stop, line);
                        p = stop;
                    } else {
                        p = WriteComment(p, end);
                    }
                } else {
                    p = WriteComment(p, end);
                }
            } else {
                break;
            }
        }
        return static_cast<std::size_t>(p - text);
    }

    // The ";" comment at p (not ";|"), as its token would be written: up to its line end
    // (an LF, or the CR of a CR LF) in one pass over the window's stop bits, kLong bytes a
    // step; near the text's end or from a character of several bytes on, found first and
    // copied as a token. Returns the comment's end.
    const char* WriteComment(const char* const start, const char* end) {
        const char* const text = m_text.data();
        const std::size_t size = m_text.size();
        OpenTag(TokenKind::Comment);
        const char* p = start;
        for (;;) {
            if (static_cast<std::size_t>(p - text) + kLong + kShort <= size) {
                const std::size_t at = WindowPlace(static_cast<std::size_t>(p - text));
                char* const o = m_out.Room(kLong);
                std::memcpy(o, p, kLong);
                const std::uint64_t stops = StopBits(at) | std::uint64_t{1} << kLong;
                const auto n = static_cast<std::size_t>(std::countr_zero(stops));
                m_out.Advance(o + n);
                p += n;
                if (n == kLong) continue;
                const char c = *p;
                if (c == '\n' || (c == '\r' && p[1] == '\n')) break;  // never the comment's first byte
                if (static_cast<unsigned char>(c) < 0x80) {
                    p = Stop(p, end);
                    continue;
                }
            }
            const char* stop = FindLineEnd(p, end);
            if (stop < end && stop[-1] == '\r' && stop - 1 > start) --stop;  // the CR of a CR LF
            Copy(p, stop);
            p = stop;
            break;
        }
        CloseTag();
        return p;
    }

    // The string whose opening quote is at p, as its tokens would be written: its plain
    // runs, escapes and line ends by WriteStringRuns. Returns the string's end.
    template <bool kNoted>
    const char* WriteString(const char* p, const char* end, std::uint32_t& line) {
        OpenTag(TokenKind::String);
        m_out.Put('"');
        return WriteStringRuns<kNoted>(p + 1, end, line);
    }

    // WriteString from p, past the opening quote, which is written with its tag. While
    // kStringReach bytes are there, 64 bytes a block: the block's events (its stops and
    // the backslashes that start an escape, up to its closing quote) are found at once
    // and written in turn, each after the plain bytes before it, in one loop over their
    // bits. The events of kStringRows (plain escapes, "<", ">", "&", tab, form feed) are
    // written from their rows with no branch on their kind, the tags between the runs and
    // the escapes by flags; line ends, the other escapes and the other stops go by the
    // functions that write them. The text's last bytes go as whole pieces. Returns the
    // string's end.
    template <bool kNoted>
    const char* WriteStringRuns(const char* p, const char* end, std::uint32_t& line) {
        const char* const text = m_text.data();
        const std::size_t size = m_text.size();
        bool open = true;  // a run's tag written and not yet closed: no escape or line end since
        char* o = m_out.Room(kStringRoom);
        while (static_cast<std::size_t>(p - text) + kStringReach <= size) {
            if (static_cast<std::size_t>(m_out.End() - o) < kStringRoom) {
                m_out.Advance(o);
                o = m_out.Room(kStringRoom);
            }
            const std::size_t at = WindowPlace(static_cast<std::size_t>(p - text));
            const StringBits bits = StringBits64(p);
            const std::uint64_t starts = EscapeStarts(bits.backslashes);
            const std::uint64_t escaped = starts << 1;
            const std::uint64_t closing = bits.quotes & ~escaped;
            const std::uint64_t first = closing & (0 - closing);  // the closing quote's bit, if here
            std::uint64_t events = ((StopBits64(at) & ~escaped) | starts) & (first - 1);
            std::size_t from = 0;  // the block's bytes before it are written
            bool cut = false;      // the block left at a character's run, written to p
            while (events != 0) {
                const auto i = static_cast<std::size_t>(std::countr_zero(events));
                events &= events - 1;
                const auto c = static_cast<unsigned char>(p[i]);
                const char next = p[i + 1];
                const unsigned row = kStringRows.row[c] | ((c == '\\') & kPlainEscapes.v[static_cast<unsigned char>(next)]);
                const std::size_t gap = i - from;
                if (row == 0) [[unlikely]] {
                    // The plain bytes before it in a run, as a line end or stop is in one.
                    if (gap != 0 || c != '\\') {
                        std::memcpy(o, kStringOpen.data(), kStringOpen.size());
                        o += open ? 0 : kStringOpen.size();
                        open = true;
                        std::memcpy(o, p + from, 64);
                        o += gap;
                    }
                    m_out.Advance(o);
                    const char* const s = p + i;
                    if (c >= 0x80) {
                        // A character of several bytes: the rest of the run as its token (in
                        // a text not decoded, a character may be cut at the run's end).
                        bool closed = false;
                        const char* const runEnd = StringRun(s, end, closed);
                        Copy(s, runEnd);
                        CloseTag();
                        line += runEnd[-1] == '\n';
                        if (closed) return runEnd;
                        p = runEnd;
                        open = false;
                        cut = true;
                        break;
                    }
                    const char* after;
                    if (c == '\\') {
                        if (open) CloseTag();
                        after = EscapeEnd(s, end);
                        WritePiece(TokenKind::StringEscape, s, after, line);
                        open = false;
                    } else if (c == '\n' || (c == '\r' && next == '\n')) {
                        // The run ends with its line end, never the text's last byte here.
                        after = s + (c == '\r' ? 2 : 1);
                        LineEnd<kNoted>(false);
                        CloseTag();
                        ++line;
                        open = false;
                    } else {
                        after = Stop(s, end);
                    }
                    // An escape's bytes past the block's are no event of it; the LF of an
                    // escaped CR LF is one.
                    from = static_cast<std::size_t>(after - p);
                    events &= from < 64 ? ~std::uint64_t{0} << from : 0;
                    o = m_out.Room(kStringRoom);
                    continue;
                }
                // The run's tag before the gap unless an escape follows an escape or a
                // line end at once; the run's close before an escape.
                const bool escape = row == kEscapeRow;
                const bool opens = (!open) & ((gap != 0) | !escape);
                std::memcpy(o, kStringOpen.data(), kStringOpen.size());
                o += kStringOpen.size() * opens;
                std::memcpy(o, p + from, 64);
                o += gap;
                std::memcpy(o, "</span>", 8);
                o += 7 * (escape & (open | opens));
                std::memcpy(o, kStringRows.text[row], sizeof kStringRows.text[row]);
                o[kEscapedAt] = next;
                o += kStringRows.size[row];
                from = i + 1 + escape;
                open = !escape;
                if (static_cast<std::size_t>(m_out.End() - o) < kStringRoom) {
                    m_out.Advance(o);
                    o = m_out.Room(kStringRoom);
                }
            }
            if (cut) {
                o = m_out.Room(kStringRoom);
                continue;
            }
            if (first != 0) {
                const auto q = static_cast<std::size_t>(std::countr_zero(first));
                std::memcpy(o, kStringOpen.data(), kStringOpen.size());
                o += open ? 0 : kStringOpen.size();
                std::memcpy(o, p + from, 64);
                o += q - from;
                std::memcpy(o, "\"</span>", 8);
                m_out.Advance(o + 8);
                return p + q + 1;
            }
            // The block's last plain bytes; the next block starts past them, or past the
            // escape or character that reached out of this one.
            const std::size_t gap = from < 64 ? 64 - from : 0;
            std::memcpy(o, kStringOpen.data(), kStringOpen.size());
            o += !open && gap != 0 ? kStringOpen.size() : 0;
            open = open || gap != 0;
            std::memcpy(o, p + from, 64);
            o += gap;
            p += from < 64 ? 64 : from;
        }
        m_out.Advance(o);
        for (;;) {
            if (!open) {
                // Between runs: the escapes, then the next run's tag.
                while (p < end && *p == '\\') {
                    const char* const escapeEnd = EscapeEnd(p, end);
                    WritePiece(TokenKind::StringEscape, p, escapeEnd, line);
                    p = escapeEnd;
                }
                if (p == end) return p;
                OpenTag(TokenKind::String);
            }
            bool closed = false;
            const char* const runEnd = StringRun(p, end, closed);
            Copy(p, runEnd);
            CloseTag();
            if (runEnd != p) line += runEnd[-1] == '\n';
            p = runEnd;
            if (closed) return p;
            open = false;
        }
    }

    // The quotes and the backslashes of the 64 bytes at p, bit i for byte i.
    struct StringBits {
        std::uint64_t quotes;
        std::uint64_t backslashes;
    };
    static StringBits StringBits64(const char* p) noexcept {
        StringBits bits{0, 0};
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            bits.quotes |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, quote)))} << (16 * k);
            bits.backslashes |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, backslash)))}
                                << (16 * k);
        }
#else
        for (std::size_t k = 0; k < 64; ++k) {
            bits.quotes |= std::uint64_t{p[k] == '"'} << k;
            bits.backslashes |= std::uint64_t{p[k] == '\\'} << k;
        }
#endif
        return bits;
    }

    // Of a block's backslashes (bit i for byte i), where no escape reaches in from before
    // it, those that start an escape: in each run of them the first and every second one
    // after it. A run's bits are those of the runs that start at even bytes when adding
    // its first bit to them clears them.
    static std::uint64_t EscapeStarts(std::uint64_t backslashes) noexcept {
        constexpr std::uint64_t kEven = 0x5555555555555555ull;
        const std::uint64_t starts = backslashes & ~(backslashes << 1);
        const std::uint64_t evenRuns = ((backslashes + (starts & kEven)) ^ backslashes) & backslashes;
        return (evenRuns & kEven) | (backslashes & ~evenRuns & ~kEven);
    }

    // A line end as Stop writes it where no line notes are: LF, and the next line's
    // anchor unless the text ends.
    // With kNoted, the line's notes first.
    template <bool kNoted>
    void LineEnd(bool last) {
        if (kNoted && m_nextLine != m_lineNotes.size()) LineNotes();
        char* o = m_out.Room(1 + kAnchorRoom);
        *o++ = '\n';
        m_out.Advance(last ? o : Anchor(o));
    }

    void OpenTag(TokenKind kind) {
        const detail::ClassTag& tag = detail::kClassTags[static_cast<std::size_t>(kind)];
        char* o = m_out.Room(detail::kTagRoom);
        std::memcpy(o, tag.open, detail::kTagRoom);
        m_out.Advance(o + tag.openSize);
    }

    void CloseTag() {
        char* o = m_out.Room(8);
        std::memcpy(o, "</span>", 8);
        m_out.Advance(o + 7);
    }

    // A token of the kind [p, end) without its Token: the tag of a comment, string or
    // escape (none for blanks) around its text.
    void WritePiece(TokenKind kind, const char* p, const char* end, std::uint32_t& line) {
        const detail::ClassTag& tag = detail::kClassTags[static_cast<std::size_t>(kind)];
        char* o = m_out.Room(detail::kTagRoom);
        std::memcpy(o, tag.open, detail::kTagRoom);
        m_out.Advance(o + tag.openSize);
        Copy(p, end);
        o = m_out.Room(8);
        std::memcpy(o, "</span>", 8);
        m_out.Advance(o + tag.closeSize);
        line += end[-1] == '\n';
    }

    // Null if a token note stands at p, where the byte c starts a token (a parenthesis,
    // or blanks and line ends), or within or right after the blanks and line ends from p
    // on; else the end of those blanks and line ends (p + 1 for a parenthesis).
    const char* NoNoteInSpaceOrAt(const char* p, const char* end, char c) const noexcept {
        const auto at = static_cast<std::size_t>(p - m_text.data());
        if (m_noteOffset == at) return nullptr;
        if (c == '(' || c == ')') return p + 1;
        const char* q = p;
        while (q < end && (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r')) ++q;
        return m_noteOffset <= static_cast<std::size_t>(q - m_text.data()) ? nullptr : q;
    }

    // The string at p as its tokens, a token note there or within it: its runs (the
    // first with the opening quote, each up to its closing quote, line end or escape)
    // and escapes. Returns the string's end.
    const char* WriteNotedString(const char* p, const char* end, std::uint32_t& line) {
        bool closed = false;
        const char* q = StringRun(p + 1, end, closed);
        WriteNotedPiece(TokenKind::String, p, q, line);
        for (p = q; !closed && p < end; p = q) {
            if (*p == '\\') {
                q = EscapeEnd(p, end);
                WriteNotedPiece(TokenKind::StringEscape, p, q, line);
            } else {
                q = StringRun(p, end, closed);
                WriteNotedPiece(TokenKind::String, p, q, line);
            }
        }
        return p;
    }

    // The token [p, end) of the kind as WritePiece writes it, or with the notes that stand
    // at its start; those within it are passed over.
    void WriteNotedPiece(TokenKind kind, const char* p, const char* end, std::uint32_t& line) {
        const auto begin = static_cast<std::size_t>(p - m_text.data());
        const auto stop = static_cast<std::size_t>(end - m_text.data());
        if (m_noteOffset == begin) {
            Token token;
            token.kind = kind;
            token.begin = begin;
            token.end = stop;
            WriteNoted(token, token.Text(m_text), detail::TokenClass(token));
            NextNoteOffset();
            line += end[-1] == '\n';
        } else {
            WritePiece(kind, p, end, line);
        }
        if (m_noteOffset < stop) PassNotesBefore(stop);
    }

    // A ";|" comment's piece, with the notes at its start on a page with notes.
    template <bool kNoted>
    void WriteBlockPiece(const char* p, const char* end, std::uint32_t& line) {
        if constexpr (kNoted) {
            WriteNotedPiece(TokenKind::Comment, p, end, line);
        } else {
            WritePiece(TokenKind::Comment, p, end, line);
        }
    }

    // Passes over the token notes before `pos`, where a token starts.
    void PassNotesBefore(std::size_t pos) noexcept {
        if (m_noteOffset >= pos) return;
        while (m_nextToken < m_tokenNotes.size() && m_tokenNotes[m_nextToken]->offset < pos) ++m_nextToken;
        NextNoteOffset();
    }

    // The notes sorted by where they go, each kind walked once from its start.
    void Order(const Annotations& notes) {
        m_tape = notes.tape;
        InOrder(notes.tokens, m_tokenNotes, [](const TokenNote* n) { return n->offset; });
        InOrder(notes.lines, m_lineNotes, [](const LineNote* n) { return n->line; });
    }

    // Pointers to the notes, in the order of their keys (stable); a table in order
    // already (a site's is) is not sorted again.
    template <class Note, class Key>
    static void InOrder(const std::vector<Note>& notes, std::vector<const Note*>& ordered, Key key) {
        ordered.reserve(notes.size());
        bool sorted = true;
        for (const Note& n : notes) {
            sorted = sorted && (ordered.empty() || key(ordered.back()) <= key(&n));
            ordered.push_back(&n);
        }
        if (!sorted) {
            std::stable_sort(ordered.begin(), ordered.end(),
                             [&](const Note* a, const Note* b) { return key(a) < key(b); });
        }
    }

    // Whether notes stand at the token, which is then written with them; the notes at
    // offsets before it stood where no token starts and are passed over.
    bool Noted(const Token& token) {
        while (m_nextToken < m_tokenNotes.size() && m_tokenNotes[m_nextToken]->offset < token.begin) ++m_nextToken;
        const bool noted = m_nextToken < m_tokenNotes.size() && m_tokenNotes[m_nextToken]->offset == token.begin;
        if (noted) WriteNoted(token, token.Text(m_text), detail::TokenClass(token));
        NextNoteOffset();
        return noted;
    }

    void NextNoteOffset() noexcept {
        m_noteOffset = m_nextToken < m_tokenNotes.size() ? m_tokenNotes[m_nextToken]->offset : kNoNote;
    }

    // The batch's tokens. The common token (up to kShort bytes, no stop, no note) is
    // written here with the output position, its end and the window's start in
    // registers, which the members would not stay in: every byte store could change
    // them. Every other token goes to WriteToken or the notes.
    void WriteBatch(const Token* t, const Token* const last) {
        constexpr std::size_t kTokenRoom = detail::kTagRoom + kShort + 8;
        const char* const text = m_text.data();
        char* o = m_out.Room(kTokenRoom);
        const char* limit = m_out.End();
        std::size_t window = m_window;
        std::size_t noteOffset = m_noteOffset;
        for (; t != last; ++t) {
            const Token& token = *t;
            const std::size_t size = token.end - token.begin;
            const std::size_t at = token.begin - window;
            const std::uint64_t stops = size <= kShort && at < kWindow ? StopBits(at) << (64 - size) : 1;
            if (stops != 0 || token.begin >= noteOffset || static_cast<std::size_t>(limit - o) < kTokenRoom) {
                // The token that ends its line (LF or CR LF, no other stop), most often the
                // blanks at a line's end: the line end as LF and the next line's anchor.
                if (token.begin < noteOffset && static_cast<std::size_t>(limit - o) >= kTokenRoom + kAnchorRoom &&
                    size <= kShort && at < kWindow && token.end != m_text.size()) {
                    if (const std::size_t lineEnd = LineEndSize(token, stops); lineEnd != 0) {
                        const detail::ClassTag& tag = detail::kClassTags[detail::TagIndex(token)];
                        std::memcpy(o, tag.open, detail::kTagRoom);
                        char* p = o + tag.openSize;
                        std::memcpy(p, text + token.begin, kShort);
                        p += size - lineEnd;
                        *p++ = '\n';
                        p = Anchor(p);
                        std::memcpy(p, "</span>", 8);
                        o = p + tag.closeSize;
                        continue;
                    }
                }
                m_out.Advance(o);
                if (token.begin < noteOffset || !Noted(token)) WriteToken(token);
                o = m_out.Room(kTokenRoom);
                limit = m_out.End();
                window = m_window;
                noteOffset = m_noteOffset;
                continue;
            }
            o = PutShortToken(o, detail::kClassTags[detail::TagIndex(token)], text + token.begin, size);
        }
        m_out.Advance(o);
    }

    // A batch of atoms, quotes and strings over the text [from, to), no notes on the page:
    // each token with the bytes before it, which have no class. The common token (no
    // string; its bytes and those before it up to kShort, no stop) is written here with the
    // output position, its end and the window's start in registers; the others, the bytes
    // before them and those after the last go by Copy, WriteToken and WriteString.
    void WriteAtoms(const Token* t, const Token* const last, std::size_t from, std::size_t to) {
        constexpr std::size_t kAtomRoom = detail::kTagRoom + 2 * kShort + 8;
        constexpr std::size_t kLineRoom = kAtomRoom + 1 + kAnchorRoom;
        const char* const text = m_text.data();
        char* o = m_out.Room(kAtomRoom);
        const char* limit = m_out.End();
        std::size_t window = m_window;
        for (; t != last; ++t) {
            const Token& token = *t;
            const std::size_t span = token.end - from;
            const std::size_t at = from - window;
            const std::uint64_t stops = span <= kShort && at < kWindow ? StopBits(at) << (64 - span) : 1;
            if (stops != 0 || token.kind == TokenKind::String || static_cast<std::size_t>(limit - o) < kAtomRoom) {
                // Most often a line end among the bytes before the token (an LF or CR LF,
                // no other stop): LF and the next line's anchor in their place.
                if (span <= kShort && at < kWindow && static_cast<std::size_t>(limit - o) >= kLineRoom) {
                    std::size_t stop;
                    const std::size_t lineEnd = LineEndBefore(text, from, token.begin, span, stops, stop);
                    if (lineEnd != 0 && token.kind != TokenKind::String) {
                        o = PutLineAndToken(o, text, from, stop, lineEnd,
                                            detail::kClassTags[detail::TagIndex(token)], token.begin, token.end);
                        from = token.end;
                        continue;
                    }
                }
                if (token.kind == TokenKind::String) {
                    // Most often after blanks or a parenthesis, no stop among them: those and
                    // the string's tag and opening quote written here.
                    const std::size_t gap = token.begin - from;
                    std::uint32_t line = 0;  // not counted here
                    if (gap <= kShort && at < kWindow && (StopBits(at) & ((std::uint64_t{1} << gap) - 1)) == 0 &&
                        static_cast<std::size_t>(limit - o) >= kAtomRoom) {
                        if (gap != 0) {  // with no stop, kShort bytes are there from `from`
                            std::memcpy(o, text + from, kShort);
                            o += gap;
                        }
                        const detail::ClassTag& tag = detail::kClassTags[static_cast<std::size_t>(TokenKind::String)];
                        std::memcpy(o, tag.open, detail::kTagRoom);
                        o += tag.openSize;
                        *o++ = '"';
                        m_out.Advance(o);
                        WriteStringRuns<false>(text + token.begin + 1, text + m_text.size(), line);
                    } else {
                        m_out.Advance(o);
                        Copy(text + from, text + token.begin);
                        WriteString<false>(text + token.begin, text + m_text.size(), line);
                    }
                    o = m_out.Room(kAtomRoom);
                    limit = m_out.End();
                    window = m_window;
                    from = token.end;
                    continue;
                }
                m_out.Advance(o);
                Copy(text + from, text + token.begin);
                WriteToken(token);
                o = m_out.Room(kAtomRoom);
                limit = m_out.End();
                window = m_window;
                from = token.end;
                continue;
            }
            o = PutGapAndToken(o, text, from, detail::kClassTags[detail::TagIndex(token)], token.begin, token.end);
            from = token.end;
        }
        m_out.Advance(o);
        Copy(text + from, text + to);
    }

    // The tape's tokens from `from` on up to its stop, none of them noted, without the
    // blanks, line ends and parentheses: each token with the bytes before it, which have
    // no class; returns the end of the last. The common token (its bytes and those before
    // it up to kShort, no stop) is written here with the output position, its end and the
    // window's start in registers; a line end before it (an LF or CR LF, no other stop, no
    // notes at the line's end) as LF and the next line's anchor; the others and the bytes
    // before them go by Copy and WriteToken. A token's code from the tape is its tag's
    // index.
    std::size_t WriteTapeRun(lisp::TapeReader& reader, std::size_t from) {
        constexpr std::size_t kAtomRoom = detail::kTagRoom + 2 * kShort + 8;
        constexpr std::size_t kLineRoom = kAtomRoom + 1 + kAnchorRoom;
        const char* const text = m_text.data();
        char* o = m_out.Room(kAtomRoom);
        const char* limit = m_out.End();
        std::size_t window = m_window;
        reader.WalkOthers([&](std::uint8_t code, std::size_t begin, std::size_t end) {
            const std::size_t span = end - from;
            const std::size_t at = from - window;
            const std::uint64_t stops = span <= kShort && at < kWindow ? StopBits(at) << (64 - span) : 1;
            const detail::ClassTag& tag = detail::kClassTags[code];
            if (stops != 0 || static_cast<std::size_t>(limit - o) < kAtomRoom) [[unlikely]] {
                if (span <= kShort && at < kWindow && static_cast<std::size_t>(limit - o) >= kLineRoom) {
                    std::size_t stop;
                    const std::size_t lineEnd = LineEndBefore(text, from, begin, span, stops, stop);
                    if (lineEnd != 0 && !LineNoteDue()) {
                        o = PutLineAndToken(o, text, from, stop, lineEnd, tag, begin, end);
                        from = end;
                        return;
                    }
                }
                m_out.Advance(o);
                Copy(text + from, text + begin);
                WriteToken(TokenOf(code, begin, end));
                o = m_out.Room(kAtomRoom);
                limit = m_out.End();
                window = m_window;
                from = end;
                return;
            }
            // PutGapAndToken written out: through the function GCC keeps this loop's
            // state in other registers, about 2 instructions a token more.
            std::memcpy(o, text + from, kShort);
            o += begin - from;
            std::memcpy(o, tag.open, detail::kTagRoom);
            char* p = o + tag.openSize;
            std::memcpy(p, text + begin, kShort);
            p += end - begin;
            std::memcpy(p, "</span>", 8);
            o = p + tag.closeSize;
            from = end;
        });
        m_out.Advance(o);
        return from;
    }

    // The common token of the batch loops, its room taken: a token of up to kShort bytes
    // with no stop, in its tag. Returns the end of what it wrote.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    static char* PutShortToken(char* o, const detail::ClassTag& tag, const char* bytes, std::size_t size) noexcept {
        std::memcpy(o, tag.open, detail::kTagRoom);
        char* p = o + tag.openSize;
        std::memcpy(p, bytes, kShort);
        p += size;
        std::memcpy(p, "</span>", 8);
        return p + tag.closeSize;
    }

    // The bytes [from, begin) without a class, no stop among them, and then the common
    // token [begin, end); together at most kShort bytes.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    static char* PutGapAndToken(char* o, const char* text, std::size_t from, const detail::ClassTag& tag,
                                std::size_t begin, std::size_t end) noexcept {
        std::memcpy(o, text + from, kShort);
        return PutShortToken(o + (begin - from), tag, text + begin, end - begin);
    }

    // For the stop bits of the `span` bytes from `from` (the last byte's the highest) that
    // end at a token starting at `begin`: the size of the line end (LF or CR LF) at the
    // first stop, whose place goes into `stop`, when it stands before the token and is the
    // only stop; else 0. Read only before the token, whose last byte may be the text's.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    static std::size_t LineEndBefore(const char* text, std::size_t from, std::size_t begin, std::size_t span,
                                     std::uint64_t stops, std::size_t& stop) noexcept {
        stop = from + static_cast<std::size_t>(std::countr_zero(stops)) - (64 - span);
        const std::uint64_t others = stops & (stops - 1);
        const std::size_t lineEnd = stop >= begin                             ? 0
                                    : text[stop] == '\n'                       ? 1
                                    : text[stop] == '\r' && text[stop + 1] == '\n' ? 2
                                                                              : 0;
        return lineEnd != 0 && others == (lineEnd == 1 ? 0 : (stops & (0 - stops)) << 1) ? lineEnd : 0;
    }

    // The bytes [from, begin) with their one line end at `stop` (of lineEnd bytes) written
    // as LF and the next line's anchor, and then the common token [begin, end).
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    char* PutLineAndToken(char* o, const char* text, std::size_t from, std::size_t stop, std::size_t lineEnd,
                          const detail::ClassTag& tag, std::size_t begin, std::size_t end) noexcept {
        std::memcpy(o, text + from, kShort);
        o += stop - from;
        *o++ = '\n';
        o = Anchor(o);
        return PutGapAndToken(o, text, stop + lineEnd, tag, begin, end);
    }

    // The token of a tape's code (kind | keyword << 4 | role << 6, which is its TagIndex).
    static constexpr Token TokenOf(std::uint8_t code, std::size_t begin, std::size_t end) noexcept {
        Token token;
        token.kind = static_cast<TokenKind>(code & 0x0Fu);
        token.keyword = static_cast<lisp::Keyword>((code >> 4) & 3u);
        token.role = static_cast<lisp::Role>(code >> 6);
        token.begin = begin;
        token.end = end;
        return token;
    }

    // Whether notes stand at the end of the current line.
    bool LineNoteDue() const noexcept {
        return m_nextLine != m_lineNotes.size() && m_lineNotes[m_nextLine]->line <= m_line;
    }

    // Out of line, as FillWindow: inlined into the batch loop, this path took the
    // registers that the loop's common token needs.
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    void WriteToken(const Token& token) {
        // The tags by table and fixed-size copies: no branch on the token's kind, which
        // code changes at nearly every token. A token of up to kShort bytes without a stop
        // (most tokens of code) is one copy of kShort bytes, the room for all of it taken
        // at once; the window's stop bits keep such copies inside the text.
        const detail::ClassTag& tag = detail::kClassTags[detail::TagIndex(token)];
        const std::size_t closeSize = tag.closeSize;
        char* p = m_out.Room(detail::kTagRoom + kShort + kAnchorRoom + 8);
        std::memcpy(p, tag.open, detail::kTagRoom);
        p += tag.openSize;
        const std::size_t size = token.end - token.begin;
        const std::size_t at = token.begin - m_window;
        // The token's stop bits, its last byte's the highest.
        const std::uint64_t stops = size <= kShort && at < kWindow ? StopBits(at) << (64 - size) : 1;
        const char* const from = m_text.data() + token.begin;
        if (stops == 0) {
            std::memcpy(p, from, kShort);
            p += size;
        } else if (const std::size_t lineEnd = LineEndSize(token, stops); lineEnd != 0) {
            // A token that ends its line with LF or CR LF and has no other stop: the line
            // end is LF and the next line's anchor follows.
            std::memcpy(p, from, kShort);
            p += size - lineEnd;
            *p++ = '\n';
            if (token.end != m_text.size()) p = Anchor(p);
        } else {
            m_out.Advance(p);
            Copy(from, from + size);
            p = m_out.Room(8);
        }
        std::memcpy(p, "</span>", 8);
        m_out.Advance(p + closeSize);
    }

    // For a token of up to kShort bytes whose only stops are its line end (LF or CR LF),
    // with kShort bytes of text from its start and no notes at the line's end: the size
    // of that line end; else 0.
    std::size_t LineEndSize(const Token& token, std::uint64_t stops) const noexcept {
        constexpr std::uint64_t kLast = std::uint64_t{1} << 63;
        const char* const end = m_text.data() + token.end;
        if (stops != kLast && stops != (kLast | kLast >> 1)) return 0;
        if (end[-1] != '\n' || token.begin + kShort > m_text.size()) return 0;
        if (m_nextLine != m_lineNotes.size() && m_lineNotes[m_nextLine]->line <= m_line) return 0;
        if (stops == kLast) return 1;
        return end[-2] == '\r' ? 2 : 0;
    }

    // The stop bits of the window's bytes from `at` on (bit i for byte at + i), at least
    // 57 of them, at < kWindow: one read of eight bytes of the bits.
    std::uint64_t StopBits(std::size_t at) const noexcept {
        const unsigned char* const b = m_stopBytes + at / 8;
        std::uint64_t bits;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&bits, b, 8);
        } else {
            bits = 0;
            for (unsigned k = 0; k < 8; ++k) bits |= std::uint64_t{b[k]} << (8 * k);
        }
        return bits >> (at % 8);
    }

    // The stop bits of the window's 64 bytes from `at` on (bit i for byte at + i), at < kWindow.
    std::uint64_t StopBits64(std::size_t at) const noexcept {
        return StopBits(at) | std::uint64_t{m_stopBytes[at / 8 + 8]} << 1 << (63 - at % 8);
    }

    // The place of the text's byte i in the window of stop bits; the window is filled from
    // i first when i is not in it.
    std::size_t WindowPlace(std::size_t i) noexcept {
        if (i - m_window >= kWindow) FillWindow(i);
        return i - m_window;
    }

    // Moves the window to the 64 bytes that hold `from` and the bytes after them: the stop
    // bits of kWindow + 64 bytes, bit i of byte k for the text's byte m_window + 8 k + i.
    // The text's last kShort bytes and those past its end count as stops, so that a
    // token without stop bits has kShort bytes of text from its start. Called once a window,
    // so kept out of the batch loop, whose registers it took when inlined there.
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    void FillWindow(std::size_t from) noexcept {
        m_window = from & ~std::size_t{63};
        const char* const text = m_text.data();
        const std::size_t size = m_text.size();
        const std::size_t quiet = size < kShort ? 0 : size - kShort;  // the first byte counted as a stop
        // The whole blocks before the text's quiet end by the widest vector steps, the
        // rest byte by byte.
        const std::size_t blocks = kWindowBytes / 8;
        const std::size_t whole = m_window + 64 > quiet ? 0 : std::min(blocks, (quiet - m_window) / 64);
        // The next window's bytes on their way to the cache while this one's are written:
        // found here at first touch, a window's lines came one miss after another.
        for (std::size_t at = m_window + kWindow; at < std::min(size, m_window + 2 * kWindow); at += 64) {
            __builtin_prefetch(text + at);
        }
        if (m_wideStops != nullptr) {
            m_wideStops(text + m_window, whole, m_stopBytes);
        } else {
            for (std::size_t w = 0; w < whole; ++w) {
                std::uint64_t bits = 0;
                for (std::size_t k = 0; k < 64; k += detail::kBlock) {
                    bits |= std::uint64_t{detail::StopMask(text + m_window + 64 * w + k)} << k;
                }
                PutStopWord(w, bits);
            }
        }
        // Past them at most one block holds bytes before the quiet end (fewer than 64): its
        // whole sixteens by StopMask, the rest byte by byte. Every byte from the quiet end
        // on, to the window's end, is a stop.
        for (std::size_t w = whole; w < blocks; ++w) {
            const std::size_t at = m_window + 64 * w;
            std::uint64_t bits = ~std::uint64_t{0};
            if (at < quiet) {
                const std::size_t before = quiet - at;
                bits <<= before;
                std::size_t k = 0;
                for (; k + detail::kBlock <= before; k += detail::kBlock) {
                    bits |= std::uint64_t{detail::StopMask(text + at + k)} << k;
                }
                for (; k < before; ++k) {
                    bits |= std::uint64_t{detail::IsStop(static_cast<unsigned char>(text[at + k]))} << k;
                }
            }
            PutStopWord(w, bits);
        }
    }

    void PutStopWord(std::size_t w, std::uint64_t bits) noexcept {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(m_stopBytes + 8 * w, &bits, 8);
        } else {
            for (unsigned k = 0; k < 8; ++k) m_stopBytes[8 * w + k] = static_cast<unsigned char>(bits >> (8 * k));
        }
    }

    // A token with notes: a link or a span with the classes and title of all of them,
    // then what they write after it. Out of line: inlined into the batch loop, it took
    // registers from the loop's common token, on pages without notes too.
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    void WriteNoted(const Token& token, std::string_view text, std::string_view cls) {
        const std::size_t first = m_nextToken;
        while (m_nextToken < m_tokenNotes.size() && m_tokenNotes[m_nextToken]->offset == token.begin) ++m_nextToken;
        std::string_view href;
        std::string_view title;
        bool plainHref = false, plainTitle = false;
        // The classes' room: the token's own, and each extra one with a blank before it
        // and every byte escaped at most.
        std::size_t classRoom = cls.size();
        for (std::size_t i = first; i < m_nextToken; ++i) {
            const TokenNote& n = *m_tokenNotes[i];
            if (!n.href.empty()) href = n.href, plainHref = n.plain;
            if (!n.extraClass.empty()) classRoom += 1 + kReferenceRoom * n.extraClass.size();
            if (!n.title.empty()) title = n.title, plainTitle = n.plain;
        }
        // The token's stop bits, as WriteToken finds them: none for most, whose text is
        // then one copy of kShort bytes and holds no line end.
        const std::size_t at = token.begin - m_window;
        const std::uint64_t stops = text.size() <= kShort && at < kWindow ? StopBits(at) << (64 - text.size()) : 1;
        // A link cannot hold the next line's anchor, which is a link itself.
        if (!href.empty() && stops != 0 && std::memchr(text.data(), '\n', text.size()) != nullptr) href = {};
        const bool link = !href.empty();
        const bool tag = link || classRoom != 0 || !title.empty();
        if (tag) {
            // The tag at once where it fits in one piece of room, as it nearly always does.
            const std::size_t room = 40 + kReferenceRoom * (href.size() + title.size()) + classRoom;
            if (room <= detail::OutBuffer::kPiece) {
                char* o = m_out.Room(room);
                if (link) {
                    std::memcpy(o, "<a href=\"", 9);
                    o = plainHref ? PutBytes(o + 9, href) : Escaped(o + 9, href);
                    *o++ = '"';
                } else {
                    std::memcpy(o, "<span", 5);
                    o += 5;
                }
                if (classRoom != 0) {
                    std::memcpy(o, " class=\"", 8);
                    o += 8;
                    char* const classes = o;
                    o = Escaped(o, cls);
                    for (std::size_t i = first; i < m_nextToken; ++i) {
                        const std::string_view extra = m_tokenNotes[i]->extraClass;
                        if (extra.empty()) continue;
                        if (o != classes) *o++ = ' ';
                        o = m_tokenNotes[i]->plain ? PutBytes(o, extra) : Escaped(o, extra);
                    }
                    *o++ = '"';
                }
                if (!title.empty()) {
                    std::memcpy(o, " title=\"", 8);
                    o = plainTitle ? PutBytes(o + 8, title) : Escaped(o + 8, title);
                    *o++ = '"';
                }
                *o++ = '>';
                m_out.Advance(o);
            } else {
                std::string classes(cls);
                for (std::size_t i = first; i < m_nextToken; ++i) {
                    const std::string_view extra = m_tokenNotes[i]->extraClass;
                    if (extra.empty()) continue;
                    if (!classes.empty()) classes += ' ';
                    classes += extra;
                }
                m_out.Put(link ? "<a" : "<span");
                if (link) Attribute("href", href);
                if (!classes.empty()) Attribute("class", classes);
                if (!title.empty()) Attribute("title", title);
                m_out.Put('>');
            }
        }
        if (stops == 0) {
            char* const o = m_out.Room(kShort);
            std::memcpy(o, text.data(), kShort);
            m_out.Advance(o + text.size());
        } else {
            Copy(text);
        }
        if (tag) {
            char* const o = m_out.Room(8);
            std::memcpy(o, link ? "</a>\0\0\0\0" : "</span>", 8);
            m_out.Advance(o + (link ? 4 : 7));
        }
        for (std::size_t i = first; i < m_nextToken; ++i) Extra(m_tokenNotes[i]->after);
    }

    // The most bytes that one byte of an attribute's value takes (&quot;).
    static constexpr std::size_t kReferenceRoom = 6;

    void Attribute(std::string_view name, std::string_view value) {
        m_out.Put(' ');
        m_out.Put(name);
        m_out.Put("=\"");
        // Written straight into the buffer, a piece at a time with room for each byte's
        // longest reference.
        constexpr std::size_t kStep = detail::OutBuffer::kPiece / kReferenceRoom;
        for (std::size_t at = 0; at < value.size(); at += kStep) {
            const std::size_t size = std::min(kStep, value.size() - at);
            m_out.Advance(Escaped(m_out.Room(size * kReferenceRoom), value.substr(at, size)));
        }
        m_out.Put('"');
    }

    // The attribute's value written at p, which has room for kReferenceRoom bytes for each
    // of its bytes: & < > and " as references, eight bytes at a time while none of them
    // needs one. Returns the end of what it wrote.
    static char* Escaped(char* p, std::string_view value) noexcept {
        const std::size_t size = value.size();
        const char* s = value.data();
        const char* const end = s + size;
        while (s < end) {
            std::size_t quiet = 0;  // bytes from s that are copied as they stand
            if (end - s < 8 && size >= 8) {
                // The tail: the value's last eight bytes, when none needs a reference,
                // copied over the output of those before s, which were copied as they stand.
                std::uint64_t word;
                std::memcpy(&word, end - 8, 8);
                if (ReferenceBytes(word) == 0) {
                    std::memcpy(p - (8 - (end - s)), end - 8, 8);
                    p += end - s;
                    break;
                }
            }
            if (end - s >= 8) {
                std::uint64_t word;
                std::memcpy(&word, s, 8);
                const std::uint64_t marks = ReferenceBytes(word);
                if (marks == 0) {
                    std::memcpy(p, s, 8);
                    p += 8;
                    s += 8;
                    continue;
                }
                if constexpr (std::endian::native == std::endian::little) {
                    quiet = static_cast<std::size_t>(std::countr_zero(marks)) / 8;
                }
            }
            for (; quiet != 0; --quiet) *p++ = *s++;
            switch (const char c = *s++) {
                case '&': std::memcpy(p, "&amp;", 5), p += 5; break;
                case '<': std::memcpy(p, "&lt;", 4), p += 4; break;
                case '>': std::memcpy(p, "&gt;", 4), p += 4; break;
                case '"': std::memcpy(p, "&quot;", 6), p += 6; break;
                default: *p++ = c;
            }
        }
        return p;
    }

    // The top bit of each byte of `word` that is & < > or ", and no other bit.
    static std::uint64_t ReferenceBytes(std::uint64_t word) noexcept {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        const auto equal = [&](unsigned char c) {
            const std::uint64_t x = word ^ (kOnes * c);
            return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
        };
        return equal('&') | equal('<') | equal('>') | equal('"');
    }

    void Extra(std::string_view html) {
        if (html.empty()) return;
        m_out.Put("<span class=\"x\">");
        m_out.Put(html);
        m_out.Put("</span>");
    }

    void Copy(std::string_view text) { Copy(text.data(), text.data() + text.size()); }

    // The text [p, end) with every stop byte written as HTML needs it. kLong bytes are
    // copied a step, and the output taken up to the first stop or the end, found in the
    // window's stop bits; the bytes read may run past `end` but never past the text's end.
    // The text's last bytes, whose bits count as stops, go byte by byte.
    void Copy(const char* p, const char* end) {
        const char* const text = m_text.data();
        while (p < end) {
            char* o = m_out.Room(kLong);
            const std::size_t left = static_cast<std::size_t>(end - p);
            if (static_cast<std::size_t>(p - text) + kLong + kShort <= m_text.size()) {
                const std::size_t at = WindowPlace(static_cast<std::size_t>(p - text));
                std::memcpy(o, p, kLong);
                std::uint64_t stops = StopBits(at) | std::uint64_t{1} << kLong;
                if (left < kLong) stops |= std::uint64_t{1} << left;
                const auto n = static_cast<std::size_t>(std::countr_zero(stops));
                m_out.Advance(o + n);
                p += n;
                if (n == kLong) continue;
            } else {
                while (p < end && !detail::IsStop(static_cast<unsigned char>(*p))) *o++ = *p++;
                m_out.Advance(o);
            }
            if (p < end) p = Stop(p, end);
        }
    }

    // Writes the stop byte at p (and the rest of its character); returns what follows.
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    const char* Stop(const char* p, const char* end) {
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
            case '<': m_out.Put("&lt;"); return p + 1;
            case '>': m_out.Put("&gt;"); return p + 1;
            case '&': m_out.Put("&amp;"); return p + 1;
            case '\t':
            case '\f': m_out.Put(static_cast<char>(c)); return p + 1;
            case '\r':
                // The CR of a CR LF is left out (with the LF when the token holds it); a
                // lone CR ends a line as LF does.
                if (p + 1 != m_text.data() + m_text.size() && p[1] == '\n') {
                    if (p + 1 == end) return end;
                    ++p;
                }
                [[fallthrough]];
            case '\n':
                LineNotes();
                m_out.Put('\n');
                if (p + 1 != m_text.data() + m_text.size()) LineStart();
                return p + 1;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            // The control pictures U+2400..U+241F and U+2421 for DEL.
            const unsigned char picture = c == 0x7F ? 0xA1 : static_cast<unsigned char>(0x80 + c);
            const char bytes[3] = {'\xE2', '\x90', static_cast<char>(picture)};
            m_out.Put(std::string_view(bytes, 3));
            return p + 1;
        }
        // A character of two to four bytes whose lead byte is a stop.
        const std::size_t left = static_cast<std::size_t>(end - p);
        const std::size_t size = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (left < size) {  // a cut character: the text was not decoded
            m_out.Put(kReplacement);
            return end;
        }
        const auto b1 = static_cast<unsigned char>(p[1]);
        bool allowed = true;
        if (c == 0xC2) {
            allowed = b1 >= 0xA0;  // U+0080..U+009F are the C1 controls
        } else if (c == 0xEF) {
            const auto b2 = static_cast<unsigned char>(p[2]);
            allowed = !((b1 == 0xB7 && b2 >= 0x90 && b2 <= 0xAF) || (b1 == 0xBF && b2 >= 0xBE));
        } else if (size == 4) {
            allowed = !((b1 & 0x0F) == 0x0F && static_cast<unsigned char>(p[2]) == 0xBF &&
                        static_cast<unsigned char>(p[3]) >= 0xBE);
        }
        m_out.Put(allowed ? std::string_view(p, size) : kReplacement);
        return p + size;
    }

    // The anchor at a line's start, the line's number counted in decimal digits.
    void LineStart() {
        char* p = m_out.Room(kAnchorRoom);
        m_out.Advance(Anchor(p));
    }

    // LineStart into kAnchorRoom bytes at p; returns their end. The digits already hold
    // this line's number and are counted on for the next line after the copies: counted
    // right before them, the copies' loads would wait for the count's byte stores.
    char* Anchor(char* p) noexcept {
        ++m_line;
        const std::size_t size = kDigits - m_firstDigit;
        const char* const digits = m_digits + m_firstDigit;
        if (m_options.lineNumbers) {
            std::memcpy(p, "<a class=\"n\" id=\"L", 18);
            std::memcpy(p + 18, digits, 16);
            p += 18 + size;
            std::memcpy(p, "\" href=\"#L", 10);
            std::memcpy(p + 10, digits, 16);
            p += 10 + size;
        } else {
            std::memcpy(p, "<a id=\"L", 8);
            std::memcpy(p + 8, digits, 16);
            p += 8 + size;
        }
        std::memcpy(p, "\"></a>", 6);
        char* d = m_digits + kDigits - 1;
        while (*d == '9') *d-- = '0';
        if (*d == ' ') {
            *d = '1';
            --m_firstDigit;
        } else {
            ++*d;
        }
        return p + 6;
    }

    // The notes of the current line, at its end.
    void LineNotes() {
        while (m_nextLine < m_lineNotes.size() && m_lineNotes[m_nextLine]->line < m_line) ++m_nextLine;
        while (m_nextLine < m_lineNotes.size() && m_lineNotes[m_nextLine]->line == m_line) {
            Extra(m_lineNotes[m_nextLine]->html);
            ++m_nextLine;
        }
    }

    // The digits of the last line's number (1 for none).
    std::size_t Digits() const noexcept {
        std::size_t n = 1;
        for (std::uint32_t v = m_line; v >= 10; v /= 10) ++n;
        return n;
    }

    std::string* m_target = nullptr;  // null when the page goes to a page file
    const lisp::TokenTape* m_tape = nullptr;
    OutBuffer m_out;
    std::string_view m_text;
    const BodyOptions& m_options;
    std::uint32_t m_line = 0;
    // The next line's number in decimal, right-aligned in blanks in the first kDigits
    // bytes and followed by room enough to copy sixteen bytes from its first digit at once.
    static constexpr std::size_t kDigits = 12;
    char m_digits[kDigits + 16] = "           1";
    std::size_t m_firstDigit = kDigits - 1;
    std::vector<const TokenNote*> m_tokenNotes;
    std::size_t m_nextToken = 0;
    static constexpr std::size_t kNoNote = ~std::size_t{0};
    std::size_t m_noteOffset = kNoNote;  // where the next token note stands
    // The stop bits of the text from m_window on: kWindow bytes, and 64 more that the
    // reads of 64 bits from any of them reach.
    static constexpr std::size_t kWindow = 4096;
    static constexpr std::size_t kShort = 32;  // a token copied at once
    static constexpr std::size_t kAnchorRoom = 64;
    static constexpr std::size_t kLong = 48;   // bytes copied a step of a longer run
    // The bytes from a string's block of 64 that its writing reads (its escapes and
    // characters reach a few past it, and the copies of 64 from there), and the room it
    // takes at most between its checks.
    static constexpr std::size_t kStringReach = 2 * 64 + 8;
    static constexpr std::size_t kStringRoom = 256;
    static constexpr std::size_t kWindowBytes = kWindow / 8 + 8;
    std::size_t m_window = 0;
    const detail::StopWordsFn m_wideStops = detail::WideStopWords();
    unsigned char m_stopBytes[kWindowBytes] = {};
    std::vector<const LineNote*> m_lineNotes;
    std::size_t m_nextLine = 0;
};

// A tape's code (kind | keyword << 4 | role << 6) is the tag index of its token.
static_assert([] {
    for (unsigned kind = 0; kind <= static_cast<unsigned>(TokenKind::Close); ++kind) {
        for (unsigned keyword = 0; keyword < 3; ++keyword) {
            for (unsigned role = 0; role < 3; ++role) {
                const auto code = static_cast<std::uint8_t>(kind | keyword << 4 | role << 6);
                lisp::Token token;
                token.kind = static_cast<TokenKind>(kind);
                token.keyword = static_cast<lisp::Keyword>(keyword);
                token.role = static_cast<lisp::Role>(role);
                if (detail::TagIndex(token) != code) return false;
            }
        }
    }
    return true;
}());

}  // namespace

void WriteBody(std::string& out, std::string_view text, const BodyOptions& options, const Annotations* notes) {
    BodyWriter(out, text, options, notes).Write();
}

void WriteBody(PageFile& page, std::string_view text, const BodyOptions& options, const Annotations* notes) {
    BodyWriter(page, text, options, notes).Write();
}

}  // namespace tarnwick::html5
