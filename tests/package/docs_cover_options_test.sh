#!/usr/bin/env bash
# Every option that `tarnwick --help` lists is documented in the man page and known to
# the bash, zsh and fish completions.
# Usage: docs_cover_options_test.sh TARNWICK SOURCE_DIR
set -euo pipefail
tarnwick=$1 src=$2
man=$src/doc/tarnwick.1.scd
bash_c=$src/dist/completions/tarnwick.bash
zsh_c=$src/dist/completions/_tarnwick
fish_c=$src/dist/completions/tarnwick.fish

# Option lines of the help start with blanks and a dash: "  -o, --output DIR  ...".
options=$("$tarnwick" --help | grep -E '^ +-' | grep -oE '(^|[ ,])--?[A-Za-z][A-Za-z0-9-]*' |
          sed 's/^[ ,]//' | sort -u)
[ -n "$options" ] || { echo "no options found in --help"; exit 1; }

status=0
for opt in $options; do
  grep -qE -- "\*$opt\*" "$man" || { echo "$opt: not in the man page ($man)"; status=1; }
  grep -qE -- "(^|[ |(])$opt([ |)]|$)" "$bash_c" || { echo "$opt: not in the bash completion"; status=1; }
  grep -qF -- "$opt" "$zsh_c" || { echo "$opt: not in the zsh completion"; status=1; }
  if [[ $opt == --* ]]; then
    grep -qE -- "-l ${opt#--}( |$)" "$fish_c" || { echo "$opt: not in the fish completion"; status=1; }
  else
    grep -qE -- "-s ${opt#-}( |$)" "$fish_c" || { echo "$opt: not in the fish completion"; status=1; }
  fi
done
exit $status
