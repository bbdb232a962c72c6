#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when they are missing.
# Usage: scripts/setup.sh [base|package|windows|fuzz|browser|vnu|bench]...
set -euo pipefail

declare -A groups=(
  [base]="g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libuchardet-dev python3 scdoc man-db"
  [package]="dpkg-dev file lintian bash-completion"
  [windows]="g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest wine wine64 xvfb xauth imagemagick locales nsis x11-utils"
  [fuzz]="clang libclang-rt-14-dev"
  [browser]="chromium imagemagick nodejs"
  [vnu]="default-jre-headless nodejs"
  [bench]="hyperfine highlight source-highlight python3-pygments time"
)

missing=()
for group in "${@:-base}"; do
  for pkg in ${groups[$group]}; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
  done
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
