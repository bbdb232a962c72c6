// index.html: the sources by folder with what each defines and loads, a filter box,
// the names defined more than once and the totals. Self-contained; the filter's script
// is a few lines, and without it the box stays hidden and the page reads the same.
#include <map>

#include "site_model.hpp"
#include "site_text.hpp"

using namespace std::string_view_literals;

namespace tarnwick::site {

namespace {

// The rules take their colours from the custom properties, so the dark scheme overrides just these
// values. The class names n, names, muted and missing are the ones IndexRow and IndexPage write,
// so both sides must change together.
constexpr std::string_view kStyle = R"(:root{color-scheme:light dark;--fg:#1b1b1b;--bg:#fdfdfc;--muted:#595959;--link:#0b5cad;--rule:#d6d6d6;--miss:#a3191b}
@media (prefers-color-scheme:dark){:root{--fg:#e6e6e6;--bg:#17181a;--muted:#a9a9a9;--link:#7db8f5;--rule:#3a3a3a;--miss:#ff8f8f}}
body{font:15px/1.45 system-ui,sans-serif;color:var(--fg);background:var(--bg);margin:1.5em auto;max-width:80em;padding:0 1em}
a{color:var(--link)}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em}h3{font-size:1em;font-family:ui-monospace,monospace}
table{border-collapse:collapse;width:100%}th,td{text-align:left;vertical-align:top;padding:.3em .6em;border-bottom:1px solid var(--rule)}
td.n,th.n{text-align:right}code,.names{font-family:ui-monospace,monospace;font-size:.92em}
.muted{color:var(--muted)}.missing{color:var(--miss)}
#filter{font:inherit;padding:.2em .4em;min-width:20em}
@media print{#filter-box{display:none}a{color:inherit}}
)";

// A row stays while its text holds all the typed words, in any order and letter case: "line draw"
// keeps a row that has both. A folder with no row left is hidden whole. The duplicates and totals
// lie outside section.folder, so the filter leaves them alone. The call of apply at load covers
// text the browser may have restored to the box.
constexpr std::string_view kScript = R"(<script>
(function () {
  var box = document.getElementById("filter-box"), input = document.getElementById("filter");
  var shown = document.getElementById("shown");
  box.hidden = false;
  function apply() {
    var words = input.value.toLowerCase().split(/\s+/).filter(Boolean), count = 0;
    document.querySelectorAll("section.folder").forEach(function (folder) {
      var any = false;
      folder.querySelectorAll("tbody tr").forEach(function (row) {
        var text = row.textContent.toLowerCase();
        var keep = words.every(function (w) { return text.indexOf(w) >= 0; });
        row.hidden = !keep;
        if (keep) { any = true; count++; }
      });
      folder.hidden = !any;
    });
    shown.textContent = words.length ? count + " shown" : "";
  }
  input.addEventListener("input", apply);
  apply();
})();
</script>
)";

void Html(std::string& out, std::string_view text) { AppendHtml(out, text); }

// Only the text is escaped here; the href goes out as given, so a caller must pass one that is
// already encoded.
void Link(std::string& out, std::string_view href, std::string_view text) {
    out += "<a href=\""sv;
    out += href;  // built from paths of the run, already encoded
    out += "\">"sv;
    Html(out, text);
    out += "</a>"sv;
}

// The folder keeps its trailing slash: "a/b/c.lsp" gives "a/b/", and a source at the top gives an
// empty string, which IndexPage shows as "./".
std::string Folder(std::string_view sourceRel) {
    const std::size_t slash = sourceRel.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(sourceRel.substr(0, slash + 1));
}

std::string_view Name(std::string_view sourceRel) {
    const std::size_t slash = sourceRel.rfind('/');
    return slash == std::string_view::npos ? sourceRel : sourceRel.substr(slash + 1);
}

// Appends links to the source's commands, or to its other functions when `commands` is false. The
// names are copied without escaping and found by definition number, so definitionNames must be
// ready as HTML, one for each definition.
void Definitions(std::string& out, const std::vector<SourceEntry>& sources, std::size_t s, bool commands) {
    const SourceEntry& e = sources[s];
    const auto& defs = e.facts.definitions;
    // As DefinitionHref from the index, with the texts PrepareTexts made: written in room
    // made first for the longest the links can be, then cut to what they took.
    const std::string_view href = e.pageRel != "index.html" ? std::string_view(e.pageHref) : std::string_view();
    std::size_t room = 0;
    for (std::size_t d = 0; d < defs.size(); ++d) {
        // The fixed parts of a link take 17 bytes and the space before it one more, so 40 leaves
        // 22 for the line number, enough for the 20 digits of a 64-bit value. Longer markup below
        // needs a larger number here, as the writes are not checked against the room.
        if (defs[d].command == commands) room += 40 + href.size() + e.definitionNames[d].size();
    }
    if (room == 0) return;
    const std::size_t at = out.size();
    // The pointers below lead into the string's buffer, so nothing may be appended to `out` until
    // the final resize.
    out.resize(at + room);
    char* const start = out.data() + at;
    char* o = start;
    for (std::size_t d = 0; d < defs.size(); ++d) {
        if (defs[d].command != commands) continue;
        if (o != start) *o++ = ' ';
        o = PutBytes(o, "<a href=\"");
        o = PutBytes(o, href);
        o = PutBytes(o, "#L");
        o = PutDecimal(o, defs[d].line);
        o = PutBytes(o, "\">");
        o = PutBytes(o, e.definitionNames[d]);
        o = PutBytes(o, "</a>");
    }
    // Without this cut the unused room would stay in the page as zero bytes.
    out.resize(at + static_cast<std::size_t>(o - start));
}

}  // namespace

// Makes one table row, whose cells must keep the order of the header IndexPage writes. A source
// that is not on the index gives an empty string, so that rows can still be found by source
// number.
std::string IndexRow(const std::vector<SourceEntry>& sources, const LinkTable& links, std::size_t s) {
    const SourceEntry& e = sources[s];
    std::string out;
    if (!e.OnIndex()) return out;
    out.reserve(512);
    out += "<tr><td>"sv;
    Link(out, e.pageHref, Name(e.sourceRel));
    out += "</td><td>"sv;
    Html(out, e.facts.description);
    out += "</td><td class=\"names\">"sv;
    Definitions(out, sources, s, true);
    out += "</td><td class=\"names\">"sv;
    Definitions(out, sources, s, false);
    out += "</td><td class=\"names\">"sv;
    for (std::size_t l = 0; l < e.facts.loads.size(); ++l) {
        if (l) out += ' ';
        const std::size_t target = links.LoadTarget(s, l);
        // kNone is tested first because it is no index into the sources. A load can also reach a
        // source that has no page on the index; it is marked as missing too, with another title.
        if (target == kNone || !sources[target].OnIndex()) {
            out += target == kNone ? "<span class=\"missing\" title=\"not a source of this run\">"sv
                                   : "<span class=\"missing\" title=\"its page was not written\">";
            Html(out, e.facts.loads[l].name);
            out += "</span>"sv;
        } else {
            Link(out, sources[target].pageHref, e.facts.loads[l].name);
        }
    }
    out += "</td><td class=\"n\">" + std::to_string(e.facts.lines) + "</td><td class=\"n\">" + std::to_string(e.globals);
    // The globals by convention are shown apart from the count, not added to it: 3 and 2 read "3
    // +2".
    if (e.conventionalGlobals) {
        out += " <span class=\"muted\" title=\"global by convention\">+" + std::to_string(e.conventionalGlobals) + "</span>";
    }
    out += "</td></tr>\n"sv;
    return out;
}

namespace {

// The index's text in pieces: its own, in one string, and the rows, which are not copied.
// A piece of its own is held as a range until the string is done (it may move).
class IndexPieces {
public:
    explicit IndexPieces(std::string& text) : m_text(text) {}
    // Keeps the row's address, not its text, so the string must stay in place and unchanged for as
    // long as the views are used.
    void Row(const std::string& row) {
        Cut();
        m_pieces.push_back({&row, 0, 0});
    }
    // To be called once the text is complete: the views point into it, and a later append could
    // move it and leave them dangling.
    std::vector<std::string_view> Views() {
        Cut();
        std::vector<std::string_view> views;
        views.reserve(m_pieces.size());
        for (const Piece& piece : m_pieces) {
            views.push_back(piece.row ? std::string_view(*piece.row)
                                      : std::string_view(m_text).substr(piece.begin, piece.end - piece.begin));
        }
        return views;
    }

private:
    // The text written since the last piece ends one.
    void Cut() {
        // With 900 bytes written before a row and 50 after it, the pieces are [0, 900), the row
        // and [900, 950). Between two rows in succession nothing was written, so no empty piece is
        // added.
        if (m_text.size() > m_open) m_pieces.push_back({nullptr, m_open, m_text.size()});
        m_open = m_text.size();
    }
    struct Piece {
        const std::string* row;  // or the range of the text
        std::size_t begin, end;
    };
    std::string& m_text;
    std::size_t m_open = 0;
    std::vector<Piece> m_pieces;
};

}  // namespace

// Returns the page as views to be written in order. They point into `text` and `rows`, which must
// both outlive them; `rows` holds one string per source, at the source's own number.
std::vector<std::string_view> IndexPage(const std::vector<SourceEntry>& sources, const LinkTable& links,
                                        const std::vector<NotRead>& notRead, const std::vector<std::string>& rows,
                                        std::string& text) {
    std::size_t readCount = 0, lines = 0, commands = 0, functions = 0, loads = 0, missing = 0, globals = 0,
                conventional = 0, linkedCalls = 0;
    std::map<std::string, std::vector<std::size_t>> folders;  // sorted by folder
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const SourceEntry& e = sources[s];
        // The same test as in IndexRow, so an empty row is never placed and the totals cover just
        // the sources listed.
        if (!e.OnIndex()) continue;
        ++readCount;
        folders[Folder(e.sourceRel)].push_back(s);
        lines += e.facts.lines;
        for (const auto& d : e.facts.definitions) ++(d.command ? commands : functions);
        loads += e.facts.loads.size();
        // Counts the loads that found no source at all. One whose source has no page is marked in
        // its row but is not part of this total.
        for (std::size_t l = 0; l < e.facts.loads.size(); ++l) missing += links.LoadTarget(s, l) == kNone;
        globals += e.globals;
        conventional += e.conventionalGlobals;
        linkedCalls += links.LinkedCalls(s);
    }

