#!/usr/bin/env bash
# Runs one test program with a temporary HOME and XDG folders, so no test
# reads or writes the real user's settings.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
       XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" \
       XDG_CONFIG_DIRS="$tmp/sysconfig" \
       XDG_DATA_DIRS="$tmp/data:/usr/local/share:/usr/share" TMPDIR="$tmp"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$@"
