// Deterministic generator of AutoLISP sources for the benchmarks: four kinds of text,
// each a function of its seed alone, with CR LF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::bench {

enum class SourceKind {
    CodeHeavy,     // parens, short words, numbers, names of both tables in mixed case
    CommentHeavy,  // mostly comment lines, some code with trailing comments
    StringHeavy,   // long strings with escapes and entity bytes, some over several lines
    VisualLisp,    // vla- and vlax- calls on ActiveX objects
};

// "code", "comment", "string", "vlisp"; false when `name` is none of them.
bool ParseSourceKind(std::string_view name, SourceKind& kind);
std::string_view SourceKindName(SourceKind kind);

// A source of about `size` bytes (never less, at most one line more), made of whole
// CR LF lines. The same kind, size and seed give the same bytes on every platform.
std::string GenerateSource(SourceKind kind, std::size_t size, std::uint64_t seed);

// The four kinds in turn, in blocks of about 64 KiB: a file of a whole project.
std::string GenerateMixedSource(std::size_t size, std::uint64_t seed);

// Source `index` of a library of `count` sources named srcNNNNN.lsp: functions
// srcNNNNN-fK that call functions of other sources of the library (`callPercent` of
// the lines of a body), loads of other sources, commands, a global now and then, and a
// name that two sources define.
std::string GenerateLinkedSource(std::size_t index, std::size_t count, std::size_t size, std::uint64_t seed,
                                 unsigned callPercent = 30);

// The name of source `index` of such a library, without ".lsp".
std::string LinkedSourceName(std::size_t index);

}  // namespace tarnwick::bench
