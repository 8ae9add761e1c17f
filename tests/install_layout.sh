#!/bin/bash
# Installs the build in BUILD_DIR into a scratch prefix with `cmake --install`
# and checks what a desktop expects to find there: the program, a valid desktop
# entry, the icon and a manual page that renders without warnings; and, given
# HARDENING_CHECK, that the program is hardened as Debian's own are.
#   install_layout.sh BUILD_DIR [HARDENING_CHECK]
set -euo pipefail

{ [ $# -ge 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/install_layout.sh BUILD_DIR [HARDENING_CHECK]" >&2
    exit 2
}
build=$1
hardening=${2:-}
# Every installed file is named after the program, as the build names it.
name=$(sed -n 's/^CMAKE_PROJECT_NAME:STATIC=//p' "$build/CMakeCache.txt")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
for file in "bin/$name" "share/applications/$name.desktop" \
    "share/icons/hicolor/256x256/apps/$name.png" "share/metainfo/org.example.$name.metainfo.xml" \
    "share/man/man1/$name.1.gz" "share/doc/$name/LICENSE"; do
    if [ ! -f "$prefix/$file" ]; then
        echo "tests/install_layout.sh: not installed: $file" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1

[ -x "$prefix/bin/$name" ] || { echo "tests/install_layout.sh: bin/$name is not executable" >&2; exit 1; }
[ -z "$hardening" ] || "$(dirname "$0")/hardening_check.sh" "$hardening" "$prefix/bin/$name"
desktop-file-validate "$prefix/share/applications/$name.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.example.$name.metainfo.xml" >/dev/null || {
    appstreamcli validate --no-net "$prefix/share/metainfo/org.example.$name.metainfo.xml"
    exit 1
}
case $(file -b "$prefix/share/icons/hicolor/256x256/apps/$name.png") in
"PNG image data, 256 x 256,"*) ;;
*) echo "tests/install_layout.sh: the icon is not a 256 x 256 PNG" >&2; exit 1 ;;
esac
warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$name.1.gz" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "tests/install_layout.sh: the manual page has problems:" >&2
    echo "$warnings" >&2
    exit 1
fi
# Rendered once, and searched whole: grep -q on man's pipe would end it early,
# and pipefail would take the broken pipe for a failure.
page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$name.1.gz" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS; do
    if ! grep -q "^$section" <<<"$page"; then
        echo "tests/install_layout.sh: the manual page has no $section section" >&2
        exit 1
    fi
done
