// The two fixed name lists, in table order: the classic keyword table and the AutoLISP
// reader take their keywords from them. Built from engine/keywords/*_names.txt.
#pragma once

#include <array>
#include <string_view>

namespace tarnwick {

extern const std::array<std::string_view, 178> kLispKeywords;
extern const std::array<std::string_view, 1556> kVisualLispKeywords;

}  // namespace tarnwick
