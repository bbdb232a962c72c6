// The notes on a page: a call links to its definition's line (or, for a name defined
// more than once, to the list on the index), a load to the page it names, a leaking
// global gets a class and a title, and a definition's line ends with the places that
// use it, collapsed into a popover.
#include "site_pages.hpp"

#include <unordered_map>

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

void PrepareTexts(SourceEntry& e) {
    e.pageHref.clear();
    AppendHref(e.pageHref, e.pageRel);
    e.sourceRelHtml.clear();
    AppendHtml(e.sourceRelHtml, e.sourceRel);
    e.definitionPlaces.clear();
    e.definitionNames.clear();
    e.definitionKeys.clear();
    for (const lisp::Definition& d : e.facts.definitions) {
        e.definitionKeys.push_back(lisp::NameKey(d.name));
        e.definitionPlaces.push_back(e.sourceRel + ":" + std::to_string(d.line));
        AppendHtml(e.definitionNames.emplace_back(), d.name);
    }
}

namespace {

// The hrefs from one page to the others and the titles of links to them, each made
// once per page.
class Hrefs {
public:
    Hrefs(const std::vector<SourceEntry>& sources, std::size_t from) : m_sources(sources), m_from(from) {}

    struct Target {
        std::string href;   // the page, relative to this one
        std::string title;  // "defined in SOURCE:"
    };
    const Target& To(std::size_t target) {
        auto [it, fresh] = m_made.try_emplace(target);
        if (fresh) {
            it->second.href = RelativePath(m_sources[m_from].pageHref, m_sources[target].pageHref);
            it->second.title = "defined in " + m_sources[target].sourceRel + ":";
        }
        return it->second;
    }
    void Line(std::string& out, std::size_t target, std::uint32_t line) {
        out += To(target).href;
        out += "#L";
        AppendNumber(out, line);
    }
    static void AppendNumber(std::string& out, std::uint32_t n) {
        char digits[12];
        char* end = digits + sizeof digits;
        char* p = end;
        do {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        out.append(p, end);
    }

private:
    const std::vector<SourceEntry>& m_sources;
    std::size_t m_from;
    std::unordered_map<std::size_t, Target> m_made;
};

}  // namespace

html5::Annotations PageNotes(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t n,
                             std::string_view text) {
    const SourceEntry& e = sources[n];
    const lisp::SourceFacts& facts = e.facts;
    Hrefs hrefs(sources, n);
    html5::Annotations notes;
    notes.tokens.reserve(facts.globals.size() + facts.loads.size() + facts.calls.size() / 2);

    std::string index;
    AppendHref(index, RelativePath(e.pageRel, "index.html"));
    for (std::size_t c = 0; c < facts.calls.size(); ++c) {
        const CallLink& link = links.Link(n, c);
        if (link.definitions == 0) continue;
        html5::TokenNote& note = notes.tokens.emplace_back();
        note.offset = facts.calls[c].offset;
        if (link.definitions == 1) {
            const Hrefs::Target& target = hrefs.To(link.source);
            note.href.reserve(target.href.size() + 8);
            note.href = target.href;
            note.href += "#L";
            Hrefs::AppendNumber(note.href, link.line);
            note.title.reserve(target.title.size() + 6);
            note.title = target.title;
            Hrefs::AppendNumber(note.title, link.line);
        } else {
            note.href = index + "#dup-" + std::to_string(link.duplicate);
            note.title = "defined " + std::to_string(link.definitions) + " times";
        }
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
                    note.href = hrefs.To(target).href;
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
        const std::string id = "used-" + std::to_string(facts.definitions[d].offset);
        std::string html;
        html.reserve(160 + uses.size() * 64);
        html += "<button type=\"button\" class=\"used\" popovertarget=\"" + id + "\">used in " +
                std::to_string(uses.size()) + "</button><span class=\"used-list\" popover id=\"" + id + "\">";
        for (const CallRef& use : uses) {
            html += "<a href=\"";
            hrefs.Line(html, use.source, use.line);
            html += "\">";
            html += sources[use.source].sourceRelHtml;
            html += ':';
            Hrefs::AppendNumber(html, use.line);
            if (use.caller != lisp::kNoDefinition) {
                html += " (";
                html += use.callerName ? *use.callerName : sources[use.source].definitionNames[use.caller];
                html += ')';
            }
            html += "</a>";
        }
        html += "</span>";
        notes.lines.push_back({facts.definitions[d].line, std::move(html)});
    }
    return notes;
}

}  // namespace tarnwick::site
