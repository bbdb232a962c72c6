// What a caller adds to an html5 page beyond the reader's colours: per token a link, extra
// classes, a title and HTML after it; per line HTML at its end. The site fills one table
// per page; a page without a table is the plain html5 page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::lisp {
class TokenTape;
}

namespace tarnwick::html5 {

// A note on the token that starts at `offset`, a byte offset into the decoded text that
// the page is written from (the text of SourceText, the one the reader reads). A note at
// an offset where no token starts is not written.
// Its texts are views: the caller keeps what they show alive until the page is written
// (a page of a site has hundreds of notes, and most share their texts).
struct TokenNote {
    std::size_t offset = 0;
    // Plain text; the writer escapes them.
    std::string_view href;        // the token becomes a link; not for a token over several lines
    std::string_view extraClass;  // classes added to the token's own, separated by spaces
    std::string_view title;       // a title attribute
    // HTML written as it stands right after the token: phrasing content only, since it
    // goes inside the page's <pre>. It is kept out of a copied selection.
    std::string_view after;
    // The caller's word that href, extraClass and title hold none of & < > and ", which
    // the writer then copies without looking for them.
    bool plain = false;
};

// HTML written as it stands at the end of a line (before its line end), phrasing
// content only, kept out of a copied selection like TokenNote::after. A view, as the
// texts of TokenNote.
struct LineNote {
    std::uint32_t line = 0;  // from 1
    std::string_view html;
};

// The notes of one page, in any order; several notes on one token or one line are
// written in the order they were added.
struct Annotations {
    std::vector<TokenNote> tokens;
    std::vector<LineNote> lines;
    // The text's tokens as the reader gave them, when the caller kept them: read back
    // instead of read again. Null: the page reads the text.
    const lisp::TokenTape* tape = nullptr;
};

}  // namespace tarnwick::html5
