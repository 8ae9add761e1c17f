#!/bin/bash
# Checks an ARM Debian package and unpacks its program for the ARM tests to
# run under qemu:
#   ports/arm/tests/arm_package.sh ARCH PACKAGE OUT
# The package and its debug symbols beside it must be lintian-clean (pedantic
# tags included), the package of ARCH, with its program hardened, and depend
# on what the amd64 package built beside it from the same source depends on
# (in the folder RELEASE-amd64 next to PACKAGE's RELEASE-ARCH), but for the
# architecture's own compiler runtime; its /usr/bin/NAME is unpacked under
# OUT/root.
set -euo pipefail

{ [ $# -eq 3 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: ports/arm/tests/arm_package.sh ARCH PACKAGE OUT_DIR" >&2
    exit 2
}
arch=$1
package=$2
out=$3
lintian --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$package" \
    "$(dirname "$package")"/*-dbgsym_*.*deb
[ "$(dpkg-deb -f "$package" Architecture)" = "$arch" ] || {
    echo "ports/arm/tests/arm_package.sh: $package is not for $arch" >&2
    exit 1
}
folder=$(dirname "$package")
native=$(find "${folder%-"$arch"}-amd64" -maxdepth 1 -name "$(dpkg-deb -f "$package" Package)_*_amd64.deb")
[ -f "$native" ] || {
    echo "ports/arm/tests/arm_package.sh: no amd64 package in ${folder%-"$arch"}-amd64, built as $package was, to compare it with" >&2
    exit 1
}

# The Depends as a sorted list of names and versions, less the compiler
# runtime that one architecture's build needs and another's does not.
listed() {
    echo "$1" | tr ',' '\n' | sed 's/^ *//' | grep -v '^libgcc-s1' | sort
}
depends=$(dpkg-deb -f "$package" Depends)
expected=$(dpkg-deb -f "$native" Depends)
[ -n "$depends" ] || {
    echo "ports/arm/tests/arm_package.sh: $package has no Depends" >&2
    exit 1
}
[ "$(listed "$depends")" = "$(listed "$expected")" ] || {
    echo "ports/arm/tests/arm_package.sh: $package depends on \"$depends\"; built for amd64, the program depends on \"$expected\"" >&2
    exit 1
}

name=$(dpkg-deb -f "$package" Package)
rm -rf "$out/root"
mkdir -p "$out"
dpkg-deb -x "$package" "$out/root"
[ -x "$out/root/usr/bin/$name" ]
"$(dirname "$0")/../../../tests/hardening_check.sh" hardening-check "$out/root/usr/bin/$name"
