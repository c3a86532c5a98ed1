#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test headless under ctest, then a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts_common.sh
ensure_packages clang libclang-rt-14-dev
ensure_word_processor

build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQIRUN_SANITIZE=ON -DQIRUN_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600

# A few seconds of each fuzz target (clang build in build-fuzz); the long runs
# are made by hand with fuzz/run.sh <seconds>.
fuzz/run.sh 5
