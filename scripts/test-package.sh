#!/usr/bin/env bash
# Package stage: builds the tree for /usr, makes the Debian package with CPack, checks
# it with lintian, installs it with apt-get, uses the installed copy and removes it.
# Installing needs root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh base package
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF -DTARNWICK_PACKAGE_TESTS=ON >/dev/null
cmake --build build-pkg -j "$(nproc)"
ctest --test-dir build-pkg --output-on-failure