    std::string& out = text;
    // Cleared before IndexPieces is made, as its first range starts at offset 0.
    out.clear();
    // An estimate that saves regrowth. Too small a value does no harm, since the pieces hold
    // offsets until the end.
    out.reserve(16384 + 256 * folders.size() + 512 * links.Duplicates().size() + 256 * notRead.size());
    IndexPieces pieces(out);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"sv
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Sources</title>\n<style>\n";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<header>\n<h1>Sources</h1>\n"sv;
    out += "<p id=\"filter-box\" hidden><label for=\"filter\">Filter</label> "sv
           "<input type=\"search\" id=\"filter\" placeholder=\"name, file or description\" autocomplete=\"off\"> "
           "<output id=\"shown\" for=\"filter\"></output></p>\n</header>\n<main>\n";

    out += "<section id=\"sources\">\n<h2>Sources by folder</h2>\n"sv;
    for (const auto& [folder, members] : folders) {
        out += "<section class=\"folder\">\n<h3>"sv;
        Html(out, folder.empty() ? std::string("./") : folder);
        out += "</h3>\n<table>\n<thead><tr><th>Source</th><th>Description</th><th>Commands</th><th>Functions</th>"sv
               "<th>Loads</th><th class=\"n\">Lines</th><th class=\"n\">Globals</th></tr></thead>\n<tbody>\n";
        // Members were filed by rising source number, so the rows of a folder keep the order of
        // `sources`.
        for (const std::size_t s : members) pieces.Row(rows[s]);
        out += "</tbody>\n</table>\n</section>\n"sv;
    }
    out += "</section>\n"sv;

