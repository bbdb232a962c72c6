// This platform's path rules: the separator, and on Windows the lead bytes of the
// system's ANSI code page.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "tarnwick/path_rules.hpp"

namespace tarnwick {

#ifdef _WIN32
namespace {
bool IsAnsiLeadByte(unsigned char byte) { return ::IsDBCSLeadByte(byte) != FALSE; }
}  // namespace

PathRules NativePathRules() { return PathRules{'\\', &IsAnsiLeadByte}; }
#else
PathRules NativePathRules() { return PathRules{'/', nullptr}; }
#endif

}  // namespace tarnwick
