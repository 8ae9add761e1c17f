#!/bin/bash
# What the web page's tests need, for scripts/test: the page (package.sh) and
# the browser drivers; prints the CMake arguments that give them to the
# tests' build, one a line. Given the build folder of another checkout of the
# project, it takes the browser drivers installed there as they are, if any.
#   ports/web/prepare.sh [BUILD_DIR]
set -euo pipefail

{ [ $# -eq 0 ] || { [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; }; } || {
    echo "usage: ports/web/prepare.sh [BUILD_DIR]" >&2
    exit 2
}
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
page=$("$port/package.sh")
if [ -n "${1:-}" ] && [ -d "$1/browser-drivers/node_modules" ]; then
    drivers=$(cd "$1/browser-drivers" && pwd)
else
    drivers=$("$port/install_browser_drivers.sh" "$root/build/browser-drivers")
fi
echo "-DSQUARE_WEB_PAGE=$page"
echo "-DSQUARE_BROWSER_DRIVERS=$drivers"
