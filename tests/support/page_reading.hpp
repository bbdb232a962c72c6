// Reading a page body back to its source, for the tests and the body fuzz target: the
// line cutting the engine applies to a source, and the body's markup taken apart piece
// by piece. Written from the page's rules, not from the engine's code, so that both
// hold the engine to one independent reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::test {

// The source's lines as the engine cuts them: the text up to its first NUL, cut at each
// LF, a CR directly before the LF taken as part of the line end; text after the last LF
// is a line of its own.
std::vector<std::string_view> CutLines(std::string_view source);

// The same lines, each followed by LF.
std::string SourceLines(std::string_view source);

// One piece of a body: a byte of text (an entity read back), one of the tags the body
// uses, or a fault (a "<", ">", "&" or double quote outside a tag or entity, or a FONT
// tag of a colour the body never uses).
struct MarkupPiece {
    enum class Kind { Text, FontOpen, FontClose, BoldOpen, BoldClose, ItalicOpen, ItalicClose, Fault };
    Kind kind;
    std::size_t size;         // bytes of the body it takes
    char byte = '\0';         // Text: the byte it stands for
    std::string_view colour;  // FontOpen: "#RRGGBB"
    const char* fault = "";   // Fault: what is wrong
};

// The piece at the start of `rest`, which is not empty.
MarkupPiece ReadPiece(std::string_view rest);

// The body with its tags taken out and its entities read back. A fault comes back as
// NUL, which no source line holds, so a comparison with SourceLines shows it.
std::string StripMarkup(std::string_view body);

}  // namespace tarnwick::test
