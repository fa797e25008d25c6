#!/bin/sh
# wine_test_run.sh passes a program only when its progress file ends with
# "end": a program that stops early fails, whatever its exit status, and
# says where it stopped.
set -u
runner="$(dirname "$0")/../wine_test_run.sh"
failed=0

# check <case> <expected status> <expected message or ""> <program's lines> <program's exit status>
check() {
  out=$(sh "$runner" sh -c 'printf "$1" >>"$TELVANO_TEST_PROGRESS"; exit "$2"' program "$4" "$5" 2>&1)
  status=$?
  if [ "$status" -ne "$2" ]; then
    echo "$1: exit status $status, expected $2; output: $out"
    failed=1
  elif [ -n "$3" ] && ! printf '%s' "$out" | grep -qF "$3"; then
    echo "$1: output \"$out\" lacks \"$3\""
    failed=1
  elif [ -z "$3" ] && [ -n "$out" ]; then
    echo "$1: unexpected output \"$out\""
    failed=1
  fi
}

check "ran to its end" 0 "" 'start A.a\ndone A.a\nend\n' 0
check "a failed test, to the end" 1 "" 'start A.a\ndone A.a\nend\n' 1
check "cut short during a test" 1 "stopped before its end, during test A.b, with exit status 0; tests finished: 1" \
  'start A.a\ndone A.a\nstart A.b\n' 0
check "cut short between tests" 1 "after test A.a, with exit status 0; tests finished: 1" 'start A.a\ndone A.a\n' 0
check "cut short before any test" 1 "before its first test" '' 0
check "killed during a test" 137 "during test A.a, with exit status 137" 'start A.a\n' 137
exit "$failed"
