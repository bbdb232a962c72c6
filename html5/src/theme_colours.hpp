// The colours of the two themes, each once: the page's own and each token class's.
#pragma once

#include <string_view>

#include "token_classes.hpp"

namespace tarnwick::html5::detail {

struct Colour {
    std::string_view name;  // the custom property, without its "--"
    std::string_view light;
    std::string_view dark;
};

// Page colours: background, text, the targeted line, line numbers, rules, notes.
inline constexpr Colour kPageColours[] = {
    {"bg", "#ffffff", "#0d1117"}, {"fg", "#1f2328", "#e6edf3"}, {"hl", "#fff8c5", "#2d2a14"},
    {"ln", "#59636e", "#8b949e"}, {"rule", "#d0d7de", "#30363d"}, {"x", "#57606a", "#8b949e"},
};

// Token colours; each class's custom property has the class's name. Each holds at least
// 4.5:1 against the background and the targeted line's colour in its theme.
inline constexpr Colour kTokenColours[] = {
    {kComment, "#57606a", "#8b949e"},  {kString, "#0a3069", "#a5d6ff"},   {kEscape, "#8250df", "#d2a8ff"},
    {kInteger, "#0550ae", "#79c0ff"},  {kReal, "#0550ae", "#79c0ff"},     {kAutoLisp, "#cf222e", "#ff7b72"},
    {kVisualLisp, "#953800", "#ffa657"}, {kFunction, "#6639ba", "#d2a8ff"}, {kCommand, "#116329", "#7ee787"},
    {kOperator, "#cf222e", "#ff7b72"},
};

}  // namespace tarnwick::html5::detail
