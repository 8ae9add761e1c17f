#!/bin/bash
# What a new user meets, tried in clean Debian roots made from nothing
# (tests/kit/fresh_root.sh), never on this machine. RELEASE is a Debian code
# name (bookworm, trixie, sid); each case runs in roots of that release:
#   base CACHE RELEASE
#       bootstraps the root that the others start from, once
#   run CACHE RELEASE root|user PICTURE_CHECK
#       a clean clone of the committed project, at a path with a space in it,
#       and the README's run command in it with no display, as root or as a
#       user with sudo: it must install all it needs, build, and save the
#       exact picture
#   piuparts CACHE RELEASE
#       the Debian package, built by scripts/package on this machine,
#       installed, removed and purged by piuparts, which fails on anything
#       left behind
#   package CACHE RELEASE TESTS
#       the Debian package, built by scripts/package (in a root of RELEASE
#       where that is not this machine's release), checked with lintian, then
#       installed with apt in a new root and nothing else, and the installed
#       /usr/bin/NAME shown on a private X server by the window and picture
#       tests (TESTS is the test program): its Depends are complete
#   suite CACHE RELEASE
#       the README's test command, scripts/test, as root in a clean clone in a
#       root of RELEASE, as on a machine of that release: its own clean-root
#       tests run too, in roots made inside that root
# Exits 77, which the tests take as skipped, when not run as root (the roots
# are entered with chroot and mounts, and a user without root gets too few
# user ids in a user namespace for apt and a second user inside them), or
# where no private mount namespace can be made (a chroot whose root is no
# mount point).
set -euo pipefail

case "$#:${1:-}" in
[3-9]:base | [3-9]:run | [3-9]:piuparts | [3-9]:package | [3-9]:suite) ;;
*)
    echo "usage: tests/fresh_root_tests.sh base|run|piuparts|package|suite CACHE RELEASE ..." >&2
    exit 2
    ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: clean roots are made and entered as root (chroot, mounts), and this is not root"
    exit 77
fi
# Inside a chroot whose root folder is no mount point, the private mount
# namespaces that the roots need cannot be made.
if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "skipped: no private mount namespace can be made here (a chroot whose root is no mount point?), and the clean roots need one"
    exit 77
fi
test_case=$1
cache=$2
release=$3
shift 3
# shellcheck source=tests/kit/fresh_root.sh
. "$(dirname "$0")/kit/fresh_root.sh"
"$fresh_project/tools/install_packages.sh" mmdebstrap piuparts lintian git devscripts
own_release=$("$fresh_project/tools/debian_sources.sh" --release)

# Runs a command, its output in a log that is shown when it fails.
logged() {
    local log=$1 status=0
    shift
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "tests/fresh_root_tests.sh: failed with status $status: $*" >&2
        echo "tests/fresh_root_tests.sh: its whole output: $log" >&2
        exit 1
    fi
}

# A new root with a user who may run apt-get through sudo without a
# password, as the README promises for one; sets $root.
root_with_user() {
    fresh_root "$cache" "$1" "$release"
    logged "$cache/$release-$1.setup.log" with_package_cache "$cache" "$root" in_root "$root" \
        sh -c 'apt-get update -q && apt-get install -y -q sudo'
    in_root "$root" useradd --create-home --shell /bin/sh newcomer
    echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/newcomer"
    chmod 0440 "$root/etc/sudoers.d/newcomer"
}

# Runs a command in $root, as root or as the newcomer, in a login's
# environment with no display, from the folder given (a path in the root):
# the PATH a Debian login gives each (root's has the sbin folders).
as_user() {
    local as=$1 home=$2 folder=$3
    shift 3
    local path=/usr/local/bin:/usr/bin:/bin
    [ "$as" != root ] || path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    # shellcheck disable=SC2016 # the folder and the command are the inner shell's arguments
    local command=(env -i HOME="$home" PATH="$path" LANG=C.UTF-8
        sh -c 'cd "$0" && exec "$@"' "$folder" "$@")
    [ "$as" = root ] || command=(runuser -u newcomer -- "${command[@]}")
    in_root "$root" "${command[@]}"
}

# A clean clone of the committed project in $root, owned by its user, in a
# folder whose path has a space in it; prints the clone's path in the root.
clone_project() {
    local as=$1 home=$2
    local clone="$home/My Projects/square"
    mkdir -p "$root$home/My Projects"
    git clone --quiet "$fresh_project" "$root$clone"
    [ "$as" = root ] || in_root "$root" chown -R newcomer: "$home/My Projects"
    echo "$clone"
}

case "$test_case" in
base)
    fresh_base "$cache" "$release"
    ;;

run)
    as=$1
    picture_check=$2
    if [ "$as" = user ]; then
        root_with_user "run-as-$as"
        home=/home/newcomer
    else
        fresh_root "$cache" "run-as-$as" "$release"
        home=/root
    fi
    clone=$(clone_project "$as" "$home")
    log="$cache/$release-run-as-$as.log"
    logged "$log" with_package_cache "$cache" "$root" as_user "$as" "$home" "$clone" scripts/run
    # Named after the program, as its build names it.
    name=$(sed -n 's/^CMAKE_PROJECT_NAME:STATIC=//p' "$root$clone/build/CMakeCache.txt")
    picture="$root$clone/build/$name.png"
    [ -f "$picture" ] || {
        tail -n 60 "$log"
        echo "tests/fresh_root_tests.sh: scripts/run saved no picture" >&2
        exit 1
    }
    kept="$cache/$release-run-as-$as.png"
    "$picture_check" "$picture" || {
        cp "$picture" "$kept"
        echo "tests/fresh_root_tests.sh: the picture that scripts/run saved is wrong; it is kept as $kept" >&2
        exit 1
    }
    echo "scripts/run as $as in a fresh $release root saved the exact picture"
    ;;

