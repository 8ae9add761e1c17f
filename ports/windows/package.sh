#!/bin/bash
# The Windows zip, for scripts/package --windows: square.exe cross-compiled
# with mingw-w64, with the SDL.dll that fetch_sdl.sh builds beside it, zipped
# in build/windows/ (tools/package_zip.sh); prints the zip's path.
set -euo pipefail

[ $# -eq 0 ] || {
    echo "usage: ports/windows/package.sh" >&2
    exit 2
}
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
sdl=$("$port/fetch_sdl.sh" "$root/build/windows-sdl")
build=$root/build/windows
exec "$root/tools/package_zip.sh" "$build" win64 --toolchain "$port/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSQUARE_WARNINGS_AS_ERRORS=ON -DSQUARE_WINDOWS_SDL_PREFIX="$sdl"
