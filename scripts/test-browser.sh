#!/usr/bin/env bash
# Converts sample sources with the command-line converter and checks the pages in
# headless Chromium (installed from Debian when missing). Also leaves a screenshot of
# one example page in build-browser/example-page.png. Then the html5 pages, driven by
# playwright-core: the code text, both themes (build-browser/html5-light.png and
# html5-dark.png), a #L12 link (html5-target-L12.png) and copying; every html5 page it
# wrote through the Nu Html Checker. Then a site in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh base browser vnu
cmake -S . -B build-browser -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
cmake --build build-browser -j "$(nproc)" --target tarnwick
python3 tests/browser/browser_test.py build-browser/cli/tarnwick --screenshot build-browser/example-page.png

# playwright-core and vnu-jar, installed into build-browser/npm.
scripts/npm-tools.sh build-browser
rm -rf build-browser/html5-pages
NODE_PATH=build-browser/npm/node_modules node tests/browser/html5_browser_test.mjs build-browser/cli/tarnwick build-browser
python3 tests/html5/vnu_check.py build-browser/npm/node_modules/vnu-jar/build/dist/vnu.jar build-browser/html5-pages

# A site of the fixture tree.
node tests/browser/site_test.js build-browser/cli/tarnwick build-browser/npm
