#!/bin/sh
# Usage: wine_report.sh <what happened> [folder]
#
# Tells on standard error what went wrong in a Wine test (what it waited for
# in vain, or the failure) and what the display showed then: the X focus,
# every mapped top-level window (title, geometry) and a screenshot saved in
# the folder (default: the current one), so that a failure on a machine
# nobody watches can be read from its log.
what=$1
folder=${2:-.}
{
  echo "---- $what"
  echo "display $DISPLAY; X focus: $(xdotool getwindowfocus getwindowname 2>/dev/null || echo none)"
  echo "mapped top-level windows:"
  xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) \(.*\)$/\1 \2/p' |
    while read -r id rest; do
      xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "  $id $rest"
    done
  mkdir -p "$folder"
  shot="$(cd "$folder" && pwd)/wait-failure-$$-$(date +%H%M%S).png"
  if import -window root "$shot" 2>/dev/null; then
    echo "screenshot: $shot"
  else
    echo "no screenshot (import failed)"
  fi
  echo "----"
} >&2
