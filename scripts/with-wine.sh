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

cleanup() {
  status=$?
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$state"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The prefix, made once per build folder.
if [ ! -f "$WINEPREFIX/.telvano-ready" ]; then
  echo "with-wine: making the Wine prefix $WINEPREFIX" >&2
  rm -rf "$WINEPREFIX"
  "$WINELOADER" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
  # No window manager here: unmanaged windows are destroyed without delay.
  "$WINELOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  "$wineserver" -w
  touch "$WINEPREFIX/.telvano-ready"
fi

"$wineserver" -p >/dev/null 2>&1
"$WINELOADER" wineboot >/dev/null 2>&1
"$holder" "$state/desktop-ready" >/dev/null 2>&1 &
holder_pid=$!
# A busy machine may take many seconds; the holder either says so or ends.
until [ -f "$state/desktop-ready" ]; do
  if ! kill -0 "$holder_pid" 2>/dev/null; then
    echo "with-wine: the Wine desktop did not start" >&2
    exit 1
  fi
  sleep 0.1
done

"$@"
