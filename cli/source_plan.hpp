// Which pages a command line asks for: sources expanded from files and folders, each
// with its output folder, grouped by the page they write.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/path_rules.hpp"

namespace tarnwick::cli {

struct PlanOptions {
    std::vector<std::string> sources;  // as given on the command line
    std::string outputDir;             // empty: each source's own folder
    std::string background;
    bool recursive = false;
};

struct Job {
    std::string source;     // the path handed to the engine
    std::string outputDir;  // the folder handed to the engine
    std::string page;       // the page path the engine will derive
};

// Jobs that write the same page, in command-line order: run one after the other, so
// the last one wins as it would in a sequential batch.
struct PageTask {
    std::vector<Job> jobs;
};

struct Plan {
    std::vector<PageTask> tasks;
    std::size_t jobCount = 0;
    std::vector<std::string> errors;    // complete messages; each is a failure
    std::vector<std::string> warnings;  // complete messages
};

Plan MakePlan(const PlanOptions& options, const PathRules& rules);

// What of the plan a file written at `path` would replace: "the source S" or "the page
// of S" (the same path once normalized, or one existing file); nothing when neither.
std::optional<std::string> PlaceTaken(const Plan& plan, const std::string& path);

}  // namespace tarnwick::cli
