// --site: the plan's pages written as one site below the output folder.
#pragma once

#include "batch_runner.hpp"
#include "console.hpp"
#include "options.hpp"

namespace tarnwick::cli {

BatchResult RunSite(const Plan& plan, const Options& options, const PathRules& rules, Console& console);

}  // namespace tarnwick::cli
