// The notes on a page: a call links to its definition's line (or, for a name defined
// more than once, to the list on the index), a load to the page it names, a leaking
// global gets a class and a title, and a definition's line ends with the places that
// use it, collapsed into a popover.
#include "site_pages.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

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
    e.definitionNames.clear();
    e.definitionKeys.clear();
    e.definitionNames.reserve(e.facts.definitions.size());
    e.definitionKeys.reserve(e.facts.definitions.size());
    for (const lisp::Definition& d : e.facts.definitions) {
        e.definitionKeys.push_back(lisp::NameKey(d.name));
        AppendHtml(e.definitionNames.emplace_back(), d.name);
    }
}

std::string_view TextArena::Keep(std::string_view text) {
    // An empty text needs no room (and before the first block there is none to copy to).
    if (text.empty()) return {};
    if (text.size() > m_left) {
        const std::size_t size = std::max(kBlock, text.size());
        m_blocks.push_back(std::make_unique<char[]>(size));
        m_at = m_blocks.back().get();
        m_left = size;
    }
    char* kept = m_at;
    std::memcpy(kept, text.data(), text.size());
    m_at += text.size();
    m_left -= text.size();
    return {kept, text.size()};
}

void TextArena::Clear() {
    // The first block is at least kBlock long, and reused from its start.
    if (m_blocks.size() > 1) m_blocks.resize(1);
    m_at = m_blocks.empty() ? nullptr : m_blocks.front().get();
    m_left = m_blocks.empty() ? 0 : kBlock;
}

namespace {

// The hrefs from one page to the others and the titles of links to them, each made
// once per page and kept in the page's arena. A worker's table is reused from page to
// page: an entry counts only when it carries the page's stamp.
class Hrefs {
public:
    Hrefs(const std::vector<SourceEntry>& sources, std::size_t from, TextArena& arena)
        : m_sources(sources), m_from(from), m_arena(arena), m_stamp(s_stamps.fetch_add(1) + 1) {
        if (t_made.size() < sources.size()) t_made.resize(sources.size());
    }

    struct Target {
        std::uint64_t stamp = 0;
        std::string_view href;   // the page, relative to this one
        std::string_view title;  // "defined in SOURCE:"
    };
    const Target& To(std::size_t target) {
        Target& t = t_made[target];
        if (t.stamp != m_stamp) {
            t.stamp = m_stamp;
            m_scratch.clear();
            AppendRelativePath(m_scratch, m_sources[m_from].pageHref, m_sources[target].pageHref);
            t.href = m_arena.Keep(m_scratch);
            m_scratch.assign("defined in ");
            m_scratch += m_sources[target].sourceRel;
            m_scratch += ':';
            t.title = m_arena.Keep(m_scratch);
        }
        return t;
    }
    // "HREF#LLINE" of a target's line, in the scratch text (valid up to the next call).
    std::string_view Line(std::size_t target, std::uint32_t line) {
        const Target& t = To(target);
        m_scratch.assign(t.href);
        m_scratch += "#L";
        AppendNumber(m_scratch, line);
        return m_scratch;
    }
    // The title of a link to a target's line, in the scratch text.
    std::string_view Title(std::size_t target, std::uint32_t line) {
        const Target& t = To(target);
        m_scratch.assign(t.title);
        AppendNumber(m_scratch, line);
        return m_scratch;
    }

private:
    static inline std::atomic<std::uint64_t> s_stamps{0};
    static inline thread_local std::vector<Target> t_made;
    const std::vector<SourceEntry>& m_sources;
    std::size_t m_from;
    TextArena& m_arena;
    std::uint64_t m_stamp;
    std::string m_scratch;
};

}  // namespace

html5::Annotations PageNotes(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t n,
                             std::string_view text, TextArena& arena) {
    const SourceEntry& e = sources[n];
    const lisp::SourceFacts& facts = e.facts;
    Hrefs hrefs(sources, n, arena);
    html5::Annotations notes;
    notes.tokens.reserve(facts.globals.size() + facts.loads.size() + facts.calls.size() / 2);

    std::string scratch;
    AppendRelativePath(scratch, e.pageRel, "index.html");
    std::string index;
    AppendHref(index, scratch);
    // Calls of one name defined several times share their href and title.
    std::string_view lastHref, lastTitle;
    std::uint32_t lastDuplicate = 0;
    bool anyDuplicate = false;
    for (std::size_t c = 0; c < facts.calls.size(); ++c) {
        const CallLink& link = links.Link(n, c);
        if (link.definitions == 0) continue;
        html5::TokenNote& note = notes.tokens.emplace_back();
        note.offset = facts.calls[c].offset;
        if (link.definitions == 1) {
            note.href = arena.Keep(hrefs.Line(link.source, link.line));
            note.title = arena.Keep(hrefs.Title(link.source, link.line));
        } else {
            if (!anyDuplicate || link.duplicate != lastDuplicate) {
                scratch.assign(index);
                scratch += "#dup-";
                AppendNumber(scratch, link.duplicate);
                lastHref = arena.Keep(scratch);
                scratch.assign("defined ");
                AppendNumber(scratch, link.definitions);
                scratch += " times";
                lastTitle = arena.Keep(scratch);
                lastDuplicate = link.duplicate;
                anyDuplicate = true;
            }
            note.href = lastHref;
            note.title = lastTitle;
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
                scratch.assign("loads ");
                scratch += sources[target].sourceRel;
                note.title = arena.Keep(scratch);
            }
            notes.tokens.push_back(note);
        }
    }

    for (const lisp::Global& g : facts.globals) {
        html5::TokenNote note;
        note.offset = g.offset;
        note.extraClass = g.conventional ? "gc" : "gl";
        scratch.assign(g.conventional ? "global by convention: not local to " : "global: not local to ");
        scratch += facts.definitions[g.definition].name;
        note.title = arena.Keep(scratch);
        notes.tokens.push_back(note);
    }

    for (std::size_t d = 0; d < facts.definitions.size(); ++d) {
        const std::vector<CallRef>& uses = links.UsedIn(n, d);
        if (uses.empty()) continue;
        std::string html;
        html.reserve(160 + uses.size() * 64);
        html += "<button type=\"button\" class=\"used\" popovertarget=\"used-";
        AppendNumber(html, facts.definitions[d].offset);
        html += "\">used in ";
        AppendNumber(html, uses.size());
        html += "</button><span class=\"used-list\" popover id=\"used-";
        AppendNumber(html, facts.definitions[d].offset);
        html += "\">";
        for (const CallRef& use : uses) {
            html += "<a href=\"";
            html += hrefs.Line(use.source, use.line);
            html += "\">";
            html += sources[use.source].sourceRelHtml;
            html += ':';
            AppendNumber(html, use.line);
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
