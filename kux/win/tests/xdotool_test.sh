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
# Every input waits for the state it needs, which the probe prints (see
# xdotool_probe.cpp): keys only once the text has the focus, menu keys only
# once the menu is open.
set -u
probe=$1
command -v xdotool >/dev/null 2>&1 || { echo "no xdotool"; exit 77; }
. "$TELVANO_TESTING_DIR/wine_wait.sh"
out=$(mktemp)
other_out=$(mktemp)
other=""
trap '[ -n "$other" ] && kill "$other" 2>/dev/null; rm -f "$out" "$other_out"' EXIT

"$probe" >"$out" 2>/dev/null &
pid=$!

printed() { grep -qx "$2" "$1"; }
# The last of the probe's lines starting with the state's first word is the state.
in_state() { [ "$(grep "^${1%% *} " "$out" | tail -n 1)" = "$1" ]; }
give_up() {
  echo "the probe printed:"
  cat "$out"
  kill "$pid" 2>/dev/null
  exit 1
}
wait_in() { wait_until "\"$2\" from the probe" printed "$1" "$2" || give_up; }
wait_for() { wait_in "$out" "$1"; }
wait_state() { wait_until "the probe in state \"$1\"" in_state "$1" || give_up; }
point() { sed -n "s/^$1 //p" "$out"; }

wait_for shown
# A second Wine window takes the foreground and the X focus.
"$probe" 600 >"$other_out" 2>/dev/null &
other=$!
wait_in "$other_out" shown
wait_state "focus elsewhere"
xdotool mousemove $(point text) click 1
wait_state "focus text"
xdotool type a
wait_for "char 97"
xdotool type b
wait_for "char 98"
xdotool mousemove $(point button) click 1
wait_for button
xdotool mousemove $(point menu) click 1
wait_state "popup open"
xdotool key Down Return
wait_for item
wait_state "popup closed"
xdotool key alt+F4
wait "$pid"
status=$?
wait_for "loop 0 windows 0"
if [ "$status" -ne 0 ]; then
  echo "exit code $status"
  exit 1
fi
