// The AutoLISP reader: tokens as AutoCAD's own reader takes them, pulled one at a time
// or a batch at a time from a decoded (UTF-8) text. The tokens cover the text without gap or overlap, so
// their texts joined give the text back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnwick::keywords {
class KeywordIndex;
}

namespace tarnwick::lisp {

enum class TokenKind : std::uint8_t {
    Space,         // blanks, tabs, control bytes and line ends between tokens
    Comment,       // ";" to the line end, or ";| ... |;" over any number of lines
    String,        // a run of a string's plain text, its quotes included
    StringEscape,  // one escape inside a string: \\ \" \e \n \r \t \nnn (and \x for any other x)
    Integer,       // 12 -12 +3
    Real,          // 1.5 1. .5 1e6 1.5e-3, and integers too large for 32 bits
    Symbol,        // any other atom, up to a delimiter
    Quote,         // '
    Dot,           // the dot of a dotted pair (a . b)
    Open,          // (
    Close,         // )
};

// Which name list holds a symbol (case-insensitive), if any; a name in both lists
// counts as AutoLISP.
enum class Keyword : std::uint8_t { None, AutoLisp, VisualLisp };

// What a symbol is where it stands: the name that follows "(defun" or "(defun-q" is a
// definition, a command when it starts with "c:" (any case).
enum class Role : std::uint8_t { Plain, DefinesFunction, DefinesCommand };

// Lines: an LF ends a line (so CR LF ends one line, and a lone CR ends none). No token
// is empty, and none holds an LF except as its last byte: a comment, string or run of
// space over several lines comes as one token per line, so a token that ends with an
// LF is the last of its line. A ";" comment stops before the CR of a CR LF.
struct Token {
    TokenKind kind = TokenKind::Space;
    Keyword keyword = Keyword::None;  // symbols only
    Role role = Role::Plain;          // symbols only
    std::uint32_t line = 1;           // line of the token's first byte, from 1
    std::size_t begin = 0;            // byte offsets into the text
    std::size_t end = 0;

    std::string_view Text(std::string_view text) const { return text.substr(begin, end - begin); }
};

class Reader {
public:
    // `visualLisp`: whether the Visual LISP names count as keywords.
    Reader(std::string_view text, bool visualLisp) noexcept;

    // The next token; false at the end of the text.
    bool Next(Token& token) noexcept {
        if (m_next == m_count && !Fill()) return false;
        token = Handed()[m_next++];
        return true;
    }

    // The most tokens that a batch holds.
    static constexpr std::size_t kMaxBatch = 127;

    // The tokens not yet handed out of the present batch, at least one, read in place
    // (no copy a token); empty at the end of the text. The tokens stay valid up to the
    // next call of Next or NextBatch. Mixes with Next: each token comes once.
    std::span<const Token> NextBatch() noexcept {
        if (m_next == m_count && !Fill()) return {};
        const std::span<const Token> batch(Handed() + m_next, m_count - m_next);
        m_next = m_count;
        return batch;
    }

