#!/bin/bash
# The headless capture that scripts/run uses without a display: it saves the
# program's picture and passes its status on, and it fails with a status of
# its own, naming the title it looked for, when no window shows.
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

# A program that ends without a window, whatever its status, does not pass
# in silence.
expect 4 'showed: the program ended first, with status 0' /bin/true
expect 4 'the program ended first, with status 3' /bin/sh -c 'exit 3'
[ ! -e "$work/window.png" ] || {
    echo "the capture saved a picture of no window" >&2
    exit 1
}
echo "the capture saves the window's picture, and fails with status 4 when none shows"
