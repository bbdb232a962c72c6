// symbols.json: the run's definitions, call sites, loads and globals for other tools,
// one record a line, in site order (by page path, then by place in the source).
#include "site_model.hpp"
#include "site_text.hpp"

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
    out += ",\"";
    out += name;
    out += "\":";
    AppendJson(out, text);
}

void Number(std::string& out, std::string_view name, std::size_t n) {
    out += ",\"";
    out += name;
    out += "\":" + std::to_string(n);
}

void Caller(std::string& out, const SourceEntry& e, std::size_t definition) {
    out += ",\"in\":";
    if (definition == lisp::kNoDefinition) {
        out += "null";
    } else {
        AppendJson(out, e.facts.definitions[definition].name);
    }
}

// Closes the previous record of a list and opens the next.
void Next(std::string& out, bool& first) {
    out += first ? "\n  " : ",\n  ";
    first = false;
}

void EndList(std::string& out, bool first) { out += first ? "]" : "\n]"; }

}  // namespace

std::string SymbolsJson(const std::vector<SourceEntry>& sources, const LinkTable& links) {
    // Each definition's number in the "definitions" list.
    std::vector<std::size_t> firstDefinition(sources.size() + 1, 0);
    for (std::size_t s = 0; s < sources.size(); ++s) {
        firstDefinition[s + 1] = firstDefinition[s] + sources[s].facts.definitions.size();
    }

    std::string out = "{\"format\":\"tarnwick-symbols\",\"version\":1,\n\"sources\":[";
    bool first = true;
    for (const SourceEntry& e : sources) {
        if (!e.read) continue;
        Next(out, first);
        out += "{\"file\":";
        AppendJson(out, e.sourceRel);
        Field(out, "page", e.pageRel);
        Number(out, "lines", e.facts.lines);
        Field(out, "description", e.facts.description);
        out += '}';
    }
    EndList(out, first);

    out += ",\n\"definitions\":[";
    first = true;
    for (const SourceEntry& e : sources) {
        for (const lisp::Definition& d : e.facts.definitions) {
            Next(out, first);
            out += "{\"name\":";
            AppendJson(out, d.name);
            Field(out, "kind", d.command ? "command" : "function");
            Field(out, "file", e.sourceRel);
            Number(out, "line", d.line);
            out += ",\"arguments\":";
            Names(out, d.arguments);
            out += ",\"locals\":";
            Names(out, d.locals);
            if (d.quoted) out += ",\"quoted\":true";
            out += '}';
        }
    }
    EndList(out, first);

    out += ",\n\"calls\":[";
    first = true;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const SourceEntry& e = sources[s];
        for (std::size_t n = 0; n < e.facts.calls.size(); ++n) {
            const lisp::Call& c = e.facts.calls[n];
            if (!links.Listed(s, n)) continue;
            Next(out, first);
            out += "{\"name\":";
            AppendJson(out, c.name);
            Field(out, "file", e.sourceRel);
            Number(out, "line", c.line);
            Caller(out, e, c.caller);
            out += ",\"definitions\":[";
            if (const auto* defs = links.CallTargets(s, n)) {
                for (std::size_t n = 0; n < defs->size(); ++n) {
                    if (n) out += ',';
                    out += std::to_string(firstDefinition[(*defs)[n].source] + (*defs)[n].definition);
                }
            }
            out += "]}";
        }
    }
    EndList(out, first);

    out += ",\n\"loads\":[";
    first = true;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const SourceEntry& e = sources[s];
        for (std::size_t l = 0; l < e.facts.loads.size(); ++l) {
            const lisp::Load& load = e.facts.loads[l];
            Next(out, first);
            out += "{\"name\":";
            AppendJson(out, load.name);
            Field(out, "file", e.sourceRel);
            Number(out, "line", load.line);
            Caller(out, e, load.caller);
            out += load.autoload ? ",\"autoload\":true" : ",\"autoload\":false";
            out += ",\"target\":";
            const std::size_t target = links.LoadTarget(s, l);
            if (target == kNone) {
                out += "null";
            } else {
                AppendJson(out, sources[target].sourceRel);
            }
            out += '}';
        }
    }
    EndList(out, first);

    out += ",\n\"globals\":[";
    first = true;
    for (const SourceEntry& e : sources) {
        for (const lisp::Global& g : e.facts.globals) {
            Next(out, first);
            out += "{\"name\":";
            AppendJson(out, g.name);
            Field(out, "file", e.sourceRel);
            Number(out, "line", g.line);
            Caller(out, e, g.definition);
            out += g.conventional ? ",\"conventional\":true}" : ",\"conventional\":false}";
        }
    }
    EndList(out, first);
    out += "\n}\n";
    return out;
}

}  // namespace tarnwick::site
