#!/usr/bin/env bash
# Builds the whole Linux tree with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs its tests; any report ends the test that made it, and so fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh base
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=ON -DTARNWICK_BENCH=OFF
cmake --build build-asan -j "$(nproc)"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
