#!/usr/bin/env bash
# Builds the fuzz targets (clang, in build-fuzz) when needed and runs each for
# the given number of seconds (default 60), one after another.
#   fuzz/run.sh [seconds-per-target] [target...]
# The committed seeds in fuzz/corpus/<target> are only read; inputs found on
# the way go to fuzz/out/<target>, failing inputs to fuzz/out/<target>-crash-*
# and the output of each run to fuzz/out/<target>.log. Exits non-zero when any
# target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_codec fuzz_encoding fuzz_text fuzz_number fuzz_names fuzz_textstore fuzz_paths fuzz_search fuzz_wrapmodel)

build=build-fuzz
# Configured every time, so that a target added since the last run is known.
CC=clang CXX=clang++ cmake -S . -B "$build" -DQIRUN_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
out=fuzz/out
mkdir -p "$out"
failed=0
for t in "${targets[@]}"; do
  mkdir -p "$out/$t"
  log="$out/$t.log"
  before=$(ls "$out" | grep -c "^$t-" || true)
  status=0
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$out/$t-" "$out/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  after=$(ls "$out" | grep -c "^$t-" || true)
  if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
    failed=1
    echo "$t: FINDING after ${execs:-?} executions (exit $status); see $log"
    grep -E "check failed|ERROR: |runtime error|SUMMARY|Test unit written" "$log" | head -5 | sed 's/^/  /'
  else
    echo "$t: ${execs:-?} executions in ${took:-$seconds} s, no finding ($(ls "$out/$t" | wc -l) inputs in $out/$t)"
  fi
done
exit $failed
