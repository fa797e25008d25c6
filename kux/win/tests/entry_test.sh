#!/bin/sh
# The entry probe gets quoted arguments with blanks as parsed and exits with
# main's result. Its header reader finds no PE file on disk (a winelib .exe
# is the loader's script; the PE header lives in the .so) and says 3.
out=$("$1" "two words" plain 'say "hi"' "") ; rc=$?
expected='subsystem 3
[two words]
[plain]
[say "hi"]
[]'
if [ "$out" != "$expected" ]; then
  printf 'output:\n%s\nexpected:\n%s\n' "$out" "$expected"
  exit 1
fi
if [ "$rc" -ne 45 ]; then
  echo "exit code $rc, expected 45"
  exit 1
fi
