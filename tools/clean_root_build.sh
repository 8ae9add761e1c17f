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
# a user with subordinate ids, chrooted for root. Nothing of this machine's
# packages or configuration reaches it.
# As sbuild keeps a base root as a tarball, the root is made once, into
# build/package-roots/clean-root-RELEASE-ARCH.tar of this checkout, and each
# build unpacks it afresh and is gone when it ends. It is made again when the
# package's build dependencies change, or once it is a day old, so that
# builds follow the archive. The package files it downloads are kept beside
# it, in build/package-roots/apt-cache-RELEASE. OUT gets
# the source package, the .deb, .ddeb, .buildinfo and .changes files built
# from it, and the build's log; the .deb files are printed, one a line.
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
roots=$root/build/package-roots
cache=$roots/apt-cache-$release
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

host=""
profiles=""
nocheck=""
essentials=build-essential
architectures=$build_arch
if [ "$arch" != "$build_arch" ]; then
    # A cross build runs no tests, as Debian's cross builds are made.
    architectures="$build_arch,$arch"
    host="--host-arch $arch -Pcross,nocheck"
    profiles="--build-profiles=cross,nocheck"
    nocheck="DEB_BUILD_OPTIONS=nocheck"
    essentials=crossbuild-essential-$arch
fi
# The root: build-essential (or its cross kin) and the build dependencies
# that the source package names, installed by apt as a build daemon does.
cat >"$work/source/prepare.sh" <<EOF
#!/bin/sh
set -e
apt-get install -y -q --no-install-recommends $essentials
apt-get build-dep -y -q --host-architecture $arch $profiles /build/source/$name
EOF
# The build: the source unpacked and built in a fixed folder, with the time
# of the package's own changelog (which dpkg-buildpackage takes when none is
# given), so that the same source gives the same bytes wherever and
# whenever it is built.
cat >"$work/source/build.sh" <<EOF
#!/bin/sh
set -e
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
# What the root is made of: the release, the architectures, the packages
# asked for, the build dependencies, and this script.
base=$roots/clean-root-$release-$arch.tar
key=$( (echo "$release $architectures $essentials $profiles"
    sed -n '/^Build-\(Depends\|Conflicts\)/,/^[^ ]/p' "$dsc"
    cat "$root/tools/clean_root_build.sh") | sha256sum | cut -d' ' -f1)
# mmdebstrap with the source package in /build/source for the hooks that
# follow, and the options given.
in_new_root() {
    # shellcheck disable=SC2016 # $1 is the root, in mmdebstrap's hooks
    mmdebstrap \
        --customize-hook='mkdir -p "$1/build/source"' \
        --customize-hook="sync-in $(quoted "$work/source") /build/source" \
        "$@"
}
# Makes the root's tarball, with the package files kept and the mmdebstrap
# options given.
make_base() {
    # shellcheck disable=SC2016 # $1 is the root, in mmdebstrap's hooks
    in_new_root --variant=buildd --skip=essential/unlink --architectures="$architectures" "$@" \
        --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
        --setup-hook="sync-in $(quoted "$cache") /var/cache/apt/archives/" \
        --customize-hook='chroot "$1" sh /build/source/prepare.sh' \
        --customize-hook="sync-out /var/cache/apt/archives $(quoted "$cache")" \
        --customize-hook='rm -rf "$1/build"' \
        "$release" "$base.partial.tar" "$work/sources.list" >"$out/root.log" 2>&1
}
# Builds in a root unpacked from the tarball and copies what was built out.
build_in_root() {
    # shellcheck disable=SC2016 # $1 is the root, in mmdebstrap's hooks
    in_new_root --variant=custom --skip=update "$@" \
        --setup-hook="tar-in $(quoted "$base") /" \
        --customize-hook='chroot "$1" sh /build/source/build.sh' \
        --customize-hook="sync-out /build/out $(quoted "$out")" \
        "$release" /dev/null "$work/sources.list" >"$out/build.log" 2>&1
}
failed() {
    tail -n 40 "$1" >&2
    echo "tools/clean_root_build.sh: $2 for $arch in a clean $release root failed; its log is $1" >&2
    exit 1
}
# One build at a time makes the root; the others wait for it.
exec {lock}>"$base.lock"
flock "$lock"
if [ ! -f "$base" ] || [ "$(cat "$base.key" 2>/dev/null)" != "$key" ] ||
    [ -n "$(find -L "$base" -maxdepth 0 -mmin +1440)" ]; then
    rm -f "$base" "$base.key" "$base.partial.tar"
    unless_expired "$release" "$out/root.log" make_base ||
        failed "$out/root.log" "installing the build dependencies of $name"
    # The tarball ends where the archive does, at its two blocks of zeros:
    # mmdebstrap pads it further, and tar-in's tar, which stops reading at
    # that end, may be gone before the padding is written to it, which then
    # fails the unpacking (SIGPIPE: "special hook failed with exit code 13").
    end=$(tar -tRf "$base.partial.tar" | sed -n 's/^block \([0-9]*\): \*\* Block of NULs \*\*$/\1/p')
    [ -n "$end" ] || failed "$out/root.log" "finding the end of the root's tarball"
    truncate -s $(((end + 2) * 512)) "$base.partial.tar"
    mv "$base.partial.tar" "$base"
    echo "$key" >"$base.key"
fi
flock -u "$lock"
unless_expired "$release" "$out/build.log" build_in_root ||
    failed "$out/build.log" "building $name"
# The source package beside what was built from it.
for file in "${source_files[@]}"; do
    cp "$work/source/$file" "$out/"
done
find "$out" -maxdepth 1 -name '*.deb' | sort
