#!/usr/bin/env bash
# Builds a Release with the benchmarks and prints their tables: the codec and
# text operations (MB/s, next to Qt's converter), the editor's text store on
# 10 and 100 MB texts, the wrap model, find, then the whole program
# against a plain Qt editor window (with the 95th-percentile keystroke while
# the session's snapshots of a 100 MB document run). Everything runs headless
# (Qt's offscreen platform); the last table takes about ten minutes on two
# cores.
#   QIRUN_BENCH_RUNS=n        runs per figure (default 5)
#   QIRUN_BENCH_LARGE_RUNS=n  runs for the 100 MB cases (default 3)
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts_common.sh
ensure_packages

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQIRUN_TESTS=OFF -DQIRUN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_text bench_store bench_wrap bench_find bench_program

export QT_QPA_PLATFORM=offscreen

echo
echo "== Codec and text operations"
"$build/bench/bench_text" --benchmark_min_time=0.2

echo
echo "== Text store (open, edits, lookups, undo; per_* columns are time per operation)"
"$build/bench/bench_store" --benchmark_min_time=0.2

echo
echo "== Wrap model (display lines at a width from per-character advances)"
"$build/bench/bench_wrap" --benchmark_min_time=0.2

echo
echo "== Find (a text that is not there, across the whole text)"
"$build/bench/bench_find" --benchmark_min_time=0.2

echo
echo "== The program against a plain Qt editor window (median of runs)"
"$build/bench/bench_program"
