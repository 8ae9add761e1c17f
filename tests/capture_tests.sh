#!/bin/bash
# The headless capture that scripts/run uses without a display: it saves the
# program's picture and passes its status on; it fails with a status of its
# own when the picture is wrong, saying where, and when no window shows,
# naming the title it looked for.
#   tests/capture_tests.sh CAPTURE PROGRAM PICTURE_CHECK
set -euo pipefail

{ [ $# -eq 3 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/capture_tests.sh CAPTURE PROGRAM PICTURE_CHECK" >&2
    exit 2
}
capture=$1
program=$2
picture_check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the capture on the program given; fails unless it exits with the
# status given and its stderr has the text given (or, for none, is empty).
expect() {
    local status=$1 text=$2 got=0 said=true
    shift 2
    "$capture" "$work/window.png" "$@" 2>"$work/stderr" || got=$?
    if [ -z "$text" ]; then
        [ ! -s "$work/stderr" ] || said=false
    else
        grep -qF -- "$text" "$work/stderr" || said=false
    fi
    if [ "$got" -ne "$status" ] || [ "$said" = false ]; then
        echo "capture of $*: status $got, expected $status with \"$text\" on stderr; its stderr:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
}

expect 0 "" "$program"
"$picture_check" "$work/window.png"
rm -f "$work/window.png"

# A window that does not show the picture: Mesa's heads-up display draws
# over it. The capture gives up after its 30 s, saves what the window showed
# and says how it differs, pixel by pixel.
(
    export GALLIUM_HUD=fps
    expect 3 'the window did not show the expected picture' "$program"
) || exit 1
grep -q '^  at ([0-9]*,[0-9]*) expected ([0-9,]*) observed ([0-9,]*)$' "$work/stderr" || {
    echo "the capture of a wrong picture named no wrong pixel; its stderr:" >&2
    cat "$work/stderr" >&2
    exit 1
}
[ -s "$work/window.png" ] || {
    echo "the capture saved no picture of the wrong window" >&2
    exit 1
}
rm -f "$work/window.png"

# A program that ends without a window, whatever its status, does not pass
# in silence.
expect 4 'showed: the program ended first, with status 0' /bin/true
expect 4 'the program ended first, with status 3' /bin/sh -c 'exit 3'
[ ! -e "$work/window.png" ] || {
    echo "the capture saved a picture of no window" >&2
    exit 1
}
echo "the capture saves the window's picture, fails with status 3 when it is wrong and 4 when none shows"
