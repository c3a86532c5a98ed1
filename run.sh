#!/usr/bin/env bash
# Builds a Release of the editor and starts it with the given files. Without
# a display it starts a virtual one, saves a screenshot of the window and
# keeps the editor running until interrupted.
set -euo pipefail
cd "$(dirname "$0")"
here=$PWD
. ./scripts_common.sh
ensure_packages

build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQIRUN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target qirun-notepad
app="$here/$build/app/qirun-notepad"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

# No display: a virtual one.
for n in $(seq 90 120); do [ -e /tmp/.X11-unix/X$n ] || break; done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app_pid $xvfb 2>/dev/null || true' EXIT INT TERM
export DISPLAY=":$n"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
fi
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

shot="$here/screenshot.png"
rm -f "$shot"
QIRUN_SCREENSHOT="$shot" "$app" "$@" &
app_pid=$!
for _ in $(seq 100); do [ -s "$shot" ] && break; sleep 0.1; done
if [ -s "$shot" ]; then
  echo "The editor runs on the virtual display $DISPLAY; screenshot of its window: $shot"
else
  echo "The editor runs on the virtual display $DISPLAY; no screenshot was made."
fi
echo "Press Ctrl+C to stop it."
wait $app_pid
