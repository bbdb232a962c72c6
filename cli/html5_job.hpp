// One html5 page of a batch, and the pieces that standard input's page shares with it.
#pragma once

#include <optional>
#include <string>

#include "batch_runner.hpp"
#include "console.hpp"
#include "source_plan.hpp"
#include "tarnwick/html5/source_text.hpp"

namespace tarnwick::cli {

// A name as a relative URL: bytes other than letters, digits and -._~ percent-encoded.
std::string UrlOfName(const std::string& name);

// The page options of a source named `title`, linking the stylesheet at `stylesheetHref`.
html5::PageOptions Html5PageOptions(const BatchOptions& options, const std::string& title,
                                    const std::string& stylesheetHref, const PathRules& rules);

// Warns (unless quiet) about what decoding `bytes`, the source named `source`, left out
// or replaced.
void WarnAboutText(std::string_view bytes, const html5::SourceText& text, const std::string& source,
                   const BatchOptions& options, Console& console);

// Runs one job; true when its page was written whole.
bool RunHtml5Job(const Job& job, const BatchOptions& options, const PathRules& rules, Console& console);

// Why the shared stylesheet of --stylesheet cannot be written where it goes: it would
// replace a source or a page of the run, the copy of the background image, or a file of
// the site (or take a name that a folder scan takes for a source). Nothing when it can.
std::optional<std::string> StylesheetConflict(const Plan& plan, const BatchOptions& options, bool site,
                                              const PathRules& rules);

// Writes the shared stylesheet into every folder that gets a page; false when one failed
// (each reported).
bool WriteStylesheets(const Plan& plan, const BatchOptions& options, Console& console);

}  // namespace tarnwick::cli
