#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour checks)
# and runs each from its seed corpus for a fixed number of executions with a fixed seed,
# so that a clean run is repeatable.
#   FUZZ_TIME=SECONDS  run each target for that long instead (a longer search; the inputs
#                      it finds are kept in build-fuzz/corpus/ for the next run)
#   FUZZ_SEED=N        another seed
# An input that breaks a property is written to build-fuzz/artifacts/; replay it with
# build-fuzz/TARGET FILE, and add it to tests/fuzz/corpus/TARGET/ once mended.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh base fuzz

CC=clang CXX=clang++ cmake -S tests/fuzz -B build-fuzz >/dev/null
cmake --build build-fuzz -j "$(nproc)"

# Executions per target: enough for the body fuzzer to reach every edge of the scanner
# (its coverage stops growing after about 100,000) with room to combine the states.
declare -A runs=([fuzz_body]=300000 [fuzz_paths]=1000000 [fuzz_reader]=300000 [fuzz_facts]=200000 [fuzz_html5]=300000)
seed=${FUZZ_SEED:-1}
mkdir -p build-fuzz/artifacts

for target in fuzz_body fuzz_paths fuzz_reader fuzz_facts fuzz_html5; do
  corpus=build-fuzz/corpus/$target
  if [ -n "${FUZZ_TIME:-}" ]; then
    limit=(-max_total_time="$FUZZ_TIME")
    mkdir -p "$corpus"
  else
    limit=(-runs="${runs[$target]}")
    rm -rf "$corpus" && mkdir -p "$corpus"
  fi
  dict=()
  [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
  echo "fuzz: $target ${limit[*]} -seed=$seed"
  start=$SECONDS
  if ! "build-fuzz/$target" "${limit[@]}" -seed="$seed" "${dict[@]}" -max_len=4096 \
      -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 \
      "$corpus" "tests/fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1; then
    tail -n 40 "build-fuzz/$target.log"
    echo "fuzz: $target FAILED (input in build-fuzz/artifacts/)"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "build-fuzz/$target.log" || true
  echo "fuzz: $target clean in $((SECONDS - start)) s"
done
