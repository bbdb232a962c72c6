// The reader's tokens of one text kept in about two bytes a token, and read back as the
// reader gives them: a text read once can be walked again without the reader's work.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <span>
#include <string_view>

#include "tarnwick/lisp/reader.hpp"

namespace tarnwick::lisp {

// The tokens of a Reader with Visual LISP names as keywords (the tape gives the tokens
// of either choice). A token is its kind, keyword and role in one byte, then its size in
// one byte, or in 0 and four more bytes when it is longer than 255. The blanks, line ends
// and parentheses (the Space, Open and Close tokens) are not kept a token at a time: the
// run of them before a token is one gap, coded as a Space token of the run's size (so a
// gap is always followed by a token, never by another gap), and the run after the last
// token, up to the text's end, is no code at all; their tokens are cut from the text
// again as the tape is read.
class TokenTape {
public:
    static_assert(static_cast<unsigned>(TokenKind::Close) < 16 && static_cast<unsigned>(Keyword::VisualLisp) < 4 &&
                      static_cast<unsigned>(Role::DefinesCommand) < 4,
                  "kind, keyword and role fit the code byte's 4, 2 and 2 bits");
    void Clear() noexcept {
        m_used = 0;
        m_size = 0;
        m_last = 0;
    }
    void Reserve(std::size_t bytes) {
        if (bytes > m_capacity) Grow(bytes);
    }
    void Append(const Token& token) { Append(std::span<const Token>(&token, 1)); }
    // The tokens follow those there, without gap or overlap.
    void Append(std::span<const Token> tokens) {
        std::uint8_t* p = Room(2 * tokens.size());
        std::size_t last = m_last;
        for (const Token& t : tokens) {
            if (Kept(t.kind)) p = PutAfter(p, last, t.kind, t.keyword, t.role, t.begin, t.end);
        }
        if (!tokens.empty()) Commit(p, last, tokens.back().end);
    }
    // Whether a token of this kind has a code of its own (not the Space, Open and Close ones).
    static constexpr bool Kept(TokenKind kind) noexcept {
        static_assert(static_cast<unsigned>(TokenKind::Space) == 0 && static_cast<unsigned>(TokenKind::Open) == 9 &&
                      static_cast<unsigned>(TokenKind::Close) == 10);
        return static_cast<unsigned>(kind) - 1 < 8;
    }
    // Room for `count` more codes (a token, or the gap before one), written a code at a
    // time by Put or PutAfter from the pointer it returns and kept by Commit: for a caller
    // that appends the tokens in its own loop over them.
    std::uint8_t* Room(std::size_t count) {
        if (m_capacity - m_used < count * 6) Grow(m_used + count * 6);
        return m_bytes.get() + m_used;
    }
    static std::uint8_t* Put(std::uint8_t* p, const Token& t) noexcept {
        return Put(p, t.kind, t.keyword, t.role, t.end - t.begin);
    }
    // The same from a token's fields, for a caller that holds them in registers.
    static std::uint8_t* Put(std::uint8_t* p, TokenKind kind, Keyword keyword, Role role, std::size_t size) noexcept {
        p[0] = static_cast<std::uint8_t>(static_cast<unsigned>(kind) | static_cast<unsigned>(keyword) << 4 |
                                         static_cast<unsigned>(role) << 6);
        if (size <= 255) {
            p[1] = static_cast<std::uint8_t>(size);
            return p + 2;
        }
        p[1] = 0;
        for (unsigned k = 0; k < 4; ++k) p[2 + k] = static_cast<std::uint8_t>(size >> (8 * k));
        return p + 6;
    }
    // A token to keep, [begin, end) of the text, put after the gap from `last` (where the
    // code before ends) when there is one; `last` becomes its end.
    static std::uint8_t* PutAfter(std::uint8_t* p, std::size_t& last, TokenKind kind, Keyword keyword, Role role,
                                  std::size_t begin, std::size_t end) noexcept {
        if (begin != last) p = Put(p, TokenKind::Space, Keyword::None, Role::Plain, begin - last);
        last = end;
        return Put(p, kind, keyword, role, end - begin);
    }
    // Keeps the codes written up to `end` (from Room's pointer), whose last ends at `last`
    // in the text, and the tokens up to `textSize` (those after `last` all blanks, line
    // ends and parentheses).
    void Commit(const std::uint8_t* end, std::size_t last, std::size_t textSize) noexcept {
        m_used = static_cast<std::size_t>(end - m_bytes.get());
        m_last = last;
        m_size = textSize;
    }
    // Where the text of the codes written ends; what PutAfter takes as `last` at first.
    std::size_t Last() const noexcept { return m_last; }
    // Gives back the room it does not use (in place: the block is cut, not copied).
    void ShrinkToFit() {
        if (m_used == m_capacity || m_used == 0) return;
        if (void* const bytes = std::realloc(m_bytes.get(), m_used)) {
            (void)m_bytes.release();
            m_bytes.reset(static_cast<std::uint8_t*>(bytes));
            m_capacity = m_used;
        }
    }
    // The bytes it holds, and the size of the text its tokens cover.
    std::size_t Bytes() const noexcept { return m_used; }
    std::size_t TextSize() const noexcept { return m_size; }

private:
    friend class TapeReader;
    // Room for `least` bytes, at least twice what it had: the block is made longer where it
    // lies when it can be (realloc), else moved.
    void Grow(std::size_t least) {
        const std::size_t capacity = std::max(least, m_capacity * 2);
        // Nothing to keep: not copied.
        if (m_used == 0) m_bytes.reset();
        void* const bytes = std::realloc(m_bytes.get(), capacity);
        if (bytes == nullptr) throw std::bad_alloc();
        (void)m_bytes.release();
        m_bytes.reset(static_cast<std::uint8_t*>(bytes));
        m_capacity = capacity;
    }
    struct Free {
        void operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }
    };

