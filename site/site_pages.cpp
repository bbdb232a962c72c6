// The notes on a page: a call links to its definition's line (or, for a name defined
// more than once, to the list on the index), a load to the page it names, a leaking
// global gets a class and a title, and a definition's line ends with the places that
// use it, collapsed into a popover.
#include "site_pages.hpp"

#include "site_text.hpp"

namespace tarnwick::site {

const std::string_view kNoteStyle =
    ".gl,.gc{text-decoration:underline wavy;text-underline-offset:.2em}.gc{text-decoration-style:dotted}"
    ".ml{text-decoration:underline dashed}"
    "button.used{font:inherit;font-size:.8em;margin-left:1.5em;padding:0 .4em;border:1px solid currentColor;"
    "border-radius:.6em;background:transparent;color:inherit;cursor:pointer}"
    ".used-list{max-width:40em;padding:.6em 1em;border:1px solid currentColor;background:Canvas;color:CanvasText}"
    ".used-list a{display:block}"
    "@media print{button.used{display:none}}";

namespace {

std::string LineHref(const std::vector<SourceEntry>& sources, std::size_t from, std::size_t to, std::uint32_t line) {
    std::string href;
    AppendHref(href, RelativePath(sources[from].pageRel, sources[to].pageRel));
    return href + "#L" + std::to_string(line);
}

std::string Place(const SourceEntry& e, std::uint32_t line) { return e.sourceRel + ":" + std::to_string(line); }

}  // namespace

html5::Annotations PageNotes(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t n,
                             std::string_view text) {
    const SourceEntry& e = sources[n];
    const lisp::SourceFacts& facts = e.facts;
    html5::Annotations notes;
    notes.tokens.reserve(facts.globals.size() + facts.loads.size() + facts.calls.size() / 4);

    for (std::size_t c = 0; c < facts.calls.size(); ++c) {
        const lisp::Call& call = facts.calls[c];
        const auto* defs = links.CallTargets(n, c);
        if (!defs) continue;
        html5::TokenNote note;
        note.offset = call.offset;
        if (defs->size() == 1) {
            const DefinitionRef& d = defs->front();
            note.href = DefinitionHref(sources, e.pageRel, d);
            note.title = "defined in " + Place(sources[d.source], sources[d.source].facts.definitions[d.definition].line);
        } else {
            AppendHref(note.href, RelativePath(e.pageRel, "index.html"));
            const DefinitionRef& d = defs->front();
            note.href += "#dup-" + std::to_string(links.DuplicateId(lisp::NameKey(sources[d.source].facts.definitions[d.definition].name)));
            note.title = "defined " + std::to_string(defs->size()) + " times";
        }
        notes.tokens.push_back(std::move(note));
    }

    for (std::size_t l = 0; l < facts.loads.size(); ++l) {
        const lisp::Load& load = facts.loads[l];
        const std::size_t target = links.LoadTarget(n, l);
        for (std::size_t p = 0; p < load.pieces.size(); ++p) {
            html5::TokenNote note;
            note.offset = load.pieces[p];
            if (target == kNone) {
                note.extraClass = "ml";
                note.title = "no source of this run";
            } else {
                const std::size_t end = p + 1 < load.pieces.size() ? load.pieces[p + 1] : load.end;
                // A link cannot span lines; a string over lines keeps only the title.
                const std::string_view piece = text.substr(load.pieces[p], end - load.pieces[p]);
                if (piece.find('\n') == std::string_view::npos) {
                    AppendHref(note.href, RelativePath(e.pageRel, sources[target].pageRel));
                    if (note.href.empty()) note.href = "#L1";
                }
                note.title = "loads " + sources[target].sourceRel;
            }
            notes.tokens.push_back(std::move(note));
        }
    }

    for (const lisp::Global& g : facts.globals) {
        html5::TokenNote note;
        note.offset = g.offset;
        note.extraClass = g.conventional ? "gc" : "gl";
        note.title = std::string(g.conventional ? "global by convention" : "global") + ": not local to " +
                     facts.definitions[g.definition].name;
        notes.tokens.push_back(std::move(note));
    }

    for (std::size_t d = 0; d < facts.definitions.size(); ++d) {
        const std::vector<CallRef>& uses = links.UsedIn(n, d);
        if (uses.empty()) continue;
        const lisp::Definition& def = facts.definitions[d];
        const std::string id = "used-" + std::to_string(def.offset);
        std::string html = "<button type=\"button\" class=\"used\" popovertarget=\"" + id + "\">used in " +
                           std::to_string(uses.size()) + "</button><span class=\"used-list\" popover id=\"" + id + "\">";
        for (const CallRef& use : uses) {
            const SourceEntry& caller = sources[use.source];
            const std::uint32_t line = caller.facts.calls[use.call].line;
            html += "<a href=\"" + LineHref(sources, n, use.source, line) + "\">";
            AppendHtml(html, Place(caller, line));
            const std::size_t in = caller.facts.calls[use.call].caller;
            if (in != lisp::kNoDefinition) {
                html += " (";
                AppendHtml(html, caller.facts.definitions[in].name);
                html += ')';
            }
            html += "</a>";
        }
        html += "</span>";
        notes.lines.push_back({def.line, std::move(html)});
    }
    return notes;
}

}  // namespace tarnwick::site
