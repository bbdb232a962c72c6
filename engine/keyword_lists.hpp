// The two fixed name lists that fill the keyword table, in table order.
#pragma once

#include <array>
#include <string_view>

namespace tarnwick {

extern const std::array<std::string_view, 178> kLispKeywords;
extern const std::array<std::string_view, 1556> kVisualLispKeywords;

}  // namespace tarnwick
