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
#include "classic_job_host.hpp"
#include "interrupt.hpp"
#include "shown_names.hpp"
#include "source_warnings.hpp"

namespace tarnwick::cli {

namespace {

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
