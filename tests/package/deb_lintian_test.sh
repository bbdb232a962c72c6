#!/usr/bin/env bash
# lintian finds no error in the Debian package.
# Usage: deb_lintian_test.sh BUILD_DIR
set -euo pipefail
cd "$1"
deb=$(echo tarnwick_*.deb)
report=$(lintian --no-tag-display-limit "$deb" 2>&1) || true
echo "$report"
if grep -q '^E:' <<<"$report"; then exit 1; fi
