// symbols.json: the run's definitions, call sites, loads and globals for other tools,
// one record a line, in site order (by page path, then by place in the source).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "site_model.hpp"
#include "site_text.hpp"

using namespace std::string_view_literals;

namespace tarnwick::site {

void JsonRecords::Free::operator()(char* bytes) const noexcept { std::free(bytes); }

void JsonRecords::Grow(std::size_t size) {
    const std::size_t capacity = std::max(m_size + size, 2 * m_capacity);
    char* const bytes = static_cast<char*>(std::realloc(m_bytes.get(), capacity));
    if (bytes == nullptr) throw std::bad_alloc();
    (void)m_bytes.release();
    m_bytes.reset(bytes);
    m_capacity = capacity;
}

void JsonRecords::ShrinkToFit() noexcept {
    if (m_size == m_capacity) return;
    if (m_size == 0) {
        m_bytes.reset();
        m_capacity = 0;
        return;
    }
    // Kept as it is when the heap will not cut it.
    if (char* const bytes = static_cast<char*>(std::realloc(m_bytes.get(), m_size))) {
        (void)m_bytes.release();
        m_bytes.reset(bytes);
        m_capacity = m_size;
    }
}

namespace {

constexpr std::size_t kNumberRoom = 20;

// One record written in place: room made first for the longest it can be, its bytes then
// put through a pointer, and taken when it goes.
class Record {
public:
    Record(JsonRecords& records, std::size_t room) : m_records(records), m_p(records.Room(room)) {}
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() { m_records.Commit(m_p); }

