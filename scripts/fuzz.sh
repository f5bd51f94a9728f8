#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60), two at a time, on
# its checked-in seed corpus and its regressions. What the fuzzer finds goes to
# build-fuzz/runs/<target>/, never into the source tree. Fails on any crash, sanitizer
# report or broken property, naming the input that caused it.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(fuzz_ini_document fuzz_ini_file fuzz_cp932 fuzz_date_number fuzz_journal fuzz_merged_key
  fuzz_merge_copy)
parallel=$(($(nproc) >= 2 ? 2 : 1))

echo "== fuzz build"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DPLAUDEX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

runs=build-fuzz/runs
rm -rf "$runs"

run_target() {
  local target=$1
  local dir=$runs/$target
  mkdir -p "$dir/corpus"
  # The first folder takes new inputs; the checked-in ones are only read.
  local inputs=("tests/fuzz/corpus/$target")
  if [ -d "tests/fuzz/regressions/$target" ]; then
    inputs+=("tests/fuzz/regressions/$target")
  fi
  local rc=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/" \
    "$dir/corpus" "${inputs[@]}" >"$dir/log" 2>&1 || rc=$?
  echo "$rc" >"$dir/rc"
}

echo "== fuzzing, ${seconds}s per target, $parallel at a time"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  run_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  dir=$runs/$target
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$dir/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: //p' "$dir/log" | tail -1)
  if [ "$(cat "$dir/rc")" = 0 ]; then
    echo "$target: ok, ${execs:-?} executions, ${rate:-?} exec/s"
  else
    failed=1
    echo "$target: FAILED (exit $(cat "$dir/rc")); log $dir/log"
    grep -E '^PROPERTY FAILED|^  [a-z]+ = |ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|^SUMMARY' \
      "$dir/log" | cut -c1-300 | head -20 || true
    grep -E 'Test unit written to' "$dir/log" || true
  fi
done
exit "$failed"
