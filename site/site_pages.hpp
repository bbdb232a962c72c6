// What the site adds to one page: the notes on its calls, loads, globals and
// definitions, and the style of those notes.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "site_model.hpp"
#include "tarnwick/html5/annotations.hpp"

namespace tarnwick::site {

// Where the texts of a page's notes are kept: blocks that are never moved, so that the
// notes can view them; Clear keeps the first block for the next page.
class TextArena {
public:
    std::string_view Keep(std::string_view text);
    void Clear();

private:
    static constexpr std::size_t kBlock = std::size_t{64} << 10;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_at = nullptr;
    std::size_t m_left = 0;
};

// The notes of the page of `sources[n]`, whose decoded text is `text`; their texts are
// kept in `arena`.
html5::Annotations PageNotes(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t n,
                             std::string_view text, TextArena& arena);

// The CSS of the notes' classes, for each page.
extern const std::string_view kNoteStyle;

}  // namespace tarnwick::site
