// Byte-text helpers: the last separator of a path (multi-byte aware), its name part,
// and the four HTML entities.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// True when a byte starts a double-byte character in the path's code page.
using LeadBytePredicate = bool (*)(unsigned char);

// How paths are cut: the separator byte and the code page's lead bytes (none when null).
struct PathRules {
    char separator = '\\';
    LeadBytePredicate isLeadByte = nullptr;
};

// Position of the last separator, never the second byte of a double-byte character;
// npos when there is none.
std::size_t FindLastSeparator(std::string_view text, const PathRules& rules);

// The text after the last separator, or the whole text when it holds none.
std::string_view NamePart(std::string_view text, const PathRules& rules);

// Appends text with "&", "<", ">" and the double quote written as entities.
void AppendEntities(std::string& out, std::string_view text);

}  // namespace tarnwick
