// Warnings about a source that converted.
#include "source_warnings.hpp"

namespace tarnwick::cli {

// Words the warning in singular or plural; `offset` must not exceed `sourceBytes`, or the
// subtraction wraps. Offset 9 of 10 gives "the 1 byte from it on is".
std::string NulWarning(const std::string& shownName, std::size_t offset, std::size_t sourceBytes) {
    const std::size_t left = sourceBytes - offset;
    return "tarnwick: " + shownName + ": NUL byte at offset " + std::to_string(offset) + ": the " +
           std::to_string(left) + (left == 1 ? " byte" : " bytes") + " from it on " + (left == 1 ? "is" : "are") +
           " not in the page";
}

}  // namespace tarnwick::cli
