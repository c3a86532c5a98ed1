#!/usr/bin/env bash
# The installed program: installs the build tree into a temporary prefix and
# checks the tree (program, script helper, desktop entry, icons, AppStream
# file) with the desktop's own validators, runs the installed program
# headless, and, on a virtual display, has it evaluate an expression to show
# that it starts its helper from the installed place. Then builds the .deb
# and checks its declared dependencies and contents.
#
# Usage: install.sh <cmake> <cpack> <build dir> <bindir> <libexecdir> <datadir>
# (the last three relative to the prefix, as the build configured them).
# Exits 77 (skipped) when a validator or the Debian packaging tools are missing.
set -u

cmake=${1:?usage}
cpack=${2:?usage}
build=${3:?usage}
bindir=${4:?usage}
libexecdir=${5:?usage}
datadir=${6:?usage}

for tool in desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian packages desktop-file-utils, appstream, dpkg-dev)"
    exit 77
  fi
done

tmp=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  # Each process by its own id; the program first, then its display.
  for pid in $app_pid $xvfb_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() {  # check <description> <command...>
  local what=$1
  shift
  "$@" || fail "$what"
}

# The program may be built with the sanitizers.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"

# --- the installed tree --------------------------------------------------
prefix="$tmp/prefix with space"
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || {
  cat "$tmp/install.log"
  echo "FAIL: cmake --install"
  exit 1
}

program="$prefix/$bindir/qirun-notepad"
helper="$prefix/$libexecdir/qirun-notepad/qirun-script-helper"
entry="$prefix/$datadir/applications/qirun-notepad.desktop"
metainfo="$prefix/$datadir/metainfo/org.example.qirun_notepad.metainfo.xml"
icons="$prefix/$datadir/icons/hicolor"
check "program installed: $program" test -x "$program"
check "script helper installed: $helper" test -x "$helper"
check "no helper beside the program" test ! -e "$prefix/$bindir/qirun-script-helper"
check "scalable icon" test -s "$icons/scalable/apps/qirun-notepad.svg"

# Each PNG holds the size its folder names (width and height from the
# header's IHDR chunk).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
for size in 16 32 48 64 128 256; do
  png="$icons/${size}x${size}/apps/qirun-notepad.png"
  if [ -s "$png" ]; then
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png")"
  else
    fail "missing $png"
  fi
done

desktop-file-validate "$entry" >"$tmp/dfv.log" 2>&1 || { cat "$tmp/dfv.log"; fail "desktop-file-validate"; }
# Warnings from desktop-file-validate leave its exit code at 0; none are
# expected either.
[ -s "$tmp/dfv.log" ] && { cat "$tmp/dfv.log"; fail "desktop-file-validate had remarks"; }
appstreamcli validate --no-net "$metainfo" >"$tmp/as.log" 2>&1 || { cat "$tmp/as.log"; fail "appstreamcli validate"; }

# The menu entry's command: the program by its full path (quoted, since this
# prefix has a space), every file as an argument of its own.
for line in "Name=Qirun高级记事本" "MimeType=text/plain;" "Categories=Utility;TextEditor;" \
            "Icon=qirun-notepad" "Exec=\"$program\" %F"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry has no line: $line"
done

# --- the installed program runs -------------------------------------------
# Headless, it shows its window (it saves a picture of it when asked).
QT_QPA_PLATFORM=offscreen QIRUN_SCREENSHOT="$tmp/shot.png" timeout 20 "$program" >"$tmp/run.log" 2>&1 &
app_pid=$!
for _ in $(seq 150); do [ -s "$tmp/shot.png" ] && break; sleep 0.1; done
check "the installed program shows its window headless" test -s "$tmp/shot.png"
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=

# On a display, Ctrl+M evaluates the document's expression in the helper,
# which stays running: its executable must be the installed one.
if command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$tmp/display")" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  printf '1+2=' >"$tmp/sum.txt"
  "$program" "$tmp/sum.txt" >"$tmp/app.log" 2>&1 &
  app_pid=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name 'Qirun' 2>/dev/null | head -n1)
  if [ -z "$wid" ]; then
    fail "no window of the installed program appeared"
  else
    xdotool windowfocus --sync "$wid"
    sleep 0.5
    xdotool key ctrl+m
    running=
    for _ in $(seq 100); do
      for child in $(pgrep -P "$app_pid"); do
        running=$(readlink "/proc/$child/exe")
      done
      [ -n "$running" ] && break
      sleep 0.1
    done
    [ "$running" = "$(readlink -f "$helper")" ] || fail "the helper running is '$running', not the installed one"
    xdotool key ctrl+s
    for _ in $(seq 100); do grep -q '3' "$tmp/sum.txt" && break; sleep 0.1; done
    grep -qE '^1\+2 ?= ?3$' "$tmp/sum.txt" || fail "the expression was not evaluated: $(cat "$tmp/sum.txt")"
  fi
else
  echo "NOTE: no Xvfb or xdotool; the helper's installed place is not exercised"
fi

# --- the Debian package ---------------------------------------------------
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/deb" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
}
deb=$(ls "$tmp"/deb/qirun-notepad_*.deb 2>/dev/null | head -n1)
if [ -z "$deb" ]; then
  fail "cpack made no qirun-notepad_*.deb"
else
  dpkg-deb --field "$deb" Package Version Depends >"$tmp/fields"
  grep -qxF "Package: qirun-notepad" "$tmp/fields" || fail "package name: $(cat "$tmp/fields")"
  grep -qE "^Version: [0-9]+\.[0-9]+" "$tmp/fields" || fail "no version: $(cat "$tmp/fields")"
  depends=$(sed -n 's/^Depends: //p' "$tmp/fields")
  # What the program loads or starts without linking it, and what it links.
  for pkg in qt6-qpa-plugins fonts-arphic-uming xdg-utils libqt6widgets6 libqt6qml6; do
    grep -qE "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
  done
  grep -qE -- "-dev( |,|$)" <<<"$depends" && fail "Depends names a -dev package: $depends"

  dpkg-deb --contents "$deb" | awk '{print $NF}' >"$tmp/contents"
  for f in ./usr/bin/qirun-notepad ./usr/libexec/qirun-notepad/qirun-script-helper \
           ./usr/share/applications/qirun-notepad.desktop \
           ./usr/share/metainfo/org.example.qirun_notepad.metainfo.xml \
           ./usr/share/icons/hicolor/scalable/apps/qirun-notepad.svg \
           ./usr/share/icons/hicolor/48x48/apps/qirun-notepad.png; do
    grep -qxF "$f" "$tmp/contents" || fail "the package lacks $f"
  done
  # Nothing from the build tree (tests, tools) goes along.
  extra=$(grep -vE '/$' "$tmp/contents" | grep -vE '^\./usr/(bin/qirun-notepad|libexec/qirun-notepad/|share/(applications|metainfo|icons/hicolor)/)')
  [ -z "$extra" ] || fail "unexpected files in the package: $extra"
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/applications/qirun-notepad.desktop >"$tmp/deb.desktop"
  grep -qxF "Exec=/usr/bin/qirun-notepad %F" "$tmp/deb.desktop" || fail "the package's menu entry: $(grep Exec "$tmp/deb.desktop")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: installed tree, installed program and .deb as expected"
