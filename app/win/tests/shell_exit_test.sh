#!/bin/sh
# Usage: shell_exit_test.sh <telvano.exe> <work folder>
# The program ends with status 0 from File > Exit, chosen from the keyboard
# (F10, Enter opens File, Up wraps to Exit, Enter), and from a click on the
# close box of its caption, both sent by xdotool like a user's.
set -u
exe=$1
cd "$2"

# Answers the box a start on a machine without capture drivers shows
# ("No Capture Driver Found.") with Enter, as a user would.
answer_capture_error() {
  box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Error$' | head -n 1)
  [ -n "$box" ] || return 1
  sleep 0.3
  xdotool windowfocus "$box"
  xdotool key Return
}

# Starts the program, closes it the way named, checks its status.
check() {
  "$exe" >/dev/null 2>&1 &
  pid=$!
  answer_capture_error
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Telvano$' | head -n 1)
  if [ -z "$window" ]; then
    echo "$1: no Telvano window"
    kill "$pid"
    return 1
  fi
  sleep 0.5  # shown is not yet ready for input
  case $1 in
    exit)
      xdotool windowfocus "$window"
      xdotool key F10 Return Up Return
      ;;
    closebox)
      eval "$(xdotool getwindowgeometry --shell "$window")"
      # The close button sits at the right end of the caption Wine draws.
      xdotool mousemove $((X + WIDTH - 10)) $((Y + 10)) click 1
      ;;
  esac
  tries=0
  while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "$1: still running after 10 s"
      kill "$pid"
      return 1
    fi
    sleep 0.1
  done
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
