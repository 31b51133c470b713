#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the fuzz preset, in build-fuzz/)
# and runs both at once, each for FUZZ_SECONDS seconds (30 by default), over
# its seed corpus in fuzz/corpus/. New inputs gather in build-fuzz/corpus/;
# a crash, leak or timeout stops its target, leaves the input in
# build-fuzz/findings/ and fails the script. Prints the executions of each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
seconds="${FUZZ_SECONDS:-30}"
mkdir -p build-fuzz/findings
pids=()
for target in table_file exports; do
  mkdir -p "build-fuzz/corpus/$target"
  build-fuzz/bin/fuzz_$target -max_total_time="$seconds" -max_len=40000 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"build-fuzz/fuzz_$target.log" 2>&1 &
  pids+=($!)
done
status=0
for index in 0 1; do
  target=$([ "$index" = 0 ] && echo table_file || echo exports)
  if ! wait "${pids[$index]}"; then
    status=1
    echo "fuzz_$target found a fault:"
    grep -E "ERROR|SUMMARY|Test unit written" "build-fuzz/fuzz_$target.log" || tail -20 "build-fuzz/fuzz_$target.log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/fuzz_$target.log")
  echo "fuzz_$target: ${runs:-?} executions in ${seconds} s, corpus $(ls "build-fuzz/corpus/$target" | wc -l) new inputs"
done
exit $status
