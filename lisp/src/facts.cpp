// Reads the facts of a source from the reader's tokens: a walk over the lists that
// knows the forms which bind or assign names (defun, defun-q, lambda, setq, set), the
// forms whose parts are not evaluated (quote, ', the clauses of cond) and the two that
// name files (load, autoload).
#include "tarnwick/lisp/facts.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "tarnwick/lisp/reader.hpp"
#include "tarnwick/lisp/token_tape.hpp"

namespace tarnwick::lisp {

namespace {

// Lists nested deeper than this are skipped as data, so that hostile input cannot
// exhaust a worker's stack.
constexpr int kMaxDepth = 1000;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether two names are one key (ASCII letters folded).
bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t n = 0; n < a.size(); ++n) {
        if (Lower(a[n]) != Lower(b[n])) return false;
    }
    return true;
}

bool SameName(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (std::size_t n = 0; n < a.size(); ++n) {
        if (Lower(a[n]) != lowerB[n]) return false;
    }
    return true;
}

// The arithmetic and comparison functions: AutoLISP's own, though not in the name lists
// (a page colours them as operators).
bool IsOperatorFunction(std::string_view name) {
    static constexpr std::string_view kOperators[] = {"+", "-", "*", "/", "=", "/=", "<", "<=", ">", ">=", "1+", "1-", "~"};
    return name.size() <= 2 && std::find(std::begin(kOperators), std::end(kOperators), name) != std::end(kOperators);
}

// One datum's token as the walk sees it: a string's pieces are one item, from its first
// piece's start to its last one's end (the pieces' starts are kept apart). Trivial, so
// that the table's room is not written before its items are.
struct Item {
    TokenKind kind;
    Keyword keyword;
    Role role;
    std::uint32_t line;
    std::size_t begin;
    std::size_t end;
};
// An item is laid out as a token, so that a token is copied at once.
static_assert(offsetof(Item, kind) == offsetof(Token, kind) && offsetof(Item, keyword) == offsetof(Token, keyword) &&
                  offsetof(Item, role) == offsetof(Token, role) && offsetof(Item, line) == offsetof(Token, line) &&
                  offsetof(Item, begin) == offsetof(Token, begin) && offsetof(Item, end) == offsetof(Token, end) &&
                  sizeof(Item) == sizeof(Token) && std::is_trivially_copyable_v<Token>,
              "an item is laid out as a token");

// A string item's pieces: the first and one past the last in the pieces' starts (in text
// order; a string's pieces follow each other without a gap).
std::pair<std::size_t, std::size_t> PiecesOf(const Item& item, const std::vector<std::size_t>& pieces) {
    const auto first = std::lower_bound(pieces.begin(), pieces.end(), item.begin);
    const auto last = std::lower_bound(first, pieces.end(), item.end);
    return {static_cast<std::size_t>(first - pieces.begin()), static_cast<std::size_t>(last - pieces.begin())};
}

// The items in room made ahead a batch of tokens at a time (one item at most a token),
// so that each is added with no test of room.
class ItemTable {
public:
    std::size_t size() const noexcept { return m_size; }
    const Item& operator[](std::size_t n) const noexcept { return m_items[n]; }
    Item& back() noexcept { return m_items[m_size - 1]; }
    void clear() noexcept { m_size = 0; }
    // Room for `more` items after those there.
    void Reserve(std::size_t more) {
        if (m_capacity - m_size >= more) return;
        const std::size_t capacity = std::max(m_size + more, 2 * m_capacity);
        std::unique_ptr<Item[]> items(new Item[capacity]);
        if (m_size != 0) std::memcpy(items.get(), m_items.get(), m_size * sizeof(Item));
        m_items = std::move(items);
        m_capacity = capacity;
    }
    // The items, and room for those reserved after them.
    Item* data() noexcept { return m_items.get(); }
    // Within the room reserved, the items written there kept.
    void Resize(std::size_t size) noexcept { m_size = size; }

private:
    std::unique_ptr<Item[]> m_items;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

std::string DecodeString(std::string_view text, const Item& item, const std::vector<std::size_t>& pieces) {
    std::string out;
    const auto [firstPiece, endPiece] = PiecesOf(item, pieces);
    for (std::size_t p = firstPiece; p < endPiece; ++p) {
        const std::size_t pieceEnd = p + 1 < endPiece ? pieces[p + 1] : item.end;
        std::string_view piece = text.substr(pieces[p], pieceEnd - pieces[p]);
        if (piece.size() >= 2 && piece[0] == '\\') {
            const char c = piece[1];
            switch (Lower(c)) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'e': out += '\x1b'; break;
                default:
                    if (c >= '0' && c <= '7') {
                        unsigned value = 0;
                        for (std::size_t d = 1; d < piece.size() && piece[d] >= '0' && piece[d] <= '7'; ++d) {
                            value = value * 8 + static_cast<unsigned>(piece[d] - '0');
                        }
                        out += static_cast<char>(value & 0xFF);
                    } else {
                        out += piece.substr(1);
                    }
            }
            continue;
        }
        if (p == firstPiece && !piece.empty() && piece.front() == '"') piece.remove_prefix(1);
        if (p + 1 == endPiece && !piece.empty() && piece.back() == '"') piece.remove_suffix(1);
        out += piece;
    }
    return out;
}

