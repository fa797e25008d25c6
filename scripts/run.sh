#!/bin/sh
# Usage: scripts/run.sh
#
# Installs the missing Debian packages, builds Telvano and starts it under
# Wine on the display DISPLAY names (an X desktop, Xwayland, 'ssh -X', or
# 'scripts/with-display.sh scripts/run.sh' for automation). It starts no
# display of its own: without one it builds, says so and fails.
#
# The program runs in the working folder build/run, which holds the texture
# pictures of the 3D scene and a scene saved after Load Image (the README says
# where each file goes). Wine uses the private prefix
# build/run-wineprefix, made at the first start without asking anything.
#
# Settings: TELVANO_BUILD (build folder), TELVANO_WORK (working folder),
# TELVANO_WINEPREFIX (Wine prefix). The exit status is the program's.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELVANO_BUILD:-$root/build}
work=${TELVANO_WORK:-$build/run}

"$root/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" -j"$(nproc)" --target telvano

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
Telvano is a window program and needs a display. Run scripts/run.sh from a
desktop session, over 'ssh -X', or on a virtual display for automation:
    scripts/with-display.sh scripts/run.sh
TEXT
  exit 2
fi

mkdir -p "$work"
for picture in gramado.bmp placas.bmp; do
  if [ -f "$build/app/win/$picture" ]; then
    cp "$build/app/win/$picture" "$work/"
  else
    echo "note: $picture was not built; the 3D scene shows plain colours instead" >&2
  fi
done

export WINELOADER=/usr/lib/wine/wine64
export WINEPREFIX="${TELVANO_WINEPREFIX:-$build/run-wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers to ask about
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX (once: about 15 seconds, up to a minute on a busy machine)" >&2
  "$WINELOADER" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
fi
# Prefixes made by earlier versions drew windows straight to X, which leaves
# dialog controls unpainted; Wine's default draws them.
if grep -q '"ClientSideGraphics"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  "$WINELOADER" reg delete 'HKCU\Software\Wine\X11 Driver' /v ClientSideGraphics /f >/dev/null 2>&1
  "$wineserver" -w
fi

cd "$work"
status=0
"$build/app/win/telvano.exe" || status=$?
# Wine's own services end with the program; wait for them, so that nothing
# of Wine outlives the run (a virtual display may go with it).
"$wineserver" -w
exit "$status"
