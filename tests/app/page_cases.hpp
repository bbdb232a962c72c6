// The pages that the Windows tests write and compare byte for byte with pages that the
// engine built for the build machine wrote for the same inputs (reference_pages.cpp).
// The tests see their fixture folder as drive T: (the test script maps it), so a source
// path, which each page holds as its title, is the same text on both sides.
#pragma once

namespace pagecases {

struct PageCase {
    const char* name;        // expected page: <expected folder>/<name>.htm
    const char* data;        // the source's contents: a file of tests/app/data
    const char* source;      // the source path as the job receives it
    const char* background;  // the background path as the job receives it
    bool visualLisp;
    bool codePage932;        // paths in code page 932, whose double-byte characters may end in 0x5C
};

inline constexpr PageCase kPageCases[] = {
    {"demo", "demo.lsp", "T:\\lisp\\demo.lsp", "", false, false},
    {"demo-visual-paper", "demo.lsp", "T:\\lisp\\demo.lsp", "T:\\img\\paper.gif", true, false},
    {"second", "second.lsp", "T:\\lisp\\second.lsp", "", false, false},
    {"second-visual", "second.lsp", "T:\\lisp\\second.lsp", "", true, false},
    {"third", "third.lsp", "T:\\lisp\\third.lsp", "", false, false},
    // 0x95 0x5C is one character (U+8868); the test script names the file so.
    {"double-byte", "third.lsp", "T:\\dbcs\\\x95\x5C.lsp", "T:\\img\\\x95\x5C.gif", false, true},
};

}  // namespace pagecases
