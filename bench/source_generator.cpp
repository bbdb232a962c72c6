// The benchmark sources: realistic-looking AutoLISP built from a seeded splitmix64
// stream, with integer arithmetic only, so every platform makes the same bytes.
#include "source_generator.hpp"

#include <array>
#include <cstdio>
#include <vector>

#include "tarnwick/keyword_lists.hpp"

namespace tarnwick::bench {

namespace {

// Builds AutoLISP text by drawing from one seeded number stream. A Writer owns both the stream and
// the output buffer; the line functions draw from the first to pick a form and append to the
// second, and the Generate functions repeat them until the text reaches its size. Because all
// choices share the stream, the order of draws is part of the result: one draw added, dropped or
// moved changes all the text after it. The word lists are indexed by draws too, so their order and
// length matter just as much.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    // The state moves on by a fixed step and the mixing works on a copy, so a seed of zero serves
    // as well as another. Overflow is intended: unsigned arithmetic wraps.
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0); the small bias of the modulo does not matter here.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
    // True for p of the 100 equally likely values: Percent(0) is never true, Percent(100) always.
    // It uses up a draw in either case.
    bool Percent(unsigned p) { return Below(100) < p; }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) { return items[Below(N)]; }
    // The list must not be empty, since Below would then divide by zero.
    template <typename T>
    const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }

private:
    std::uint64_t m_state;
};

// The declared size must match the list: with fewer names the array still compiles and ends in
// empty ones, which would be picked like the rest.
constexpr std::array<std::string_view, 32> kVariables = {
    "pt1", "pt2", "ent", "ss", "lst", "obj", "doc", "i", "n", "x", "y", "z", "str", "blk", "lay", "cnt",
    "elst", "idx", "ang", "dist", "rad", "old", "new", "val", "res", "tmp", "*error*", "msg", "osm", "p0",
    "space", "item"};

constexpr std::array<std::string_view, 48> kWords = {
    "the", "layer", "block", "insert", "point", "drawing", "routine", "returns", "list", "of", "entities",
    "selection", "set", "is", "a", "for", "each", "user", "input", "value", "this", "function", "draws",
    "line", "between", "two", "points", "and", "sets", "current", "object", "model", "space", "text",
    "style", "with", "scale", "factor", "angle", "radius", "command", "echo", "restore", "system",
    "variables", "error", "handler", "file"};

// The quote mark is part of the text, so a method comes out as a quoted symbol.
constexpr std::array<std::string_view, 12> kVlMethods = {
    "'AddLine", "'AddCircle", "'Item", "'Delete", "'Update", "'Regen", "'Add", "'GetBoundingBox",
    "'Offset", "'Copy", "'Mirror", "'ZoomExtents"};

// Passes letters, digits, hyphen, colon and underscore: vl-load-com passes, while 1+ fails for its
// plus sign.
bool IsWordName(std::string_view name) {
    for (char c : name) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == ':' || c == '_';
        if (!word) return false;
    }
    return true;
}

struct NamePools {
    std::vector<std::string_view> lisp;     // core names that can stand as one word
    std::vector<std::string_view> visual;   // Visual LISP names that can stand as one word
    std::vector<std::string_view> activeX;  // vla- and vlax- names
};

// Built on the first call and shared from then on; the initialization of a local static is
// thread-safe. The pools keep the table order, so a changed keyword table changes the generated
// text.
const NamePools& Pools() {
    static const NamePools pools = [] {
        NamePools p;
        for (std::string_view n : kLispKeywords)
            if (IsWordName(n)) p.lisp.push_back(n);
        for (std::string_view n : kVisualLispKeywords) {
            if (!IsWordName(n)) continue;
            p.visual.push_back(n);
            // The hyphen keeps the prefixes apart: vlax-get does not match vla-. A name shorter
            // than the prefix is simply unequal, as substr cuts to what is there.
            if (n.substr(0, 4) == "vla-" || n.substr(0, 5) == "vlax-" || n.substr(0, 5) == "VLAX-")
                p.activeX.push_back(n);
        }
        return p;
    }();
    return pools;
}

class Writer {
public:
    Writer(std::uint64_t seed) : m_rng(seed) {}

    std::string& Out() { return m_out; }
    // Handed out by reference so that callers and the Writer draw from the same stream; a copy
    // would repeat the same draws.
    Random& Rng() { return m_rng; }

    void EndLine() { m_out += "\r\n"; }
    void Indent(std::size_t depth) { m_out.append(2 * depth, ' '); }

