#!/usr/bin/env bash
# Windows stage: cross-builds the dialog program, the command-line converter and their
# tests with mingw-w64, writes the expected pages with the build machine's engine, and
# runs the tests under Wine in a virtual X display with a fresh Wine prefix. Screenshots
# of the main dialog and the About box land in build-win/artifacts/. Then the installer
# and the zip: a silent install, the installed programs used, a silent uninstall.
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
# The background image that the command-line converter copies beside its pages.
printf 'GIF89a\001\000\001\000' >"$work/fixtures/img/paper.gif"
# U+8868 (in UTF-8 here), which is 0x95 0x5C in code page 932.
cp tests/app/data/third.lsp "$work/fixtures/dbcs/$(printf '\xe8\xa1\xa8').lsp"
build-win-ref/reference_pages tests/app/data "$work/fixtures/expected"
# A page target that is always full: writes to it fail with "no space left". It is a
# device node of its own (a device in a page's place is written directly, where a link
# would be replaced); without the right to make one, the tests that need it skip.
mknod -m 666 "$work/fixtures/full/second.htm" c 1 7 2>/dev/null || rmdir "$work/fixtures/full"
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

# --- The installer and the zip, each check a named step.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win/CMakeCache.txt)
installer=build-win/tarnwick-$version-setup.exe
zip=build-win/tarnwick-$version-win64.zip
caption=$(sed -n '/^IDD_MAIN /,/^BEGIN/s/^CAPTION "\(.*\)"$/\1/p' res/tarnwick.rc)
dir="$WINEPREFIX/drive_c/Program Files/tarnwick"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/tarnwick.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tarnwick'
failed=()
step() {
  local name=$1; shift
  echo "--- $name"
  if "$@"; then echo "--- $name: passed"; else echo "--- $name: FAILED"; failed+=("$name"); fi
}
# Waits up to 30 s for a condition (Wine finishes some work after its process ends).
within_30s() {
  for _ in $(seq 60); do "$@" && return 0; sleep 0.5; done
  "$@"
}

zip_holds_the_programs() {
  python3 - "$zip" build-win/app/tarnwick.exe build-win/cli/tarnwick-cli.exe <<'PY'
import pathlib, sys, zipfile
names = {"tarnwick.exe": sys.argv[2], "tarnwick-cli.exe": sys.argv[3]}
with zipfile.ZipFile(sys.argv[1]) as z:
    got = sorted(z.namelist())
    if got != sorted(names):
        sys.exit(f"the zip holds {got}")
    for name, built in names.items():
        if z.read(name) != pathlib.Path(built).read_bytes():
            sys.exit(f"{name} in the zip differs from {built}")
PY
}

silent_install() {
  [ -f "$installer" ] || { echo "no $installer"; return 1; }
  wine "$(wine winepath -w "$root/$installer" 2>/dev/null | tr -d '\r')" /S </dev/null || return 1
  wineserver -w
  for f in tarnwick.exe tarnwick-cli.exe uninstall.exe; do
    [ -f "$dir/$f" ] || { echo "not installed: $dir/$f"; return 1; }
  done
  cmp -s "$dir/tarnwick.exe" build-win/app/tarnwick.exe || { echo "installed tarnwick.exe differs"; return 1; }
  cmp -s "$dir/tarnwick-cli.exe" build-win/cli/tarnwick-cli.exe || { echo "installed tarnwick-cli.exe differs"; return 1; }
  [ -f "$shortcut" ] || { echo "no Start-menu entry $shortcut"; return 1; }
  grep -qa 'tarnwick.exe' "$shortcut" || { echo "the Start-menu entry does not lead to tarnwick.exe"; return 1; }
  wine reg query "$uninstall_key" </dev/null 2>/dev/null | tr -d '\r' >"$work/uninstall-key.txt"
  grep -qE "DisplayVersion +REG_SZ +$version$" "$work/uninstall-key.txt" &&
    grep -qE 'QuietUninstallString +REG_SZ +"C:\\Program Files\\tarnwick\\uninstall.exe" /S$' "$work/uninstall-key.txt" ||
    { echo "Add/Remove Programs entry:"; cat "$work/uninstall-key.txt"; return 1; }
}

installed_cli_converts() {
  local out
  out=$(wine 'C:\Program Files\tarnwick\tarnwick-cli.exe' --version </dev/null 2>/dev/null | tr -d '\r')
  [ "$out" = "tarnwick $version" ] || { echo "--version says '$out'"; return 1; }
  wine 'C:\Program Files\tarnwick\tarnwick-cli.exe' -o 'T:\installed' 'T:\lisp\demo.lsp' </dev/null || return 1
  cmp "$work/fixtures/installed/demo.htm" "$work/fixtures/expected/demo.htm"
}

window_shown() { xwininfo -root -tree | grep -qF "\"$caption\""; }
installed_dialog_starts() {
  wine 'C:\Program Files\tarnwick\tarnwick.exe' </dev/null >/dev/null 2>&1 &
  local pid=$!
  local shown=0
  within_30s window_shown && shown=1
  wine taskkill /f /im tarnwick.exe </dev/null >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wineserver -w
  [ "$shown" = 1 ] || { echo "no window '$caption' appeared"; return 1; }
}

nothing_installed() {
  [ ! -e "$dir" ] && [ ! -e "$shortcut" ] && ! wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1
}
silent_uninstall() {
  wine 'C:\Program Files\tarnwick\uninstall.exe' /S </dev/null || return 1
  wineserver -w
  within_30s nothing_installed && return 0
  [ -e "$dir" ] && { echo "left: $dir"; ls -la "$dir"; }
  [ -e "$shortcut" ] && echo "left: $shortcut"
  wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1 && echo "left: $uninstall_key"
  return 1
}

step "zip holds the two programs" zip_holds_the_programs
step "installer: silent install per machine" silent_install
step "installed tarnwick-cli.exe converts a file" installed_cli_converts
step "installed dialog program starts" installed_dialog_starts
step "uninstaller: silent uninstall leaves nothing" silent_uninstall
if [ ${#failed[@]} -gt 0 ]; then
  printf 'test-windows: failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "test-windows: installer and zip checked"
