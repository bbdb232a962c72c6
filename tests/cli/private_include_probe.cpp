// Built only by the test "engine_private_headers_unreachable": a caller of the engine
// that reaches for a private header must not compile.
#include "file_layer.hpp"

int main() { return 0; }
