#!/bin/bash
# What the ARM tests need, for scripts/test: the Debian packages for amd64,
# arm64 and armhf, built from the source package in clean roots of this
# machine's release (scripts/package --root, the ARM ones cross-built the
# Debian way), and for each ARM architecture a sysroot of Debian's own
# packages (fetch_sysroot.sh: fetched, not installed) with the call log
# cross-built against it in build/ARCH-tests/, which the tests preload into
# the package's program under qemu. Prints the CMake arguments that give
# them to the tests' build, one a line.
#   ports/arm/prepare.sh [BUILD_DIR]
# Given the build folder of another checkout (as docs:make-it-yours gives its
# copy), it prints nothing, which leaves the ARM tests out: nothing of that
# checkout's serves, and the packages take clean roots of their own.
set -euo pipefail

{ [ $# -eq 0 ] || { [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; }; } || {
    echo "usage: ports/arm/prepare.sh [BUILD_DIR]" >&2
    exit 2
}
if [ $# -eq 1 ]; then
    exit 0
fi
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
own_release=$("$root/tools/debian_sources.sh" --release)
# The amd64 package, which the ARM ones are compared with.
"$root/scripts/package" --root "$own_release" >/dev/null
for arch in arm64 armhf; do
    package=$("$root/scripts/package" --root "$own_release" --arch "$arch")
    sysroot=$("$port/fetch_sysroot.sh" "$arch" "$root/build/sysroot-$arch")/root
    build=$root/build/$arch-tests
    (cd "$root" && cmake -S . -B "$build" --toolchain "$port/$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DSQUARE_WARNINGS_AS_ERRORS=ON -DSQUARE_SYSROOT="$sysroot" -DSQUARE_BUILD_CALL_LOG=ON >/dev/null &&
        cmake --build "$build" --target call_log >&2)
    upper=$(echo "$arch" | tr '[:lower:]' '[:upper:]')
    echo "-DSQUARE_${upper}_PACKAGE=$package"
    echo "-DSQUARE_${upper}_BUILD=$build"
done
