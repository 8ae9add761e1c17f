#!/bin/bash
# The web page links only the SDL and GL calls that its own library has
# (library_sdl_webgl.js): a program that makes one more must fail to
# build for the web, naming the call, rather than reach a library of
# Emscripten's at run time. Builds a copy of the project with a glViewport
# call added before the program's first GL call, in whichever of its sources
# (src/*.cpp) that is, and expects exactly that failure:
#   ports/web/tests/unknown_call.sh SOURCE_DIR
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: ports/web/tests/unknown_call.sh SOURCE_DIR" >&2
    exit 2
}
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The project without its builds and history. A file that changes as it is
# read (a log written in the checkout, say) is tar's status 1, and harmless.
{ tar -C "$source" --exclude=./build --exclude=./.git --warning=no-file-changed -cf - . || [ $? -eq 1 ]; } |
    tar -C "$work" -xf -
first_call='^[[:space:]]*gl[A-Z][A-Za-z0-9]*\('
program=$(grep -l -E "$first_call" "$work"/src/*.cpp | head -n 1) || true
[ -n "$program" ] || {
    echo "ports/web/tests/unknown_call.sh: no source in src/ makes a GL call to put another before" >&2
    exit 1
}
sed -i -E "0,/$first_call/s//glViewport(0, 0, 1, 1); &/" "$program"
# Debian's emscripten runs its JavaScript tools with the node on PATH, which
# finds Debian's node modules through NODE_PATH (as scripts/package sets it).
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
cmake -S "$work" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$work/ports/web/emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log"
    echo "ports/web/tests/unknown_call.sh: the copy did not configure for the web" >&2
    exit 1
}
status=0
cmake --build "$work/build" >"$work/build.log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
    echo "ports/web/tests/unknown_call.sh: the program with a glViewport call built for the web: its library lets calls through that it does not have" >&2
    exit 1
fi
grep -q 'undefined symbol: glViewport' "$work/build.log" || {
    tail -n 30 "$work/build.log"
    echo "ports/web/tests/unknown_call.sh: the build failed, but not on the call it lacks (glViewport)" >&2
    exit 1
}
echo "the web build fails on the call its library lacks: $(grep -m1 'undefined symbol: glViewport' "$work/build.log")"
