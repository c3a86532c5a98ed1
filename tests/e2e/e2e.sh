#!/usr/bin/env bash
# The program as a person uses it: started on a virtual display with a file
# named on the command line, driven by real key presses (two Tools shortcuts,
# typing, Ctrl+S, Ctrl+Q), then the saved bytes and the exit code are checked.
# Then unsaved typing is ended by each signal a logout or a terminal sends,
# and by SIGKILL once it has been snapshotted: the file stays as it was, the
# next start brings the typing back, and Ctrl+S writes it.
#
# Usage: e2e.sh <path of qirun-notepad>
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -u

program=${1:?usage: e2e.sh <qirun-notepad>}
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian packages xvfb and xdotool)"
    exit 77
  fi
done

tmp=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  # Each process by its own id; the program first, then its display.
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() {
  echo "FAIL: $*"
  [ -s "$tmp/app.log" ] && { echo "--- program output"; cat "$tmp/app.log"; }
  exit 1
}

# ctest runs this through run-isolated.sh, which gives it a home and
# settings folders of its own.
mkdir -p "$tmp/work"
export XDG_STATE_HOME="$tmp/state"

# The program is built with the sanitizers in the test build.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/../lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$tmp/xvfb.log"; fail "Xvfb did not start"; }
  sleep 0.1
done
[ -s "$tmp/display" ] || fail "Xvfb gave no display number"
export DISPLAY=":$(head -n1 "$tmp/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# The options answer without a window and end with their exit codes.
out=$("$program" --version 2>&1) || fail "--version exited with $?"
[ "$out" = "Qirun高级记事本 1.2" ] || fail "--version printed: $out"
"$program" --help 2>&1 | grep -q '^用法：qirun-notepad' || fail "--help printed no usage"
"$program" --no-such-option >/dev/null 2>"$tmp/refused"
[ $? -eq 2 ] || fail "an unknown option did not exit with 2"
grep -q -- '--no-such-option' "$tmp/refused" || fail "an unknown option was not named"

# The document: a Chinese first line, a blank line, a one-byte line, CR LF
# breaks and no break at the end (GB18030 bytes).
doc="$tmp/work/doc.txt"
printf '\xb5\xda\xd2\xbb\xd0\xd0\r\n\r\n  two\r\nx\r\nthird' >"$doc"
# Ctrl+L drops the lines shorter than two bytes and ends every kept line with
# a break; F7 indents after every break and leaves the caret at the end,
# where "OK" is typed.
printf '\xb5\xda\xd2\xbb\xd0\xd0\r\n      two\r\n    third\r\n    OK' >"$tmp/expected"

# A file named like an option, after "--", opens as a second tab of its
# own; the first name is the one on display.
printf 'untouched' >"$tmp/work/--version"
"$program" -- "$doc" "$tmp/work/--version" >"$tmp/app.log" 2>&1 &
app_pid=$!

# Waits for the program's window and gives it the keyboard (no window
# manager runs here to do that).
focus_window() {
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name 'Qirun' 2>/dev/null | head -n1)
  [ -n "$wid" ] || fail "no window appeared within 60 s"
  xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
  sleep 1
}

# Waits up to 60 s for the program to end; its exit status in $status.
wait_for_exit() {
  status=
  for _ in $(seq 600); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      status=$?
      app_pid=
      return
    fi
    sleep 0.1
  done
}

focus_window

xdotool key --delay 150 ctrl+l F7
xdotool type --delay 100 OK
xdotool key --delay 150 ctrl+s

# The save is written before Ctrl+Q is read; wait for the bytes to change.
for _ in $(seq 100); do
  cmp -s "$doc" "$tmp/expected" && break
  sleep 0.1
done
xdotool key ctrl+q
wait_for_exit
[ -n "$status" ] || fail "the program did not end within 60 s of Ctrl+Q"

if ! cmp -s "$doc" "$tmp/expected"; then
  echo "saved:    $(od -An -tx1 "$doc" | tr -s ' \n' ' ')"
  echo "expected: $(od -An -tx1 "$tmp/expected" | tr -s ' \n' ' ')"
  fail "the saved bytes differ"
