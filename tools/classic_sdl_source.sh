#!/bin/bash
# Fetches the source of the classic SDL 1.2.15 into DIR/source, with our
# patches applied, and prints the source tree's path:
#   classic_sdl_source.sh DIR
# The source is Debian's own source package libsdl1.2 from Debian 12
# (bookworm) whatever the machine's release, since later releases build their
# libsdl1.2debian from sdl12-compat; it is fetched with a private apt
# configuration under DIR (tools/private_apt.sh) from the Debian mirror the
# machine's own sources use, and checked to be 1.2.15. Our patches in
# patches/classic-sdl/ are applied on top in the order of their series file.
# What apt and patch print goes to DIR/build.log, shown when something fails.
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tools/classic_sdl_source.sh DIR" >&2
    exit 2
}
dir=$1
root=$(cd "$(dirname "$0")/.." && pwd)
release=bookworm
patches=$root/patches/classic-sdl
log=$dir/build.log

# shellcheck source=tools/script_helpers.sh
. "$root/tools/script_helpers.sh"

"$root/tools/install_packages.sh" dpkg-dev patch
rm -rf "$dir/source"
mkdir -p "$dir/source"
APT_CONFIG=$("$root/tools/private_apt.sh" --source "$dir/apt" "$release")
export APT_CONFIG
(cd "$dir/source" && logged apt-get -q source libsdl1.2)
source=$(find "$dir/source" -mindepth 1 -maxdepth 1 -type d -name 'libsdl1.2-*' | head -n 1) || true
[ -n "$source" ] || fail "apt-get source libsdl1.2 unpacked no source tree"
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -SVersion)
case "$version" in
1.2.15*) ;;
*) fail "$release's libsdl1.2 source is $version, not the classic 1.2.15" ;;
esac
apply_series "$source" "$patches"
echo "$source"
