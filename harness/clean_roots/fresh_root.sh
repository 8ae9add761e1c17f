# shellcheck shell=bash
# Clean Debian roots, for the tests of what a new user meets. Sourced by a
# test script; needs root, as Debian's own sbuild, pbuilder and piuparts do.
#
#   fresh_base CACHE [RELEASE]
#                           prints the path of a minimal root of RELEASE (this
#                           machine's own by default; trixie, sid, ...) as a
#                           tarball, bootstrapped with mmdebstrap from the
#                           Debian mirror the machine already uses, and made
#                           once: later runs reuse it
#   fresh_root CACHE NAME [RELEASE [FOLDER]]
#                           unpacks a new root from it into a folder of its own
#                           (in CACHE/roots, or in FOLDER), removed when the
#                           script exits, and sets $root to it
#   in_root ROOT CMD...     runs CMD chrooted in ROOT with /proc, /sys and /dev,
#                           in private mount and process namespaces: nothing
#                           is mounted outside, and nothing it started lives on;
#                           CMD may make such roots and namespaces of its own
#   with_package_cache CACHE ROOT CMD...
#                           runs CMD (which installs packages in ROOT) with the
#                           package files downloaded by earlier runs in place,
#                           and keeps those it downloads: the roots are the same,
#                           only the downloads are saved

fresh_roots=()
fresh_cleanup() {
    local dir
    for dir in "${fresh_roots[@]}"; do
        # Mounts made for a root are private to its namespaces, and gone with
        # them; a root that still has one here is left where it is.
        if grep -qF " $dir/" /proc/self/mountinfo; then
            echo "harness/clean_roots/fresh_root.sh: $dir still has mounts; it is left in place" >&2
        else
            rm -rf "$dir"
        fi
    done
}
trap fresh_cleanup EXIT

# mmdebstrap RELEASE's minimal root into the tarball TARGET, from the
# sources list SOURCES, its output into LOG, with mmdebstrap's OPTIONS.
fresh_bootstrap() {
    local release=$1 target=$2 sources=$3 log=$4
    shift 4
    mmdebstrap --variant=minbase --mode=root "$@" "$release" "$target" "$sources" >"$log" 2>&1
}

fresh_base() {
    local release=${2:-$("$fresh_project/tools/debian_sources.sh" --release)}
    local base="$1/$release-minbase.tar.gz"
    if [ ! -f "$base" ]; then
        mkdir -p "$1"
        local sources="$1/$release.list" log="$1/$release-minbase.log"
        "$fresh_project/tools/debian_sources.sh" "$release" >"$sources"
        # Made under another name and renamed, so that a run cut short
        # leaves no half a root behind; the name's ending sets the format.
        local partial="$1/partial-$release-minbase.tar.gz"
        # A dated snapshot of the archive serves Release files whose
        # validity ran out long ago; only then is the date not checked, in
        # the root too.
        unless_expired "$release" "$log" fresh_bootstrap "$release" "$partial" "$sources" "$log" || {
            cat "$log" >&2
            return 1
        }
        mv "$partial" "$base"
    fi
    echo "$base"
}

fresh_root() {
    local base
    base=$(fresh_base "$1" "${3:-}")
    local folder=${4:-$1/roots}
    mkdir -p "$folder"
    root=$(mktemp -d "$folder/$2.XXXXXX")
    fresh_roots+=("$root")
    tar -C "$root" -xf "$base"
    # The machine's name and name servers, as an installed system has its own.
    cp /etc/resolv.conf /etc/hosts "$root/etc/"
}

in_root() {
    local dir=$1
    shift
    (
        # Entered as a machine starts a command, with the standard three
        # descriptors only: what the tests' runner left open (CTest's log,
        # say) would pile up through nested roots, and dash, which runs
        # apt's hooks there, takes no descriptor above 9.
        for fd in /proc/self/fd/*; do
            fd=${fd##*/}
            if [ "$fd" -gt 2 ] && [ "$fd" -lt 255 ]; then
                eval "exec $fd>&-"
            fi
        done
        # The root is bound onto itself, /proc with it, so that it is a
        # mount point: inside it, private mount namespaces can then be made
        # (by these same tests, run there).
        # shellcheck disable=SC2016 # the root and the command are the inner shell's arguments
        exec unshare --mount --propagation private --pid --fork --mount-proc="$dir/proc" sh -c '
            dir=$1
            shift
            mount --rbind "$dir" "$dir"
            mount --rbind /sys "$dir/sys"
            mount --rbind /dev "$dir/dev"
            exec chroot "$dir" "$@"' sh "$dir" "$@"
    )
}

with_package_cache() {
    local archives="$1/archives" dir=$2 status=0
    shift 2
    mkdir -p "$archives"
    find "$archives" -maxdepth 1 -name '*.deb' -exec ln -f -t "$dir/var/cache/apt/archives" {} +
    "$@" || status=$?
    find "$dir/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec ln -f -t "$archives" {} +
    return "$status"
}

fresh_project=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tools/script_helpers.sh
. "$fresh_project/tools/script_helpers.sh"
