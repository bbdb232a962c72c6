// The notes on a page: a call links to its definition's line (or, for a name defined
// more than once, to the list on the index), a load to the page it names, a leaking
// global gets a class and a title, and a definition's line ends with the places that
// use it, collapsed into a popover.
#include "site_pages.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>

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
    e.definitionHashes.clear();
    e.definitionNames.reserve(e.facts.definitions.size());
    e.definitionKeys.reserve(e.facts.definitions.size());
    e.definitionHashes.reserve(e.facts.definitions.size());
    e.definesBuiltin = false;
    for (const lisp::Definition& d : e.facts.definitions) {
        e.definesBuiltin = e.definesBuiltin || d.builtin;
        e.definitionHashes.push_back(MakeNameKey(e.definitionKeys.emplace_back(d.name)));
        if (HtmlPlain(d.name)) {
            e.definitionNames.emplace_back(d.name);
        } else {
            AppendHtml(e.definitionNames.emplace_back(), d.name);
        }
    }
}

void TextArena::Grow(std::size_t more) {
    const std::size_t made = static_cast<std::size_t>(m_at - m_start);
    const std::size_t needed = made + more;
    // A kept block that is free and long enough, else a new one twice what the text
    // needs, so that a long text moves a few times, not at each piece. Its bytes are
    // not cleared: only what is written is read.
    std::size_t pick = m_used;
    while (pick < m_blocks.size() && m_blocks[pick].size < needed) ++pick;
    if (pick == m_blocks.size()) {
        const std::size_t size = std::max(kBlock, 2 * needed);
        m_blocks.push_back({std::unique_ptr<char[]>(new char[size]), size});
    }
    std::swap(m_blocks[m_used], m_blocks[pick]);
    Block& block = m_blocks[m_used++];
    if (made != 0) std::memcpy(block.bytes.get(), m_start, made);
    m_start = block.bytes.get();
    m_at = m_start + made;
    m_left = block.size - made;
}

void TextArena::PutNumber(std::uint64_t n) {
    char digits[24];
    char* const end = digits + sizeof digits;
    const char* const p = DecimalDigits(n, end);
    Put(std::string_view(p, static_cast<std::size_t>(end - p)));
}

void TextArena::Clear() {
    // Each block is reused from its start, the first at once.
    m_used = m_blocks.empty() ? 0 : 1;
    m_at = m_blocks.empty() ? nullptr : m_blocks.front().bytes.get();
    m_start = m_at;
    m_left = m_blocks.empty() ? 0 : m_blocks.front().size;
}

PageNames::PageNames(const std::vector<SourceEntry>& sources) {
    static std::atomic<std::uint64_t> s_ids{0};
    m_id = s_ids.fetch_add(1) + 1;
    std::size_t size = 0;
    for (const SourceEntry& e : sources) size += e.pageHref.size() + e.sourceRel.size() + e.sourceRelHtml.size();
    m_text.reserve(size);
    m_starts.reserve(3 * sources.size() + 1);
    m_plainPlaces.reserve(sources.size());
    m_firstDefinitions.reserve(sources.size() + 1);
    std::size_t definitions = 0;
    for (const SourceEntry& e : sources) {
        for (const std::string* text : {&e.pageHref, &e.sourceRel, &e.sourceRelHtml}) {
            m_starts.push_back(m_text.size());
            m_text += *text;
        }
        m_plainPlaces.push_back(PlainAttribute(e.sourceRel) ? 1 : 0);
        m_firstDefinitions.push_back(definitions);
        definitions += e.facts.definitions.size();
    }
    m_starts.push_back(m_text.size());
    m_firstDefinitions.push_back(definitions);
}

bool PlainAttribute(std::string_view text) noexcept {
    for (const char c : text) {
        if (c == '&' || c == '<' || c == '>' || c == '"') return false;
    }
    return true;
}