// The description: the first line with a letter or digit in the comments that open
// the text, up to the first blank line. Read from the tokens as they come but the Space
// ones, from the text between them: the reader gives a comment over several lines as one
// token per line, and between comments stand only blanks and line ends.
class DescriptionScan {
public:
    // Whether it still reads: no longer once the description is found, or can no more be.
    bool Active() const noexcept { return m_active; }
    void Take(std::string_view text, const Token& token) {
        if (token.kind == TokenKind::Space) return;
        if (!m_first && BlankLineIn(text, m_end, token.begin, m_lineEnd)) {
            m_active = false;
            return;
        }
        m_first = false;
        if (token.kind != TokenKind::Comment) {
            m_active = false;
            return;
        }
        std::string_view body = token.Text(text);
        m_end = token.end;
        m_lineEnd = body.back() == '\n';
        if (body.size() >= 2 && body[0] == ';' && body[1] == '|') body.remove_prefix(2);
        while (found.empty() && !body.empty()) {
            const std::size_t eol = body.find('\n');
            std::string_view line = body.substr(0, eol);
            body = eol == std::string_view::npos ? std::string_view() : body.substr(eol + 1);
            std::size_t b = 0;
            while (b < line.size() && (line[b] == ';' || line[b] == ' ' || line[b] == '\t')) ++b;
            line.remove_prefix(b);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
            if (line.size() >= 2 && line.substr(line.size() - 2) == "|;") line.remove_suffix(2);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
            const bool words = std::any_of(line.begin(), line.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80 || (c >= '0' && c <= '9') ||
                       (Lower(c) >= 'a' && Lower(c) <= 'z');
            });
            if (words) found = std::string(line);
        }
        // Found, it stays.
        if (!found.empty()) m_active = false;
    }

    std::string found;

private:
    // Whether the blanks and line ends [b, e), cut into the reader's Space tokens (a run of
    // blanks and the LF after it, or a lone LF), make a blank line: one ending with LF
    // after a token that did (`lineEnd`: the token before them did).
    static bool BlankLineIn(std::string_view text, std::size_t b, std::size_t e, bool lineEnd) noexcept {
        while (b < e) {
            std::size_t end = b + 1;
            if (text[b] != '\n') {
                while (end < e && static_cast<unsigned char>(text[end]) <= 0x20 && text[end] != '\n') ++end;
                if (end < e && text[end] == '\n') ++end;
            }
            const bool ends = text[end - 1] == '\n';
            if (lineEnd && ends) return true;
            lineEnd = ends;
            b = end;
        }
        return false;
    }

    bool m_active = true;
    bool m_first = true;     // no token taken yet
    bool m_lineEnd = false;  // the last comment ended its line
    std::size_t m_end = 0;   // ... and where it ended
};

// The walk's tables, kept by each thread from source to source so that they are not
// made and faulted in again for every source.
struct WalkBuffers {
    ItemTable items;
    std::vector<std::size_t> pieces;
    std::vector<std::string_view> names;  // the arguments and locals in scope, as written
};

