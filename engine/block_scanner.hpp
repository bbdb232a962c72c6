// The block scanner's copies for different instruction sets: which one converts.
#pragma once

namespace tarnwick {

// The name of the copy chosen for this processor: "avx2" or "baseline" (the portable
// one, also whenever TARNWICK_SIMD=sse2 is in the environment).
const char* BlockScanPath();

}  // namespace tarnwick
