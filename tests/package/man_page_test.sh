#!/usr/bin/env bash
# The built man page: man(1) formats it without a warning, and it has the sections a
# reader of a man page looks for.
# Usage: man_page_test.sh PAGE
set -euo pipefail
page=$1
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "man --warnings -l $page:"; echo "$warnings"; exit 1
fi
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
status=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES FILES "SEE ALSO"; do
  grep -qx "$section" <<<"$text" || { echo "no section $section"; status=1; }
done
grep -q '^       tarnwick - ' <<<"$text" || { echo "NAME does not read 'tarnwick - ...'"; status=1; }
exit $status
