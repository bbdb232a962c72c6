// How paths are cut: the separator and the code page's lead bytes, this platform's
// rules, and the multi-byte-aware search for the last separator.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick {

// True when a byte starts a double-byte character in the path's code page.
using LeadBytePredicate = bool (*)(unsigned char);

// The separator byte and the code page's lead bytes (none when null).
struct PathRules {
    char separator = '\\';
    LeadBytePredicate isLeadByte = nullptr;
};

// The separator and lead bytes of this platform's paths.
PathRules NativePathRules();

// Position of the last separator, never the second byte of a double-byte character;
// npos when there is none.
std::size_t FindLastSeparator(std::string_view text, const PathRules& rules);

// The text after the last separator, or the whole text when it holds none.
std::string_view NamePart(std::string_view text, const PathRules& rules);

}  // namespace tarnwick
