// The CLI's side of a classic conversion job: no progress display per job, the user
// message kept until the job ends, and the line that reports a failed open.
#pragma once

#include <string>

#include "tarnwick/conversion_job.hpp"
#include "tarnwick/job_host.hpp"

namespace tarnwick::cli {

class CliJobHost final : public JobHost {
public:
    explicit CliJobHost(bool visualLisp) : m_visualLisp(visualLisp) {}

    bool IncludeVisualLisp() const override { return m_visualLisp; }
    std::string& DerivedName() override { return m_name; }
    std::string& DerivedOutputPath() override { return m_outputPath; }
    void ProgressReset() override {}
    void ProgressStep() override {}
    void StatusText(const std::string&) override {}
    // Kept until the job ends, so that the line can name the system's cause too.
    void UserMessage(const std::string& text) override { m_message = text; }

    const std::string& OutputPath() const { return m_outputPath; }
    const std::string& Message() const { return m_message; }

private:
    bool m_visualLisp;
    std::string m_name;
    std::string m_outputPath;
    std::string m_message;
};

// The job's own message for a failed open, then the system's cause in parentheses.
std::string OpenFailure(const JobOutcome& outcome, const std::string& message);

}  // namespace tarnwick::cli
