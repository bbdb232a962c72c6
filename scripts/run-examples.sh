#!/usr/bin/env bash
# Builds tarnwick and converts the bundled example sources into out/examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh base
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target tarnwick
build/cli/tarnwick --visual-lisp -v -o out/examples examples
echo "Open out/examples/*.htm in a browser."
