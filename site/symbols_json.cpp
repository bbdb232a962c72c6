// symbols.json: the run's definitions, call sites, loads and globals for other tools,
// one record a line, in site order (by page path, then by place in the source).
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "site_model.hpp"
#include "site_text.hpp"

using namespace std::string_view_literals;

namespace tarnwick::site {

namespace {

void Names(std::string& out, const std::vector<std::string>& names) {
    out += '[';
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (n) out += ',';
        AppendJson(out, names[n]);
    }
    out += ']';
}

void Field(std::string& out, std::string_view name, std::string_view text) {
    out += ",\""sv;
    out += name;
    out += "\":"sv;
    AppendJson(out, text);
}

void Number(std::string& out, std::string_view name, std::size_t n) {
    out += ",\""sv;
    out += name;
    out += "\":"sv;
    AppendNumber(out, n);
}

// A source's definition names as JSON strings, made once for all the records that name
// them: name n is text[ends[n - 1], ends[n]).
struct JsonNames {
    std::string text;
    std::vector<std::size_t> ends;

    explicit JsonNames(const std::vector<lisp::Definition>& definitions) {
        ends.reserve(definitions.size());
        for (const lisp::Definition& d : definitions) {
            AppendJson(text, d.name);
            ends.push_back(text.size());
        }
    }
    std::string_view operator[](std::size_t n) const {
        const std::size_t begin = n == 0 ? 0 : ends[n - 1];
        return std::string_view(text).substr(begin, ends[n] - begin);
    }
};

void Caller(std::string& out, const JsonNames& names, std::size_t definition) {
    out += ",\"in\":"sv;
    if (definition == lisp::kNoDefinition) {
        out += "null"sv;
    } else {
        out += names[definition];
    }
}

}  // namespace

std::vector<std::size_t> DefinitionNumbers(const std::vector<SourceEntry>& sources) {
    std::vector<std::size_t> first(sources.size() + 1, 0);
    for (std::size_t s = 0; s < sources.size(); ++s) first[s + 1] = first[s] + sources[s].facts.definitions.size();
    return first;
}

// Each record is written as ",\n  {...}"; the list's first record loses its comma when
// the parts are joined.
void SymbolsOfSource(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t s,
                     const std::vector<std::size_t>& definitionNumbers, SymbolParts& out) {
    const SourceEntry& e = sources[s];
    if (!e.read) return;
    std::string file;
    AppendJson(file, e.sourceRel);
    // About what each record takes, so that the texts are not copied as they grow.
    out.definitions.reserve(e.facts.definitions.size() * (100 + file.size()));
    std::size_t listed = 0;
    for (std::size_t n = 0; n < e.facts.calls.size(); ++n) listed += links.Listed(s, n);
    out.calls.reserve(listed * (60 + file.size()));
    out.globals.reserve(e.facts.globals.size() * (60 + file.size()));

    const JsonNames names(e.facts.definitions);

    out.source += ",\n  {\"file\":" + file;
    Field(out.source, "page", e.pageRel);
    Number(out.source, "lines", e.facts.lines);
    Field(out.source, "description", e.facts.description);
    out.source += '}';

    for (std::size_t n = 0; n < e.facts.definitions.size(); ++n) {
        const lisp::Definition& d = e.facts.definitions[n];
        std::string& o = out.definitions;
        o += ",\n  {\"name\":"sv;
        o += names[n];
        o += d.command ? ",\"kind\":\"command\",\"file\":"sv : ",\"kind\":\"function\",\"file\":"sv;
        o += file;
        Number(o, "line", d.line);
        o += ",\"arguments\":"sv;
        Names(o, d.arguments);
        o += ",\"locals\":"sv;
        Names(o, d.locals);
        if (d.quoted) o += ",\"quoted\":true"sv;
        o += '}';
    }

    for (std::size_t n = 0; n < e.facts.calls.size(); ++n) {
        if (!links.Listed(s, n)) continue;
        const lisp::Call& c = e.facts.calls[n];
        std::string& o = out.calls;
        o += ",\n  {\"name\":"sv;
        AppendJson(o, c.name);
        o += ",\"file\":"sv;
        o += file;
        Number(o, "line", c.line);
        Caller(o, names, c.caller);
        o += ",\"definitions\":["sv;
        // A name defined once is read from the call's link, beside the calls (a large
        // run's definition lists are all over memory).
        const CallLink& link = links.Link(s, n);
        if (link.definitions == 1) {
            AppendNumber(o, definitionNumbers[link.source] + link.definition);
        } else if (const auto* defs = links.CallTargets(s, n)) {
            for (std::size_t k = 0; k < defs->size(); ++k) {
                if (k) o += ',';
                AppendNumber(o, definitionNumbers[(*defs)[k].source] + (*defs)[k].definition);
            }
        }
        o += "]}"sv;
    }

    for (std::size_t l = 0; l < e.facts.loads.size(); ++l) {
        const lisp::Load& load = e.facts.loads[l];
        std::string& o = out.loads;
        o += ",\n  {\"name\":"sv;
        AppendJson(o, load.name);
        o += ",\"file\":"sv;
        o += file;
        Number(o, "line", load.line);
        Caller(o, names, load.caller);
        o += load.autoload ? ",\"autoload\":true,\"target\":"sv : ",\"autoload\":false,\"target\":"sv;
        const std::size_t target = links.LoadTarget(s, l);
        if (target == kNone) {
            o += "null"sv;
        } else {
            AppendJson(o, sources[target].sourceRel);
        }
        o += '}';
    }

    for (const lisp::Global& g : e.facts.globals) {
        std::string& o = out.globals;
        o += ",\n  {\"name\":"sv;
        AppendJson(o, g.name);
        o += ",\"file\":"sv;
        o += file;
        Number(o, "line", g.line);
        Caller(o, names, g.definition);
        o += g.conventional ? ",\"conventional\":true}"sv : ",\"conventional\":false}"sv;
    }
}

std::vector<std::string_view> SymbolsJsonPieces(const std::vector<SymbolParts>& parts) {
    static const std::string SymbolParts::*const kLists[] = {&SymbolParts::source, &SymbolParts::definitions,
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
            const std::string& records = part.*kLists[k];
            if (records.empty()) continue;
            // The list's first record loses its comma.
            pieces.push_back(std::string_view(records).substr(first ? 1 : 0));
            first = false;
        }
        pieces.push_back(first ? "]" : "\n]");
    }
    pieces.push_back("\n}\n");
    return pieces;
}

}  // namespace tarnwick::site
