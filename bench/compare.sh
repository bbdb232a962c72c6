#!/usr/bin/env bash
# Whole-process speed of tarnwick beside general syntax highlighters and the I/O floor,
# on one large generated source and on many small ones (into a fresh folder, and again
# into a folder that already holds their pages), and on one small source, printed as one
# table; then the peak memory of a run on the large source.
#
# Usage: bench/compare.sh [BUILD_DIR]
#   BUILD_DIR  build tree to use (default: build-bench beside bench/); configured and
#              built here (Release) when tarnwick or the generator is missing
# Environment:
#   BIG_MB=64        size of the large source in MiB
#   FILES=2000       number of small sources (1-20 KiB each, CR LF)
#   RUNS=10          runs per tarnwick and floor command (the peers run once, except on
#                    the one small file, where they run RUNS times)
#   RUNS_SMALL=50    runs per tarnwick and floor command on the one small file
#   PEER_MB=         MiB of the large source given to the peers (default: all of it)
#   PYGMENTS_EVERY=10  pygmentize has no batch mode: it gets every Nth small file
#   JOBS=            parallel jobs for the -j row (default: the number of cores)
#   ENGINE=1         first run the engine benchmark (into memory); 0 skips it
# Generated sources and pages go to a temporary folder that is removed at the end.
# Peers that are not installed are left out; scripts/setup.sh bench installs them.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-bench}"
BIG_MB="${BIG_MB:-64}"
FILES="${FILES:-2000}"
RUNS="${RUNS:-10}"
RUNS_SMALL="${RUNS_SMALL:-50}"
PEER_MB="${PEER_MB:-$BIG_MB}"
PYGMENTS_EVERY="${PYGMENTS_EVERY:-10}"
JOBS="${JOBS:-$(nproc)}"
ENGINE="${ENGINE:-1}"

for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/setup.sh bench)" >&2; exit 1; }
done

