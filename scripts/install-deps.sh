#!/bin/sh
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: only missing packages are installed, and the package index is
# refreshed at most once.
set -eu

PACKAGES="
  cmake g++ make pkg-config
  libpng-dev libjpeg62-turbo-dev libexif-dev libtiff-dev zlib1g-dev libfreetype-dev
  minpack-dev libgl-dev libglu1-mesa-dev
  wine64 wine64-tools libwine-dev wine fonts-wine xvfb xdotool x11-apps x11-utils fonts-liberation2
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  imagemagick netpbm libtiff-tools pngcheck jpeginfo libjpeg-turbo-progs giflib-tools
  libimage-exiftool-perl python3 python3-pil python3-numpy python3-scipy
  liblapack-dev libcoin-dev tidy plotutils gnuplot-nox
  libstb-dev libgif-dev libcairo2-dev libpcre2-dev hershey-fonts-data perl tcl
"

# One query for all packages (one per package takes seconds on a busy machine).
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${Package} ${Status}\n' $PACKAGES 2>/dev/null |
  awk '$NF == "installed" && $(NF-1) == "ok" { sub(/:.*/, "", $1); print $1 }')
missing=""
for p in $PACKAGES; do
  if ! printf '%s\n' "$installed" | grep -qx "$p"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