piuparts)
    package=$("$fresh_project/scripts/package")
    base=$(fresh_base "$cache" "$release")
    mkdir -p "$cache/piuparts"
    # The root's own sources, which are the machine's Debian sources.
    logged "$cache/$release-piuparts.log" piuparts --basetgz="$base" --keep-sources-list \
        --tmpdir="$cache/piuparts" --warn-on-leftovers-after-purge "$package"
    tail -n 1 "$cache/$release-piuparts.log"
    ;;

package)
    tests=$1
    if [ "$release" = "$own_release" ]; then
        package=$("$fresh_project/scripts/package")
    else
        # Built where it is to run: in a root of that release, by its own
        # compiler against its own libraries.
        root_with_user package-build
        clone=$(clone_project user /home/newcomer)
        logged "$cache/$release-package-build.log" with_package_cache "$cache" "$root" \
            as_user user /home/newcomer "$clone" scripts/package
        package=$(find "$root$clone/build/package" -maxdepth 1 -name '*.deb')
        [ -f "$package" ] || {
            echo "tests/fresh_root_tests.sh: scripts/package made no package in the $release root" >&2
            exit 1
        }
        # The call log that the tests preload into the installed program,
        # built there too: one built on this machine may want a newer C
        # library than the root's.
        logged "$cache/$release-call-log-build.log" as_user user /home/newcomer "$clone" \
            sh -c 'cmake -S . -B build/call-log -DSQUARE_BUILD_CALL_LOG=ON &&
                cmake --build build/call-log --target call_log'
        call_log="$root$clone/build/call-log/run_kit/call_log/libcall_log.so"
    fi
    lintian --fail-on error,warning --tag-display-limit 0 "$package"
    # The package and its program have the program's name.
    name=$(dpkg-deb -f "$package" Package)
    unpacked=$(mktemp -d)
    dpkg-deb -x "$package" "$unpacked"
    hardened=0
    "$(dirname "$0")/hardening_check.sh" hardening-check "$unpacked/usr/bin/$name" || hardened=$?
    rm -rf "$unpacked"
    [ "$hardened" -eq 0 ] || exit 1
    fresh_root "$cache" package "$release"
    cp "$package" "$root/tmp/program.deb"
    echo "$name" >"$root/program-name"
    [ -z "${call_log:-}" ] || cp "$call_log" "$root/release-call-log.so"
    # apt as a user runs it, Recommends included.
    logged "$cache/$release-package.log" with_package_cache "$cache" "$root" in_root "$root" \
        sh -c 'apt-get update -q && apt-get install -y -q /tmp/program.deb'
    # The program starts in the root with the root's libraries; it is shown on
    # the test's X server through the socket in /tmp, with the call log built
    # for the root's release, or else the one that the test preloads, copied
    # into the root for each run.
    wrapper="$root/program-in-root"
    cat >"$wrapper" <<'EOF'
#!/bin/sh
# Runs the program of the root that holds this script (/usr/bin/NAME, NAME
# in its program-name file), in that root, with the root's own call log, or
# else the one of LD_PRELOAD.
root=$(dirname "$0")
name=$(cat "$root/program-name")
if [ -f "$root/release-call-log.so" ]; then
    cp "$root/release-call-log.so" "$root/call-log.so"
else
    cp "$(readlink -f "$LD_PRELOAD")" "$root/call-log.so"
fi
unset LD_PRELOAD
exec unshare --mount --propagation private sh -c '
    root=$1
    name=$2
    shift 2
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount --bind /tmp "$root/tmp"
    exec chroot "$root" /usr/bin/env LD_PRELOAD=/call-log.so "/usr/bin/$name" "$@"' \
    sh "$root" "$name" "$@"
EOF
    chmod +x "$wrapper"
    SQUARE_EXECUTABLE=$wrapper "$tests" --gtest_filter='Window.*:Picture/*'
    ;;

suite)
    fresh_root "$cache" suite "$release"
    clone=$(clone_project root /root)
    # npm in the root must trust what this machine trusts to reach its
    # registry: the machine's CA file, for this command only.
    ca_file=${NODE_EXTRA_CA_CERTS:-$(npm config get cafile 2>/dev/null || true)}
    environment=()
    if [ -f "$ca_file" ]; then
        cp "$ca_file" "$root/machine-ca.crt"
        environment=(env NODE_EXTRA_CA_CERTS=/machine-ca.crt)
    fi
    logged "$cache/$release-suite.log" with_package_cache "$cache" "$root" \
        as_user root /root "$clone" "${environment[@]}" scripts/test
    tail -n 3 "$cache/$release-suite.log"
    ;;

*)
    echo "usage: tests/fresh_root_tests.sh base|run|piuparts|package|suite CACHE RELEASE ..." >&2
    exit 2
    ;;
esac
