#!/bin/sh
# Runs the portable tests again with address and undefined-behaviour sanitizers.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTELVANO_SANITIZE=ON -DTELVANO_BENCH=OFF -DTELVANO_WINE=OFF
cmake --build build-sanitize -j"$jobs"
cd build-sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -L portable --timeout 1800