    // A name in the case a programmer might have typed it.
    void Name(std::string_view name) {
        // One draw settles the style of the whole name: 0 to 3 upper case, 4 to 6 lower, 7 and 8 a
        // capital first letter, and 9 to 19, over half, as the table has it.
        const std::size_t style = m_rng.Below(20);
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (style < 4) c = Upper(c);                     // SETQ
            else if (style < 7) c = Lower(c);                // setq
            else if (style < 9) c = i == 0 ? Upper(c) : c;   // Setq
            m_out.push_back(c);
        }
    }
    // Half are integers up to 999, four in ten are reals, the rest negative integers. The fraction
    // is not padded, so draws of 42 and 7 give 42.7. Adding 1 keeps -0 out.
    void Number() {
        const std::size_t form = m_rng.Below(10);
        if (form < 5) {
            m_out += std::to_string(m_rng.Below(1000));
        } else if (form < 9) {
            m_out += std::to_string(m_rng.Below(100));
            m_out.push_back('.');
            m_out += std::to_string(m_rng.Below(1000));
        } else {
            m_out.push_back('-');
            m_out += std::to_string(1 + m_rng.Below(90));
        }
    }
    // Adds whole words until the length is reached, so the text can run past it by the last word
    // and its extra. The length must be above zero, or the last step would remove a character
    // written earlier.
    void Prose(std::size_t length, bool specials) {
        const std::size_t end = m_out.size() + length;
        while (m_out.size() < end) {
            m_out += m_rng.Pick(kWords);
            if (specials && m_rng.Percent(4)) m_out += m_rng.Pick(std::array<std::string_view, 6>{
                                                  " <b>", " & ", " (see above)", " x > 0", " 'quoted'", ","});
            m_out.push_back(' ');
        }
        m_out.pop_back();
    }
    // String contents with the escapes a real program uses.
    void StringText(std::size_t length) {
        const std::size_t end = m_out.size() + length;
        while (m_out.size() < end) {
            m_out += m_rng.Pick(kWords);
            if (m_rng.Percent(12)) {
                // These are escaped twice, for C++ and for Lisp: the path piece comes out with
                // doubled backslashes, the last pair included, so it cannot escape the quote that
                // closes the string.
                m_out += m_rng.Pick(std::array<std::string_view, 8>{
                    " \\\"name\\\"", "\\n", "\\t", " C:\\\\acad\\\\support\\\\", " <tag>", " & ", " 50%", " ;not a comment"});
            }
            m_out.push_back(' ');
        }
    }

    // One call: (name args...), nested up to `depth` more levels.
    void Call(std::string_view name, std::size_t depth) {
        m_out.push_back('(');
        Name(name);
        const std::size_t args = 1 + m_rng.Below(3);
        for (std::size_t a = 0; a < args; ++a) {
            m_out.push_back(' ');
            const std::size_t what = m_rng.Below(100);
            if (what < 35) m_out += m_rng.Pick(kVariables);
            else if (what < 60) Number();
            else if (what < 82 && depth > 0) Call(CoreOrVisual(), depth - 1);
            else if (what < 88) { m_out.push_back('\''); m_out += m_rng.Pick(kVariables); }
            else if (what < 92) { m_out += "\""; Prose(3 + m_rng.Below(10), false); m_out += "\""; }
            else if (what < 96) m_out += m_rng.Percent(50) ? "T" : "nil";
            else m_out += m_rng.Pick(kVariables);
        }
        m_out.push_back(')');
    }
    // Mostly core names, one in eight a Visual LISP one.
    std::string_view CoreOrVisual() {
        return m_rng.Percent(12) ? m_rng.Pick(Pools().visual) : m_rng.Pick(Pools().lisp);
    }

private:
    static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

    Random m_rng;
    std::string m_out;
};

// Lines are drawn independently of each other: the parens of a call balance within the line, while
// the opening of a defun and the lone closing paren are not paired up.
void CodeLine(Writer& w) {
    Random& r = w.Rng();
    if (r.Percent(4)) {
        w.Out() += "(defun C:";
        w.Out() += r.Pick(kVariables);
        w.Out() += std::to_string(r.Below(100));
        w.Out() += " (/ ";
        w.Out() += r.Pick(kVariables);
        w.Out() += " ";
        w.Out() += r.Pick(kVariables);
        w.Out() += ")";
    } else if (r.Percent(5)) {
        w.Indent(1 + r.Below(3));
        w.Out() += ")";
    } else {
        w.Indent(1 + r.Below(4));
        w.Call(w.CoreOrVisual(), 2);
        if (r.Percent(20)) {
            w.Out().push_back(' ');
            w.Call(w.CoreOrVisual(), 1);
        }
    }
    w.EndLine();
}

