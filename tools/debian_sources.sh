#!/bin/bash
# Prints, as one-line apt sources ("deb URL SUITE COMPONENT"), the Debian
# package indexes that this machine's apt already uses for its own
# architecture: the mirror and suites of its release, with their updates and
# security suites where it has them. Other vendors' sources are left out. The
# machine's sources are only read; when apt has never fetched its lists, they
# are fetched first.
#   tools/debian_sources.sh [RELEASE]
# With RELEASE (a code name: bookworm, trixie, sid), the same mirrors with
# that release's suites instead; unstable has no updates or security suites.
#   tools/debian_sources.sh --release
# prints the code name of the machine's own release (sid on unstable).
set -euo pipefail

case "$#:${1:-}" in
0: | 1:--release | 1:[!-]*) ;;
*)
    echo "usage: tools/debian_sources.sh [RELEASE | --release]" >&2
    exit 2
    ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
# The machine's own apt, whatever private configuration the caller uses.
unset APT_CONFIG
arch=$(dpkg --print-architecture)

sources() {
    # apt-cache policy gives each index as "PRIORITY URL SUITE/COMPONENT ARCH
    # Packages" with its "release ...,o=Debian,..." line below it.
    apt-cache policy | awk -v arch="$arch" '
        $1 ~ /^[0-9]+$/ && $2 ~ /:\/\// && $4 == arch { index_line = $2 " " $3; next }
        $1 == "release" && index_line != "" {
            if ($2 ~ /(^|,)o=Debian(,|$)/) {
                split(index_line, part, " ")
                suite = part[2]; sub(/\/.*/, "", suite)
                component = part[2]; sub(/^[^\/]*\//, "", component)
                print "deb " part[1] " " suite " " component
            }
            index_line = ""
        }'
}
found=$(sources)
if [ -z "$found" ]; then
    "$root/tools/apt_as_root.sh" update -q >&2
    found=$(sources)
fi
[ -n "$found" ] || {
    echo "tools/debian_sources.sh: this machine's apt has no Debian sources" >&2
    exit 1
}
# The machine's release is the suite of its sources without a dash (its
# updates and security suites add one): unstable names no code name in
# /etc/os-release.
own=$(echo "$found" | awk '$3 !~ /-/ { print $3; exit }')
case "${1:-}" in
"")
    echo "$found"
    ;;
--release)
    echo "$own"
    ;;
*)
    release=$1
    echo "$found" | while read -r deb url suite component; do
        case "$suite" in
        "$own") echo "$deb $url $release $component" ;;
        "$own"-*) [ "$release" = sid ] || echo "$deb $url $release-${suite#"$own"-} $component" ;;
        esac
    done
    ;;
esac
