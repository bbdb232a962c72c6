// The line that reports a classic job's failed open.
#include "classic_job_host.hpp"

#include <cerrno>

#include "tarnwick/files/file_layer.hpp"

namespace tarnwick::cli {

std::string OpenFailure(const JobOutcome& outcome, const std::string& message) {
    if (outcome.systemError == 0) return message;
    if (outcome.status == JobStatus::InputNotOpened) return message + " (" + OpenErrorText(outcome.systemError) + ")";
#ifndef _WIN32
    // The engine refuses a page that is its own source as busy.
    if (outcome.systemError == EBUSY) return message + " (the page is the source itself)";
#endif
    return message + " (" + SystemErrorText(outcome.systemError) + ")";
}

}  // namespace tarnwick::cli
