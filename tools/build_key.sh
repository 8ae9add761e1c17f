#!/bin/bash
# Prints the key of a cached build: one hash of what the build is made from,
# the files given (paths in the project: patches, build helpers) and the
# flags it is built with (build_flags.sh), whatever the checkout's path. A
# cache whose stored key differs is built again.
#   build_key.sh FILE...
set -euo pipefail

{ [ $# -ge 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tools/build_key.sh FILE..." >&2
    exit 2
}
cd "$(dirname "$0")/.."
root=$(pwd)
{
    cat "$@"
    # From a fixed folder: the flags map the folder they are asked in away
    # (-ffile-prefix-map), and the builds ask in a scratch folder of their
    # own, so the checkout's path is none of what a build is made from, and
    # two checkouts of the same files share their caches.
    (cd / && "$root/tools/build_flags.sh" CFLAGS CPPFLAGS LDFLAGS)
} | sha256sum
