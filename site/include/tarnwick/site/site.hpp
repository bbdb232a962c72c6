// A site over a run of sources: every page as the html5 format writes it, with each call
// linked to its definition, each definition to the places that use it, each load to the
// page it names and each leaking global marked; beside them index.html and symbols.json.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/html5/source_text.hpp"

namespace tarnwick::site {

struct SiteSource {
    std::string source;  // the path to read
    std::string page;    // the path to write, below the site's root
};

struct SiteOptions {
    std::string root;           // the output folder: index.html and symbols.json go here
    html5::PageOptions page;    // each page's title, time, stylesheet link and notes' style are the site's
    std::string stylesheet;     // a file name at the root that every page links; empty: inline style
    html5::Encoding encoding;   // of every source
    unsigned jobs = 1;
    // The decoded texts and their tokens are kept from the first pass to the second up to
    // this many bytes in all; beyond it the second pass reads and decodes its sources again.
    std::size_t keptTextBudget = std::size_t{512} << 20;
};

// The caller's side of a build, called from several threads at once.
class SiteHost {
public:
    virtual ~SiteHost() = default;
    // A failure (each is one): `message` about the file `path`; `converting` the source
    // whose conversion failed when `path` is another file, else empty. The host puts the
    // line together, so that it shows the names as its other messages do.
    virtual void Error(const std::string& path, const std::string& message, const std::string& converting) = 0;
    // A source read and decoded (once, in the first pass): what the decoding replaced.
    virtual void Decoded(const std::string& source, std::string_view bytes, const html5::SourceText& text) = 0;
    virtual void PageWritten(const std::string& page, const html5::SourceText& text) = 0;
    virtual void FileWritten(const std::string& path) = 0;  // index.html, symbols.json
    virtual void SourceDone(const std::string& source) = 0;  // its page written or given up
    virtual bool Interrupted() = 0;
};

// What a build held: the sources' facts, the link table and the records, millions of
// small blocks in a large run. Freed by as many workers as the build had.
struct SiteModel;
struct SiteModelFree {
    void operator()(SiteModel* model) const noexcept;
};

struct SiteResult {
    std::size_t written = 0;  // pages
    std::size_t failed = 0;   // sources without a page, and index.html or symbols.json unwritten
    bool interrupted = false;
    // Every file is written and closed before the build returns; what it held goes with
    // the result. A caller about to end the process may keep it (KeepUntilExit) and not
    // spend the time freeing it.
    std::unique_ptr<SiteModel, SiteModelFree> model;
};

// Keeps a build's model reachable until the process ends; the one kept before, if any,
// is freed, so that repeated builds do not pile up.
void KeepUntilExit(std::unique_ptr<SiteModel, SiteModelFree> model);

// The two passes: the facts of every source in parallel, then every page in parallel;
// then the index and symbols.json. The same sources give the same files byte for byte,
// whatever `jobs` and the order of `sources`.
SiteResult BuildSite(const std::vector<SiteSource>& sources, const SiteOptions& options, SiteHost& host);

}  // namespace tarnwick::site