    std::unique_ptr<std::uint8_t, Free> m_bytes;  // not zeroed: only the used part is read
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::size_t m_last = 0;  // the end of the last code's text
};

// The tokens of a tape in batches, as Reader::NextBatch gives them for `text` (the text
// the tape was made from). Without `lines`, for a reader of the tokens that takes no
// token's line, the lines are not counted and every token's is 0.
class TapeReader {
public:
    TapeReader(const TokenTape& tape, std::string_view text, bool visualLisp, bool lines = true) noexcept
        : m_at(tape.m_bytes.get()), m_end(tape.m_bytes.get() + tape.m_used), m_text(text.data()),
          m_textSize(tape.m_size), m_visualLisp(visualLisp), m_lines(lines) {}

    std::span<const Token> NextBatch() noexcept { return m_lines ? Batch<true>() : Batch<false>(); }

    // For a caller that writes the blanks, line ends and parentheses (the Space, Open and
    // Close tokens) from the text between the other tokens, WalkOthers hands it the others
    // one at a time, up to the first token of any kind that starts at or after the offset
    // given to StopAt, or before it at the first of the tokens left out before the next
    // kept one (where AtStop tells that it stopped: Take reads the next token).
    void StopAt(std::size_t offset) noexcept { m_stopAt = offset; }
    bool AtStop() const noexcept { return m_atStop; }
    // Where the next token not yet read starts.
    std::size_t Position() const noexcept { return m_pos; }
    // The tokens but the Space, Open and Close ones, each handed to `put(code, begin, end)`
    // as it is read, up to the stop or the end; the code is the token's kind, keyword and
    // role (kind | keyword << 4 | role << 6, a Visual LISP keyword none when the tape is
    // read without them). For a reader that takes no token's line.
    template <typename Put>
    void WalkOthers(Put&& put) {
        const std::uint8_t* p = m_at;
        const std::uint8_t* const end = m_end;
        const std::uint8_t* const codes = kCodes[m_visualLisp ? 1 : 0].data();
        const std::size_t stopAt = m_stopAt;
        std::size_t pos = m_pos;
        bool atStop = false;
        // Where to go back to when the stop falls among left-out tokens: the first of them
        // (the rest of a gap that Take began, or the next gap).
        const std::uint8_t* gap = p;
        std::size_t gapPos = pos;
        pos = std::max(pos, m_gapEnd);
        while (p < end) {
            std::uint8_t raw = p[0];
            std::size_t size = Size(p);
            if (IsGap(raw)) {
                // A gap, and then a token that is kept: no two gaps follow each other.
                pos += size;
                if (p == end) break;
                raw = p[0];
                size = Size(p);
            }
            if (pos >= stopAt) [[unlikely]] {
                atStop = true;
                if (stopAt < pos) {
                    p = gap;
                    pos = gapPos;
                } else {
                    p -= size > 255 ? 6 : 2;
                }
                break;
            }
            put(codes[raw], pos, pos + size);
            pos += size;
            gap = p;
            gapPos = pos;
        }
        if (!atStop) {
            // The gap after the last code.
            pos = std::max(pos, m_textSize);
            if (stopAt < pos && gapPos < pos) {
                atStop = true;
                p = gap;
                pos = gapPos;
            }
        }
        m_at = p;
        m_pos = pos;
        m_atStop = atStop;
    }
    // The next token, of any kind.
    Token Take() noexcept {
        Token token;
        m_atStop = false;
        if (m_pos >= m_gapEnd) {
            if (m_at == m_end) {
                if (m_pos >= m_textSize) {
                    token.begin = token.end = m_pos;
                    return token;
                }
                m_gapEnd = m_textSize;
            } else {
                const std::uint8_t* p = m_at;
                const std::uint8_t raw = p[0];
                const std::size_t size = Size(p);
                m_at = p;
                if (IsGap(raw)) {
                    m_gapEnd = m_pos + size;
                } else {
                    const std::uint8_t code = kCodes[m_visualLisp ? 1 : 0][raw];
                    token.kind = static_cast<TokenKind>(code & 0x0Fu);
                    token.keyword = static_cast<Keyword>((code >> 4) & 3u);
                    token.role = static_cast<Role>(code >> 6);
                    token.line = m_lines ? m_line : 0;
                    token.begin = m_pos;
                    m_pos += size;
                    token.end = m_pos;
                    if (m_lines) m_line += m_text[m_pos - 1] == '\n';
                    return token;
                }
            }
        }
        token.kind = GapToken(m_text, m_pos, m_gapEnd, token.end);
        token.line = m_lines ? m_line : 0;
        token.begin = m_pos;
        m_pos = token.end;
        if (m_lines) m_line += m_text[m_pos - 1] == '\n';
        return token;
    }

private:
    // The size of the token whose code is at p; p moves past its codes.
    static std::size_t Size(const std::uint8_t*& p) noexcept {
        std::size_t size = p[1];
        p += 2;
        if (size == 0) [[unlikely]] {
            size = std::size_t{p[0]} | std::size_t{p[1]} << 8 | std::size_t{p[2]} << 16 | std::size_t{p[3]} << 24;
            p += 4;
        }
        return size;
    }

