#!/bin/bash
# The Windows build's part of scripts/release: with --inputs, installs the
# cross compiler, builds the SDL it links (fetch_sdl.sh, whose source apt
# fetches) and names both, a line each, for BUILD-INPUTS.txt; without, prints
# the path of the zip (package.sh).
#   ports/windows/release.sh [--inputs]
set -euo pipefail

case "$#:${1:-}" in
0: | 1:--inputs) ;;
*)
    echo "usage: ports/windows/release.sh [--inputs]" >&2
    exit 2
    ;;
esac
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
if [ $# -eq 0 ]; then
    exec "$port/package.sh"
fi
"$root/tools/install_packages.sh" g++-mingw-w64-x86-64-posix
compiler=$(x86_64-w64-mingw32-g++-posix --version 2>/dev/null | head -n 1 || true)
sdl=$("$port/fetch_sdl.sh" "$root/build/windows-sdl")
version=$(sed -n 's/^libsdl1.2, version \([^ ]*\) .*$/\1/p' "$sdl/share/doc/SDL/SOURCE.txt")
{ [ -n "$compiler" ] && [ -n "$version" ]; } || {
    echo "ports/windows/release.sh: the cross compiler or the SDL it links gives no version, so the release could not name it" >&2
    exit 1
}
echo "x86_64-w64-mingw32-g++-posix: $compiler"
echo "Windows SDL: Debian source package libsdl1.2 $version"
