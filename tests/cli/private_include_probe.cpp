// Built only by the tests "*_private_headers_unreachable": a caller of the engine that
// reaches for a private header (of the engine or of the file layer, PROBE_HEADER) must
// not compile.
#include PROBE_HEADER

int main() { return 0; }