    // Fixed text (a copy of known size, made in place).
    Record& operator<<(std::string_view text) noexcept {
        std::memcpy(m_p, text.data(), text.size());
        m_p += text.size();
        return *this;
    }
    // Text of any size, most of it short: a few copies of fixed sizes, not a call.
    Record& Text(std::string_view text) noexcept {
        m_p = PutBytes(m_p, text);
        return *this;
    }
    Record& operator<<(char c) noexcept {
        *m_p++ = c;
        return *this;
    }
    // Room: JsonRoom(text).
    Record& Json(std::string_view text) noexcept {
        m_p = PutJson(m_p, text);
        return *this;
    }
    // Room: kNumberRoom.
    Record& Number(std::uint64_t n) noexcept {
        m_p = PutDecimal(m_p, n);
        return *this;
    }
    // The start that calls, loads and globals share, a record's comma and "name" to "in".
    // Room: 40 + JsonRoom(name) + file + kNumberRoom + caller.
    Record& Use(std::string_view name, std::string_view file, std::uint64_t line, std::string_view caller) noexcept {
        *this << ",\n  {\"name\":"sv;
        Json(name) << ",\"file\":"sv;
        Text(file) << ",\"line\":"sv;
        Number(line) << ",\"in\":"sv;
        return Text(caller);
    }
    // Room: the sum of JsonRoom(name) + 1 of each name, and 2.
    Record& Names(const lisp::NameList& names) noexcept {
        *this << '[';
        bool first = true;
        for (const std::string_view name : names) {
            if (!first) *this << ',';
            first = false;
            Json(name);
        }
        return *this << ']';
    }

private:
    JsonRecords& m_records;
    char* m_p;
};

std::size_t NamesRoom(const lisp::NameList& names) {
    std::size_t room = 2;
    for (const std::string_view name : names) room += JsonRoom(name) + 1;
    return room;
}

// A source's definition names as JSON strings, made once for all the records that name
// them, in room of the worker's kept from source to source: name n is
// text[ends[n - 1], ends[n]).
class JsonNames {
public:
    explicit JsonNames(const std::vector<lisp::Definition>& definitions) : m_text(KeptText()), m_ends(KeptEnds()) {
        m_text.Clear();
        m_ends.clear();
        m_ends.reserve(definitions.size());
        for (const lisp::Definition& d : definitions) {
            m_text.Commit(PutJson(m_text.Room(JsonRoom(d.name)), d.name));
            m_ends.push_back(m_text.View().size());
        }
    }
    JsonNames(const JsonNames&) = delete;
    JsonNames& operator=(const JsonNames&) = delete;
    std::string_view operator[](std::size_t n) const {
        const std::size_t begin = n == 0 ? 0 : m_ends[n - 1];
        return m_text.View().substr(begin, m_ends[n] - begin);
    }
    // The "in" of a record: the definition's name, or null.
    std::string_view Caller(std::size_t definition) const {
        return definition == lisp::kNoDefinition ? "null"sv : (*this)[definition];
    }

private:
    static JsonRecords& KeptText() {
        thread_local JsonRecords t_text;
        return t_text;
    }
    static std::vector<std::size_t>& KeptEnds() {
        thread_local std::vector<std::size_t> t_ends;
        return t_ends;
    }
    JsonRecords& m_text;
    std::vector<std::size_t>& m_ends;
};

}  // namespace

std::vector<std::size_t> DefinitionNumbers(const std::vector<SourceEntry>& sources) {
    std::vector<std::size_t> first(sources.size() + 1, 0);
    for (std::size_t s = 0; s < sources.size(); ++s) first[s + 1] = first[s] + sources[s].facts.definitions.size();
    return first;
}

// Each record is written as ",\n  {...}"; the list's first record loses its comma when
// the parts are joined. Each record's room counts its fixed text (at most 64 bytes beside
// each field's name), its texts and its numbers.
void SymbolsOfSource(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t s,
                     const std::vector<std::size_t>& definitionNumbers, SymbolParts& out) {
    const SourceEntry& e = sources[s];
    if (!e.read) return;
    std::string file;
    AppendJson(file, e.sourceRel);
    // Each list is written in room made for 160 bytes a record, grown when a
    // record's room (the longest it can be) does not fit, and then cut to what was
    // written: the run's records are held until the end.
    SymbolParts& room = out;
    room.source.Clear();
    room.definitions.Clear();
    room.calls.Clear();
    room.loads.Clear();
    room.globals.Clear();
    room.definitions.Reserve(160 * e.facts.definitions.size());
    room.calls.Reserve(160 * e.facts.calls.size());
    room.loads.Reserve(160 * e.facts.loads.size());
    room.globals.Reserve(160 * e.facts.globals.size());

    const JsonNames names(e.facts.definitions);

    {
        Record o(room.source, 64 + file.size() + JsonRoom(e.pageRel) + kNumberRoom + JsonRoom(e.facts.description));
        o << ",\n  {\"file\":"sv;
        o.Text(file) << ",\"page\":"sv;
        o.Json(e.pageRel) << ",\"lines\":"sv;
        o.Number(e.facts.lines) << ",\"description\":"sv;
        o.Json(e.facts.description) << '}';
    }

    for (std::size_t n = 0; n < e.facts.definitions.size(); ++n) {
        const lisp::Definition& d = e.facts.definitions[n];
        Record o(room.definitions, 128 + names[n].size() + file.size() + kNumberRoom + NamesRoom(d.arguments) +
                                      NamesRoom(d.locals));
        o << ",\n  {\"name\":"sv;
        o.Text(names[n]);
        if (d.command) {
            o << ",\"kind\":\"command\",\"file\":"sv;
        } else {
            o << ",\"kind\":\"function\",\"file\":"sv;
        }
        o.Text(file) << ",\"line\":"sv;
        o.Number(d.line) << ",\"arguments\":"sv;
        o.Names(d.arguments) << ",\"locals\":"sv;
        o.Names(d.locals);
        if (d.quoted) o << ",\"quoted\":true"sv;
        o << '}';
    }

    for (std::size_t n = 0; n < e.facts.calls.size(); ++n) {
        if (!links.Listed(s, n)) continue;
        const lisp::Call& c = e.facts.calls[n];
        // A name defined once is read from the call's link, beside the calls (a large
        // run's definition lists are all over memory).
        const CallLink& link = links.Link(s, n);
        const DefinitionList* const defs = link.definitions == 1 ? nullptr : links.CallTargets(s, n);
        const std::string_view caller = names.Caller(c.caller);
        Record o(room.calls, 64 + JsonRoom(c.name) + file.size() + kNumberRoom + caller.size() +
                                (kNumberRoom + 1) * (defs ? defs->size() : 1));
        o.Use(c.name, file, c.line, caller) << ",\"definitions\":["sv;
        if (link.definitions == 1) {
            o.Number(definitionNumbers[link.source] + link.definition);
        } else if (defs) {
            for (std::size_t k = 0; k < defs->size(); ++k) {
                if (k) o << ',';
                o.Number(definitionNumbers[(*defs)[k].source] + (*defs)[k].definition);
            }
        }
        o << "]}"sv;
    }

    for (std::size_t l = 0; l < e.facts.loads.size(); ++l) {
        const lisp::Load& load = e.facts.loads[l];
        const std::size_t target = links.LoadTarget(s, l);
        const std::string_view caller = names.Caller(load.caller);
        const std::string_view targetRel = target == kNone ? std::string_view() : sources[target].sourceRel;
        Record o(room.loads, 96 + JsonRoom(load.name) + file.size() + kNumberRoom + caller.size() + JsonRoom(targetRel));
        o.Use(load.name, file, load.line, caller);
        if (load.autoload) {
            o << ",\"autoload\":true,\"target\":"sv;
        } else {
            o << ",\"autoload\":false,\"target\":"sv;
        }
        if (target == kNone) {
            o << "null"sv;
        } else {
            o.Json(targetRel);
        }
        o << '}';
    }

    for (const lisp::Global& g : e.facts.globals) {
        const std::string_view caller = names.Caller(g.definition);
        Record o(room.globals, 80 + JsonRoom(g.name) + file.size() + kNumberRoom + caller.size());
        o.Use(g.name, file, g.line, caller);
        if (g.conventional) {
            o << ",\"conventional\":true}"sv;
        } else {
            o << ",\"conventional\":false}"sv;
        }
    }
    room.source.ShrinkToFit();
    room.definitions.ShrinkToFit();
    room.calls.ShrinkToFit();
    room.loads.ShrinkToFit();
    room.globals.ShrinkToFit();
}

std::vector<std::string_view> SymbolsJsonPieces(const std::vector<SymbolParts>& parts) {
    static const JsonRecords SymbolParts::*const kLists[] = {&SymbolParts::source, &SymbolParts::definitions,
                                                             &SymbolParts::calls, &SymbolParts::loads,
                                                             &SymbolParts::globals};
    static constexpr std::string_view kNames[] = {"sources", "definitions", "calls", "loads", "globals"};
    std::vector<std::string_view> pieces;
    pieces.reserve(parts.size() * std::size(kLists) + 32);
    pieces.push_back("{\"format\":\"tarnwick-symbols\",\"version\":1");
    for (std::size_t k = 0; k < std::size(kLists); ++k) {
        pieces.push_back(",\n\"");
        pieces.push_back(kNames[k]);
        pieces.push_back("\":[");
        bool first = true;
        for (const SymbolParts& part : parts) {
            const JsonRecords& records = part.*kLists[k];
            if (records.empty()) continue;
            // The list's first record loses its comma.
            pieces.push_back(records.View().substr(first ? 1 : 0));
            first = false;
        }
        pieces.push_back(first ? "]" : "\n]");
    }
    pieces.push_back("\n}\n");
    return pieces;
}

}  // namespace tarnwick::site
