#!/bin/sh
# Usage: shell_exit_test.sh <telvano.exe> <work folder>
# The program ends with status 0 from File > Exit, chosen from the keyboard
# (F10, Enter opens File, Up wraps to Exit, Enter), and from a click on the
# close box of its caption, both sent by xdotool like a user's.
set -u
exe=$1
cd "$2"
. "$TELVANO_TESTING_DIR/wine_wait.sh"
. "$(dirname "$0")/shell_steps.sh"

ended() { ! kill -0 "$pid" 2>/dev/null; }

# Starts the program, closes it the way named, checks its status.
check() {
  "$exe" >/dev/null 2>&1 &
  pid=$!
  if ! answer_capture_error || ! window=$(focused_window Telvano); then
    echo "$1: no Telvano window with the focus"
    kill "$pid"
    return 1
  fi
  case $1 in
    exit)
      xdotool key F10 Return Up Return
      ;;
    closebox)
      eval "$(xdotool getwindowgeometry --shell "$window")"
      # The close button sits at the right end of the caption Wine draws.
      xdotool mousemove $((X + WIDTH - 10)) $((Y + 10)) click 1
      ;;
  esac
  if ! wait_until "the program's end after $1" ended; then
    kill "$pid"
    return 1
  fi
  wait "$pid"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "$1: exit status $status"
    return 1
  fi
  echo "$1: ended with status 0"
}

failed=0
check exit || failed=1
check closebox || failed=1
exit "$failed"