void CommentLine(Writer& w) {
    Random& r = w.Rng();
    const std::size_t what = r.Below(100);
    if (what < 65) {
        if (r.Percent(50)) w.Indent(1 + r.Below(3));
        w.Out() += r.Pick(std::array<std::string_view, 3>{";", ";; ", ";;; "});
        w.Prose(30 + r.Below(70), true);
    } else if (what < 72) {
        w.Out() += ";;;";
        w.Out().append(20 + r.Below(50), r.Percent(50) ? '-' : '=');
    } else if (what < 92) {
        w.Indent(1 + r.Below(3));
        w.Call(w.CoreOrVisual(), 1);
        w.Out() += " ; ";
        w.Prose(15 + r.Below(40), true);
    }
    // Rolls of 92 to 99 match no branch and leave an empty line.
    w.EndLine();
}

void StringLine(Writer& w) {
    Random& r = w.Rng();
    w.Indent(1 + r.Below(3));
    const std::size_t what = r.Below(100);
    if (what < 15) {
        // A string over several lines, as in a long prompt or a DCL text.
        w.Out() += "(setq ";
        w.Out() += r.Pick(kVariables);
        w.Out() += " \"";
        const std::size_t lines = 1 + r.Below(4);
        // One to four full lines and a tail, so the string spans two to five lines with the CR LF
        // pairs inside it.
        for (std::size_t l = 0; l < lines; ++l) {
            w.StringText(20 + r.Below(60));
            w.EndLine();
        }
        w.StringText(10 + r.Below(30));
        w.Out() += "\")";
    } else if (what < 60) {
        w.Out() += "(setq ";
        w.Out() += r.Pick(kVariables);
        w.Out() += " \"";
        w.StringText(30 + r.Below(120));
        w.Out() += "\")";
    } else {
        w.Out() += "(princ (strcat \"";
        w.StringText(10 + r.Below(60));
        w.Out() += "\" ";
        w.Out() += r.Pick(kVariables);
        w.Out() += " \"";
        w.StringText(10 + r.Below(60));
        w.Out() += "\"))";
    }
    w.EndLine();
}

void VisualLispLine(Writer& w) {
    Random& r = w.Rng();
    w.Indent(1 + r.Below(3));
    // Picks from this pool supply the vla- and vlax- names; the last branch draws from the general
    // pools instead.
    const auto& activeX = Pools().activeX;
    const std::size_t what = r.Below(100);
    if (what < 30) {
        w.Out() += "(setq ";
        w.Out() += r.Pick(kVariables);
        w.Out() += " (";
        w.Name(r.Pick(activeX));
        w.Out() += " (vla-get-ActiveDocument (vlax-get-acad-object))))";
    } else if (what < 55) {
        w.Out().push_back('(');
        w.Name(r.Pick(activeX));
        w.Out() += " obj ";
        w.Number();
        w.Out().push_back(')');
    } else if (what < 75) {
        w.Out() += "(vlax-invoke-method ";
        w.Out() += r.Pick(kVariables);
        w.Out() += " ";
        w.Out() += r.Pick(kVlMethods);
        w.Out() += " (vlax-3d-point ";
        w.Number();
        w.Out() += " ";
        w.Number();
        w.Out() += " 0.0))";
    } else if (what < 90) {
        w.Call(r.Pick(activeX), 1);
    } else {
        w.Call(w.CoreOrVisual(), 1);
    }
    w.EndLine();
}

}  // namespace

// Compares with SourceKindName, so the spellings live in one place. A new kind must join this list
// to be found; on failure the caller's kind is left alone.
bool ParseSourceKind(std::string_view name, SourceKind& kind) {
    for (SourceKind k : {SourceKind::CodeHeavy, SourceKind::CommentHeavy, SourceKind::StringHeavy,
                         SourceKind::VisualLisp}) {
        if (SourceKindName(k) == name) {
            kind = k;
            return true;
        }
    }
    return false;
}

std::string_view SourceKindName(SourceKind kind) {
    switch (kind) {
        case SourceKind::CodeHeavy: return "code";
        case SourceKind::CommentHeavy: return "comment";
        case SourceKind::StringHeavy: return "string";
        case SourceKind::VisualLisp: return "vlisp";
    }
    return "";
}

