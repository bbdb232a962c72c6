#!/usr/bin/env bash
# Installs the npm packages of the tests into BUILD_DIR/npm when missing: the Nu Html
# Checker (vnu-jar) and playwright-core (driving Debian's chromium). Never committed.
# Usage: scripts/npm-tools.sh BUILD_DIR
set -euo pipefail
dir="$1/npm"
mkdir -p "$dir"
if [ ! -f "$dir/node_modules/vnu-jar/build/dist/vnu.jar" ] || [ ! -d "$dir/node_modules/playwright-core" ]; then
  echo "npm-tools: installing vnu-jar and playwright-core into $dir"
  npm install --prefix "$dir" --no-audit --no-fund --no-save --ignore-scripts vnu-jar playwright-core >/dev/null
fi