WalkBuffers& ClearedBuffers() {
    thread_local WalkBuffers buffers;
    buffers.items.clear();
    buffers.pieces.clear();
    buffers.names.clear();
    return buffers;
}

class Walker {
public:
    Walker(std::string_view text, SourceFacts& facts, TokenTape* tape, const TokenTape* from, BuiltinCalls builtinCalls)
        : m_text(text), m_facts(facts), m_tape(tape), m_from(from), m_builtinCalls(builtinCalls == BuiltinCalls::Recorded), m_buffers(ClearedBuffers()), m_items(m_buffers.items),
          m_pieces(m_buffers.pieces), m_names(m_buffers.names) {}

    void Read() {
        // About one item in five bytes of real code; reserved so the vector is not copied
        // as it grows.
        m_items.Reserve(m_text.size() / 5 + 16);
        DescriptionScan description;
        bool inString = false;
        if (m_from != nullptr) {
            TapeReader tokens(*m_from, m_text, true);
            for (std::span<const Token> batch = tokens.NextBatch(); !batch.empty(); batch = tokens.NextBatch()) {
                Describe(description, batch);
                m_items.Reserve(batch.size());
                std::size_t last = 0;
                Take<false>(batch, nullptr, inString, last);
                // The lines: the last token's, as a token holds an LF only as its last byte.
                m_facts.lines = batch.back().line;
            }
        } else {
            if (m_tape != nullptr) {
                m_tape->Clear();
                // About one code in four bytes of dense code, two bytes a code; and room for
                // the last batch's longest codes, so that the tape is not moved to twice its
                // size by its last few tokens.
                m_tape->Reserve(m_text.size() / 2 + 6 * 2 * Reader::kMaxBatch);
            }
            // A batch at a time, read in place, each token put on the tape in the same
            // loop. Without a tape, a batch's codes go to scratch room that each batch
            // reuses: one loop, with no test a token.
            thread_local TokenTape t_scratch;
            TokenTape& tape = m_tape != nullptr ? *m_tape : t_scratch;
            Reader reader(m_text, true);
            reader.WithoutBlanks();
            std::size_t last = 0;
            for (std::span<const Token> batch = reader.NextBatch(); !batch.empty(); batch = reader.NextBatch()) {
                if (m_tape == nullptr) t_scratch.Clear();
                Describe(description, batch);
                m_items.Reserve(batch.size());
                std::uint8_t* const end = Take<true>(batch, tape.Room(2 * batch.size()), inString, last);
                tape.Commit(end, last, batch.back().end);
            }
            if (m_tape != nullptr) m_tape->Commit(m_tape->Room(0), last, m_text.size());
            // The lines (those its LFs end, and one more when it does not end with LF).
            if (!m_text.empty()) m_facts.lines = reader.Line() - (m_text.back() == '\n' ? 1 : 0);
        }
        m_facts.description = std::move(description.found);
    }

    // The description read on from a batch's tokens, while it may still be found.
    void Describe(DescriptionScan& description, std::span<const Token> batch) {
        if (!description.Active()) [[likely]] return;
        for (const Token& t : batch) {
            description.Take(m_text, t);
            if (!description.Active()) return;
        }
    }

    // Adds a batch's items to the table (within its room), and with kPut puts each token
    // but the parentheses on the tape from `p`, after the gap from `last` (where the last
    // code's text ended); gives the tape's end. Kept in locals: the tape's byte stores may
    // alias any member.
    template <bool kPut>
    [[gnu::noinline]] std::uint8_t* Take(std::span<const Token> batch, std::uint8_t* p, bool& inStringAt, std::size_t& lastAt) {
        Item* const base = m_items.data();
        Item* item = base + m_items.size();
        bool inString = inStringAt;
        std::size_t last = lastAt;
        const char* const text = m_text.data();
        static_assert(static_cast<unsigned>(TokenKind::Space) == 0 && static_cast<unsigned>(TokenKind::Comment) == 1 &&
                          static_cast<unsigned>(TokenKind::String) == 2 &&
                          static_cast<unsigned>(TokenKind::StringEscape) == 3,
                      "spaces and comments, then the string pieces, are the first kinds");
        for (const Token& from : batch) {
            // The fields in registers: the tape's stores may alias the token too.
            const TokenKind kind = from.kind;
            const std::size_t begin = from.begin, end = from.end;
            if constexpr (kPut) {
                if (TokenTape::Kept(kind)) p = TokenTape::PutAfter(p, last, kind, from.keyword, from.role, begin, end);
            }
            if (static_cast<unsigned>(kind) < 2) {
                inString = false;
                continue;
            }
            if (static_cast<unsigned>(kind) < 4) [[unlikely]] {
                const bool starts = !inString;
                if (starts) {
                    *item++ = Item{TokenKind::String, Keyword::None, Role::Plain, from.line, begin, end};
                }
                item[-1].end = end;
                m_pieces.push_back(begin);
                const bool closes = kind == TokenKind::String && end > begin && text[end - 1] == '"' &&
                                    (!starts || end - begin >= 2);
                inString = !closes;
                continue;
            }
            inString = false;
            // The token's fields as they lie (an item is laid out as a token).
            std::memcpy(static_cast<void*>(item), &from, sizeof(Token));
            ++item;
        }
        m_items.Resize(static_cast<std::size_t>(item - base));
        inStringAt = inString;
        lastAt = last;
        return p;
    }