std::string GenerateSource(SourceKind kind, std::size_t size, std::uint64_t seed) {
    // Room for four kinds per seed: seed 1 uses 4 to 7, seed 2 uses 8 to 11, so kinds do not share
    // a stream. A fifth kind would collide with the next seed.
    Writer w(seed * 4 + static_cast<std::uint64_t>(kind));
    w.Out().reserve(size + 1024);
    w.Out() += ";;; generated AutoLISP source for benchmarks\r\n";
    while (w.Out().size() < size) {
        switch (kind) {
            case SourceKind::CodeHeavy: CodeLine(w); break;
            case SourceKind::CommentHeavy: CommentLine(w); break;
            case SourceKind::StringHeavy: StringLine(w); break;
            case SourceKind::VisualLisp: VisualLispLine(w); break;
        }
    }
    // Out returns a reference to a member, so without the move the whole text would be copied.
    return std::move(w.Out());
}

std::string GenerateMixedSource(std::size_t size, std::uint64_t seed) {
    constexpr std::size_t kBlock = 64 * 1024;
    std::string out;
    out.reserve(size + kBlock);
    // Whole blocks are added, never cut: a size of 100000 takes two, and so holds just the first
    // two kinds.
    for (std::uint64_t block = 0; out.size() < size; ++block) {
        const auto kind = static_cast<SourceKind>(block % 4);
        out += GenerateSource(kind, kBlock, seed * 1000003 + block);
    }
    return out;
}

// Pads to five digits, so 7 gives src00007; a larger index such as 123456 keeps all its digits.
std::string LinkedSourceName(std::size_t index) {
    char name[16];
    std::snprintf(name, sizeof name, "src%05zu", index);
    return name;
}

std::string GenerateLinkedSource(std::size_t index, std::size_t count, std::size_t size, std::uint64_t seed,
                                 unsigned callPercent) {
    // Neighbouring sources get different streams from one library seed. The count must be above
    // zero, as it bounds the draws for the names.
    Writer w(seed * 7919 + index);
    Random& r = w.Rng();
    // The same buffer the Writer appends to, so direct appends and Writer calls follow each other
    // in order.
    std::string& out = w.Out();
    out.reserve(size + 1024);
    const std::string self = LinkedSourceName(index);
    out += ";;; " + self + ": generated routines that call each other across the library\r\n";
    for (int l = 0; l < 2; ++l) out += "(load \"" + LinkedSourceName(r.Below(count)) + "\")\r\n";
    // With 10 sources the divisor is 6, so sources 0 and 6 both define this name. From three
    // sources up there are always two.
    if (index % (count / 2 + 1) == 0) out += "(defun common-helper (x) (* x 2))\r\n";
    for (std::size_t k = 0; out.size() < size; ++k) {
        // The number k runs on over functions and commands: f0 to f3, then cmd4, then f5. Calls
        // pick f0 to f3, which therefore come before the first command.
        const bool command = k % 5 == 4;
        out += command ? "(defun C:" + self + "-cmd" + std::to_string(k) + " ( / pt ss)\r\n"
                       : "(defun " + self + "-f" + std::to_string(k) + " (a b / c d)\r\n";
        const std::size_t lines = 3 + r.Below(10);
        for (std::size_t n = 0; n < lines; ++n) {
            w.Indent(1);
            const std::size_t what = r.Below(100);
            // With 30 the rolls split into 0-29 calls across the library, 30-34 globals, 35-64
            // keyword calls, 65-79 comments and 80-99 strings. A higher value eats into the
            // keyword calls first, then the comments.
            if (what < callPercent) {
                out += "(setq c (" + LinkedSourceName(r.Below(count)) + "-f" + std::to_string(r.Below(4)) + " a b))";
            } else if (what < callPercent + 5) {
                out += "(setq leak" + std::to_string(r.Below(20)) + " (common-helper a))";
            } else if (what < 65) {
                w.Call(w.CoreOrVisual(), 2);
            } else if (what < 80) {
                out += ";; ";
                w.Prose(20 + r.Below(50), true);
            } else {
                out += "(setq d \"";
                w.StringText(20 + r.Below(60));
                out += "\")";
            }
            w.EndLine();
        }
        // Closes the defun; the body lines balance on their own, so each routine is complete
        // before the size is tested again.
        out += "  (princ))\r\n";
    }
    return std::move(out);
}

}  // namespace tarnwick::bench
