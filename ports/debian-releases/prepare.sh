#!/bin/bash
# What the releases' tests need, for scripts/test: nothing made beforehand
# (their clean roots are made by the tests); prints the CMake argument that
# turns on the rebuild of the release to compare. The other releases' tests
# come with the core's clean-root tests (SQUARE_FRESH_TESTS). Given the
# build folder of another checkout (as docs:make-it-yours gives its copy), it
# prints nothing, which leaves the release's rebuild out there.
#   ports/debian-releases/prepare.sh [BUILD_DIR]
set -euo pipefail

{ [ $# -eq 0 ] || { [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; }; } || {
    echo "usage: ports/debian-releases/prepare.sh [BUILD_DIR]" >&2
    exit 2
}
[ $# -eq 1 ] || echo "-DSQUARE_REPRODUCIBLE_TESTS=ON"
