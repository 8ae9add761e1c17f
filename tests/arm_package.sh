#!/bin/bash
# Checks the Debian package of an ARM cross build and unpacks its program for
# the ARM tests to run under qemu:
#   arm_package.sh ARCH CROSS_BUILD NATIVE_PROGRAM OUT
# The package must be lintian-clean, of ARCH, and depend on what the same
# program built for this machine depends on (dpkg-shlibdeps on
# NATIVE_PROGRAM), but for the architecture's own compiler runtime; its
# /usr/bin/NAME (the native program's name) is unpacked under OUT/root.
set -euo pipefail

{ [ $# -eq 4 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/arm_package.sh ARCH BUILD_DIR NATIVE_BUILD_DIR OUT_DIR" >&2
    exit 2
}
arch=$1
build=$2
native=$3
out=$4
name=$(basename "$native")
package=$(ls "$build/${name}"_*_"$arch".deb)
lintian --fail-on error,warning --tag-display-limit 0 "$package"
[ "$(dpkg-deb -f "$package" Architecture)" = "$arch" ] || {
    echo "tests/arm_package.sh: $package is not for $arch" >&2
    exit 1
}

# The Depends as a sorted list of names and versions, less the compiler
# runtime that one architecture's build needs and another's does not.
listed() {
    echo "$1" | tr ',' '\n' | sed 's/^ *//' | grep -v '^libgcc-s1' | sort
}
expected=$("$(dirname "$0")/../tools/debian_depends.sh" "$native")
depends=$(dpkg-deb -f "$package" Depends)
[ -n "$depends" ] || {
    echo "tests/arm_package.sh: $package has no Depends" >&2
    exit 1
}
[ "$(listed "$depends")" = "$(listed "$expected")" ] || {
    echo "tests/arm_package.sh: $package depends on \"$depends\"; built for this machine, the program depends on \"$expected\"" >&2
    exit 1
}

rm -rf "$out/root"
mkdir -p "$out"
dpkg-deb -x "$package" "$out/root"
[ -x "$out/root/usr/bin/$name" ]
"$(dirname "$0")/hardening_check.sh" hardening-check "$out/root/usr/bin/$name"