tarnwick="$build/cli/tarnwick"
gensrc="$build/bench/tarnwick-gensrc"
if [ ! -x "$tarnwick" ] || [ ! -x "$gensrc" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target tarnwick tarnwick-gensrc tarnwick_engine_bench >/dev/null

if [ "$ENGINE" = 1 ]; then
  echo "compare.sh: engine into memory (MB/s of source, median of 3)"
  "$build/bench/tarnwick_engine_bench" --benchmark_filter='^(Body|Html5Body|Job)/' --benchmark_min_time=0.3 \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        print("  %-34s %8.1f MB/s" % (b["run_name"].split("/min_warmup")[0], b["bytes_per_second"] / 1e6))'
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
src="$work/src"
out="$work/out"
res="$work/results"
mkdir -p "$src/many" "$out" "$res"

echo "compare.sh: generating ${BIG_MB} MiB source and $FILES small sources in $work"
"$gensrc" one mixed $((BIG_MB * 1024 * 1024)) 1 "$src/big.lsp"
"$gensrc" many "$FILES" 1024 20480 2 "$src/many"
if [ "$PEER_MB" != "$BIG_MB" ]; then
  head -c $((PEER_MB * 1024 * 1024)) "$src/big.lsp" > "$src/peer.lsp"
  # End on a whole line, as a real file would.
  python3 - "$src/peer.lsp" <<'EOF'
import sys
p = sys.argv[1]; b = open(p, 'rb').read(); open(p, 'wb').write(b[:b.rfind(b'\n') + 1])
EOF
else
  ln -s big.lsp "$src/peer.lsp"
fi
mkdir -p "$src/pyg"
i=0
for f in "$src"/many/*.lsp; do
  [ $((i % PYGMENTS_EVERY)) -eq 0 ] && ln -s "$f" "$src/pyg/"
  i=$((i + 1))
done

# The pages, once, for the size of the cp floor.
"$tarnwick" -q -o "$out/ref-big" "$src/big.lsp"
"$tarnwick" -q -o "$out/ref-many" "$src/many"
"$tarnwick" -q --format html5 -o "$out/ref-big-html5" "$src/big.lsp"
"$tarnwick" -q --format html5 -o "$out/ref-many-html5" "$src/many"

pygmentize="pygmentize"
[ -x /usr/bin/pygmentize ] && pygmentize=/usr/bin/pygmentize

# measure NAME GROUP INPUT_BYTES RUNS COMMAND [PAGES]: one hyperfine run into
# results/NAME.json, with the command's output folder made anew before each run; with
# PAGES (a folder), the new output folder first gets a copy of its pages, as when a
# conversion runs again over its own output.
measure() {
  local name="$1" group="$2" bytes="$3" runs="$4" cmd="$5" pages="${6:-}"
  local warm=1
  [ "$runs" -eq 1 ] && warm=0
  local prepare="rm -rf '$out/$name' && mkdir -p '$out/$name'"
  [ -n "$pages" ] && prepare="$prepare && cp '$pages'/* '$out/$name/'"
  echo "compare.sh: $name"
  hyperfine --style none --warmup "$warm" --runs "$runs" \
    --prepare "$prepare" \
    --export-json "$res/$name.json" "$cmd" >/dev/null
  printf '%s\t%s\t%s\n' "$name" "$group" "$bytes" >> "$res/index.tsv"
}

size_of() { du -cb --apparent-size "$@" | tail -n 1 | cut -f 1; }
big_bytes="$(size_of "$src/big.lsp")"
peer_bytes="$(size_of -L "$src/peer.lsp")"
many_bytes="$(size_of "$src/many")"
pyg_bytes="$(size_of -L "$src"/pyg/*.lsp)"
: > "$res/index.tsv"

# One large file.
measure big.tarnwick big "$big_bytes" "$RUNS" "'$tarnwick' -q -o '$out/big.tarnwick' '$src/big.lsp'"
measure big.cat big "$big_bytes" "$RUNS" "cat '$src/big.lsp' > /dev/null"
measure big.cp big "$big_bytes" "$RUNS" "cp '$out/ref-big/big.htm' '$out/big.cp/big.htm'"
measure big.tarnwick-html5 big "$big_bytes" "$RUNS" "'$tarnwick' -q --format html5 -o '$out/big.tarnwick-html5' '$src/big.lsp'"
measure big.cp-html5 big "$big_bytes" "$RUNS" "cp '$out/ref-big-html5/big.htm' '$out/big.cp-html5/big.htm'"
command -v highlight >/dev/null && measure big.highlight big "$peer_bytes" 1 \
  "highlight -S lisp -O html -i '$src/peer.lsp' -o '$out/big.highlight/peer.html'"
command -v source-highlight >/dev/null && measure big.source-highlight big "$peer_bytes" 1 \
  "source-highlight -s lisp -f html -i '$src/peer.lsp' -o '$out/big.source-highlight/peer.html'"
command -v "$pygmentize" >/dev/null && measure big.pygmentize big "$peer_bytes" 1 \
  "'$pygmentize' -l newlisp -f html -o '$out/big.pygmentize/peer.html' '$src/peer.lsp'"

# Many small files.
measure many.tarnwick-j1 many "$many_bytes" "$RUNS" "'$tarnwick' -q -j 1 -o '$out/many.tarnwick-j1' '$src/many'"
measure "many.tarnwick-j$JOBS" many "$many_bytes" "$RUNS" \
  "'$tarnwick' -q -j $JOBS -o '$out/many.tarnwick-j$JOBS' '$src/many'"
measure many.cat many "$many_bytes" "$RUNS" "cat '$src'/many/*.lsp > /dev/null"
measure many.cp many "$many_bytes" "$RUNS" "cp '$out'/ref-many/*.htm '$out/many.cp/'"
measure "many.tarnwick-html5-j$JOBS" many "$many_bytes" "$RUNS" \
  "'$tarnwick' -q --format html5 -j $JOBS -o '$out/many.tarnwick-html5-j$JOBS' '$src/many'"
measure many.cp-html5 many "$many_bytes" "$RUNS" "cp '$out'/ref-many-html5/*.htm '$out/many.cp-html5/'"
command -v highlight >/dev/null && measure many.highlight many "$many_bytes" 1 \
  "highlight -S lisp -O html -d '$out/many.highlight' '$src'/many/*.lsp"
command -v source-highlight >/dev/null && measure many.source-highlight many "$many_bytes" 1 \
  "source-highlight -s lisp -f html --output-dir='$out/many.source-highlight' '$src'/many/*.lsp"
command -v "$pygmentize" >/dev/null && measure many.pygmentize many "$pyg_bytes" 1 \
  "for f in '$src'/pyg/*.lsp; do '$pygmentize' -l newlisp -f html -o '$out/many.pygmentize/'\"\$(basename \"\$f\")\".html \"\$f\"; done"

# Running again over its own output: every page already there.
measure big-again.tarnwick big-again "$big_bytes" "$RUNS" "'$tarnwick' -q -o '$out/big-again.tarnwick' '$src/big.lsp'" \
  "$out/ref-big"
measure big-again.cp big-again "$big_bytes" "$RUNS" "cp '$out/ref-big/big.htm' '$out/big-again.cp/big.htm'" "$out/ref-big"
measure "many-again.tarnwick-j$JOBS" many-again "$many_bytes" "$RUNS" \
  "'$tarnwick' -q -j $JOBS -o '$out/many-again.tarnwick-j$JOBS' '$src/many'" "$out/ref-many"
measure many-again.cp many-again "$many_bytes" "$RUNS" "cp '$out'/ref-many/*.htm '$out/many-again.cp/'" "$out/ref-many"

# One small file, where the process's start and end are most of the time.
small=("$src"/many/*.lsp)
one="${small[0]}"
one_bytes="$(size_of "$one")"
"$tarnwick" -q -o "$out/ref-one" "$one"
one_page=("$out"/ref-one/*)
measure one.tarnwick one "$one_bytes" "$RUNS_SMALL" "'$tarnwick' -q -o '$out/one.tarnwick' '$one'"
measure one.cat one "$one_bytes" "$RUNS_SMALL" "cat '$one' > /dev/null"
measure one.cp one "$one_bytes" "$RUNS_SMALL" "cp '${one_page[0]}' '$out/one.cp/'"
command -v highlight >/dev/null && measure one.highlight one "$one_bytes" "$RUNS" \
  "highlight -S lisp -O html -i '$one' -o '$out/one.highlight/one.html'"
command -v source-highlight >/dev/null && measure one.source-highlight one "$one_bytes" "$RUNS" \
  "source-highlight -s lisp -f html -i '$one' -o '$out/one.source-highlight/one.html'"
command -v "$pygmentize" >/dev/null && measure one.pygmentize one "$one_bytes" "$RUNS" \
  "'$pygmentize' -l newlisp -f html -o '$out/one.pygmentize/one.html' '$one'"

# Peak memory of one large file.
/usr/bin/time -v "$tarnwick" -q -o "$out/mem" "$src/big.lsp" 2> "$res/time.txt" || true
rss_kib="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$res/time.txt")"

python3 - "$res" "$JOBS" "$rss_kib" "$big_bytes" <<'EOF'
import json, sys, os
res, jobs, rss_kib, big_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3] or 0), int(sys.argv[4])
rows = [line.rstrip('\n').split('\t') for line in open(os.path.join(res, 'index.tsv'))]
data = {}
for name, group, nbytes in rows:
    r = json.load(open(os.path.join(res, name + '.json')))['results'][0]
    data[name] = dict(group=group, bytes=int(nbytes), median=r['median'], cmd=r['command'],
                      runs=len(r['times']))
def mbps(d): return d['bytes'] / d['median'] / 1e6
print()
print('%-24s %10s %9s %10s %12s %11s' % ('case', 'source MB', 'median s', 'MB/s', 'tarnwick is', 'x cp floor'))
for group, title, ref in (('big', 'one large file', 'big.tarnwick'),
                          ('big-again', 'one large file, its page already there (cp over the existing file)',
                           'big-again.tarnwick'),
                          ('many', 'many small files', 'many.tarnwick-j%d' % jobs),
                          ('many-again', 'many small files, their pages already there (cp over the existing files)',
                           'many-again.tarnwick-j%d' % jobs),
                          ('one', 'one small file', 'one.tarnwick')):
    if ref not in data: continue
    print('-- ' + title)
    for name, d in data.items():
        if d['group'] != group: continue
        # html5 rows against the cp of their own pages.
        floor = data.get(group + ('.cp-html5' if 'html5' in name else '.cp'))
        faster = mbps(data[ref]) / mbps(d)
        print('%-24s %10.1f %9.4f %10.1f %11.2fx %11.2f' % (name, d['bytes'] / 1e6, d['median'], mbps(d), faster,
                                                       d['median'] / floor['median'] if floor else float('nan')))
j1 = data.get('many.tarnwick-j1'); jn = data.get('many.tarnwick-j%d' % jobs)
print()
if j1 and jn:
    print('many files: -j %d is %.2fx faster than -j 1 (target 0.7 x %d = %.1fx)' % (jobs, j1['median'] / jn['median'], jobs, 0.7 * jobs))
one, cat = data.get('one.tarnwick'), data.get('one.cat')
if one and cat:
    print('one small file: tarnwick %.2f ms, cat %.2f ms (%.2fx cat)' % (one['median'] * 1e3, cat['median'] * 1e3,
                                                                      one['median'] / cat['median']))
print('peak memory, one large file: %.1f MiB (source %.1f MiB + 32 MiB = %.1f MiB allowed)' % (
    rss_kib / 1024, big_bytes / 2**20, big_bytes / 2**20 + 32))
print()
print('"tarnwick is": how many times faster tarnwick is (MB/s of tarnwick, -j %d for many files, over MB/s of the row).' % jobs)
print('"x cp floor": the row\'s time over the time of cp of the produced page(s) (html5 rows: of the html5 pages).'
      ' Peers ran once; others %s times.' % j1['runs'] if j1 else '')
print()
print('commands:')
for name, d in data.items():
    print('  %-22s %s' % (name, d['cmd']))
EOF
