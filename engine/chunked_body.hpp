// A large body converted on several threads: the text cut at line ends into chunks, each
// converted into buffers of its own, the buffers written to the page in order.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick {

class CHtmlConverter;

// How a text is cut and converted.
struct ChunkPlan {
    std::size_t chunkBytes;  // a chunk ends at the first line end this many bytes after its start
    unsigned helpers;        // threads that convert chunks beside the caller's
    std::size_t window;      // chunks converted or waiting to be written, at most
};

// Converts `text` (cut at its first NUL, not empty) into the page of `c` in chunks, from
// the scanner state in the members of `c`, which then hold the state at its end, exactly
// as ConvertFrom(text, 0) would. False, with nothing done, for a text too small to gain,
// or when the process has no helper thread to spare (another large text is converting).
bool ConvertInChunks(CHtmlConverter& c, std::string_view text);
// The same with a plan of the caller's (tests), whatever the text's size.
void ConvertInChunks(CHtmlConverter& c, std::string_view text, const ChunkPlan& plan);

}  // namespace tarnwick
