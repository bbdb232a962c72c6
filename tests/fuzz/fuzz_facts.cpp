// Fuzz target for the facts of a source: any bytes, read as a text, give facts whose
// places are places of the text.
//
// Checked for every input:
// - each definition, call and global names the symbol that stands at its offset, on
//   the line its offset is on, in source order;
// - a call's caller, a global's definition and a load's caller are definitions of the
//   text that come before the place;
// - a load's pieces rise inside the text, the first is a string's opening quote, and
//   the string ends after its last piece;
// - the line count is the number of lines of the text; the description holds no LF;
// - read with the calls of built-in names left out, the calls are exactly those that are
//   not built-in, and the rest of the facts the same; read again from the tape of its
//   tokens, the calls are the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <tarnwick/lisp/facts.hpp>
#include <tarnwick/lisp/token_tape.hpp>

namespace {

using namespace tarnwick::lisp;

[[noreturn]] void Fail(const char* what, std::size_t offset) {
    std::fprintf(stderr, "facts property violated: %s (at byte %zu)\n", what, offset);
    std::abort();
}

std::uint32_t LineAt(std::string_view text, std::size_t offset) {
    std::uint32_t line = 1;
    for (std::size_t n = 0; n < offset; ++n) line += text[n] == '\n';
    return line;
}

void CheckPlace(std::string_view text, std::string_view name, std::size_t offset, std::uint32_t line, const char* what) {
    if (name.empty() || offset > text.size() || text.substr(offset, name.size()) != name) Fail(what, offset);
    if (LineAt(text, offset) != line) Fail("a place on another line", offset);
}

void CheckBefore(const SourceFacts& f, std::size_t definition, std::size_t offset, bool required) {
    if (definition == kNoDefinition) {
        if (required) Fail("a global outside every definition", offset);
        return;
    }
    if (definition >= f.definitions.size() || f.definitions[definition].offset > offset) {
        Fail("a place inside a definition that is not before it", offset);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SourceFacts f = CollectFacts(text);

    std::size_t last = 0;
    for (const Definition& d : f.definitions) {
        CheckPlace(text, d.name, d.offset, d.line, "a definition's name not at its offset");
        if (d.offset < last) Fail("definitions out of order", d.offset);
        last = d.offset;
    }
    last = 0;
    for (const Call& c : f.calls) {
        CheckPlace(text, c.name, c.offset, c.line, "a call's name not at its offset");
        if (c.offset < last) Fail("calls out of order", c.offset);
        if (c.offset == 0 || text[c.offset - 1] == ')') Fail("a call that follows no open parenthesis", c.offset);
        last = c.offset;
        CheckBefore(f, c.caller, c.offset, false);
    }
    for (const Global& g : f.globals) {
        CheckPlace(text, g.name, g.offset, g.line, "a global's name not at its offset");
        CheckBefore(f, g.definition, g.offset, true);
        if (g.conventional != IsConventionalGlobal(g.name)) Fail("a global by convention misjudged", g.offset);
    }
    for (const Load& l : f.loads) {
        if (l.pieces.empty() || text[l.pieces.front()] != '"') Fail("a load's string without its quote", 0);
        for (std::size_t p = 1; p < l.pieces.size(); ++p) {
            if (l.pieces[p] <= l.pieces[p - 1]) Fail("a load's pieces out of order", l.pieces[p]);
        }
        if (l.end <= l.pieces.back() || l.end > text.size()) Fail("a load's string ends outside it", l.end);
        if (LineAt(text, l.pieces.front()) != l.line) Fail("a load on another line", l.pieces.front());
        CheckBefore(f, l.caller, l.pieces.front(), false);
    }
    std::uint32_t lines = 0;
    for (const char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    if (f.lines != lines) Fail("the line count", 0);
    if (f.description.find('\n') != std::string::npos) Fail("a description over lines", 0);

    TokenTape tape;
    const SourceFacts left = CollectFacts(text, &tape, BuiltinCalls::Left);
    const SourceFacts again = CollectFactsFromTape(text, tape);
    if (again.calls.size() != f.calls.size()) Fail("calls missing or more from the tape", 0);
    for (std::size_t n = 0; n < f.calls.size(); ++n) {
        const Call& a = again.calls[n];
        const Call& c = f.calls[n];
        if (a.name != c.name || a.offset != c.offset || a.line != c.line || a.caller != c.caller || a.builtin != c.builtin) {
            Fail("a call unlike its own from the tape", c.offset);
        }
    }
    std::size_t at = 0;
    for (const Call& c : f.calls) {
        if (c.builtin) continue;
        if (at == left.calls.size()) Fail("a call missing with the built-ins left out", c.offset);
        const Call& l = left.calls[at++];
        if (l.name != c.name || l.offset != c.offset || l.line != c.line || l.caller != c.caller || l.builtin) {
            Fail("a call unlike its own with the built-ins left out", c.offset);
        }
    }
    if (at != left.calls.size()) Fail("a call more with the built-ins left out", left.calls[at].offset);
    if (left.definitions.size() != f.definitions.size() || left.globals.size() != f.globals.size() ||
        left.loads.size() != f.loads.size() || left.lines != f.lines || left.description != f.description) {
        Fail("other facts with the built-ins left out", 0);
    }
    return 0;
}
