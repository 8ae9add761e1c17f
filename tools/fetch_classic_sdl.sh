#!/bin/bash
# Puts a classic SDL 1.2.15 runtime into the directory given, without
# installing it: it cannot stand beside the default runtime, but it has the
# same ABI, so the same binary runs on it through LD_LIBRARY_PATH. Prints the
# directory that holds libSDL-1.2.so.0.
#   tools/fetch_classic_sdl.sh DIR
#       Debian 12's libsdl1.2debian (bookworm), the last release that builds
#       it from SDL 1.2.15's own source: later releases give that name to
#       sdl12-compat. It is fetched from this machine's Debian mirror with a
#       private apt configuration (tools/private_apt.sh), on every release
#       alike, and checked to be 1.2.15.
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tools/fetch_classic_sdl.sh DIR" >&2
    exit 2
}
mkdir -p "$1"
dir=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
release=bookworm

# shellcheck source=tools/script_helpers.sh
. "$root/tools/script_helpers.sh"

# The cache is keyed with tools/build_key.sh, which needs dpkg-buildflags.
"$root/tools/install_packages.sh" dpkg-dev

# What the download is made from: this script and the apt helpers.
key=$(cd "$root" && tools/build_key.sh tools/fetch_classic_sdl.sh tools/private_apt.sh \
    tools/debian_sources.sh)
library=$(find "$dir/root" -name 'libSDL-1.2.so.0' 2>/dev/null | head -n 1) || true
if [ -z "$library" ] || [ "$(cat "$dir/key" 2>/dev/null)" != "$key" ]; then
    # Its own dependencies, beside those the default runtime already has.
    "$root/tools/install_packages.sh" libcaca0 libasound2 libpulse0 libx11-6 libxext6
    rm -rf "${dir:?}"/*
    mkdir -p "$dir/download"
    APT_CONFIG=$("$root/tools/private_apt.sh" "$dir/apt" "$release")
    export APT_CONFIG
    (cd "$dir/download" && apt-get download -q libsdl1.2debian >&2)
    deb=$(find "$dir/download" -name 'libsdl1.2debian_*.deb')
    [ -f "$deb" ] || fail "apt-get download libsdl1.2debian fetched nothing"
    version=$(dpkg-deb -f "$deb" Version)
    case "$version" in
    1.2.15*) ;;
    *) fail "$release's libsdl1.2debian is $version, not the classic 1.2.15" ;;
    esac
    dpkg -x "$deb" "$dir/root"
    library=$(find "$dir/root" -name 'libSDL-1.2.so.0' | head -n 1) || true
    [ -n "$library" ] || fail "libsdl1.2debian $version holds no libSDL-1.2.so.0"
    echo "$key" >"$dir/key"
fi
dirname "$library"
