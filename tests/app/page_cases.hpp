// The pages that the Windows tests write and compare byte for byte with pages that the
// engine built for the build machine wrote for the same inputs (reference_pages.cpp).
// The tests see their fixture folder as drive T: (the test script maps it), so a source
// path, which each page holds as its title, is the same text on both sides.
#pragma once

namespace pagecases {

struct PageCase {
    const char* name;        // expected page: <expected folder>/<name>.htm
    const char* source;      // the source path as the job receives it
    const char* background;  // the background path as the job receives it
    bool visualLisp;
};

inline constexpr PageCase kPageCases[] = {
    {"demo", "T:\\lisp\\demo.lsp", "", false},
    {"demo-visual-paper", "T:\\lisp\\demo.lsp", "T:\\img\\paper.gif", true},
    {"second", "T:\\lisp\\second.lsp", "", false},
    {"second-visual", "T:\\lisp\\second.lsp", "", true},
    {"third", "T:\\lisp\\third.lsp", "", false},
};

}  // namespace pagecases
