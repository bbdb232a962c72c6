// --site: hands the plan's pages to the site room, with a host that reports through the
// console as an html5 batch does.
#include "site_runner.hpp"

#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "html5_job.hpp"
#include "interrupt.hpp"
#include "shown_names.hpp"
#include "tarnwick/site/site.hpp"

namespace tarnwick::cli {

namespace {

class CliSiteHost final : public site::SiteHost {
public:
    CliSiteHost(const BatchOptions& options, Console& console) : m_options(options), m_console(console) {}

    void Error(const std::string& path, const std::string& message, const std::string& converting) override {
        std::string line = "tarnwick: " + Shown(path) + ": " + message;
        if (!converting.empty()) line += " (converting " + Shown(converting) + ")";
        m_console.Error(line);
    }
    void Decoded(const std::string& source, std::string_view bytes, const html5::SourceText& text) override {
        WarnAboutText(bytes, text, source, m_options, m_console);
    }
    void PageWritten(const std::string& page, const html5::SourceText& text) override {
        if (m_options.verbose) {
            m_console.Out(ShownOut(page) + " (" + text.encoding + (text.detected ? ", detected)" : ")"));
        }
    }
    void FileWritten(const std::string& path) override {
        if (m_options.verbose) m_console.Out(ShownOut(path));
    }
    void SourceDone(const std::string& source) override { m_console.JobDone(source); }
    bool Interrupted() override { return cli::Interrupted(); }

private:
    const BatchOptions& m_options;
    Console& m_console;
};

}  // namespace

BatchResult RunSite(const Plan& plan, const Options& options, const PathRules& rules, Console& console) {
#if defined(__GLIBC__)
    // A site's workers make a run's facts, tables and records side by side: each
    // worker's heap grows by 64 MiB at a time, not a page or so. Every growth changes the
    // process's mappings, which stops all threads' page faults meanwhile; in small steps
    // that was thousands of times a run, and the table of names took twice as long.
    // Only what is used takes memory.
    mallopt(M_TOP_PAD, 64 << 20);
#endif
    std::vector<site::SiteSource> sources;
    sources.reserve(plan.tasks.size());
    for (const PageTask& task : plan.tasks) {
        // Of the sources that map to one page the last wins, as in a batch.
        for (std::size_t j = 0; j + 1 < task.jobs.size(); ++j) console.JobDone(task.jobs[j].source);
        sources.push_back({task.jobs.back().source, task.jobs.back().page});
    }
    site::SiteOptions site;
    site.root = options.plan.outputDir;
    site.jobs = options.batch.jobs;
    site.encoding = options.batch.html5.encoding;
    site.page = Html5PageOptions(options.batch, std::string(), std::string(), rules);
    std::size_t failed = 0;
    if (!options.batch.html5.stylesheet.empty()) {
        site.stylesheet = options.batch.html5.stylesheet;
        if (!WriteStylesheets(plan, options.batch, console)) ++failed;
    }

    CliSiteHost host(options.batch, console);
    site::SiteResult built = site::BuildSite(sources, site, host);
    // The process ends soon after: what the build held is not freed block by block.
    site::KeepUntilExit(std::move(built.model));
    return BatchResult{built.written, built.failed + failed, built.interrupted};
}

}  // namespace tarnwick::cli
