#!/bin/bash
# Builds the classic SDL 1.2.15 from a source tree (tools/classic_sdl_source.sh)
# and installs it into PREFIX:
#   build_classic_sdl.sh [--debian-flags] SOURCE PREFIX LOG [CONFIGURE-ARGUMENT...]
# The arguments are passed to SDL's configure, after --prefix. With
# --debian-flags it is built as Debian builds its own packages, hardening
# included (dpkg-buildflags, with hardening=+all: fortified functions, stack
# protection, immediate binding and the rest); otherwise with -g -O2, as for
# the Windows build, whose linker takes no ELF options. SDL's makefiles
# break on a path with a space in it, so the tree is built in a scratch folder,
# whose path is mapped away so that the same source gives the same bytes, and
# installed through another. The C is that of Debian 12's compiler: SDL 1.2's
# old-style declarations are errors in C23, which GCC 15 takes by default.
# What the build prints goes to LOG, whose end is shown when it fails.
set -euo pipefail

usage() {
    echo "usage: tools/build_classic_sdl.sh [--debian-flags] SOURCE PREFIX LOG [CONFIGURE-ARGUMENT...]" >&2
    exit 2
}
debian_flags=false
if [ "${1:-}" = --debian-flags ]; then
    debian_flags=true
    shift
fi
[ $# -ge 3 ] || usage
source=$1
prefix=$2
log=$3
shift 3

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -R "$source" "$stage/sdl"
flags=(CFLAGS="-g -O2 -std=gnu17 -ffile-prefix-map=$stage/sdl=.")
if $debian_flags; then
    flags=()
    # Read in the build's own folder, whose path they map away.
    while IFS= read -r flag; do
        case "$flag" in
        CFLAGS=*) flag="$flag -std=gnu17" ;;
        esac
        flags+=("$flag")
    done < <(cd "$stage/sdl" && "$(dirname "$0")/build_flags.sh" CFLAGS CPPFLAGS LDFLAGS)
fi
(cd "$stage/sdl" &&
    ./configure --prefix=/prefix "$@" "${flags[@]}" &&
    make -j"$(nproc)" && make install DESTDIR="$stage/install") >>"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    echo "tools/build_classic_sdl.sh: building SDL failed; its log is $log" >&2
    exit 1
}
mkdir -p "$prefix"
cp -R "$stage/install/prefix/." "$prefix/"
