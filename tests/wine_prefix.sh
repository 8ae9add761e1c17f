#!/bin/sh
# Makes a fresh Wine prefix in PREFIX for the Windows tests, once per test
# run (it takes several seconds), and waits until Wine has finished with it.
set -eu

prefix=$1
rm -rf "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
# Without a display, and with no 32-bit Wine beside the 64-bit one, wineboot
# complains about what it cannot set up; none of that is needed here.
wineboot --init >/dev/null 2>&1 || true
wineserver --wait
[ -f "$prefix/system.reg" ] || { echo "wineboot made no prefix in $prefix"; exit 1; }
