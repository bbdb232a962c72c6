#!/usr/bin/env bash
# Windows stage: cross-builds the dialog program, the command-line converter and their
# tests with mingw-w64, writes the expected pages with the build machine's engine, and
# runs the tests under Wine in a virtual X display with a fresh Wine prefix. Screenshots
# of the main dialog and the About box land in build-win/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh base windows

jobs=$(nproc)
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build build-win -j "$jobs"
cmake -S tests/app/reference -B build-win-ref -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win-ref -j "$jobs"

# Scratch space: fixtures (seen by the tests as drive T:), the Wine prefix, the display.
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-win.XXXXXX")
xvfb_pid=""
cleanup() {
  local status=$?
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

mkdir -p "$work/locale" "$work/fixtures/lisp" "$work/fixtures/img" "$work/fixtures/full" "$work/fixtures/out" "$work/fixtures/dbcs"
cp tests/app/data/*.lsp "$work/fixtures/lisp/"
# U+8868 (in UTF-8 here), which is 0x95 0x5C in code page 932.
cp tests/app/data/third.lsp "$work/fixtures/dbcs/$(printf '\xe8\xa1\xa8').lsp"
build-win-ref/reference_pages tests/app/data "$work/fixtures/expected"
# A page target that is always full: writes to it fail with "no space left".
ln -s /dev/full "$work/fixtures/full/second.htm"
# A Japanese UTF-8 locale of our own for the code-page-932 runs (LC_ALL=ja_JP.UTF-8 gives
# Wine's programs code page 932; the locale lets Wine name files in UTF-8).
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 ||
  [ -d "$work/locale/ja_JP.UTF-8" ] || { echo "test-windows: cannot build the ja_JP.UTF-8 locale" >&2; exit 1; }
export LOCPATH="$work/locale"

# A virtual display of our own; -displayfd reports the number it took.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "test-windows: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers, no first-run dialogs.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine wineboot --init </dev/null >/dev/null 2>&1
wineserver -w
# Without a window manager Wine draws the frames and captions itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1
wineserver -w
ln -s "$work/fixtures" "$WINEPREFIX/dosdevices/t:"

mkdir -p build-win/artifacts
rm -f build-win/artifacts/*.bmp build-win/artifacts/*.png
export TARNWICK_ARTIFACTS
TARNWICK_ARTIFACTS=$(wine winepath -w "$root/build-win/artifacts" 2>/dev/null | tr -d '\r')

ctest --test-dir build-win --output-on-failure --timeout 600 </dev/null

for picture in build-win/artifacts/*.bmp; do
  convert "$picture" "${picture%.bmp}.png" && rm -f "$picture"
done
ls build-win/artifacts/main-dialog.png build-win/artifacts/about-box.png >/dev/null
echo "test-windows: screenshots in build-win/artifacts/"
