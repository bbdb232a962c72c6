// Runs a plan's jobs on a pool of workers, one converter per job, and counts the outcome.
#pragma once

#include <cstddef>
#include <string>

#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/html5/source_text.hpp"
#include "tarnwick/path_rules.hpp"
#include "console.hpp"
#include "source_plan.hpp"

namespace tarnwick::cli {

enum class Format { Classic, Html5 };

// The html5 format's own choices.
struct Html5Options {
    html5::Encoding encoding;  // Auto by default
    html5::Theme theme = html5::Theme::Auto;
    std::string stylesheet;    // a file name: pages link it, written once per output folder
    bool lineNumbers = true;
};

struct BatchOptions {
    Format format = Format::Classic;
    Html5Options html5;
    std::string background;
    std::string outputDir;  // -o, or empty: each page beside its source
    bool visualLisp = false;
    unsigned jobs = 1;
    bool verbose = false;  // a line per page written
    bool quiet = false;    // no warnings
};

struct BatchResult {
    std::size_t written = 0;  // distinct pages left whole on disk
    std::size_t failed = 0;   // jobs that failed
    bool interrupted = false;
};

BatchResult RunBatch(const Plan& plan, const BatchOptions& options, const PathRules& rules, Console& console);

}  // namespace tarnwick::cli
