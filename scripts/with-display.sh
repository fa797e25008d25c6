#!/bin/sh
# Usage: scripts/with-display.sh <command> [arguments...]
#
# Runs the command on a virtual display of its own: an Xvfb (screen
# TELVANO_WINE_SCREEN, default 1920x1200x24) on a display number Xvfb picks
# itself (-displayfd: no race with another display starting at the same
# moment, as xvfb-run -a has), DISPLAY pointing at it. The Xvfb is stopped
# when the command ends, also on failure and interrupt; the exit status is
# the command's.
set -eu
screen=${TELVANO_WINE_SCREEN:-1920x1200x24}
state=$(mktemp -d)
xvfb_pid=""

cleanup() {
  status=$?
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$state"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb writes its display number to descriptor 3 once it accepts clients.
# -noreset: by default the server resets when its last client leaves, and a
# client connecting during that reset is refused (a polling xdotool leaving
# just as Wine's desktop process connects left Wine without a display).
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$state/display" >/dev/null 2>&1 &
xvfb_pid=$!
# A busy machine may take seconds; Xvfb either answers or ends.
until grep -q '^[0-9]' "$state/display" 2>/dev/null; do
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-display: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$state/display")"
"$@"
