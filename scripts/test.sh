#!/bin/sh
# Builds everything and runs every test. Installs missing packages first.
# The Windows tests run under Wine on a private display (scripts/with-wine.sh).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
scripts/with-wine.sh build sh -c "cd build && ctest --output-on-failure -j$jobs --timeout 900"
