// symbols.json: the run's definitions, call sites, loads and globals for other tools,
// one record a line, in site order (by page path, then by place in the source).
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

void Caller(std::string& out, const SourceEntry& e, std::size_t definition) {
    out += ",\"in\":"sv;
    if (definition == lisp::kNoDefinition) {
        out += "null"sv;
    } else {
        AppendJson(out, e.facts.definitions[definition].name);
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
    out.calls.reserve(e.facts.calls.size() * (60 + file.size()));
    out.globals.reserve(e.facts.globals.size() * (60 + file.size()));

    out.source += ",\n  {\"file\":" + file;
    Field(out.source, "page", e.pageRel);
    Number(out.source, "lines", e.facts.lines);
    Field(out.source, "description", e.facts.description);
    out.source += '}';

    for (const lisp::Definition& d : e.facts.definitions) {
        std::string& o = out.definitions;
        o += ",\n  {\"name\":"sv;
        AppendJson(o, d.name);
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
        Caller(o, e, c.caller);
        o += ",\"definitions\":["sv;
        if (const auto* defs = links.CallTargets(s, n)) {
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
        Caller(o, e, load.caller);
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
        Caller(o, e, g.definition);
        o += g.conventional ? ",\"conventional\":true}"sv : ",\"conventional\":false}"sv;
    }
}

std::string SymbolsJson(const std::vector<SymbolParts>& parts) {
    std::size_t size = 256;
    for (const SymbolParts& p : parts) {
        size += p.source.size() + p.definitions.size() + p.calls.size() + p.loads.size() + p.globals.size();
    }
    std::string out;
    out.reserve(size);
    out += "{\"format\":\"tarnwick-symbols\",\"version\":1"sv;
    const auto list = [&](std::string_view name, std::string SymbolParts::*member) {
        out += ",\n\""sv;
        out += name;
        out += "\":["sv;
        bool first = true;
        for (const SymbolParts& p : parts) {
            const std::string& records = p.*member;
            if (records.empty()) continue;
            out.append(records, first ? 1 : 0);  // the first record without its comma
            first = false;
        }
        out += first ? "]"sv : "\n]"sv;
    };
    list("sources", &SymbolParts::source);
    list("definitions", &SymbolParts::definitions);
    list("calls", &SymbolParts::calls);
    list("loads", &SymbolParts::loads);
    list("globals", &SymbolParts::globals);
    out += "\n}\n"sv;
    return out;
}

}  // namespace tarnwick::site
