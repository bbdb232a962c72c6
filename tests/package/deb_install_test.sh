#!/usr/bin/env bash
# Installs the Debian package with apt-get, uses the installed copy (version, man page,
# a conversion, the bash completion as bash-completion loads it), removes it again and
# checks that none of its files is left. Needs root (or sudo without a password); runs
# of this test on one machine take turns.
# Usage: deb_install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd) version=$2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "skipped: needs root or sudo without a password"; exit 77; }
  sudo="sudo -n"
fi
deb=$(echo "$build"/tarnwick_*.deb)
[ -f "$deb" ] || { echo "no package in $build"; exit 1; }

exec 9>"${TMPDIR:-/tmp}/tarnwick-deb-install-test.lock"
flock 9

if dpkg-query -W -f='${Status}' tarnwick 2>/dev/null | grep -q 'ok installed'; then
  echo "tarnwick is already installed here; the test would replace and remove it: remove it first"
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-deb.XXXXXX")
installed=""
cleanup() {
  [ -n "$installed" ] && $sudo apt-get remove --purge -y -q tarnwick >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "--- $*"; }

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$work/"
chmod 755 "$work"; chmod 644 "$work"/*.deb
(cd "$work" && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
  ./"$(basename "$deb")") >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
installed=yes
files=$(dpkg-query -L tarnwick)

step "tarnwick --version"
[ "$(command -v tarnwick)" = /usr/bin/tarnwick ] || fail "tarnwick is not /usr/bin/tarnwick"
out=$(tarnwick --version)
[ "$out" = "tarnwick $version" ] || fail "--version says '$out'"

step "man -w tarnwick"
page=$(man -w tarnwick)
[ "$page" = /usr/share/man/man1/tarnwick.1.gz ] || fail "man -w tarnwick gives '$page'"

step "a conversion"
mkdir "$work/src"
printf '(defun c:hi () (princ "hi <you>"))\r\n' >"$work/src/hi.lsp"
(cd "$work" && tarnwick -o out src) || fail "tarnwick -o out src"
grep -q '&lt;you&gt;' "$work/out/hi.htm" || fail "out/hi.htm is not the page of src/hi.lsp"

step "bash completion"
reply=$(bash -c '
  source /usr/share/bash-completion/bash_completion
  __load_completion tarnwick || exit 1
  COMP_WORDS=(tarnwick --visual-l); COMP_CWORD=1
  $(complete -p tarnwick | sed -E "s/.*-F ([^ ]+).*/\1/") tarnwick --visual-l tarnwick
  echo "${COMPREPLY[*]}"') || fail "bash-completion does not find the tarnwick completion"
[ "$reply" = "--visual-lisp" ] || fail "completing --visual-l gives '$reply'"

step "apt-get remove --purge tarnwick"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove --purge -y -q tarnwick >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get remove"; }
installed=""
if dpkg-query -W -f='${Status}' tarnwick 2>/dev/null | grep -q 'installed'; then
  fail "dpkg still knows tarnwick: $(dpkg-query -W -f='${Status}' tarnwick)"
fi
left=""
while IFS= read -r path; do
  if [ -d "$path" ]; then
    # A folder stays when other files or packages still use it (/usr/share/man/man1, ...).
    [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1 && left+="$path"$'\n'
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+="$path"$'\n'
  fi
done <<<"$files"
[ -z "$left" ] || fail "left after removal: $left"
[ ! -e /usr/bin/tarnwick ] || fail "/usr/bin/tarnwick is left"
echo "installed, used and removed cleanly"
