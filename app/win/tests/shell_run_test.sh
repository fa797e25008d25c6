#!/bin/sh
# Usage: shell_run_test.sh <source folder> <build folder> <work folder>
# scripts/run.sh without a display says that Telvano needs one and fails;
# under xvfb-run the "Telvano" window appears, and closed from the keyboard
# (Alt+F4) the run ends with status 0. Its own prefix is made at the first
# run (build/run-wineprefix), as a user's would be.
set -u
root=$1
work=$3
export TELVANO_BUILD="$2" TELVANO_WORK="$work/run"
mkdir -p "$work"
log="$work/run.log"

env -u DISPLAY -u WAYLAND_DISPLAY sh "$root/scripts/run.sh" >"$log" 2>&1
status=$?
if [ "$status" -eq 0 ] || ! grep -q "needs a display" "$log" || ! grep -q "xvfb-run -a" "$log"; then
  echo "without a display: status $status, output:"
  cat "$log"
  exit 1
fi

# Output to a file: Wine's services inherit it and outlive the script's pipe.
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  sh "$0/scripts/run.sh" >"$1" 2>&1 &
  run=$!
  # No capture driver here: the start shows that in a box first.
  box=$(timeout 90 xdotool search --sync --onlyvisible --name "^Error\$" | head -n 1)
  sleep 0.3
  xdotool windowfocus "$box"
  xdotool key Return
  window=$(timeout 90 xdotool search --sync --onlyvisible --name "^Telvano\$" | head -n 1)
  if [ -z "$window" ]; then echo "no Telvano window"; kill $run; exit 1; fi
  sleep 0.5
  xdotool windowfocus "$window"
  xdotool key alt+F4
  wait $run
' "$root" "$log" >"$work/xvfb.log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "under xvfb-run: status $status"
  cat "$work/xvfb.log" "$log"
  exit 1
fi
echo "run command: message without a display; window shown and closed with status 0"
