// The fixed texts that a conversion job shows its host: the two open failures' user
// messages and the closing status text.
#pragma once

namespace tarnwick {

inline constexpr const char kUnableToOpenInputFile[] = "Unable to open input file.";
inline constexpr const char kUnableToOpenOutputFile[] = "Unable to open output file.";
inline constexpr const char kConversionComplete[] = "Conversion Complete!";

}  // namespace tarnwick
