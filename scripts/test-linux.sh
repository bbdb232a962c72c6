#!/usr/bin/env bash
# Builds the Linux tree (engine, CLI, tests, benchmarks) and runs its tests, the html5
# pages they write checked by the Nu Html Checker.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh base vnu
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
scripts/npm-tools.sh build
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
