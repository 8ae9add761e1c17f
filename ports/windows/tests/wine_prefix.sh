#!/bin/bash
# Makes a fresh Wine prefix in PREFIX for the Windows tests, once per test
# run (it takes several seconds), and waits until Wine has finished with it.
# With LOCALE (ja_JP.UTF-8, say) and LOCPATH, the prefix is made in that
# locale, which sets the Windows code page Wine runs with; the locale is
# compiled into LOCPATH first, so the machine's own locales are untouched.
# WINESERVER is Wine's server, where it is not on PATH (unstable's Wine).
set -euo pipefail

{ [ $# -ge 1 ] && [ $# -le 3 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: ports/windows/tests/wine_prefix.sh PREFIX [LOCALE [LOCALE_DIR]]" >&2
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
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Without a display, and with no 32-bit Wine beside the 64-bit one, wineboot
# complains about what it cannot set up; none of that is needed here. What
# matters is a whole prefix, with Windows' own DLLs in it: a prefix that a
# failed wineboot left half made (its registry there, but no kernel32.dll)
# fails every test after it with "could not load kernel32.dll". Once such a
# wineboot was seen on a loaded 2-core machine: its output is shown, and it
# is made again once.
for attempt in 1 2; do
    wineboot --init >"$log" 2>&1 || true
    "${WINESERVER:-wineserver}" --wait
    [ ! -f "$prefix/drive_c/windows/system32/kernel32.dll" ] || exit 0
    echo "ports/windows/tests/wine_prefix.sh: wineboot left $prefix without kernel32.dll (attempt $attempt); it said:" >&2
    cat "$log" >&2
    "${WINESERVER:-wineserver}" -k 2>/dev/null || true
    rm -rf "$prefix"
done
exit 1
