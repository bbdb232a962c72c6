// -b IMAGE: the pages name the image by its name alone, so the command line puts a copy
// of it beside the pages, once per output folder.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "console.hpp"
#include "source_plan.hpp"

namespace tarnwick::cli {

// Reads the image whole into `bytes`; the complete error line when it cannot.
std::optional<std::string> ReadBackgroundImage(const std::string& path, std::string& bytes);

// Why the image's copy in one of `folders` would replace a source or a page of the
// plan; nothing when no copy would (a folder that holds the image itself gets no copy).
std::optional<std::string> BackgroundConflict(const std::string& path, const std::set<std::string>& folders,
                                              const Plan& plan);

// Writes the image into each folder, unless a file of its name with the same bytes is
// already there. Returns how many copies failed (each reported).
std::size_t CopyBackgroundImage(const std::string& path, const std::string& bytes,
                                const std::set<std::string>& folders, Console& console);

}  // namespace tarnwick::cli
