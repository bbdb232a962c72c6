#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives exactly the installed files, and the
# installed program runs.
# Usage: install_tree_test.sh CMAKE BUILD_DIR ZSH_COMPLETION_DIR VERSION
set -euo pipefail
cmake=$1 build=$2 zsh_dir=$3 version=$4
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected=$(sort <<EOF2
bin/tarnwick
share/bash-completion/completions/tarnwick
share/doc/tarnwick/README.md
share/fish/vendor_completions.d/tarnwick.fish
share/man/man1/tarnwick.1
$zsh_dir/_tarnwick
EOF2
)
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
  echo "installed files differ from the expected ones:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
[ -x "$prefix/bin/tarnwick" ] || { echo "bin/tarnwick is not executable"; exit 1; }
out=$("$prefix/bin/tarnwick" --version)
[ "$out" = "tarnwick $version" ] || { echo "--version says '$out', not 'tarnwick $version'"; exit 1; }
bash -n "$prefix/share/bash-completion/completions/tarnwick"
