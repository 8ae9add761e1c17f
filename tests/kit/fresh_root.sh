# Clean Debian roots, for the tests of what a new user meets. Sourced by a
# test script; needs root, as Debian's own sbuild, pbuilder and piuparts do.
#
#   fresh_base CACHE        prints the path of a minimal root of this machine's
#                           release as a tarball, bootstrapped with mmdebstrap
#                           from the Debian sources the machine already uses,
#                           and made once: later runs reuse it
#   fresh_root CACHE NAME   unpacks a new root from it into a folder of its own,
#                           removed when the script exits, and sets $root to it
#   in_root ROOT CMD...     runs CMD chrooted in ROOT with /proc, /sys and /dev,
#                           in private mount and process namespaces: nothing
#                           is mounted outside, and nothing it started lives on
#   with_package_cache CACHE ROOT CMD...
#                           runs CMD (which installs packages in ROOT) with the
#                           package files downloaded by earlier runs in place,
#                           and keeps those it downloads: the roots are the same,
#                           only the downloads are saved

fresh_roots=""
fresh_cleanup() {
    for dir in $fresh_roots; do
        # Mounts made for a root are private to its namespaces, and gone with
        # them; a root that still has one here is left where it is.
        if grep -q " $dir/" /proc/self/mountinfo; then
            echo "fresh_root: $dir still has mounts; it is left in place" >&2
        else
            rm -rf "$dir"
        fi
    done
}
trap fresh_cleanup EXIT

fresh_base() {
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    base="$1/$codename-minbase.tar.gz"
    if [ ! -f "$base" ]; then
        mkdir -p "$1"
        sources="$1/$codename.list"
        "$fresh_project/scripts/debian-sources" >"$sources"
        # Made under another name and renamed, so that a run cut short
        # leaves no half a root behind; the name's ending sets the format.
        partial="$1/partial-$codename-minbase.tar.gz"
        mmdebstrap --quiet --variant=minbase --mode=root "$codename" "$partial" "$sources" >&2
        mv "$partial" "$base"
    fi
    echo "$base"
}

fresh_root() {
    base=$(fresh_base "$1")
    mkdir -p "$1/roots"
    root=$(mktemp -d "$1/roots/$2.XXXXXX")
    fresh_roots="$fresh_roots $root"
    tar -C "$root" -xf "$base"
    # The machine's name and name servers, as an installed system has its own.
    cp /etc/resolv.conf /etc/hosts "$root/etc/"
}

in_root() {
    dir=$1
    shift
    unshare --mount --propagation private --pid --fork --mount-proc="$dir/proc" sh -c '
        dir=$1
        shift
        mount --rbind /sys "$dir/sys"
        mount --rbind /dev "$dir/dev"
        exec chroot "$dir" "$@"' sh "$dir" "$@"
}

with_package_cache() {
    archives="$1/archives"
    dir=$2
    shift 2
    mkdir -p "$archives"
    find "$archives" -maxdepth 1 -name '*.deb' -exec ln -f -t "$dir/var/cache/apt/archives" {} +
    status=0
    "$@" || status=$?
    find "$dir/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec ln -f -t "$archives" {} +
    return "$status"
}

fresh_project=$(cd "$(dirname "$0")/.." && pwd)
