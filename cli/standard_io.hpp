// "tarnwick -": the source from standard input, its page to standard output.
#pragma once

#include "options.hpp"
#include "tarnwick/path_rules.hpp"

namespace tarnwick::cli {

// Converts standard input in the chosen format; returns the exit status.
int ConvertStandardInput(const Options& options, const PathRules& rules);

}  // namespace tarnwick::cli
