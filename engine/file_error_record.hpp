// The converter's record of its last failed open.
#pragma once

#include <string>

#include "tarnwick/file_error.hpp"

namespace tarnwick {

// What the last failed open of a converter's file left: cause, system error code and
// file name. The open failures' messages are fixed texts and show none of it.
struct FileErrorRecord {
    FileError::Cause cause = FileError::Cause::None;
    int osError = -1;
    std::string fileName;
};

}  // namespace tarnwick
