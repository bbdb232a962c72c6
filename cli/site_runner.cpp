// --site: hands the plan's pages to the site room, with a host that reports through the
// console as a batch does.
#include "site_runner.hpp"

#include "interrupt.hpp"
#include "tarnwick/site/site.hpp"

namespace tarnwick::cli {

namespace {

class CliSiteHost final : public site::SiteHost {
public:
    CliSiteHost(Console& console, bool verbose, bool quiet) : m_console(console), m_verbose(verbose), m_quiet(quiet) {}

    void Error(const std::string& line) override { m_console.Error(line); }
    void Decoded(const std::string& source, const html5::SourceText& text) override {
        if (m_quiet) return;
        (void)source;
        (void)text;
    }
    void PageWritten(const std::string& page, const html5::SourceText& text) override {
        (void)text;
        if (m_verbose) m_console.Out(page);
    }
    void FileWritten(const std::string& path) override {
        if (m_verbose) m_console.Out(path);
    }
    void SourceDone(const std::string& source) override { m_console.JobDone(source); }
    bool Interrupted() override { return cli::Interrupted(); }

private:
    Console& m_console;
    bool m_verbose;
    bool m_quiet;
};

}  // namespace

BatchResult RunSite(const Plan& plan, const Options& options, Console& console) {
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
    site.page.body.visualLisp = options.batch.visualLisp;
    site.page.background = options.plan.background;
    site.page.body.lineNumbers = options.batch.html5.lineNumbers;
    site.page.theme = options.batch.html5.theme;
    site.encoding = options.batch.html5.encoding;
    site.stylesheet = options.batch.html5.stylesheet;

    CliSiteHost host(console, options.batch.verbose, options.quiet);
    const site::SiteResult built = site::BuildSite(sources, site, host);
    return BatchResult{built.written, built.failed, built.interrupted};
}

}  // namespace tarnwick::cli
