#!/bin/bash
# Makes a fresh Wine prefix in PREFIX for the Windows tests, once per test
# run (it takes several seconds), and waits until Wine has finished with it.
# With LOCALE (ja_JP.UTF-8, say) and LOCPATH, the prefix is made in that
# locale, which sets the Windows code page Wine runs with; the locale is
# compiled into LOCPATH first, so the machine's own locales are untouched.
# WINESERVER is Wine's server, where it is not on PATH (unstable's Wine).
set -euo pipefail

{ [ $# -ge 1 ] && [ $# -le 3 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/wine_prefix.sh PREFIX [LOCALE [LOCALE_DIR]]" >&2
    exit 2
}
prefix=$1
locale=${2:-C.UTF-8}
rm -rf "$prefix"
if [ $# -ge 3 ]; then
    export LOCPATH="$3"
    mkdir -p "$LOCPATH"
    [ -d "$LOCPATH/$locale" ] || localedef -i "${locale%%.*}" -f "${locale#*.}" "$LOCPATH/$locale"
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all LANG="$locale"
unset DISPLAY WAYLAND_DISPLAY LC_ALL
# Without a display, and with no 32-bit Wine beside the 64-bit one, wineboot
# complains about what it cannot set up; none of that is needed here.
wineboot --init >/dev/null 2>&1 || true
"${WINESERVER:-wineserver}" --wait
[ -f "$prefix/system.reg" ] || { echo "tests/wine_prefix.sh: wineboot made no prefix in $prefix" >&2; exit 1; }
