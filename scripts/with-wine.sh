#!/bin/sh
# Usage: scripts/with-wine.sh <build folder> <command> [arguments...]
#
# Runs the command with what the build folder's Windows programs need, and
# stops it all on exit (also on failure and interrupt):
#   - its own Xvfb on a free display (scripts/with-display.sh);
#   - the private Wine prefix <build>/wineprefix (made once: no Mono or Gecko
#     installers, no window-manager decorations), WINEDEBUG=-all;
#   - a persistent wineserver, wineboot's services and a program holding the
#     desktop, all started here with their output sent to /dev/null (a Wine
#     process a test started would inherit the test's pipe, and ctest would
#     wait for it).
# One run at a time uses a build folder's prefix: a run's end stops the
# prefix's wineserver, which would cut short another run's programs. A second
# run says so and waits for the first (a lock on <build>/wineprefix.lock); a
# run started from inside another on the same folder (a test that calls this
# script) runs its command in the outer run's environment.
# A build without Windows programs runs the command as it is.
set -eu
build=$(cd "$1" && pwd)
shift

holder="$build/telvano_wine_desktop.exe"
if [ ! -x "$holder" ]; then
  if grep -q '^TELVANO_WINE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "with-wine: $holder is missing: build the target telvano_wine_desktop first" >&2
    exit 1
  fi
  exec "$@"
fi
if [ "${TELVANO_WINE_RUN:-}" = "$build" ]; then
  exec "$@"
fi
# Once more on a display of its own.
if [ -z "${TELVANO_WITH_DISPLAY:-}" ]; then
  TELVANO_WITH_DISPLAY=1 exec "$(dirname "$0")/with-display.sh" "$0" "$build" "$@"
fi

export WINELOADER=/usr/lib/wine/wine64
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
state=$(mktemp -d)
lock="$build/wineprefix.lock"
locked=""

cleanup() {
  status=$?
  [ -n "$locked" ] && "$wineserver" -k >/dev/null 2>&1
  rm -rf "$state"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "with-wine: $*" >&2
  exit 1
}
# Runs a set-up step quietly; a step that fails says which and why.
step() {
  what=$1
  shift
  "$@" >"$state/step.log" 2>&1 9>&- || {
    status=$?
    echo "with-wine: $what failed (exit status $status); its output:" >&2
    tail -n 20 "$state/step.log" >&2
    exit 1
  }
}

# Descriptor 9 holds the lock for this run; nothing started here inherits it,
# so a process left behind cannot keep the next run waiting.
exec 9>>"$lock" || fail "cannot open the lock $lock"
if ! flock -n 9; then
  echo "with-wine: another run (process $(cat "$lock" 2>/dev/null)) is using $WINEPREFIX; waiting for it to end" >&2
  flock 9 || fail "cannot take the lock $lock"
  echo "with-wine: the other run ended; going on" >&2
fi
locked=1
echo $$ >"$lock"
export TELVANO_WINE_RUN="$build"

# The prefix, made once per build folder.
if [ ! -f "$WINEPREFIX/.telvano-ready" ]; then
  echo "with-wine: making the Wine prefix $WINEPREFIX" >&2
  rm -rf "$WINEPREFIX"
  step "making the prefix (wineboot -i)" "$WINELOADER" wineboot -i
  step "waiting for the new prefix's wineserver" "$wineserver" -w
  # No window manager here: unmanaged windows are destroyed without delay.
  step "setting the prefix's X11 driver unmanaged" \
    "$WINELOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  step "waiting for the prefix's wineserver" "$wineserver" -w
  touch "$WINEPREFIX/.telvano-ready"
fi

# A server still running here was left by a run killed outright (no run
# holds the lock but this one): it goes, so that this run starts clean.
"$wineserver" -k >/dev/null 2>&1 9>&- || true
step "starting a persistent wineserver" "$wineserver" -p
step "starting Wine's services (wineboot)" "$WINELOADER" wineboot
"$holder" "$state/desktop-ready" >/dev/null 2>&1 9>&- &
holder_pid=$!
# A busy machine may take many seconds; the holder either says so or ends.
until [ -f "$state/desktop-ready" ]; do
  kill -0 "$holder_pid" 2>/dev/null || fail "the Wine desktop did not start"
  sleep 0.1
done

"$@" 9>&-
