#!/bin/bash
# Cross-builds SDL 1.2 for 64-bit Windows once, into the directory given, and
# prints the prefix that holds it: bin/SDL.dll, lib/libSDL.dll.a,
# lib/libSDLmain.a, include/SDL/, and share/doc/SDL/ with SDL's licence text
# and where its source came from, which the Windows zip ships. Debian ships
# no Windows build of SDL, so this builds Debian's own source package of the
# classic runtime with our patches (tools/classic_sdl_source.sh: Debian 12's
# libsdl1.2, whatever the machine's release) with the mingw-w64 cross
# compiler. The patches in patches/classic-sdl/ are shipped beside the
# library; a change to them, to this script or to the helpers it builds
# with builds it again.
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: ports/windows/fetch_sdl.sh DIR" >&2
    exit 2
}
mkdir -p "$1"
dir=$(cd "$1" && pwd)
prefix=$dir/prefix
root=$(cd "$(dirname "$0")/../.." && pwd)
patches=$root/patches/classic-sdl
docs=$prefix/share/doc/SDL
"$root/tools/install_packages.sh" dpkg-dev
# What the build is made from: the patches, this script and the helpers it
# builds with.
key=$(cd "$root" && tools/build_key.sh patches/classic-sdl/* ports/windows/fetch_sdl.sh \
    tools/classic_sdl_source.sh tools/script_helpers.sh tools/build_classic_sdl.sh)
if [ -f "$docs/SOURCE.txt" ] && [ "$(cat "$dir/key" 2>/dev/null)" = "$key" ]; then
    echo "$prefix"
    exit 0
fi

"$root/tools/install_packages.sh" g++-mingw-w64-x86-64-posix make

rm -rf "${dir:?}"/*
source=$("$root/tools/classic_sdl_source.sh" "$dir")
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -SVersion)

# SDL's own build for Windows: its DirectX and windib video drivers with
# OpenGL through opengl32, and its main shim as a static library. The same
# source gives the same SDL.dll and SDLmain: their times are the Debian
# source's (its changelog's last entry), and the build's own folder is mapped
# away (tools/build_classic_sdl.sh).
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source/debian/changelog" -STimestamp)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022
# Hardened as mingw-w64 can: stack protection and fortified functions, with
# their runtime, the compiler's libssp, linked in (handed to the linker
# itself, which libtool would drop from a DLL), so that SDL.dll needs no
# libssp-0.dll. SDL's link line takes LDFLAGS after its objects.
ssp=$(x86_64-w64-mingw32-gcc-posix -print-file-name=libssp.a)
"$root/tools/build_classic_sdl.sh" "$source" "$prefix" "$dir/build.log" \
    --host=x86_64-w64-mingw32 --disable-static --disable-rpath CC=x86_64-w64-mingw32-gcc-posix \
    CPPFLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" LDFLAGS="-Wl,$ssp"
x86_64-w64-mingw32-strip "$prefix/bin/SDL.dll"

mkdir -p "$docs"
cp "$source/COPYING" "$docs/COPYING.txt"
rm -rf "$docs/patches"
cp -R "$patches" "$docs/patches"
cat >"$docs/SOURCE.txt" <<EOF
SDL.dll is SDL ${version%%+*} with Debian's patches and ours, built for 64-bit
Windows with the mingw-w64 cross compiler from Debian's source package
libsdl1.2, version $version (apt-get source libsdl1.2=$version),
with the patches in SDL-patches/ applied on top in the order of its series
file. Ours keep the window title whole in every code page, and let
SDL_WaitEvent block until an event comes instead of polling every 10 ms
(the third, poll() on the X connection, changes only SDL's Linux code).
SDL 1.2 is free software under the GNU Lesser General Public License,
version 2.1 (SDL-COPYING.txt beside it). Its complete source is that package,
in Debian's archive of source packages, and those patches.
EOF
echo "$key" >"$dir/key"
echo "$prefix"
