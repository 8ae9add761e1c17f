#!/bin/bash
# Builds the classic SDL 1.2.15 with our patches in the project's
# patches/classic-sdl/, whose SDL_WaitEvent blocks until an event comes
# instead of polling every 10 ms, into DIR, and prints the folder that holds
# its libSDL-1.2.so.0:
#   ports/waiting-runtimes/build_waiting_sdl.sh DIR
# The source is Debian 12's, as the Windows port's SDL.dll is built from
# (tools/classic_sdl_source.sh), built here for video only (X11 and OpenGL,
# no audio), hardened as Debian builds its own packages
# (tools/build_classic_sdl.sh --debian-flags), once, and again when the
# patches, the build helpers or their flags change.
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: ports/waiting-runtimes/build_waiting_sdl.sh DIR" >&2
    exit 2
}
mkdir -p "$1"
dir=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

# shellcheck source=tools/script_helpers.sh
. "$root/tools/script_helpers.sh"

# The cache is keyed with tools/build_key.sh, which needs dpkg-buildflags.
"$root/tools/install_packages.sh" dpkg-dev
patches=$root/patches/classic-sdl
library=$dir/prefix/lib/libSDL-1.2.so.0
# What the build is made from: the patches, the helpers and the flags.
key=$(cd "$root" && tools/build_key.sh patches/classic-sdl/* ports/waiting-runtimes/build_waiting_sdl.sh \
    tools/classic_sdl_source.sh tools/script_helpers.sh tools/build_classic_sdl.sh tools/build_flags.sh)
if [ ! -e "$library" ] || [ "$(cat "$dir/key" 2>/dev/null)" != "$key" ]; then
    "$root/tools/install_packages.sh" gcc make libx11-dev libxext-dev libgl-dev
    rm -rf "${dir:?}"/*
    source=$("$root/tools/classic_sdl_source.sh" "$dir")
    # Debian's own configuration (debian/rules), less audio and what
    # needs more libraries than X11 and OpenGL.
    "$root/tools/build_classic_sdl.sh" --debian-flags "$source" "$dir/prefix" "$dir/build.log" \
        --disable-static --disable-rpath --enable-sdl-dlopen --disable-x11-shared \
        --disable-audio --disable-video-ggi --disable-video-svga --disable-video-aalib \
        --disable-video-caca --disable-video-directfb
    [ -e "$library" ] || fail "the build made no $library"
    cp -R "$patches" "$dir/patches"
    echo "$key" >"$dir/key"
fi
dirname "$library"
