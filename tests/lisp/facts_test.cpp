// The facts a site reads from a source: definitions, calls, loads, globals and the
// description, as rows of source and expected summary.
#include <gtest/gtest.h>

#include <string>

#include "tarnwick/lisp/facts.hpp"
#include "tarnwick/lisp/token_tape.hpp"

using namespace tarnwick::lisp;

namespace {

// Joins the names with single blanks and none at the ends: "a" then "x" gives "a x", and an empty
// list gives an empty string.
std::string Join(const NameList& names) {
    std::string out;
    for (const std::string_view n : names) (out += out.empty() ? "" : " ") += n;
    return out;
}

// The marker for code outside every definition is tested first, because it is no index into the
// definitions; it shows as "-", as in "helper@-".
std::string In(const SourceFacts& f, std::size_t definition) {
    return definition == kNoDefinition ? "-" : f.definitions[definition].name;
}

// "name(args / locals)@line" per definition, "c:" ones with a leading '!', defun-q with '~'.
std::string Definitions(const SourceFacts& f) {
    std::string out;
    for (const Definition& d : f.definitions) {
        if (!out.empty()) out += ", ";
        // An empty list still leaves its place around the slash, so a function without names reads
        // "e( / )@4" and one with arguments only "f(x / )@2". The std::string around the first
        // mark is needed since two plain literals can't be added.
        out += std::string(d.command ? "!" : "") + (d.quoted ? "~" : "") + d.name + "(" + Join(d.arguments) + " / " +
               Join(d.locals) + ")@" + std::to_string(d.line);
    }
    return out;
}

// "name@caller" per call that is not a built-in name.
std::string Calls(const SourceFacts& f) {
    std::string out;
    for (const Call& c : f.calls) {
        // Leaving these out keeps one expected text valid for a reading that records built-in
        // calls and for one that doesn't.
        if (c.builtin) continue;
        if (!out.empty()) out += ", ";
        out += c.name + "@" + In(f, c.caller);
    }
    return out;
}

std::string Loads(const SourceFacts& f) {
    std::string out;
    for (const Load& l : f.loads) {
        if (!out.empty()) out += ", ";
        // The line is the one where the load's string starts: a name that runs over two lines is
        // still "@1".
        out += (l.autoload ? "auto " : "") + l.name + "@" + std::to_string(l.line);
    }
    return out;
}

// "name@definition", conventional ones with a leading '*'.
std::string Globals(const SourceFacts& f) {
    std::string out;
    for (const Global& g : f.globals) {
        if (!out.empty()) out += ", ";
        // A conventional name reads "conv *error*@f"; the part after the @ is the definition that
        // holds the assignment.
        out += (g.conventional ? "conv " : "") + g.name + "@" + In(f, g.definition);
    }
    return out;
}

// One source with the four texts that the helpers above must make of its facts. An empty text
// means that there must be no such fact, not that it goes unchecked.
struct Case {
    const char* what;
    const char* source;
    const char* definitions;
    const char* calls;
    const char* loads;
    const char* globals;
};

// In the setq case only c and d are plain globals of f: a and b are bound in its list, B is b in
// another case, (set e 5) names no fixed symbol, and top is set outside any definition. The g
// inside the pairs still counts as a call. The cases whose text breaks off expect the facts read
// up to that point, and the unclosed (quote q gives no global.
const Case kCases[] = {
    {"arguments and locals", "(defun foo (a b / c d) (bar a))\n(defun C:Go ( / x) (foo 1 2))\n(defun-q q nil 1)\n(defun e () 2)",
     "foo(a b / c d)@1, !C:Go( / x)@2, ~q( / )@3, e( / )@4", "bar@foo, foo@C:Go", "", ""},
    {"nested calls, top level calls", "(helper)\n(defun f (x)\n  (g x (h (k 1))))", "f(x / )@2",
     "helper@-, g@f, h@f, k@f", "", ""},
    {"quoted data and arguments are no calls", "(defun f (a / b) (list '(x y) (quote (z w)) '(p . q)))", "f(a / b)@1",
     "", "", ""},
    {"cond clauses: the test is a value, its lists are calls", "(defun f (v) (cond (v (yes)) ((test v) (no)) (t nil)))",
     "f(v / )@1", "yes@f, test@f, no@f", "", ""},
    {"a quoted lambda is code; its arguments bind",
     "(defun f (l) (mapcar '(lambda (p / r) (setq p 1 r 2 s 3) (use p)) l) (apply (function (lambda () (more))) nil))",
     "f(l / )@1", "use@f, more@f", "", "s@f"},
    {"loads with and without the extension, escapes, autoload, a variable",
     "(load \"lib/tools\")\n(defun c:x () (load \"Other.LSP\" \"failed\") (load name))\n"
     "(autoload \"cmds\" '(\"a\" \"b\"))\n(load \"c:\\\\lisp\\\\w\\\"q\")",
     "!c:x( / )@2", "", "lib/tools@1, Other.LSP@2, auto cmds@3, c:\\lisp\\w\"q@4", ""},
    {"globals: setq pairs, set with a quoted name, conventional names, top level",
     "(setq top 1)\n(defun f (a / b) (setq a 1 b (g) c 3) (set 'd 4) (set e 5) (setq *error* nil *G* 1 B 2))",
     "f(a / b)@2", "g@f", "", "c@f, d@f, conv *error*@f, conv *G*@f"},
    {"set with (quote NAME) as with 'NAME; other lists are no name",
     "(defun f (/ a) (set (quote qq) 1) (set (QUOTE a) 2) (set (quote pp) 3) (set (quote (x)) 4) (set (g) 5))",
     "f( / a)@1", "g@f", "", "qq@f, pp@f"},
    {"the arithmetic and comparison functions are built-ins",
     "(defun d (a b / x) (setq x (- a b)) (if (/= a b) (1+ (* x x)) (~ (1- (+ 1 (/ (= a) (< a) (<= a) (> a) (>= a)))))) (+> 1))",
     "d(a b / x)@1", "+>@d", "", ""},
    {"an inner definition sees the outer locals; its own globals name it",
     "(defun outer (/ a) (defun inner (b) (setq a 1 b 2 z 3)) (setq y 1))", "outer( / a)@1, inner(b / )@1", "", "",
     "z@inner, y@outer"},
    {"strings and comments hide parentheses", "(defun f () \"(g)\" ; (h)\n ;| (k) |; (m))", "f( / )@1", "m@f", "", ""},
    {"unbalanced text ends without a fault", ")) (defun f (a (g", "f(a / )@1", "", "", ""},
    {"a text that ends in a setq", "(defun f (/ a) (setq a 1 g", "f( / a)@1", "", "", "g@f"},
    {"a text that ends after set's quoted name", "(defun f () (set 'q", "f( / )@1", "", "", "q@f"},
    {"a text that ends in set's (quote NAME)", "(defun f () (set (quote q", "f( / )@1", "", "", ""},
    {"a text that ends in a cond clause", "(defun f () (cond ((g", "f( / )@1", "g@f", "", ""},
    {"a text that ends in a quoted lambda", "(defun f () (h) '(lambda", "f( / )@1", "h@f", "", ""},
    {"a text that ends after a quote", "(defun f () (h) '", "f( / )@1", "h@f", "", ""},
    {"a text that ends after a load's name", "(defun f () (load \"x\"", "f( / )@1", "", "x@1", ""},
    {"a text that ends after defun", "(g) (defun", "", "g@-", "", ""},
    {"a load's name over two lines, escaped, before another string", "(load \"two\\t\nlines\" \"x\") (load \"a\"\"b\")",
     "", "", "two\t\nlines@1, a@2", ""},
};

// Each case also read with the calls of built-in names left out (the same facts, and no
// call of a built-in), and again from the tape of its tokens.
TEST(FactsTest, Cases) {
    for (const Case& c : kCases) {
        // One tape serves all three ways of a case, so their order matters: ways 0 and 1 fill it
        // and way 2 reads it back.
        TokenTape tape;
        for (const int way : {0, 1, 2}) {
            const BuiltinCalls builtinCalls = way == 1 ? BuiltinCalls::Left : BuiltinCalls::Recorded;
            SCOPED_TRACE(testing::Message() << c.what << (way == 1 ? ", built-ins left" : way == 2 ? ", from the tape" : ""));
            // The tape is read together with the same source text that filled it.
            const SourceFacts f = way == 2 ? CollectFactsFromTape(c.source, tape) : CollectFacts(c.source, &tape, builtinCalls);
            EXPECT_EQ(Definitions(f), c.definitions);
            EXPECT_EQ(Calls(f), c.calls);
            EXPECT_EQ(Loads(f), c.loads);
            EXPECT_EQ(Globals(f), c.globals);
            // Calls() skips the built-in names, so a built-in call recorded here by mistake would
            // not show in the comparisons above.
            if (builtinCalls == BuiltinCalls::Left) {
                for (const Call& call : f.calls) EXPECT_FALSE(call.builtin) << call.name;
            }
        }
    }
}

// A definition's names are kept with their sizes: each size about those that one byte
// holds, and a list of long names after short ones and the other way round.
TEST(FactsTest, ArgumentAndLocalNamesOfEverySize) {
    // 255 is the largest value of one byte, and 70000 is beyond the 65535 that two bytes hold.
    for (const std::size_t size : {1u, 2u, 254u, 255u, 256u, 1000u, 70000u}) {
        SCOPED_TRACE(size);
        const std::string a(size, 'a'), b(size, 'b');
        // The joined source is a temporary that is gone after this statement, while the names are
        // read below, so the facts must not point into it. The long name comes first among the
        // arguments and last among the locals.
        const SourceFacts f = CollectFacts("(defun f (" + a + " x / y " + b + ") nil)");
        ASSERT_EQ(f.definitions.size(), 1u);
        const Definition& d = f.definitions[0];
        EXPECT_EQ(Join(d.arguments), a + " x");
        EXPECT_EQ(Join(d.locals), "y " + b);
        // The joined text alone can't tell two names from one that contains a blank; the counts
        // can.
        EXPECT_EQ(d.arguments.size(), 2u);
        EXPECT_EQ(d.locals.size(), 2u);
    }
}

TEST(FactsTest, PlacesAreTokenOffsets) {
    // The source itself holds two backslashes between a and b, an escape that stands for one.
    const std::string text = "(defun f ()\n  (setq glob 1) (g) (load \"a\\\\b\"))";
    const SourceFacts f = CollectFacts(text);
    ASSERT_EQ(f.definitions.size(), 1u);
    EXPECT_EQ(text.substr(f.definitions[0].offset, 1), "f");
    ASSERT_EQ(f.globals.size(), 1u);
    EXPECT_EQ(text.substr(f.globals[0].offset, 4), "glob");
    // One LF comes before glob, and lines count from 1.
    EXPECT_EQ(f.globals[0].line, 2u);
    // Without this flag the checks in the loop would pass unnoticed if no call of g were recorded.
    bool sawG = false;
    for (const Call& c : f.calls) {
        if (c.name == "g") {
            sawG = true;
            EXPECT_EQ(text.substr(c.offset, 1), "g");
            EXPECT_FALSE(c.builtin);
        }
        if (c.name == "setq" || c.name == "load") {
            EXPECT_TRUE(c.builtin);
        }
    }
    EXPECT_TRUE(sawG);
    EXPECT_FALSE(f.definitions[0].builtin);
    // A definition is marked too when its own name is that of a built-in function; at() throws if
    // there is none, where an index would read out of bounds.
    EXPECT_TRUE(CollectFacts("(defun strcat (a b) a)").definitions.at(0).builtin);
    ASSERT_EQ(f.loads.size(), 1u);
    // The string's pieces, in order, start with its opening quote.
    ASSERT_FALSE(f.loads[0].pieces.empty());
    EXPECT_EQ(text[f.loads[0].pieces.front()], '"');
    EXPECT_EQ(f.loads[0].name, "a\\b");
    // The end is one past the closing quote, so the two characters from end - 1 are the quote and
    // the parenthesis after it.
    EXPECT_EQ(text.substr(f.loads[0].end - 1, 2), "\")");
}

// The description is the first line with words in the comments that open the text, without its
// comment marks. Blank lines before the first comment don't matter, but a blank line after one, or
// code, ends the search, and lines of only semicolons or dashes are passed over.
TEST(FactsTest, DescriptionAndLines) {
    const struct {
        const char* source;
        const char* description;
        // The count of LFs, plus one if text follows the last of them: "one\ntwo" has 2, "\n\n\n"
        // has 3 and an empty text 0.
        std::uint32_t lines;
    } rows[] = {
        {";;; Layer tools: freeze and thaw\n;;; second line\n(defun f ())\n", "Layer tools: freeze and thaw", 3},
        {"\n  ;;;;;;;;;;;;;;\n;; Name: <b>\n;;;;;;;;\n", "Name: <b>", 4},
        {";| Block comment\n   over lines |;\n(f)", "Block comment", 3},
        {";;;;;;\n\n;; after a blank line\n", "", 3},
        {"(defun f ()) ; not at the start", "", 1},
        {"", "", 0},
        {"one\ntwo", "", 2},
        // Lines only an LF ends: CR LF one, a lone CR none.
        {"(a)\r\n(b)\r\n", "", 2},
        {"(a)\r(b)\r", "", 1},
        {"\n\n\n", "", 3},
        {"(a)   ", "", 1},
        {"(setq s \"one\ntwo\nthree\")", "", 3},
        {"(setq s \"one\ntwo\n", "", 2},
        // The text is all comment: the description reads to its end.
        {";; only a comment", "only a comment", 1},
        {";; one\n;; two\n", "one", 2},
        {"   \n  ", "", 2},
        // A blank line is one of blanks too, or a CR LF; blanks on a line with a comment
        // make none, nor do the empty lines inside a block comment.
        {";;;;\r\n\r\n;; after a blank line\r\n", "", 3},
        {";;;;\n  \t \n;; after blanks\n(f)", "", 4},
        {"  ;;;;\n\n", "", 2},
        {";;;;\n  ;; indented\n", "indented", 2},
        {";;;;  \t\n;;; words\n", "words", 2},
        {";| --\n|;\n\n;; b", "", 4},
        {";|\n\n|; ;; c", "c", 3},
        {";;\n\t;| d |;", "d", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.source);
        TokenTape tape;
        const SourceFacts f = CollectFacts(r.source, &tape);
        EXPECT_EQ(f.description, r.description);
        EXPECT_EQ(f.lines, r.lines);
        // The count must not depend on whether a tape is filled along the way.
        EXPECT_EQ(CollectFacts(r.source).lines, r.lines);
        const SourceFacts again = CollectFactsFromTape(r.source, tape);
        EXPECT_EQ(again.lines, r.lines);
        EXPECT_EQ(again.description, r.description);
    }
}

TEST(FactsTest, DeepNestingIsReadWithoutExhaustingTheStack) {
    std::string text = "(defun f () ";
    // A reading that called itself for each parenthesis would need 200000 frames here. The single
    // parenthesis after the run closes f, so h stands at top level.
    text += std::string(200000, '(') + "g" + std::string(200000, ')') + ")(defun h () (k))";
    const SourceFacts f = CollectFacts(text);
    ASSERT_EQ(f.definitions.size(), 2u);
    EXPECT_EQ(f.definitions[1].name, "h");
    // A k credited to h shows that the depth came back to zero after the run; the other calls are
    // left open.
    EXPECT_EQ(Calls(f).find("k@h") != std::string::npos, true);
}

}  // namespace
