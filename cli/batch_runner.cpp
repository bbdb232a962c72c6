// The batch: workers take page tasks from one shared index; each job runs the engine's
// ConvertFile with a host that prints the user messages with the source path.
#include "batch_runner.hpp"

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "tarnwick/conversion_job.hpp"
#include "tarnwick/file_error.hpp"
#include "html5_job.hpp"
#include "interrupt.hpp"

namespace tarnwick::cli {

namespace {

class CliJobHost final : public JobHost {
public:
    CliJobHost(const std::string& source, bool visualLisp, Console& console)
        : m_source(source), m_visualLisp(visualLisp), m_console(console) {}

    bool IncludeVisualLisp() const override { return m_visualLisp; }
    std::string& DerivedName() override { return m_name; }
    std::string& DerivedOutputPath() override { return m_outputPath; }
    void ProgressReset() override {}
    void ProgressStep() override {}
    void StatusText(const std::string&) override {}
    void UserMessage(const std::string& text) override { m_console.Error("tarnwick: " + m_source + ": " + text); }

    const std::string& OutputPath() const { return m_outputPath; }

private:
    const std::string& m_source;
    bool m_visualLisp;
    Console& m_console;
    std::string m_name;
    std::string m_outputPath;
};

// Runs one job; true when its page was written whole.
bool RunJob(const Job& job, const BatchOptions& options, const PathRules& rules, Console& console) {
    CliJobHost host(job.source, options.visualLisp, console);
    JobOutcome outcome;
    try {
        outcome = ConvertFile(host, job.source, options.background, job.outputDir, rules);
    } catch (const FileError& e) {
        std::string line = "tarnwick: " + e.path() + ": " + e.reason();
        if (e.path() != job.source) line += " (converting " + job.source + ")";
        console.Error(line);
        return false;
    } catch (const std::bad_alloc&) {
        console.Error("tarnwick: " + job.source + ": out of memory");
        return false;
    }
    const bool converted = outcome.status == JobStatus::Converted;
    if (converted && options.verbose) console.Out(host.OutputPath());
    return converted;
}

}  // namespace

BatchResult RunBatch(const Plan& plan, const BatchOptions& options, const PathRules& rules, Console& console) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> written{0};
    std::atomic<std::size_t> failed{0};

    auto worker = [&] {
        for (;;) {
            if (Interrupted()) return;
            const std::size_t t = next.fetch_add(1);
            if (t >= plan.tasks.size()) return;
            for (const Job& job : plan.tasks[t].jobs) {
                if (Interrupted()) return;
                const bool ok = options.format == Format::Html5 ? RunHtml5Job(job, options, rules, console)
                                                                : RunJob(job, options, rules, console);
                (ok ? written : failed).fetch_add(1);
                console.JobDone(job.source);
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