fi
[ "$status" -eq 0 ] || fail "the program exited with $status"
[ "$(cat "$tmp/work/--version")" = untouched ] || fail "the second file changed"
ls -d "$XDG_STATE_HOME"/qirun-notepad/session-* >/dev/null 2>&1 && fail "a session was kept with nothing unsaved"

kept="$tmp/work/kept.txt"
for sig in TERM HUP INT KILL; do
  printf 'base' >"$kept"
  "$program" "$kept" >"$tmp/app.log" 2>&1 &
  app_pid=$!
  focus_window
  xdotool type --delay 100 "by$sig-"
  if [ "$sig" = KILL ]; then
    # Killed only once the typing is in a snapshot (typed within one round
    # of snapshots, its bytes are written together).
    for _ in $(seq 100); do
      grep -qs "by$sig-" "$XDG_STATE_HOME"/qirun-notepad/session-*/doc-0 && break
      sleep 0.1
    done
    grep -qs "by$sig-" "$XDG_STATE_HOME"/qirun-notepad/session-*/doc-0 || fail "no snapshot within 10 s"
  fi
  kill "-$sig" "$app_pid"
  wait_for_exit
  [ -n "$status" ] || fail "the program did not end within 60 s of SIG$sig"
  [ "$sig" = KILL ] || [ "$status" -eq 0 ] || fail "SIG$sig: the program exited with $status"
  [ "$(cat "$kept")" = base ] || fail "SIG$sig: the file changed before it was saved"

  # Started again without a file: the typing is back under the file's path.
  "$program" >"$tmp/app.log" 2>&1 &
  app_pid=$!
  focus_window
  xdotool key ctrl+s
  for _ in $(seq 100); do
    [ "$(cat "$kept")" = "by$sig-base" ] && break
    sleep 0.1
  done
  [ "$(cat "$kept")" = "by$sig-base" ] || fail "SIG$sig: the restored typing was not saved: $(cat "$kept")"
  xdotool key ctrl+q
  wait_for_exit
  [ "$status" = 0 ] || fail "SIG$sig: the second run exited with $status"
  ls -d "$XDG_STATE_HOME"/qirun-notepad/session-* >/dev/null 2>&1 && fail "SIG$sig: a session was left after saving"
done

# A damaged snapshot is named in a message over the main window, and SIGTERM
# still ends the program while that message waits for an answer.
printf 'base' >"$kept"
"$program" "$kept" >"$tmp/app.log" 2>&1 &
app_pid=$!
focus_window
xdotool type --delay 100 "damaged-"
for _ in $(seq 100); do
  grep -qs "damaged-" "$XDG_STATE_HOME"/qirun-notepad/session-*/doc-0 && break
  sleep 0.1
done
snapshot=$(grep -ls "damaged-" "$XDG_STATE_HOME"/qirun-notepad/session-*/doc-0 | head -n1)
[ -n "$snapshot" ] || fail "no snapshot of the typing to damage within 10 s"
kill -KILL "$app_pid"
wait_for_exit
printf 'X' | dd of="$snapshot" bs=1 seek=$(($(stat -c %s "$snapshot") - 1)) conv=notrunc 2>/dev/null
"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
message=$(timeout 60 xdotool search --sync --onlyvisible --name '^信息' 2>/dev/null | head -n1)
[ -n "$message" ] || fail "no message named the damaged snapshot within 60 s"
xdotool search --onlyvisible --name 'Qirun' >/dev/null || fail "the message came before the main window"
kill -TERM "$app_pid"
wait_for_exit
[ -n "$status" ] || fail "SIGTERM did not end the program while the message was up"
[ "$(cat "$kept")" = base ] || fail "the file changed although nothing was saved"
echo "PASS: saved bytes as expected, exit code 0; typing kept through SIGTERM, SIGHUP, SIGINT and SIGKILL; a damaged snapshot's message over the window, SIGTERM honoured while it is up"
