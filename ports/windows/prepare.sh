#!/bin/bash
# What the Windows tests need, for scripts/test: the Windows build and its zip
# (package.sh); prints the CMake argument that gives the build to the tests'
# build. Given the build folder of another checkout of the project, it starts
# from the SDL built there, if any.
#   ports/windows/prepare.sh [BUILD_DIR]
set -euo pipefail

{ [ $# -eq 0 ] || { [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; }; } || {
    echo "usage: ports/windows/prepare.sh [BUILD_DIR]" >&2
    exit 2
}
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
if [ -n "${1:-}" ] && [ -d "$1/windows-sdl" ] && [ ! -d "$root/build/windows-sdl" ]; then
    mkdir -p "$root/build"
    cp -a "$1/windows-sdl" "$root/build/"
fi
"$port/package.sh" >/dev/null
echo "-DSQUARE_WINDOWS_DIR=$root/build/windows"
