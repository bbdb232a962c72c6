// "tarnwick -": the source from standard input, its page to standard output.
#pragma once

#include <string>

#include "options.hpp"
#include "tarnwick/path_rules.hpp"

namespace tarnwick::cli {

// Whether the classic page of standard input can carry `title`: the classic engine
// converts a file of that name, so it must be a relative file name inside its folder.
bool ClassicTitleIsUsable(const std::string& title);

// Converts standard input in the chosen format; returns the exit status.
int ConvertStandardInput(const Options& options, const PathRules& rules);

}  // namespace tarnwick::cli
