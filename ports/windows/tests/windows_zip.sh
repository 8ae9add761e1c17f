#!/bin/bash
# Builds the Windows zip with scripts/package --windows, unpacks it into a
# fresh folder and runs the Windows tests (TESTS is their program) on that
# copy, with nothing else beside it.
set -euo pipefail

{ [ $# -eq 2 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: ports/windows/tests/windows_zip.sh PROJECT_DIR TESTS_DIR" >&2
    exit 2
}
root=$1
tests=$2
zip=$("$root/scripts/package" --windows)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
unzip -q "$zip" -d "$folder"
unpacked=$folder/$(basename "$zip" .zip)
name=$(basename "$zip" | sed 's/-[^-]*-win64\.zip$//')
for file in "$name.exe" SDL.dll SDL-COPYING.txt SDL-SOURCE.txt COPYRIGHT.txt README.txt; do
    [ -f "$unpacked/$file" ] || { echo "ports/windows/tests/windows_zip.sh: the zip has no $file" >&2; exit 1; }
done
# Our patches to SDL, as they are in the project, series file and all, and
# the read-me naming each.
diff -r "$root/patches/classic-sdl" "$unpacked/SDL-patches" || {
    echo "ports/windows/tests/windows_zip.sh: the zip's SDL-patches/ differ from patches/classic-sdl/" >&2
    exit 1
}
while read -r patch; do
    grep -qF "$patch" "$unpacked/README.txt" || {
        echo "ports/windows/tests/windows_zip.sh: README.txt does not name $patch, which patches/classic-sdl/series applies" >&2
        exit 1
    }
done < <(sed '/^#/d; /^[[:space:]]*$/d' "$root/patches/classic-sdl/series")
SQUARE_WINDOWS_DIR=$unpacked "$tests"
