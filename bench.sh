#!/usr/bin/env bash
# Builds a Release with the benchmarks and prints their tables: the codec and
# text operations (MB/s, next to Qt's converter), the editor's text store on
# 10 and 100 MB texts, the wrap model, find (and counting every match), the view, then the whole program against KWrite
# and a plain Qt editor window (the reference). The last table takes about
# twenty to thirty minutes on two cores with today's engine.
#
# The program table runs on one virtual X display (Xvfb) for all three
# programs, each started afresh on the same generated GB18030 files, in
# turns. Ours and the reference print when their text is first painted and
# their event loop idle, with their peak memory (VmHWM). KWrite, which has no
# such report, is watched from outside: every 10 ms its CPU time
# (utime+stime in /proc/PID/stat) is read, and it is idle at the start of the
# first 300 ms in which that grew by at most two clock ticks and after which
# it shows a window titled with the file's name; the 300 ms are not counted,
# and VmHWM is read then. The same watch on the reference prints a method
# check under the table. KWrite runs in a new temporary home (no earlier
# session, first-run question or person's settings; one untimed first start
# fills its caches), is told the encoding, and is stopped when a start takes
# over two minutes (the case then shows "failed").
# Cases that would take today's engine minutes stop at a time budget and
# show "timeout".
#   QIRUN_BENCH_RUNS=n        runs per figure (default 5)
#   QIRUN_BENCH_LARGE_RUNS=n  runs for the slowest cases: opening 100 MB and the
#                             10 MB line, each Tools command and its undo (default 3)
#   QIRUN_BENCH_ONLY=a,b      parts of the program table: startup, open, kwrite, snapshots,
#                             huge, memory, scripts, big5, keys, scroll, tabs, lines, tools, save, find
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts_common.sh
# KWrite is the peer of the program table; a large install, made once.
ensure_packages kwrite

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQIRUN_TESTS=OFF -DQIRUN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_text bench_store bench_wrap bench_find bench_view bench_reference bench_program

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
echo "== The view (a key typed into a 10 MB text, to the end of its repaint)"
"$build/bench/bench_view" --benchmark_min_time=0.2

echo
echo "== The program against KWrite and a plain Qt editor window (medians of runs; keys: 95th percentile)"
# A screen large enough for each window, in true colour as a desktop's.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$build/bench/bench_program"
