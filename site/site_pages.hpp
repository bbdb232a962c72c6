// What the site adds to one page: the notes on its calls, loads, globals and
// definitions, and the style of those notes.
#pragma once

#include <string_view>

#include "site_model.hpp"
#include "tarnwick/html5/annotations.hpp"

namespace tarnwick::site {

// The notes of the page of `sources[n]`, whose decoded text is `text`.
html5::Annotations PageNotes(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t n,
                             std::string_view text);

// The CSS of the notes' classes, for each page.
extern const std::string_view kNoteStyle;

}  // namespace tarnwick::site