    out += "<section id=\"defined-more-than-once\">\n<h2>Names defined more than once</h2>\n"sv;
    if (links.Duplicates().empty()) {
        out += "<p class=\"muted\">None.</p>\n"sv;
    } else {
        out += "<ul>\n"sv;
        for (std::size_t k = 0; k < links.Duplicates().size(); ++k) {
            // Never null or empty here: the keys in Duplicates come from the table's own groups
            // with more than one definition.
            const auto* defs = links.Definitions(links.Duplicates()[k]);
            // The number is the key's place in the sorted Duplicates, the same one that
            // DuplicateId returns and the table stores in a CallLink. Listing the names in another
            // order or skipping one would break that match.
            out += "<li id=\"dup-" + std::to_string(k) + "\"><code>";
            // The key has its ASCII letters folded to lower case, so the name is shown as its
            // first definition spells it.
            Html(out, sources[defs->front().source].facts.definitions[defs->front().definition].name);
            out += "</code>:"sv;
            for (const DefinitionRef& d : *defs) {
                const SourceEntry& e = sources[d.source];
                out += ' ';
                const std::string place = e.sourceRel + ":" + std::to_string(e.facts.definitions[d.definition].line);
                // A definition whose source is not on the index still counts as a duplicate, but
                // its place, such as "a/b.lsp:12", is plain text without a link.
                if (e.OnIndex()) {
                    Link(out, DefinitionHref(sources, "index.html", d), place);
                } else {
                    Html(out, place);
                }
            }
            out += "</li>\n"sv;
        }
        out += "</ul>\n"sv;
    }
    out += "</section>\n"sv;

