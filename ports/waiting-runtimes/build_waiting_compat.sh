#!/bin/bash
# Builds sdl12-compat, the SDL 1.2 runtime that current Debian releases
# install, with our patches in the project's patches/sdl12-compat/ (whose SDL_WaitEvent
# blocks instead of polling every 10 ms) into DIR, and prints
# the folder that holds its libSDL-1.2.so.0:
#   ports/waiting-runtimes/build_waiting_compat.sh DIR
# The source is Debian 13's (trixie) source package sdl12-compat, whatever
# the machine's release (Debian 12's and unstable's are not on every mirror
# whole), fetched with a private apt configuration under DIR
# (tools/private_apt.sh) and checked to be 1.2.68; it is built against this
# machine's SDL2 headers, hardened as Debian builds its own packages
# (tools/build_flags.sh), once, and again when the patches, this script or the
# flags change. What apt and the build print goes to DIR/build.log, shown
# when something fails.
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: ports/waiting-runtimes/build_waiting_compat.sh DIR" >&2
    exit 2
}
mkdir -p "$1"
dir=$(cd "$1" && pwd)
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
release=trixie
expected=1.2.68
patches=$root/patches/sdl12-compat
library=$dir/lib/libSDL-1.2.so.0
log=$dir/build.log

# shellcheck source=tools/script_helpers.sh
. "$root/tools/script_helpers.sh"

"$root/tools/install_packages.sh" dpkg-dev patch cmake make gcc libsdl2-dev
# What the build is made from: the patches, this script, the helper that
# applies them and the flags.
key=$(cd "$root" && tools/build_key.sh patches/sdl12-compat/* ports/waiting-runtimes/build_waiting_compat.sh \
    tools/script_helpers.sh tools/build_flags.sh)
if [ -e "$library" ] && [ "$(cat "$dir/key" 2>/dev/null)" = "$key" ]; then
    dirname "$library"
    exit 0
fi

rm -rf "${dir:?}"/*
mkdir -p "$dir/source"
APT_CONFIG=$("$root/tools/private_apt.sh" --source "$dir/apt" "$release")
export APT_CONFIG
(cd "$dir/source" && logged apt-get -q source sdl12-compat)
source=$(find "$dir/source" -mindepth 1 -maxdepth 1 -type d -name 'sdl12-compat-*' | head -n 1) || true
[ -n "$source" ] || fail "apt-get source sdl12-compat unpacked no source tree"
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -SVersion)
case "$version" in
"$expected"-*) ;;
*) fail "$release's sdl12-compat source is $version, not $expected, which our patches are for" ;;
esac
apply_series "$source" "$patches"

# Built in a scratch folder whose path the flags map away, so that the same
# source gives the same bytes; only the library is kept.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -R "$source" "$stage/sdl12-compat"
# CMake takes CFLAGS and LDFLAGS from the environment, but not CPPFLAGS:
# those go with the CFLAGS, as Debian's cmake builds pass them.
declare -A flag
while IFS= read -r line; do
    flag[${line%%=*}]=${line#*=}
done < <(cd "$stage/sdl12-compat" && "$root/tools/build_flags.sh" CFLAGS CPPFLAGS LDFLAGS)
logged env CFLAGS="${flag[CFLAGS]} ${flag[CPPFLAGS]}" LDFLAGS="${flag[LDFLAGS]}" \
    cmake -S "$stage/sdl12-compat" -B "$stage/build" \
    -DCMAKE_BUILD_TYPE=None -DSDL12TESTS=OFF -DSDL12DEVEL=OFF -DSTATICDEVEL=OFF
logged cmake --build "$stage/build" --parallel "$(nproc)"
built=$(find "$stage/build" -maxdepth 1 -name 'libSDL-1.2.so.*.*' -type f | head -n 1) || true
[ -n "$built" ] || fail "the build made no libSDL-1.2.so"
mkdir -p "$dir/lib"
cp "$built" "$dir/lib/"
ln -sf "$(basename "$built")" "$library"
cp -R "$patches" "$dir/patches"
echo "$key" >"$dir/key"
dirname "$library"