    void Walk() {
        // A call is a list, and a list about four items (most lists are calls): room for
        // them made once, not moved as they grow. Without the built-ins' calls, a few in
        // ten lists.
        m_facts.calls.reserve(m_builtinCalls ? m_items.size() / 4 : m_items.size() / 20);
        // About one definition, and one global, in fifty items of real code.
        m_facts.definitions.reserve(m_items.size() / 48 + 1);
        m_facts.globals.reserve(m_items.size() / 48 + 1);
        // A Close item after the last, not one of them: the walk's loops up to a list's close
        // stop there with no test of the end an item.
        m_items.Reserve(1);
        Item* const first = m_items.data();
        first[m_items.size()] = Item{TokenKind::Close, Keyword::None, Role::Plain, 0, m_text.size(), m_text.size()};
        m_cur = first;
        m_end = first + m_items.size();
        while (m_cur != m_end) {
            if (Cur().kind == TokenKind::Close) {
                ++m_cur;
                continue;
            }
            Form(0);
        }
    }

private:
    const Item& Cur() const { return *m_cur; }
    bool AtEnd() const { return m_cur == m_end; }
    // The item after the last is a Close one: the end closes every list.
    bool AtClose() const { return m_cur->kind == TokenKind::Close; }
    std::string_view Text(const Item& item) const { return {m_text.data() + item.begin, item.end - item.begin}; }

    // One datum as data: nothing in it is a call.
    void SkipDatum() {
        if (AtEnd()) return;
        if (Cur().kind == TokenKind::Quote) {
            ++m_cur;
            SkipDatum();
            return;
        }
        if (Cur().kind != TokenKind::Open) {
            if (Cur().kind != TokenKind::Close) ++m_cur;
            return;
        }
        std::size_t depth = 0;
        for (; m_cur != m_end; ++m_cur) {
            if (Cur().kind == TokenKind::Open) ++depth;
            if (Cur().kind == TokenKind::Close && --depth == 0) {
                ++m_cur;
                return;
            }
        }
    }

    // The rest of a list as data, its close included.
    void SkipRest() {
        while (!AtClose()) SkipDatum();
        if (!AtEnd()) ++m_cur;
    }

    // Forms up to the list's close, which it takes.
    void Body(int depth) {
        while (!AtClose()) Form(depth);
        if (!AtEnd()) ++m_cur;
    }

    void Form(int depth) {
        switch (Cur().kind) {
            case TokenKind::Quote:
                ++m_cur;
                // '(lambda ...) is how a function is handed to mapcar and apply: code.
                if (m_end - m_cur > 1 && Cur().kind == TokenKind::Open &&
                    m_cur[1].kind == TokenKind::Symbol && SameName(Text(m_cur[1]), "lambda")) {
                    List(depth);
                } else {
                    SkipDatum();
                }
                return;
            case TokenKind::Open:
                List(depth);
                return;
            case TokenKind::Close:
                return;
            default:
                ++m_cur;
        }
    }

    std::size_t InnermostDefinition() const {
        for (auto s = m_scopes.rbegin(); s != m_scopes.rend(); ++s) {
            if (s->definition != kNoDefinition) return s->definition;
        }
        return kNoDefinition;
    }

