#!/bin/bash
# Builds a Debian source package as Debian's build daemons do, in a root made
# from nothing that holds only build-essential and the package's build
# dependencies, and copies what it made into OUT:
#   tools/clean_root_build.sh RELEASE ARCH DSC OUT
# RELEASE is a Debian code name (bookworm, trixie, sid), ARCH the host
# architecture: this machine's own, or another one (arm64, armhf), which is
# cross-built the Debian way, with crossbuild-essential-ARCH and the :ARCH
# build dependencies, by dpkg-buildpackage --host-arch. The root is made by
# mmdebstrap (as sbuild's unshare mode makes its own, which needs
# subordinate ids that root has none of on a stock Debian) from the Debian
# mirror this machine uses (tools/debian_sources.sh): in a user namespace for
# a user with subordinate ids, chrooted for root. It is gone when the build
# ends, and nothing of this machine's packages or configuration reaches it.
# The package files it downloads are kept in OUT/../apt-cache-RELEASE for
# the next build. OUT gets the source package, the .deb, .ddeb, .buildinfo
# and .changes files built from it, and the build's log; the .deb files are
# printed, one a line.
set -euo pipefail

usage() {
    echo "usage: tools/clean_root_build.sh RELEASE ARCH DSC OUT" >&2
    exit 2
}
[ $# -eq 4 ] || usage
for argument in "$@"; do
    [ "${argument#-}" = "$argument" ] || usage
done
release=$1
arch=$2
# Both go into the commands run in the root: Debian names only.
[[ $release =~ ^[a-z0-9.-]+$ && $arch =~ ^[a-z0-9]+$ ]] || usage
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/script_helpers.sh
. "$root/tools/script_helpers.sh"
[ -f "$3" ] || {
    echo "tools/clean_root_build.sh: no source package $3" >&2
    exit 1
}
dsc=$(realpath "$3")
"$root/tools/install_packages.sh" mmdebstrap dpkg-dev uidmap
build_arch=$(dpkg --print-architecture)
rm -rf "$4"
mkdir -p "$4"
out=$(cd "$4" && pwd)
cache=$(dirname "$out")/apt-cache-$release
mkdir -p "$cache"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/tools/debian_sources.sh" "$release" >"$work/sources.list"

# The source package's files: the .dsc and those it lists.
name=$(basename "$dsc")
mapfile -t source_files < <(echo "$name"
    sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* \(.*\)$/\1/p' "$dsc")
mkdir -p "$work/source"
for file in "${source_files[@]}"; do
    cp "$(dirname "$dsc")/$file" "$work/source/"
done

options=(--variant=buildd --skip=essential/unlink)
host=""
profiles=""
nocheck=""
essentials=build-essential
if [ "$arch" != "$build_arch" ]; then
    # A cross build runs no tests, as Debian's cross builds are made.
    options+=(--architectures="$build_arch,$arch")
    host="--host-arch $arch -Pcross,nocheck"
    profiles="--build-profiles=cross,nocheck"
    nocheck="DEB_BUILD_OPTIONS=nocheck"
    essentials=crossbuild-essential-$arch
fi
# What runs in the root: the build dependencies installed, then the source
# unpacked and built in a fixed folder, with the time of the package's own
# changelog (which dpkg-buildpackage takes when none is given), so that the
# same source gives the same bytes wherever and whenever it is built.
cat >"$work/source/build.sh" <<EOF
#!/bin/sh
set -e
apt-get install -y -q --no-install-recommends $essentials
apt-get build-dep -y -q --host-architecture $arch $profiles /build/source/$name
cd /build
dpkg-source -x source/$name tree
cd tree
env -u SOURCE_DATE_EPOCH LC_ALL=C.UTF-8 TZ=UTC $nocheck dpkg-buildpackage -us -uc -B $host
mkdir /build/out
for file in /build/*.deb /build/*.ddeb /build/*.buildinfo /build/*.changes; do
    [ ! -f "\$file" ] || cp "\$file" /build/out/
done
EOF
quoted() {
    printf '%q' "$1"
}
# Makes the root, builds in it and copies what was built out, with the
# mmdebstrap options given.
build_in_root() {
    # shellcheck disable=SC2016 # $1 is the root, in mmdebstrap's hooks
    mmdebstrap "${options[@]}" "$@" \
        --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
        --setup-hook="sync-in $(quoted "$cache") /var/cache/apt/archives/" \
        --customize-hook='mkdir -p "$1/build/source"' \
        --customize-hook="sync-in $(quoted "$work/source") /build/source" \
        --customize-hook='chroot "$1" sh /build/source/build.sh' \
        --customize-hook="sync-out /var/cache/apt/archives $(quoted "$cache")" \
        --customize-hook="sync-out /build/out $(quoted "$out")" \
        "$release" /dev/null "$work/sources.list" >"$out/build.log" 2>&1
}
failed() {
    tail -n 40 "$out/build.log" >&2
    echo "tools/clean_root_build.sh: building $name for $arch in a clean $release root failed; its log is $out/build.log" >&2
    exit 1
}
unless_expired "$release" "$out/build.log" build_in_root || failed
# The source package beside what was built from it.
for file in "${source_files[@]}"; do
    cp "$work/source/$file" "$out/"
done
find "$out" -maxdepth 1 -name '*.deb' | sort
