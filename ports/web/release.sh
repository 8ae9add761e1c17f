#!/bin/bash
# The web page's part of scripts/release: with --inputs, installs the
# page's toolchain and names it, a line each, for BUILD-INPUTS.txt; without,
# prints the path of the zip of the page (package.sh).
#   ports/web/release.sh [--inputs]
set -euo pipefail

case "$#:${1:-}" in
0: | 1:--inputs) ;;
*)
    echo "usage: ports/web/release.sh [--inputs]" >&2
    exit 2
    ;;
esac
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
if [ $# -eq 1 ]; then
    "$root/tools/install_packages.sh" emscripten
    export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
    version=$(emcc --version 2>/dev/null | head -n 1 || true)
    [ -n "$version" ] || {
        echo "ports/web/release.sh: emcc gives no version, so the release could not name it" >&2
        exit 1
    }
    echo "emcc: $version"
    exit 0
fi
page=$("$port/package.sh")
find "$(dirname "$page")" -maxdepth 1 -name '*-web.zip'
