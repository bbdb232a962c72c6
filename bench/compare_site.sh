#!/usr/bin/env bash
# Whole-process speed of --site against the same run with --format html5 alone, over a
# generated library of sources that call and load each other across files (100 a
# folder); and what index.html and symbols.json cost, measured in the process by
# bench/site_bench.
#
# Usage: bench/compare_site.sh [BUILD_DIR]
#   BUILD_DIR  build tree to use (default: build-bench beside bench/); built here (Release)
# Environment:
#   FILES=2000   number of sources (1-20 KiB each, CR LF)
#   CALLS=30     per cent of the body lines that call a function of another source
#   RUNS=10      runs per command
#   JOBS=        parallel jobs (default: the number of cores)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-bench}"
FILES="${FILES:-2000}"
CALLS="${CALLS:-30}"
RUNS="${RUNS:-10}"
JOBS="${JOBS:-$(nproc)}"

command -v hyperfine >/dev/null || { echo "compare_site.sh: hyperfine is missing (scripts/setup.sh bench)" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick tarnwick-gensrc tarnwick_site_bench >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-site-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench/tarnwick-gensrc" linked "$FILES" 1024 20480 5 "$work/src" "$CALLS"
bytes="$(du -cb --apparent-size "$work/src" | tail -n 1 | cut -f 1)"
echo "compare_site.sh: $FILES linked sources ($CALLS % of body lines call across files), $((bytes / 1024)) KiB, in $work/src"

tarnwick="$build/cli/tarnwick"
for j in 1 "$JOBS"; do
  hyperfine --style none --warmup 1 --runs "$RUNS" --export-json "$work/j$j.json" \
    --prepare "rm -rf '$work/html5' '$work/site'" \
    -n "html5 -j $j" "'$tarnwick' -q -r -j $j --format html5 -o '$work/html5' '$work/src'" \
    -n "site -j $j" "'$tarnwick' -q -r -j $j --site -o '$work/site' '$work/src'" >/dev/null
done

python3 - "$work" "$JOBS" <<'PY'
import json, sys
work, jobs = sys.argv[1], sys.argv[2]
print()
print("%-14s %10s %10s %10s" % ("jobs", "html5 s", "site s", "site/html5"))
for j in ("1", jobs):
    r = {x["command"]: x for x in json.load(open(f"{work}/j{j}.json"))["results"]}
    h, s = r[f"html5 -j {j}"]["median"], r[f"site -j {j}"]["median"]
    print("%-14s %10.3f %10.3f %9.2fx" % ("-j " + j, h, s, s / h))
print("(medians; the target is at most 1.5x)")
PY
echo
"$build/bench/tarnwick_site_bench" "$work/src"
