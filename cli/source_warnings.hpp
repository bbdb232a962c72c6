// Warnings about a source that converted: text the page cannot hold.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwick::cli {

// The page ends at the source's first NUL byte: names its offset and what is left out.
// `shownName` is the name as the console shows it.
std::string NulWarning(const std::string& shownName, std::size_t offset, std::size_t sourceBytes);

}  // namespace tarnwick::cli
