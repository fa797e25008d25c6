#!/bin/sh
# Drives the application-shaped probe from outside, through the X server,
# with xdotool: typing, a button, a menu item and Alt+F4 reach the program.
#
# What makes X input reach a Wine window here (no window manager, windows
# unmanaged): the window must be Wine's foreground window AND hold the X
# focus. A program's first window gets both when it starts, but any later
# Wine window (another process included) takes them away. A real click
# (`xdotool mousemove X Y click 1`) on the window gives them back. These do
# NOT work: `windowactivate` (needs a window manager; it fails and stops the
# rest of the xdotool command line), `windowfocus` (moves the X focus only:
# Wine does not activate the window and the keys are dropped), and
# `key --window`/`type --window` (sent as synthetic X events, which Wine
# ignores).
set -u
probe=$1
command -v xdotool >/dev/null 2>&1 || { echo "no xdotool"; exit 77; }
out=$(mktemp)
other_out=$(mktemp)
other=""
trap '[ -n "$other" ] && kill "$other" 2>/dev/null; rm -f "$out" "$other_out"' EXIT

"$probe" >"$out" 2>/dev/null &
pid=$!

# Waits until a probe has printed the line into its file (at most 10 s).
wait_in() {
  tries=0
  until grep -qx "$2" "$1"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "no \"$2\" from the probe; it printed:"
      cat "$1"
      kill "$pid" 2>/dev/null
      exit 1
    fi
    sleep 0.1
  done
}
wait_for() { wait_in "$out" "$1"; }
point() { sed -n "s/^$1 //p" "$out"; }

wait_for shown
# A second Wine window takes the foreground and the X focus.
"$probe" 600 >"$other_out" 2>/dev/null &
other=$!
wait_in "$other_out" shown
xdotool mousemove $(point text) click 1 type ab
wait_for "char 98"
xdotool mousemove $(point button) click 1
wait_for button
xdotool mousemove $(point menu) click 1 sleep 0.3 key Down Return
wait_for item
xdotool key alt+F4
wait "$pid"
status=$?
wait_for "loop 0 windows 0"
grep -qx "char 97" "$out" || { echo "the first typed letter was lost:"; cat "$out"; exit 1; }
if [ "$status" -ne 0 ]; then
  echo "exit code $status"
  exit 1
fi
