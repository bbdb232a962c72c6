// The command line: what to convert, where, how, and how the run reports.
#pragma once

#include <optional>

#include "batch_runner.hpp"
#include "source_plan.hpp"

namespace tarnwick::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Options {
    PlanOptions plan;    // sources and folders
    BatchOptions batch;  // how each job runs
    bool quiet = false;
    bool site = false;  // --site: the pages as one site with index.html and symbols.json
    bool standardInput = false;  // the one source is "-": the page goes to stdout
    std::string title = "stdin";  // the heading of standard input's page
};

// Reads the command line into `options`. Returns the exit status when the program ends
// here (help, version, a usage error, each reported already); nothing when it goes on.
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

}  // namespace tarnwick::cli