    if (!notRead.empty()) {
        out += "<section id=\"not-read\">\n<h2>Sources not read</h2>\n<ul>\n"sv;
        for (const NotRead& n : notRead) {
            out += "<li><code>"sv;
            Html(out, n.source);
            out += "</code>: "sv;
            Html(out, n.reason);
            out += "</li>\n"sv;
        }
        out += "</ul>\n</section>\n"sv;
    }

    out += "<section id=\"totals\">\n<h2>Totals</h2>\n<table>\n<tbody>\n"sv;
    // Both texts go out unescaped, so they must be fixed words and numbers, not names from the
    // sources. `more` may view a temporary string, as in the calls below, because it is used up
    // before the call returns.
    const auto row = [&](std::string_view what, std::size_t n, std::string_view more = {}) {
        out += "<tr><th>"sv;
        out += what;
        out += "</th><td class=\"n\">" + std::to_string(n) + "</td><td>";
        out += more;
        out += "</td></tr>\n"sv;
    };
    row("Sources", readCount, notRead.empty() ? "" : std::to_string(notRead.size()) + " not read");
    row("Lines", lines);
    row("Commands", commands);
    row("Other functions", functions);
    row("Names defined more than once", links.Duplicates().size());
    row("Calls linked to a definition", linkedCalls);
    row("Loads", loads, missing ? std::to_string(missing) + " name no source of the run" : "");
    row("Globals", globals, conventional ? "and " + std::to_string(conventional) + " global by convention" : "");
    out += "</tbody>\n</table>\n</section>\n</main>\n"sv;
    out += kScript;
    out += "</body>\n</html>\n"sv;
    // Taken last, after the closing tags, so that the final piece includes them.
    return pieces.Views();
}

}  // namespace tarnwick::site
