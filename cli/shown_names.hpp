// File names as messages show them: on a terminal a name with control characters is
// quoted as $'...' (as GNU ls quotes such names), so that a name cannot move the cursor,
// clear the screen or fake a line; on a pipe or in a file the bytes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::cli {

// Chooses, once at start-up, which of the two streams quote names.
void QuoteNamesOn(bool stderrTerminal, bool stdoutTerminal);

// The name for a line on stderr, and for a line on stdout.
std::string Shown(std::string_view name);
std::string ShownOut(std::string_view name);

// The name as is when it holds no control character (bytes below 0x20, and 0x7F),
// else the whole name as $'...' with C escapes (\n, \t, \033, ...).
std::string QuotedName(std::string_view name);

}  // namespace tarnwick::cli