    void List(int depth) {
        if (depth > kMaxDepth) {
            SkipDatum();
            return;
        }
        ++m_cur;
        if (AtEnd()) return;
        const Item& head = Cur();
        if (head.kind != TokenKind::Symbol) {
            Body(depth + 1);
            return;
        }
        const std::string_view name = Text(head);
        if (SameName(name, "quote")) {
            ++m_cur;
            SkipRest();
        } else if (SameName(name, "defun") || SameName(name, "defun-q")) {
            ++m_cur;
            Definition(depth, SameName(name, "defun-q"));
        } else if (SameName(name, "lambda")) {
            ++m_cur;
            const Scope scope{m_names.size(), kNoDefinition};
            if (!AtEnd() && Cur().kind == TokenKind::Open) ArgumentList(nullptr, nullptr);
            Enclosed(scope, depth);
        } else if (SameName(name, "setq")) {
            ++m_cur;
            while (!AtClose()) {
                if (Cur().kind == TokenKind::Symbol) {
                    Assign(Cur());
                    ++m_cur;
                } else {
                    Form(depth + 1);
                }
                if (!AtClose()) Form(depth + 1);
            }
            if (!AtEnd()) ++m_cur;
        } else if (SameName(name, "set")) {
            ++m_cur;
            // The quoted name: 'NAME or (quote NAME).
            if (m_end - m_cur > 1 && Cur().kind == TokenKind::Quote &&
                m_cur[1].kind == TokenKind::Symbol) {
                Assign(m_cur[1]);
                m_cur += 2;
            } else if (m_end - m_cur > 3 && Cur().kind == TokenKind::Open &&
                       m_cur[1].kind == TokenKind::Symbol && SameName(Text(m_cur[1]), "quote") &&
                       m_cur[2].kind == TokenKind::Symbol && m_cur[3].kind == TokenKind::Close) {
                Assign(m_cur[2]);
                m_cur += 4;
            }
            Body(depth + 1);
        } else if (SameName(name, "cond")) {
            ++m_cur;
            while (!AtClose()) {
                if (Cur().kind == TokenKind::Open) {
                    ++m_cur;
                    Body(depth + 2);
                } else {
                    Form(depth + 1);
                }
            }
            if (!AtEnd()) ++m_cur;
        } else {
            const bool load = SameName(name, "load");
            const bool autoload = SameName(name, "autoload");
            // Forms this walk knows are the language's own, whatever the name lists say.
            RecordCall(head, load || autoload || SameName(name, "function"));
            ++m_cur;
            if ((load || autoload) && !AtEnd() && Cur().kind == TokenKind::String) {
                Load found;
                found.name = DecodeString(m_text, Cur(), m_pieces);
                found.line = Cur().line;
                found.end = Cur().end;
                const auto [firstPiece, endPiece] = PiecesOf(Cur(), m_pieces);
                found.pieces.assign(m_pieces.begin() + static_cast<std::ptrdiff_t>(firstPiece),
                                    m_pieces.begin() + static_cast<std::ptrdiff_t>(endPiece));
                found.caller = InnermostDefinition();
                found.autoload = !load;
                m_facts.loads.push_back(std::move(found));
                ++m_cur;
            }
            Body(depth + 1);
        }
    }

    // A definition's or lambda's names are m_names from `firstName` on while it is walked.
    struct Scope {
        std::size_t firstName = 0;
        std::size_t definition = kNoDefinition;
    };

    // `(ARGS / LOCALS)`: the symbols before the slash are arguments, after it locals. All
    // are added to the names in scope; those written out are copied once, to their size.
    void ArgumentList(NameList* argumentNames, NameList* localNames) {
        ++m_cur;
        const std::size_t first = m_names.size();
        std::size_t slash = std::string_view::npos;
        while (!AtClose()) {
            if (Cur().kind != TokenKind::Symbol) {
                SkipDatum();
                continue;
            }
            const std::string_view name = Text(Cur());
            ++m_cur;
            if (name == "/") {
                if (slash == std::string_view::npos) slash = m_names.size();
                continue;
            }
            m_names.push_back(name);
        }
        if (!AtEnd()) ++m_cur;
        if (argumentNames == nullptr) return;
        const std::size_t split = slash == std::string_view::npos ? m_names.size() : slash;
        for (std::size_t n = first; n < split; ++n) argumentNames->Add(m_names[n]);
        for (std::size_t n = split; n < m_names.size(); ++n) localNames->Add(m_names[n]);
    }

