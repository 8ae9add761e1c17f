#!/bin/bash
# Builds the program in BUILD_DIR, configured with the CMake arguments given
# (a toolchain file, a preset), zips what it installs with CPack, as the
# cross-built packages are made, and prints the zip's path: the one CPack
# names NAME-*-SUFFIX.zip, NAME the program's as the build names it. The same
# commit gives the same bytes: the time inside is SOURCE_DATE_EPOCH, or the
# last commit's, the members sorted, and nothing of the user's umask, time
# zone or locale reaches the build.
#   tools/package_zip.sh BUILD_DIR SUFFIX CMAKE_ARGUMENT...
set -euo pipefail

{ [ $# -ge 3 ] && [ "${1#-}" = "$1" ] && [ "${2#-}" = "$2" ]; } || {
    echo "usage: tools/package_zip.sh BUILD_DIR SUFFIX CMAKE_ARGUMENT..." >&2
    exit 2
}
build=$1
suffix=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/script_helpers.sh
. "$root/tools/script_helpers.sh"
export TZ=UTC LC_ALL=C.UTF-8
umask 022
"$root/tools/install_packages.sh" cmake make strip-nondeterminism
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    [ ! -e "$root/.git" ] || "$root/tools/install_packages.sh" git
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
        fail "not a git checkout: set SOURCE_DATE_EPOCH to the time of the source"
fi
export SOURCE_DATE_EPOCH

# A build folder configured with another toolchain file than the one given
# (an older checkout's) is configured anew.
toolchain="" previous=""
for argument in "$@"; do
    [ "$previous" != --toolchain ] || toolchain=$argument
    previous=$argument
done
if [ -n "$toolchain" ] && [ -f "$build/CMakeCache.txt" ] &&
    ! cat "$build"/CMakeFiles/*/CMakeSystem.cmake 2>/dev/null | grep -qF "include(\"$toolchain\")"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
(cd "$root" && cmake -S . -B "$build" "$@" >/dev/null)
cmake --build "$build" --parallel >&2
name=$(sed -n 's/^CMAKE_PROJECT_NAME:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$name" ] || fail "$build/CMakeCache.txt names no project"
pattern="$name-*-$suffix.zip"
# Only what this run's CPack makes is taken for the package.
find "$build" -maxdepth 1 -name "$pattern" -delete
(cd "$build" && cpack >&2)
zips=()
while IFS= read -r -d '' zip; do
    zips+=("$zip")
done < <(find "$build" -maxdepth 1 -name "$pattern" -print0)
[ "${#zips[@]}" -eq 1 ] || fail "CPack made ${#zips[@]} files named $pattern in $build, not one"
# Its members sorted by name, dated SOURCE_DATE_EPOCH in UTC, with fixed
# permissions.
strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "${zips[0]}" >/dev/null
echo "${zips[0]}"
