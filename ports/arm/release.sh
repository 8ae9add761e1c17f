#!/bin/bash
# The ARM packages' part of scripts/release: the Debian packages and their
# debug symbols for arm64 and armhf, cross-built from the source package in
# clean roots of the release SQUARE_RELEASE_DEBIAN names (scripts/package
# --root RELEASE --arch ARCH). Prints their paths; the roots' packages are
# named in BUILD-INPUTS.txt from their .buildinfo beside them. With --inputs,
# it builds them all the same and prints nothing: the roots are filled by
# apt, which checks the time of the archive's signatures, so a release run
# with another clock runs this first with the real one.
#   ports/arm/release.sh [--inputs]
set -euo pipefail

case "$#:${1:-}" in
0: | 1:--inputs) ;;
*)
    echo "usage: ports/arm/release.sh [--inputs]" >&2
    exit 2
    ;;
esac
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
release=${SQUARE_RELEASE_DEBIAN:?the release of the clean roots, which scripts/release sets}
for arch in arm64 armhf; do
    deb=$("$root/scripts/package" --root "$release" --arch "$arch")
    [ $# -eq 1 ] || find "$(dirname "$deb")" -maxdepth 1 -name '*.deb' | LC_ALL=C sort
done
