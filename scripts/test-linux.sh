#!/usr/bin/env bash
# Builds the Linux tree (engine, CLI, tests, benchmarks) and runs its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh base
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
