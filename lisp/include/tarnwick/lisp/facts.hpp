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

// Names as written, kept in one string: each is its size in a byte (or 255 and four bytes
// more) and then its bytes, so that a definition's few short names take no block of
// their own.
class NameList {
public:
    class Iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        explicit Iterator(const char* at) noexcept : m_at(at) {}
        std::string_view operator*() const noexcept {
            std::size_t size = 0;
            const char* const name = Name(m_at, size);
            return std::string_view(name, size);
        }
        Iterator& operator++() noexcept {
            std::size_t size = 0;
            m_at = Name(m_at, size) + size;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator&) const = default;

    private:
        const char* m_at = nullptr;
    };

    NameList() = default;
    NameList(const std::vector<std::string>& names) {
        for (const std::string& name : names) Add(name);
    }
    void Add(std::string_view name) {
        if (name.size() < 255) {
            m_bytes += static_cast<char>(name.size());
        } else {
            m_bytes += '\xFF';
            for (unsigned k = 0; k < 4; ++k) m_bytes += static_cast<char>((name.size() >> (8 * k)) & 0xFF);
        }
        m_bytes += name;
    }
    Iterator begin() const noexcept { return Iterator(m_bytes.data()); }
    Iterator end() const noexcept { return Iterator(m_bytes.data() + m_bytes.size()); }
    bool empty() const noexcept { return m_bytes.empty(); }
    std::size_t size() const noexcept {
        std::size_t count = 0;
        for (auto it = begin(); it != end(); ++it) ++count;
        return count;
    }

private:
    // The bytes of the name whose size is at `at`, and its size.
    static const char* Name(const char* at, std::size_t& size) noexcept {
        const auto byte = [&](std::size_t n) { return static_cast<std::size_t>(static_cast<unsigned char>(at[n])); };
        size = byte(0);
        if (size < 255) return at + 1;
        size = byte(1) | byte(2) << 8 | byte(3) << 16 | byte(4) << 24;
        return at + 5;
    }
    std::string m_bytes;
};

// A `(defun NAME (ARGS / LOCALS) ...)` or `(defun-q ...)`.
struct Definition {
    std::string name;  // as written
    bool command = false;  // c:NAME
    bool quoted = false;   // defun-q
    std::uint32_t line = 0;
    std::size_t offset = 0;  // of the name's token
    NameList arguments;
    NameList locals;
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
