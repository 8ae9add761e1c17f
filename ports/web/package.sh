#!/bin/bash
# The web page, for scripts/package --web: the program compiled with
# Emscripten into one self-contained index.html in build/web/page/, whose
# folder is printed, with a zip of it in build/web/ (tools/package_zip.sh).
set -euo pipefail

[ $# -eq 0 ] || {
    echo "usage: ports/web/package.sh" >&2
    exit 2
}
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
# shellcheck source=tools/script_helpers.sh
. "$root/tools/script_helpers.sh"
"$root/tools/install_packages.sh" cmake make emscripten binaryen python3
# Debian's emscripten runs its JavaScript tools with whatever node is on
# PATH; this is where Debian keeps the modules they need.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
build=$root/build/web
"$root/tools/package_zip.sh" "$build" web --toolchain "$port/emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSQUARE_WARNINGS_AS_ERRORS=ON -DCMAKE_INSTALL_PREFIX="$build/page" >/dev/null
rm -rf "$build/page"
cmake --install "$build" >/dev/null
[ -f "$build/page/index.html" ] || fail "the web build installed no $build/page/index.html"
echo "$build/page"
