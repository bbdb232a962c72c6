// Runs a plan's jobs on a pool of workers, one converter per job, and counts the outcome.
#pragma once

#include <cstddef>
#include <string>

#include "tarnwick/path_rules.hpp"
#include "console.hpp"
#include "source_plan.hpp"

namespace tarnwick::cli {

struct BatchOptions {
    std::string background;
    bool visualLisp = false;
    unsigned jobs = 1;
    bool verbose = false;  // a line per page written
};

struct BatchResult {
    std::size_t written = 0;
    std::size_t failed = 0;
    bool interrupted = false;
};

BatchResult RunBatch(const Plan& plan, const BatchOptions& options, const PathRules& rules, Console& console);

}  // namespace tarnwick::cli
