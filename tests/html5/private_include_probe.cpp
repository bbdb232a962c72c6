// Built only by the test "html5_private_headers_unreachable": a caller of the html5 room
// that reaches for a private header must not compile.
#include "out_buffer.hpp"

int main() { return 0; }
