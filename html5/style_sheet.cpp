// The page's stylesheet: the theme's colours as custom properties (both themes by
// prefers-color-scheme for auto), the layout, the line gutter and the token classes.
#include <optional>
#include <string>

#include "tarnwick/html5/page_writer.hpp"
#include "theme_colours.hpp"

namespace tarnwick::html5 {

namespace {

using detail::kPageColours;
using detail::kTokenColours;

// ":root{color-scheme:...;--bg:...;...}" for one theme.
std::string RootBlock(bool dark) {
    // The brace stays open here, and each property added below brings its own leading ";", so the
    // last one needs no separator before the "}".
    std::string css = dark ? ":root{color-scheme:dark" : ":root{color-scheme:light";
    for (const detail::Colour& c : kPageColours) css.append(";--").append(c.name).append(":").append(dark ? c.dark : c.light);
    // The token names share one space with the page's names, so a class called "bg" or "x" would
    // override a page colour. A class added to the table also needs its own rule in kRules, which
    // reads the property as var(--name).
    for (const detail::Colour& c : kTokenColours) css.append(";--").append(c.name).append(":").append(dark ? c.dark : c.light);
    css += "}\n";
    return css;
}

// Layout and classes, the same in every theme.
constexpr std::string_view kRules =
    "body{margin:0;background-color:var(--bg);color:var(--fg);font:16px/1.5 system-ui,sans-serif}\n"
    "header{padding:.75rem 1rem;border-bottom:1px solid var(--rule)}\n"
    "h1{margin:0;font-size:1.25rem;overflow-wrap:anywhere}\n"
    "header p{margin:.25rem 0 0;color:var(--x);font-size:.875rem}\n"
    "pre.code{margin:0;padding:.5rem 1rem .5rem 0;overflow-x:auto;position:relative;z-index:0;"
    "font:14px/1.5 ui-monospace,Menlo,Consolas,\"DejaVu Sans Mono\",monospace;tab-size:8}\n"
    "pre.bare{padding-left:1rem}\n"
    ".code code{font:inherit;counter-reset:l}\n"
    ".code a[id]{scroll-margin-top:3em}\n"
    ".code a[id]:target::after{content:\"\";position:absolute;left:0;right:0;height:1.5em;"
    "background:var(--hl);z-index:-1}\n"
    ".n{counter-increment:l;color:var(--ln);text-decoration:none;font-style:normal;font-weight:normal;"
    "user-select:none;-webkit-user-select:none}\n"
    ".n::before{content:counter(l);display:inline-block;box-sizing:content-box;min-width:var(--g,3ch);"
    "padding:0 .75em 0 .5em;margin-right:.75em;text-align:right;border-right:1px solid var(--rule)}\n"
    ".n:target,.n:hover{color:var(--fg)}\n"
    ".x{color:var(--x);font-style:normal;font-weight:normal;user-select:none;-webkit-user-select:none}\n"
    ".c{color:var(--c);font-style:italic}\n"
    ".s{color:var(--s)}\n"
    ".se{color:var(--se);font-weight:bold}\n"
    ".mi{color:var(--mi)}\n"
    ".mf{color:var(--mf)}\n"
    ".k{color:var(--k);font-weight:bold}\n"
    ".kv{color:var(--kv);font-weight:bold}\n"
    ".nf{color:var(--nf);font-weight:bold}\n"
    ".nc{color:var(--nc);font-weight:bold}\n"
    ".o{color:var(--o)}\n";

}  // namespace

// Names match exactly, in lower case: "Dark" or an empty name gives nullopt, and the caller
// decides what follows.
std::optional<Theme> ParseTheme(std::string_view name) {
    if (name == "auto") return Theme::Auto;
    if (name == "light") return Theme::Light;
    if (name == "dark") return Theme::Dark;
    return std::nullopt;
}

namespace {

// The pieces rely on order: a media query adds no specificity, so of equal selectors the later one
// wins. Overrides must therefore follow what they override.
std::string MakeStyleSheet(Theme theme) {
    const std::string light = RootBlock(false);
    std::string css = theme == Theme::Dark ? RootBlock(true) : light;
    // Auto starts from the light block, which holds unless the reader prefers dark; only then does
    // this second :root replace it.
    if (theme == Theme::Auto) css += "@media (prefers-color-scheme:dark){\n" + RootBlock(true) + "}\n";
    css += kRules;
    // Paper takes the light colours, long lines wrapped, no gutter rule.
    css += "@media print{\n";
    // For Dark, and for Auto where dark is preferred, this :root comes last and turns the colours
    // back to light. Light already has them.
    if (theme != Theme::Light) css += light;
    css += "body{background:none}\npre.code{white-space:pre-wrap;overflow:visible}\n"
           ".n::before{border-right:none}\n}\n";
    return css;
}

}  // namespace

// Made once per theme: a site writes it into thousands of pages.
const std::string& StyleSheet(Theme theme) {
    // The entries must stand in the order of Theme's values, since the value is the index. All
    // three sheets are built on the first call, and the returned reference stays valid until the
    // program's statics are destroyed.
    static const std::string sheets[] = {MakeStyleSheet(Theme::Auto), MakeStyleSheet(Theme::Light),
                                         MakeStyleSheet(Theme::Dark)};
    return sheets[static_cast<std::size_t>(theme)];
}

}  // namespace tarnwick::html5
