// Byte-text helpers: the four HTML entities (the path helpers are public, in
// tarnwick/path_rules.hpp).
#pragma once

#include <string>
#include <string_view>

#include "tarnwick/path_rules.hpp"

namespace tarnwick {

// Appends text with "&", "<", ">" and the double quote written as entities.
void AppendEntities(std::string& out, std::string_view text);

}  // namespace tarnwick
