#!/bin/bash
# Prints the Depends that dpkg-shlibdeps works out for a program, as a Debian
# package of it would have them:
#   debian_depends.sh PROGRAM [DPKG-SHLIBDEPS OPTIONS...]
# (for a cross build: -S with the sysroot, whose DEBIAN/ folder holds its
# packages' shlibs and symbols, and -l with its library folders, and
# DEB_HOST_ARCH in the environment). Exits with status 1, saying why, when
# there are none.
set -euo pipefail

{ [ $# -ge 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tools/debian_depends.sh PROGRAM [DPKG-SHLIBDEPS-OPTION...]" >&2
    exit 2
}
program=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps wants a source tree with the program in its package's folder.
mkdir -p "$work/debian/square/usr/bin"
printf 'Source: square\n\nPackage: square\nArchitecture: any\n' >"$work/debian/control"
cp "$program" "$work/debian/square/usr/bin/square"
depends=$(cd "$work" && dpkg-shlibdeps -O "$@" debian/square/usr/bin/square 2>"$work/log") || true
depends=${depends#shlibs:Depends=}
if [ -z "$depends" ]; then
    cat "$work/log" >&2
    echo "tools/debian_depends.sh: dpkg-shlibdeps found no Depends for $program" >&2
    exit 1
fi
echo "$depends"
