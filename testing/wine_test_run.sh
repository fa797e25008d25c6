#!/bin/sh
# Usage: wine_test_run.sh <GoogleTest program> [arguments...]
#
# Runs a Wine test program and passes it only when it ran to its end. A Wine
# program whose wineserver goes away mid-run exits with status 0 as if all
# were well; so the program's listener (wine_test_listener.cpp) writes each
# test it starts and finishes, and "end" once all have run, to the file named
# by TELVANO_TEST_PROGRESS, and a run whose last line is not "end" fails
# here, saying where it stopped.
set -u
progress=$(mktemp "${TMPDIR:-/tmp}/telvano-progress.XXXXXX") || exit 1
trap 'rm -f "$progress"' EXIT
status=0
TELVANO_TEST_PROGRESS=$progress "$@" || status=$?
last=$(tail -n 1 "$progress")
[ "$last" = "end" ] && exit "$status"

case $last in
  "") where="before its first test" ;;
  start\ *) where="during test ${last#start }" ;;
  done\ *) where="after test ${last#done }" ;;
  *) where="after writing \"$last\"" ;;
esac
echo "$(basename "$1") stopped before its end, $where, with exit status $status;" \
     "tests finished: $(grep -c "^done " "$progress")"
[ "$status" -ne 0 ] && exit "$status"
exit 1