namespace {

// The hrefs from one page to the others and the titles of links to them, each made
// once and kept in the worker's own arena. A page's href to another page depends only
// on the page's folder (PutRelativePath), so the table is kept from page to page while
// the run and the folder stay the same (the pages of a folder are next to each other in
// site order); an entry counts only while it carries the stamp of that run's folder. A
// page's link to itself is the empty href, kept in no entry.
class Hrefs {
public:
    Hrefs(const PageNames& names, std::size_t count, std::size_t from, TextArena& arena)
        : m_names(names), m_from(from), m_fromHref(names.Href(from)), m_arena(arena) {
        if (t_made.size() < count) t_made.resize(count);
        const std::string_view folder = m_fromHref.substr(0, m_fromHref.rfind('/') + 1);
        if (t_stamp == 0 || names.Id() != t_names || folder != t_folder) {
            t_stamp = s_stamps.fetch_add(1) + 1;
            t_names = names.Id();
            t_folder.assign(folder);
            t_kept.Clear();
        }
        m_stamp = t_stamp;
        m_pageStamp = s_stamps.fetch_add(1) + 1;
    }

    struct Target {
        std::uint64_t stamp = 0;
        std::string_view href;   // the page, relative to this one
        std::string_view title;  // "defined in SOURCE:"
        // The pieces of a use's link to the page, made when one is first asked for (Use).
        std::uint64_t useStamp = 0;
        std::string_view useOpen;   // "<a href=\"HREF#L"
        std::string_view usePlace;  // "\">PLACE:", the place escaped
    };
    const Target& To(std::size_t target) {
        Target& t = t_made[target];
        if (t.stamp != m_stamp) {
            t.stamp = m_stamp;
            t_kept.Start();
            PutRelativePath(t_folder, m_names.Href(target), [&](std::string_view piece) { t_kept.Put(piece); });
            t.href = t_kept.Finish();
            t_kept.Start();
            t_kept.Put("defined in ");
            t_kept.Put(m_names.Place(target));
            t_kept.Put(':');
            t.title = t_kept.Finish();
        }
        if (target == m_from) {
            m_self = t;
            m_self.href = {};
            return m_self;
        }
        return t;
    }
    // The pieces of a link to a line of a target in a "used in" list, made once while
    // the folder stays the same (a page's link to itself is to "#L...").
    const Target& Use(std::size_t target) {
        To(target);  // the href, which the link's opening holds
        Target& t = t_made[target];
        if (t.useStamp != m_stamp) {
            t.useStamp = m_stamp;
            t_kept.Start();
            t_kept.Put("<a href=\"");
            t_kept.Put(t.href);
            t_kept.Put("#L");
            t.useOpen = t_kept.Finish();
            t_kept.Start();
            t_kept.Put("\">");
            t_kept.Put(m_names.PlaceHtml(target));
            t_kept.Put(':');
            t.usePlace = t_kept.Finish();
        }
        if (target == m_from) {
            m_selfUse = t;
            m_selfUse.useOpen = "<a href=\"#L";
            return m_selfUse;
        }
        return t;
    }
    // The link to a definition of a target, made once for each definition while the
    // folder stays the same (or, for one of this page's own, for this page).
    struct LineLink {
        std::uint64_t stamp = 0;
        std::string_view href;   // "HREF#LLINE"
        std::string_view title;  // "defined in SOURCE:LINE"
        bool plain = false;      // the title holds none of the bytes an attribute escapes
    };
    const LineLink& Definition(std::size_t target, std::size_t definition, std::uint32_t line) {
        const std::size_t k = m_names.FirstDefinition(target) + definition;
        if (t_lines.size() < m_names.Definitions()) t_lines.resize(m_names.Definitions());
        LineLink& made = t_lines[k];
        const std::uint64_t stamp = target == m_from ? m_pageStamp : m_stamp;
        if (made.stamp != stamp) {
            made.stamp = stamp;
            const Target& to = To(target);
            // The href and then the title in one piece of room, the line's number
            // written once and copied.
            t_kept.Start();
            char* o = t_kept.Room(2 + to.href.size() + to.title.size() + 40);
            char* const href = o;
            o = PutBytes(o, to.href);
            o = PutBytes(o, "#L");
            char* const number = o;
            o = PutDecimal(o, line);
            const std::string_view digits(number, static_cast<std::size_t>(o - number));
            made.href = std::string_view(href, static_cast<std::size_t>(o - href));
            char* const title = o;
            o = PutBytes(PutBytes(o, to.title), digits);
            made.title = std::string_view(title, static_cast<std::size_t>(o - title));
            t_kept.Advance(o);
            made.plain = m_names.PlainPlace(target);
        }
        return made;
    }
    // Puts "HREF#LLINE" of a target's line in the arena (between Start and Finish).
    void PutLine(std::size_t target, std::uint32_t line) {
        const std::string_view href = To(target).href;
        m_arena.Put(href);
        m_arena.Put("#L");
        m_arena.PutNumber(line);
    }
    // "HREF#LLINE" of a target's line, kept in the arena.
    std::string_view Line(std::size_t target, std::uint32_t line) {
        To(target);
        m_arena.Start();
        PutLine(target, line);
        return m_arena.Finish();
    }
    // The title of a link to a target's line, kept in the arena.
    std::string_view Title(std::size_t target, std::uint32_t line) {
        const std::string_view title = To(target).title;
        m_arena.Start();
        m_arena.Put(title);
        m_arena.PutNumber(line);
        return m_arena.Finish();
    }

private:
    static inline std::atomic<std::uint64_t> s_stamps{0};
    static inline thread_local std::vector<Target> t_made;
    static inline thread_local std::vector<LineLink> t_lines;  // by definition number
    static inline thread_local std::uint64_t t_stamp = 0;
    static inline thread_local std::uint64_t t_names = 0;  // the run's PageNames (Id)
    static inline thread_local std::string t_folder;       // of the pages the entries are for
    static inline thread_local TextArena t_kept;           // the entries' texts
    const PageNames& m_names;
    std::size_t m_from;
    std::string_view m_fromHref;
    TextArena& m_arena;
    std::uint64_t m_stamp = 0;
    std::uint64_t m_pageStamp = 0;  // of the entries of the page's own definitions
    Target m_self;
    Target m_selfUse;
};

// Whether the notes are in the order of their offsets.
bool InOrder(std::span<const html5::TokenNote> notes) noexcept {
    for (std::size_t k = 1; k < notes.size(); ++k) {
        if (notes[k].offset < notes[k - 1].offset) return false;
    }
    return true;
}

}  // namespace

