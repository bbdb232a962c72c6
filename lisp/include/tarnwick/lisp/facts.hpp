// What a site needs to know of one source, read from its tokens: the functions it
// defines (with their arguments and locals), the calls it makes, the files it loads and
// the globals its functions assign. No HTML, no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::lisp {

inline constexpr std::size_t kNoDefinition = static_cast<std::size_t>(-1);

// A `(defun NAME (ARGS / LOCALS) ...)` or `(defun-q ...)`.
struct Definition {
    std::string name;  // as written
    bool command = false;  // c:NAME
    bool quoted = false;   // defun-q
    std::uint32_t line = 0;
    std::size_t offset = 0;  // of the name's token
    std::vector<std::string> arguments;
    std::vector<std::string> locals;
    bool builtin = false;  // the name is an AutoLISP or Visual LISP one
};

// A symbol at the head of a list that is evaluated: `(name ...)`.
// (The members are ordered so that a run's hundreds of thousands of calls take no padding
// but at the end.)
struct Call {
    std::string name;  // as written
    std::size_t offset = 0;
    std::size_t caller = kNoDefinition;  // the innermost definition around it
    std::uint32_t line = 0;
    bool builtin = false;  // an AutoLISP or Visual LISP name
};

// `(load "x" ...)` or `(autoload "x" ...)` with a literal string as the file.
struct Load {
    std::string name;  // the string's text, escapes decoded
    std::uint32_t line = 0;
    std::vector<std::size_t> pieces;  // offsets of the string's tokens, in order
    std::size_t end = 0;              // the string's end
    std::size_t caller = kNoDefinition;
    bool autoload = false;
};

// A name assigned inside a definition (`setq`, or `set` with a quoted name) that is
// neither an argument nor a local of it or of a definition or lambda around it.
struct Global {
    std::string name;  // as written
    std::size_t offset = 0;
    std::size_t definition = 0;  // the innermost definition around the assignment
    std::uint32_t line = 0;
    bool conventional = false;   // *error*, *like-this*: global by convention
};

struct SourceFacts {
    std::vector<Definition> definitions;  // in source order
    std::vector<Call> calls;
    std::vector<Load> loads;
    std::vector<Global> globals;
    std::string description;  // the first text line of the comment the source opens with
    std::uint32_t lines = 0;
};

class TokenTape;

// Which calls CollectFacts records: all, or only those of names that are not built-in
// (most calls are of built-ins, and a site needs them only when the run defines one).
enum class BuiltinCalls { Recorded, Left };

// Reads the facts of a decoded (UTF-8) text; with a tape, puts the text's tokens on it
// (replacing what it held), so that they can be read back without the reader.
SourceFacts CollectFacts(std::string_view text, TokenTape* tape = nullptr,
                         BuiltinCalls builtinCalls = BuiltinCalls::Recorded);
// The same facts (every call recorded) from the tape that CollectFacts put the text's
// tokens on: the text is walked again without the reader's work.
SourceFacts CollectFactsFromTape(std::string_view text, const TokenTape& tokens);

// The key under which AutoLISP takes a name: ASCII letters folded to lower case.
std::string NameKey(std::string_view name);

// Whether a name is global by convention: *error*, *like-this*.
bool IsConventionalGlobal(std::string_view name) noexcept;

}  // namespace tarnwick::lisp
