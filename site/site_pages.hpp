// What the site adds to one page: the notes on its calls, loads, globals and
// definitions, and the style of those notes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "site_model.hpp"
#include "site_text.hpp"
#include "tarnwick/html5/annotations.hpp"

namespace tarnwick::site {

// Where the texts of a page's notes are kept: blocks that are never moved, so that the
// notes can view them; Clear keeps every block for the next pages, which reuse them
// before any is allocated (a worker's pages then touch the same memory again). A text is kept
// whole (Keep) or made in place a piece at a time (Start, Put..., Finish).
class TextArena {
public:
    std::string_view Keep(std::string_view text) {
        Start();
        Put(text);
        return Finish();
    }
    void Start() noexcept { m_start = m_at; }
    void Put(std::string_view piece) {
        if (piece.size() > m_left) Grow(piece.size());
        if (!piece.empty()) std::memcpy(m_at, piece.data(), piece.size());
        m_at += piece.size();
        m_left -= piece.size();
    }
    void Put(char c) {
        if (m_left == 0) Grow(1);
        *m_at++ = c;
        --m_left;
    }
    void PutNumber(std::uint64_t n);
    // At least `size` free bytes at the returned pointer, after the text being made;
    // Advance keeps those written up to `end`.
    char* Room(std::size_t size) {
        if (size > m_left) Grow(size);
        return m_at;
    }
    void Advance(char* end) noexcept {
        m_left -= static_cast<std::size_t>(end - m_at);
        m_at = end;
    }
    std::string_view Finish() const noexcept {
        return {m_start, static_cast<std::size_t>(m_at - m_start)};
    }
    void Clear();

private:
    // A block with room for `more` bytes after the text being made, which moves to it.
    void Grow(std::size_t more);

    static constexpr std::size_t kBlock = std::size_t{64} << 10;
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    std::vector<Block> m_blocks;  // those in use first
    std::size_t m_used = 0;       // how many are in use
    char* m_start = nullptr;  // the text being made
    char* m_at = nullptr;
    std::size_t m_left = 0;
};

// The texts of each source that the notes of other pages repeat, side by side in one
// block: a page links to dozens of others, and their entries are all over memory, while
// these texts of a run of thousands of sources take a few hundred kilobytes.
class PageNames {
public:
    explicit PageNames(const std::vector<SourceEntry>& sources);
    std::string_view Href(std::size_t s) const { return Get(3 * s); }           // pageHref
    std::string_view Place(std::size_t s) const { return Get(3 * s + 1); }      // sourceRel
    std::string_view PlaceHtml(std::size_t s) const { return Get(3 * s + 2); }  // sourceRelHtml
    // Whether Place(s) holds none of & < > and ", the bytes an attribute escapes.
    bool PlainPlace(std::size_t s) const { return m_plainPlaces[s] != 0; }
    // A number for each definition of the run, those of source s from FirstDefinition(s)
    // on, and how many there are.
    std::size_t FirstDefinition(std::size_t s) const { return m_firstDefinitions[s]; }
    std::size_t Definitions() const { return m_firstDefinitions.back(); }
    // Different for every table made in the process: what is kept from the texts of one
    // run is told from another's.
    std::uint64_t Id() const noexcept { return m_id; }

private:
    std::string_view Get(std::size_t k) const {
        return std::string_view(m_text.data() + m_starts[k], m_starts[k + 1] - m_starts[k]);
    }
    std::string m_text;
    std::vector<std::size_t> m_starts;  // three a source, then the end
    std::vector<char> m_plainPlaces;
    std::vector<std::size_t> m_firstDefinitions;  // one a source, then the count
    std::uint64_t m_id;
};

// Whether `text` holds none of & < > and ", the bytes an attribute escapes.
bool PlainAttribute(std::string_view text) noexcept;

// The notes of the page of `sources[n]`, whose decoded text is `text`; their texts are
// kept in `arena`.
html5::Annotations PageNotes(const std::vector<SourceEntry>& sources, const PageNames& names, const LinkTable& links,
                             std::size_t n, std::string_view text, TextArena& arena);

// The CSS of the notes' classes, for each page.
extern const std::string_view kNoteStyle;

}  // namespace tarnwick::site
