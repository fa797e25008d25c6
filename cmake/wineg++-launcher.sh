#!/bin/sh
# CMake compiler/linker launcher: "wineg++-launcher.sh <wineg++> <compiler> args..."
# drops the compiler CMake chose and runs wineg++ with the same arguments.
winegxx=$1
shift 2
exec "$winegxx" "$@"
