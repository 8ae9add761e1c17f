#!/bin/bash
# Fetches Debian's own packages for an ARM architecture into a sysroot for
# the tests: to cross-build the call log against, and to run the ARM
# package's program under qemu with; prints the sysroot's path:
#   ports/arm/fetch_sysroot.sh arm64|armhf DIR
# DIR/root holds SDL 1.2's default runtime with its headers, GL, GLU's headers
# and the C library, with Mesa's drivers; DIR/classic-sdl the classic 1.2.15
# runtime (libsdl1.2debian) and what it needs beyond them. Nothing
# is installed: the packages are fetched with private apt configurations
# under DIR (tools/private_apt.sh: the machine's Debian mirror with the
# machine's release, and Debian 12 for the classic runtime) and unpacked with
# dpkg-deb. A sysroot that is complete is kept.
set -euo pipefail

case "${1:-}:$#:${2:--}" in
arm64:2:[!-]* | armhf:2:[!-]*) arch=$1 ;;
*)
    echo "usage: ports/arm/fetch_sysroot.sh arm64|armhf DIR" >&2
    exit 2
    ;;
esac
mkdir -p "$2"
dir=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/tools/install_packages.sh" dpkg-dev
# What the sysroot is made from: this script, with its package lists, and
# the apt helpers it fetches with.
key=$(cd "$root" && tools/build_key.sh ports/arm/fetch_sysroot.sh tools/private_apt.sh \
    tools/debian_sources.sh)
if [ "$(cat "$dir/complete" 2>/dev/null)" = "$key" ]; then
    echo "$dir"
    exit 0
fi
own_release=$("$root/tools/debian_sources.sh" --release)
triple=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
# The C++ library of the cross compiler's version, which is the machine's own.
gcc_version=$("$triple-g++" -dumpversion 2>/dev/null || gcc -dumpversion)
gcc_version=${gcc_version%%.*}

rm -rf "$dir/apt" "$dir/classic-apt" "$dir/root" "$dir/classic-sdl"
mkdir -p "$dir/root" "$dir/classic-sdl"

# Fetches the packages named and everything they depend on, with the apt
# configuration in APT_CONFIG, and prints the files fetched, one a line.
fetch() {
    local archives
    archives=$(apt-config shell archives Dir::Cache::archives/d | sed "s/^archives='\(.*\)'$/\1/")
    apt-get install --download-only -y -q "$@" >&2
    find "$archives" -maxdepth 1 -name '*.deb' | sort
}
# A package file's name without its t64 rename, as other releases know it.
package_name() {
    dpkg-deb -f "$1" Package | sed 's/t64$//'
}

# libglu1-mesa-dev: the default runtime's SDL_opengl.h includes GL/glu.h.
APT_CONFIG=$("$root/tools/private_apt.sh" "$dir/apt" "$own_release" "$arch")
export APT_CONFIG
names=()
while read -r deb; do
    dpkg-deb -x "$deb" "$dir/root"
    names+=("$(package_name "$deb")")
done < <(fetch libsdl1.2-compat-dev libglu1-mesa-dev libgl-dev libc6-dev "libstdc++-$gcc_version-dev" \
    libgl1 libglx-mesa0 libgl1-mesa-dri)
# A release with merged /usr ships its libraries, the dynamic loader among
# them, in usr/lib only; programs still name the loader by its /lib path.
for folder in lib lib64 bin sbin; do
    if [ -d "$dir/root/usr/$folder" ] && [ ! -e "$dir/root/$folder" ]; then
        ln -s "usr/$folder" "$dir/root/$folder"
    fi
done

# The classic runtime is Debian 12's (later releases give its name to
# sdl12-compat, which the root then has under that name; see
# tools/fetch_classic_sdl.sh), with those of its dependencies that the root
# does not have.
APT_CONFIG=$("$root/tools/private_apt.sh" "$dir/classic-apt" bookworm "$arch")
while read -r deb; do
    name=$(package_name "$deb")
    if [ "$name" = libsdl1.2debian ] || [[ " ${names[*]} " != *" $name "* ]]; then
        dpkg-deb -x "$deb" "$dir/classic-sdl"
    fi
done < <(fetch libsdl1.2debian)
classic=$(find "$dir/classic-sdl" -name 'libSDL-1.2.so.0.11.*' | head -n 1) || true
[ -n "$classic" ] || {
    echo "ports/arm/fetch_sysroot.sh: bookworm's libsdl1.2debian for $arch holds no SDL 1.2.15" >&2
    exit 1
}
# All of it in one folder, usr/lib/TRIPLE, for LD_LIBRARY_PATH (some of its
# libraries are in /lib, as on a system without a merged /usr).
if [ -d "$dir/classic-sdl/lib" ]; then
    cp -a "$dir/classic-sdl/lib/." "$dir/classic-sdl/usr/lib/"
    rm -rf "$dir/classic-sdl/lib"
fi
echo "$key" >"$dir/complete"
echo "$dir"
