#!/usr/bin/env bash
# Runs every test: installs what is missing, builds each tree and runs its tests.
# Each stage is a script of its own under scripts/; a stage that fails fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(test-linux test-package test-sanitizers test-fuzz test-browser test-windows)
for stage in "${stages[@]}"; do
  script="scripts/$stage.sh"
  [ -x "$script" ] || continue
  echo "=== $stage"
  "$script"
done