    void Definition(int depth, bool quoted) {
        if (AtEnd() || Cur().kind != TokenKind::Symbol) {
            Body(depth + 1);
            return;
        }
        const Item& nameItem = Cur();
        // Made in its place in the list (nothing is added to the list before it is whole).
        const Scope scope{m_names.size(), m_facts.definitions.size()};
        lisp::Definition& def = m_facts.definitions.emplace_back();
        def.name.assign(Text(nameItem));
        def.command = def.name.size() > 2 && Lower(def.name[0]) == 'c' && def.name[1] == ':';
        def.quoted = quoted;
        def.builtin = nameItem.keyword != Keyword::None || IsOperatorFunction(def.name);
        def.line = nameItem.line;
        def.offset = nameItem.begin;
        ++m_cur;
        if (!AtEnd() && Cur().kind == TokenKind::Open) {
            ArgumentList(&def.arguments, &def.locals);
        } else if (!AtClose() && Cur().kind == TokenKind::Symbol && SameName(Text(Cur()), "nil")) {
            ++m_cur;
        }
        Enclosed(scope, depth);
    }

    void Enclosed(Scope scope, int depth) {
        m_scopes.push_back(scope);
        Body(depth + 1);
        m_scopes.pop_back();
        m_names.resize(scope.firstName);
    }

    void RecordCall(const Item& head, bool language) {
        const std::string_view name = Text(head);
        const bool builtin = language || head.keyword != Keyword::None || IsOperatorFunction(name);
        if (builtin && !m_builtinCalls) return;
        Call& call = m_facts.calls.emplace_back();
        call.name.assign(name);
        call.line = head.line;
        call.offset = head.begin;
        call.caller = InnermostDefinition();
        call.builtin = builtin;
    }

    void Assign(const Item& item) {
        const std::size_t definition = InnermostDefinition();
        if (definition == kNoDefinition) return;
        const std::string_view name = Text(item);
        // From the innermost names out: a setq's name is most often a local of the function
        // it stands in.
        for (auto n = m_names.rbegin(); n != m_names.rend(); ++n) {
            if (SameKey(*n, name)) return;
        }
        Global& global = m_facts.globals.emplace_back();
        global.name.assign(name);
        global.line = item.line;
        global.offset = item.begin;
        global.definition = definition;
        global.conventional = IsConventionalGlobal(name);
    }

    std::string_view m_text;
    SourceFacts& m_facts;
    TokenTape* m_tape;
    const TokenTape* m_from;  // the tokens, read from a tape, else by a reader
    bool m_builtinCalls;  // the calls of built-in names recorded too
    WalkBuffers& m_buffers;
    ItemTable& m_items;
    std::vector<std::size_t>& m_pieces;
    std::vector<std::string_view>& m_names;
    std::vector<Scope> m_scopes;
    // The item walked, and the end of the items (where a Close item stands).
    const Item* m_cur = nullptr;
    const Item* m_end = nullptr;

};

}  // namespace

std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = Lower(c);
    return key;
}

bool IsConventionalGlobal(std::string_view name) noexcept {
    return name.size() >= 3 && name.front() == '*' && name.back() == '*';
}

namespace {

SourceFacts Collect(std::string_view text, TokenTape* tape, const TokenTape* from, BuiltinCalls builtinCalls) {
    SourceFacts facts;
    Walker walker(text, facts, tape, from, builtinCalls);
    walker.Read();
    walker.Walk();
    return facts;
}

}  // namespace

SourceFacts CollectFacts(std::string_view text, TokenTape* tape, BuiltinCalls builtinCalls) {
    return Collect(text, tape, nullptr, builtinCalls);
}

SourceFacts CollectFactsFromTape(std::string_view text, const TokenTape& tokens) {
    return Collect(text, nullptr, &tokens, BuiltinCalls::Recorded);
}

}  // namespace tarnwick::lisp