    // The first token of a gap's text from `begin` (before `gapEnd`), cut as the reader cuts
    // it: a parenthesis, a lone LF, or a run of blanks and the LF after it; its kind, and
    // its end in `end`.
    static TokenKind GapToken(const char* text, std::size_t begin, std::size_t gapEnd, std::size_t& end) noexcept {
        const char c = text[begin];
        end = begin + 1;
        if (c == '(') return TokenKind::Open;
        if (c == ')') return TokenKind::Close;
        if (c == '\n') return TokenKind::Space;
        while (end < gapEnd && static_cast<unsigned char>(text[end]) <= 0x20 && text[end] != '\n') ++end;
        if (end < gapEnd && text[end] == '\n') ++end;
        return TokenKind::Space;
    }

    template <bool kLines>
    std::span<const Token> Batch() noexcept {
        // In locals: the byte stores of the tokens may alias any member.
        const std::uint8_t* p = m_at;
        const std::uint8_t* const stop = m_end;
        const char* const text = m_text;
        const std::uint8_t* const codes = kCodes[m_visualLisp ? 1 : 0].data();
        Token* const first = m_tokens;
        Token* t = first;
        Token* const full = first + kBatch;
        std::size_t pos = m_pos;
        std::size_t gapEnd = m_gapEnd;
        std::uint32_t line = kLines ? m_line : 0;
        while (t != full) {
            std::uint8_t code;
            std::size_t size;
            if (pos < gapEnd) {
                // A token of the gap.
                std::size_t tokenEnd;
                code = static_cast<std::uint8_t>(GapToken(text, pos, gapEnd, tokenEnd));
                size = tokenEnd - pos;
            } else if (p < stop) {
                const std::uint8_t raw = p[0];
                size = p[1];
                p += 2;
                if (size == 0) [[unlikely]] {
                    size = std::size_t{p[0]} | std::size_t{p[1]} << 8 | std::size_t{p[2]} << 16 | std::size_t{p[3]} << 24;
                    p += 4;
                }
                if (IsGap(raw)) {
                    gapEnd = pos + size;
                    continue;
                }
                code = codes[raw];
            } else if (pos < m_textSize) {
                // The gap after the last code.
                gapEnd = m_textSize;
                continue;
            } else {
                break;
            }
            if constexpr (kHeadInOneStore) {
                const std::uint64_t head = kHeads[code] | std::uint64_t{line} << 32;
                std::memcpy(static_cast<void*>(t), &head, 8);
            } else {
                t->kind = static_cast<TokenKind>(code & 0x0Fu);
                t->keyword = static_cast<Keyword>((code >> 4) & 3u);
                t->role = static_cast<Role>(code >> 6);
                t->line = line;
            }
            t->begin = pos;
            pos += size;
            t->end = pos;
            if constexpr (kLines) line += text[pos - 1] == '\n';
            ++t;
        }
        m_at = p;
        m_pos = pos;
        m_gapEnd = gapEnd;
        if constexpr (kLines) m_line = line;
        return {first, static_cast<std::size_t>(t - first)};
    }