    // For a caller that writes comments and strings straight from the text: each batch
    // then ends before a comment or string that starts in code, where AtRun tells that it
    // stopped (a batch may be empty there). The caller reads the run itself and goes on
    // with Resume. Only NextBatch (not Next) hands out tokens in this mode.
    void StopBeforeRuns() noexcept { m_stopAtRuns = true; }
    bool AtRun() const noexcept { return m_atRun; }
    // With StopBeforeRuns, for a caller that writes the blanks, line ends and parentheses
    // straight from the text too: the batches then hold only the atoms (integers, reals,
    // the dot, symbols but the words of up to eight ASCII bytes in no list that no
    // definition names), the quotes and the strings, each string as one token from its
    // opening quote to its end (its escapes and line ends within it), each batch those of
    // the text up to Position(); they stop before comments only, and a batch may be empty
    // short of the text's end. Lines are not counted: each token's line and Line() are
    // what the reader started with or Resume gave.
    void OnlyAtoms() noexcept { m_onlyAtoms = true; }
    // For a caller that needs the lists and atoms but takes the blanks and line ends
    // from the text: the batches hold every token but the Space ones (the blanks and line
    // ends between tokens are passed over, their LFs counted), each batch those of the text
    // up to Position(); a batch is empty only at the text's end. Only NextBatch (not Next)
    // hands out tokens in this mode; not with StopBeforeRuns or OnlyAtoms.
    void WithoutBlanks() noexcept { m_noBlanks = true; }
    // Where the run starts, and its line; with OnlyAtoms, where the last batch's text ends.
    std::size_t Position() const noexcept { return m_pos; }
    std::uint32_t Line() const noexcept { return m_line; }
    // Goes on in code at `pos` (line `line`) after the caller read the run and what
    // followed it up to there, which must be whole tokens of code: spaces and comments
    // only, or (`significant`) other tokens among them too, which no "( defun" name
    // outlives, the last of them a "(" when `open`.
    void Resume(std::size_t pos, std::uint32_t line, bool significant, bool open) noexcept {
        m_pos = pos;
        m_line = line;
        m_atRun = false;
        if (significant) {
            m_openLast = open;
            m_defunPending = false;
        }
    }

    // The classification of 64 bytes of code at once that the reader uses: "avx2" where
    // the processor has it, else (or with TARNWICK_SIMD=sse2) "portable".
    static const char* BlockPath() noexcept;

private:
    enum class Inside : std::uint8_t { Code, String, BlockComment };

    // Reads the next tokens into m_tokens, as many as fit; false at the end of the text.
    // A batch at a time: the tokens are cut first, 64 bytes of code at once where they
    // can be, then the atoms among them are told apart (numbers, symbols, keywords).
    // Fill calls the copy of FillWith for the processor's widest block classification.
    // With kOnlyAtoms, the batches of OnlyAtoms; with kNoBlanks, those of WithoutBlanks.
    bool Fill() noexcept;
    template <typename Blocks, bool kOnlyAtoms, bool kNoBlanks = false>
    bool FillWith() noexcept;
    using FillFunction = bool (Reader::*)() noexcept;
    static FillFunction ChosenFill(bool onlyAtoms, bool noBlanks = false) noexcept;
    void MarkDefinitions(const std::uint8_t* defuns, std::size_t count) noexcept;
    // MarkDefinitions for the batches of OnlyAtoms, whose text starts at `from`.
    void MarkAtomDefinitions(const std::uint8_t* defuns, std::size_t count, std::size_t from) noexcept;

    // A batch is filled while it has fewer than kBatch tokens; a block of code may add
    // up to 63 more at once, so that cutting a block never checks for room.
    static constexpr std::size_t kBatch = 64;
    static constexpr std::size_t kBatchRoom = kBatch + 63;
    static_assert(kBatchRoom == kMaxBatch);

    // The tokens handed out.
    const Token* Handed() const noexcept { return m_onlyAtoms ? m_kept : m_tokens; }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::uint32_t m_line = 1;
    bool m_visualLisp = false;
    Inside m_inside = Inside::Code;  // a string or ";|" comment that goes on past a line end or escape
    bool m_openLast = false;         // the last token but spaces and comments was "("
    bool m_defunPending = false;     // "( defun" read, its name not yet
    bool m_stopAtRuns = false;       // batches end before a comment or string in code
    bool m_atRun = false;            // ... and this one did
    bool m_onlyAtoms = false;        // batches hold only atoms and quotes
    bool m_noBlanks = false;         // batches hold all tokens but the Space ones
    std::uint32_t m_next = 0;        // the next of m_tokens to hand out
    std::uint32_t m_count = 0;       // tokens in m_tokens
    const keywords::KeywordIndex* m_index = nullptr;
    Token m_tokens[kBatchRoom];
    Token m_kept[kBatchRoom];  // with OnlyAtoms, those of m_tokens handed out
};

}  // namespace tarnwick::lisp
