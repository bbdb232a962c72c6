// The conversion job: derives the page's name and path, then converts one source into
// one page through a fresh converter, reporting to its host between the phases.
#pragma once

#include <cstddef>
#include <string>

#include "tarnwick/job_host.hpp"
#include "tarnwick/path_rules.hpp"

namespace tarnwick {

struct DerivedPaths {
    std::string background;  // name part of the background path, or empty
    std::string name;        // name part of the source path: the heading
    std::string outputPath;  // the page's full path
};

// Path derivation: directory = outputDir plus one separator unless it ends with one;
// page = directory + name with its last three bytes (at most the whole name) replaced
// by "htm".
DerivedPaths DerivePaths(const std::string& inputPath, const std::string& backgroundPath,
                         const std::string& outputDir, const PathRules& rules);

// How a job ended, when it ended without an exception.
enum class JobStatus {
    Converted,        // the page was written whole; the status text was kConversionComplete
    InputNotOpened,   // the user message was kUnableToOpenInputFile
    OutputNotOpened,  // the user message was kUnableToOpenOutputFile
};

struct JobOutcome {
    JobStatus status = JobStatus::Converted;
    int systemError = 0;  // the failed open's system error code; 0 when none is known
    // Of a converted source: the bytes read, and those before its first NUL byte, which
    // are all that the page shows. Equal when the source holds no NUL.
    std::size_t sourceBytes = 0;
    std::size_t textBytes = 0;
};

// Runs one job. Open failures are reported through the host's user message; a read or
// write error inside a phase throws FileError, and exhaustion of memory std::bad_alloc.
JobOutcome ConvertFile(JobHost& host, std::string inputPath, std::string backgroundPath, std::string outputDir,
                 const PathRules& rules);

}  // namespace tarnwick
