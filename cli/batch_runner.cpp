// The batch: workers take page tasks from one shared index; each job runs the engine's
// ConvertFile with a host that prints the user messages with the source path.
#include "batch_runner.hpp"

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "tarnwick/conversion_job.hpp"
#include "tarnwick/file_error.hpp"
#include "html5_job.hpp"
#include "interrupt.hpp"
#include "shown_names.hpp"
#include "source_warnings.hpp"

namespace tarnwick::cli {

namespace {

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

// The system's text for an error code, without a closing full stop or line end.
std::string SystemText(int error) {
    std::string text = std::system_category().message(error);
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string OpenFailure(const JobOutcome& outcome, const std::string& message) {
    if (outcome.systemError == 0) return message;
#ifndef _WIN32
    // The engine refuses a page that is its own source as busy.
    if (outcome.status == JobStatus::OutputNotOpened && outcome.systemError == EBUSY) {
        return message + " (the page is the source itself)";
    }
    // It refuses a source that is not a regular file (a device, a FIFO) as invalid.
    if (outcome.status == JobStatus::InputNotOpened && outcome.systemError == EINVAL) {
        return message + " (not a regular file)";
    }
#endif
    return message + " (" + SystemText(outcome.systemError) + ")";
}

enum class PageState {
    Written,    // the page was written whole
    Untouched,  // a file failed to open: the page is as it was
    Damaged,    // reading or writing failed once the page was open
};

// Runs one job and reports its failure.
PageState RunJob(const Job& job, const BatchOptions& options, const PathRules& rules, Console& console) {
    CliJobHost host(options.visualLisp);
    JobOutcome outcome;
    try {
        outcome = ConvertFile(host, job.source, options.background, job.outputDir, rules);
    } catch (const FileError& e) {
        std::string line = "tarnwick: " + Shown(e.path()) + ": " + e.reason();
        if (e.path() != job.source) line += " (converting " + Shown(job.source) + ")";
        console.Error(line);
        return PageState::Damaged;
    } catch (const std::bad_alloc&) {
        console.Error("tarnwick: " + Shown(job.source) + ": out of memory");
        return PageState::Damaged;
    }
    if (outcome.status != JobStatus::Converted) {
        console.Error("tarnwick: " + Shown(job.source) + ": " + OpenFailure(outcome, host.Message()));
        return PageState::Untouched;
    }
    if (outcome.textBytes < outcome.sourceBytes && !options.quiet) {
        console.Line(NulWarning(Shown(job.source), outcome.textBytes, outcome.sourceBytes));
    }
    return PageState::Written;
}

// An html5 page is written through a temporary: a job that fails leaves it as it was.
// It prints its own line for -v, naming the encoding.
PageState RunHtml5Page(const Job& job, const BatchOptions& options, const PathRules& rules, Console& console) {
    return RunHtml5Job(job, options, rules, console) ? PageState::Written : PageState::Untouched;
}

}  // namespace

BatchResult RunBatch(const Plan& plan, const BatchOptions& options, const PathRules& rules, Console& console) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> written{0};
    std::atomic<std::size_t> failed{0};

    // A task's jobs write one page in turn; the page counts once, when the task leaves
    // it whole on disk.
    auto worker = [&] {
        for (;;) {
            if (Interrupted()) return;
            const std::size_t t = next.fetch_add(1);
            if (t >= plan.tasks.size()) return;
            const std::string* onDisk = nullptr;  // the page's path while it is whole
            for (const Job& job : plan.tasks[t].jobs) {
                if (Interrupted()) break;
                const PageState state = options.format == Format::Html5 ? RunHtml5Page(job, options, rules, console)
                                                                        : RunJob(job, options, rules, console);
                if (state != PageState::Written) failed.fetch_add(1);
                if (state == PageState::Written) onDisk = &job.page;
                if (state == PageState::Damaged) onDisk = nullptr;
                console.JobDone(job.source);
            }
            if (onDisk != nullptr) {
                written.fetch_add(1);
                if (options.verbose && options.format != Format::Html5) console.Out(ShownOut(*onDisk));
            }
        }
    };

    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(options.jobs, plan.tasks.size()));
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();

    return BatchResult{written.load(), failed.load(), Interrupted()};
}

}  // namespace tarnwick::cli
