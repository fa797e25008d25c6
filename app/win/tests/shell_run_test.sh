#!/bin/sh
# Usage: shell_run_test.sh <source folder> <build folder> <work folder>
# scripts/run.sh without a display says that Telvano needs one and fails;
# on a virtual display the "Telvano" window appears, and closed from the keyboard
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
if [ "$status" -eq 0 ] || ! grep -q "needs a display" "$log" || ! grep -q "scripts/with-display.sh scripts/run.sh" "$log"; then
  echo "without a display: status $status, output:"
  cat "$log"
  exit 1
fi

# On a virtual display of its own (scripts/with-display.sh picks its number
# without a race). Output to a file: Wine's services inherit it and outlive
# the script's pipe. Wine's error messages go there too, for a failed start.
WINEDEBUG=fixme-all TELVANO_WINE_SCREEN=1280x1024x24 TELVANO_REPORT_DIR="$work" sh "$root/scripts/with-display.sh" sh -c '
  . "$TELVANO_TESTING_DIR/wine_wait.sh"
  . "$0/app/win/tests/shell_steps.sh"
  sh "$0/scripts/run.sh" >"$1" 2>&1 &
  run=$!
  # The first start makes the prefix; no capture driver here: the start
  # shows that in a box first.
  if ! TELVANO_WAIT_S=300 answer_capture_error || ! focused_window Telvano >/dev/null; then
    echo "no Telvano window with the focus; Wine processes:"
    ps -eo pid,stat,etime,wchan:24,args | grep -E "[w]ine|[.]exe"
    kill $run
    # A hung Wine of the run prefix would carry over to the next run.
    WINEPREFIX="${TELVANO_WINEPREFIX:-${TELVANO_BUILD:-$0/build}/run-wineprefix}" \
      "$(command -v wineserver || echo /usr/lib/wine/wineserver64)" -k
    exit 1
  fi
  xdotool key alt+F4
  wait $run
' "$root" "$log" >"$work/xvfb.log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "on a virtual display: status $status"
  cat "$work/xvfb.log" "$log"
  exit 1
fi
echo "run command: message without a display; window shown and closed with status 0"