html5::Annotations PageNotes(const std::vector<SourceEntry>& sources, const PageNames& names, const LinkTable& links,
                             std::size_t n, std::string_view text, TextArena& arena) {
    const SourceEntry& e = sources[n];
    const lisp::SourceFacts& facts = e.facts;
    Hrefs hrefs(names, sources.size(), n, arena);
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
            const Hrefs::LineLink& line = hrefs.Definition(link.source, link.definition, link.line);
            note.href = line.href;
            note.title = line.title;
            note.plain = line.plain;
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
            note.plain = true;  // an href and a count
        }
    }

    // The notes of loads and globals after those of calls; then all of them in the
    // order of their offsets, which the page then need not sort, when each kind is in
    // order (as the reader finds them).
    thread_local std::vector<html5::TokenNote> t_others;
    std::vector<html5::TokenNote>& others = t_others;
    others.clear();
    for (std::size_t l = 0; l < facts.loads.size(); ++l) {
        const lisp::Load& load = facts.loads[l];
        const std::size_t target = links.LoadTarget(n, l);
        for (std::size_t p = 0; p < load.pieces.size(); ++p) {
            html5::TokenNote note;
            note.offset = load.pieces[p];
            if (target == kNone) {
                note.extraClass = "ml";
                note.title = "no source of this run";
                note.plain = true;
            } else {
                const std::size_t end = p + 1 < load.pieces.size() ? load.pieces[p + 1] : load.end;
                // A link cannot span lines; a string over lines keeps only the title.
                const std::string_view piece = text.substr(load.pieces[p], end - load.pieces[p]);
                if (piece.find('\n') == std::string_view::npos) {
                    note.href = hrefs.To(target).href;
                    if (note.href.empty()) note.href = "#L1";
                }
                scratch.assign("loads ");
                scratch += names.Place(target);
                note.title = arena.Keep(scratch);
                note.plain = names.PlainPlace(target);
            }
            others.push_back(note);
        }
    }
    const std::size_t loadNotes = others.size();

    // The globals of one definition share their title.
    std::size_t titled = lisp::kNoDefinition;
    bool titledConventional = false;
    std::string_view title;
    bool plainTitle = false;
    for (const lisp::Global& g : facts.globals) {
        if (g.definition != titled || g.conventional != titledConventional) {
            titled = g.definition;
            titledConventional = g.conventional;
            const std::string& name = facts.definitions[g.definition].name;
            arena.Start();
            arena.Put(g.conventional ? "global by convention: not local to " : "global: not local to ");
            arena.Put(name);
            title = arena.Finish();
            plainTitle = PlainAttribute(name);
        }
        html5::TokenNote& note = others.emplace_back();
        note.offset = g.offset;
        note.extraClass = g.conventional ? "gc" : "gl";
        note.title = title;
        note.plain = plainTitle;
    }

    const std::span<const html5::TokenNote> loadsPart(others.data(), loadNotes);
    const std::span<const html5::TokenNote> globalsPart(others.data() + loadNotes, others.size() - loadNotes);
    const std::size_t calls = notes.tokens.size();
    if (!InOrder(notes.tokens) || !InOrder(loadsPart) || !InOrder(globalsPart)) {
        notes.tokens.insert(notes.tokens.end(), others.begin(), others.end());
    } else {
        // Merged from the back; of notes at one offset, those of calls, loads and
        // globals stay in that order, as a stable sort of all of them would leave them.
        notes.tokens.resize(calls + others.size());
        html5::TokenNote* out = notes.tokens.data() + notes.tokens.size();
        std::size_t a = calls, b = loadsPart.size(), c = globalsPart.size();
        while (b != 0 || c != 0) {
            const std::size_t offsetA = a != 0 ? notes.tokens[a - 1].offset : 0;
            const std::size_t offsetB = b != 0 ? loadsPart[b - 1].offset : 0;
            const std::size_t offsetC = c != 0 ? globalsPart[c - 1].offset : 0;
            if (c != 0 && (b == 0 || offsetC >= offsetB) && (a == 0 || offsetC >= offsetA)) {
                *--out = globalsPart[--c];
            } else if (b != 0 && (a == 0 || offsetB >= offsetA)) {
                *--out = loadsPart[--b];
            } else {
                --a;
                *--out = notes.tokens[a];
            }
        }
    }

    for (std::size_t d = 0; d < facts.definitions.size(); ++d) {
        const std::span<const CallRef> uses = links.UsedIn(n, d);
        if (uses.empty()) continue;
        arena.Start();
        arena.Put("<button type=\"button\" class=\"used\" popovertarget=\"used-");
        arena.PutNumber(facts.definitions[d].offset);
        arena.Put("\">used in ");
        arena.PutNumber(uses.size());
        arena.Put("</button><span class=\"used-list\" popover id=\"used-");
        arena.PutNumber(facts.definitions[d].offset);
        arena.Put("\">");
        // Each use in one piece of room: its texts (the href kept by Hrefs, not in the
        // arena), its line's number made once for both places.
        for (const CallRef& use : uses) {
            const Hrefs::Target& to = hrefs.Use(use.source);
            std::string_view caller;
            if (use.caller != lisp::kNoDefinition) {
                caller = use.callerName ? *use.callerName : sources[use.source].definitionNames[use.caller];
            }
            char* o = arena.Room(48 + to.useOpen.size() + to.usePlace.size() + caller.size());
            o = PutBytes(o, to.useOpen);
            const char* const number = o;
            o = PutDecimal(o, use.line);
            const std::string_view digits(number, static_cast<std::size_t>(o - number));
            o = PutBytes(o, to.usePlace);
            o = PutBytes(o, digits);
            if (use.caller != lisp::kNoDefinition) {
                o = PutBytes(o, " (");
                o = PutBytes(o, caller);
                *o++ = ')';
            }
            o = PutBytes(o, "</a>");
            arena.Advance(o);
        }
        arena.Put("</span>");
        notes.lines.push_back({facts.definitions[d].line, arena.Finish()});
    }
    return notes;
}

}  // namespace tarnwick::site