    static constexpr std::size_t kBatch = 64;
    // Whether a code is of a gap, which WalkOthers leaves out: a gap is put as a Space token
    // with no keyword or role, code 0, and every code kept has a kind from Comment to Dot.
    static constexpr bool IsGap(std::uint8_t raw) noexcept {
        static_assert(static_cast<unsigned>(TokenKind::Space) == 0 && static_cast<unsigned>(Keyword::None) == 0 &&
                      static_cast<unsigned>(Role::Plain) == 0);
        return raw == 0;
    }
    // A code as it is read without Visual LISP names (a Visual LISP keyword is none), and
    // with them.
    static constexpr auto kCodes = [] {
        std::array<std::array<std::uint8_t, 256>, 2> codes{};
        for (unsigned c = 0; c < 256; ++c) {
            codes[1][c] = static_cast<std::uint8_t>(c);
            const bool visual = (c >> 4 & 3u) == static_cast<unsigned>(Keyword::VisualLisp);
            codes[0][c] = static_cast<std::uint8_t>(visual ? c & ~0x30u : c);
        }
        return codes;
    }();
    // A token's kind, keyword, role and line are its first eight bytes, written at once
    // from a code's three bytes and the line where the layout allows.
    static constexpr bool kHeadInOneStore = std::endian::native == std::endian::little && offsetof(Token, keyword) == 1 &&
                                            offsetof(Token, role) == 2 && offsetof(Token, line) == 4;
    static constexpr auto kHeads = [] {
        std::array<std::uint32_t, 256> heads{};
        for (unsigned c = 0; c < 256; ++c) heads[c] = (c & 0x0Fu) | ((c >> 4) & 3u) << 8 | (c >> 6) << 16;
        return heads;
    }();
    const std::uint8_t* m_at;
    const std::uint8_t* m_end;
    const char* m_text;
    std::size_t m_textSize;  // the text the tape covers, its last gap included
    bool m_visualLisp;
    bool m_lines;
    bool m_atStop = false;  // WalkOthers stopped at or before m_stopAt
    std::size_t m_stopAt = static_cast<std::size_t>(-1);
    std::size_t m_pos = 0;
    std::size_t m_gapEnd = 0;  // a gap begun by Take or a batch: its tokens from m_pos up to here are still to come
    std::uint32_t m_line = 1;
    Token m_tokens[kBatch];
};

}  // namespace tarnwick::lisp
