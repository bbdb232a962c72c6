#!/usr/bin/env bash
# Converts sample sources with the command-line converter and checks the pages in
# headless Chromium (installed from Debian when missing). Also leaves a screenshot of
# one example page in build-browser/example-page.png. Then a site in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh base browser
cmake -S . -B build-browser -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
cmake --build build-browser -j "$(nproc)" --target tarnwick
python3 tests/browser/browser_test.py build-browser/cli/tarnwick --screenshot build-browser/example-page.png
# A site of the fixture tree, through playwright-core (installed into build-browser/npm).
scripts/npm-tools.sh build-browser
node tests/browser/site_test.js build-browser/cli/tarnwick build-browser/npm
