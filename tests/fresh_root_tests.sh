#!/bin/bash
# What a new user meets, tried in clean Debian roots made from nothing
# (harness/clean_roots/fresh_root.sh), never on this machine. RELEASE is a Debian code
# name (bookworm, trixie, sid); each case runs in roots of that release:
#   base CACHE RELEASE
#       bootstraps the root that the others start from, once
#   run CACHE RELEASE root|user PICTURE_CHECK
#       a clean clone of the committed project, at a path with a space in it,
#       and the README's run command in it with no display, as root or as a
#       user with sudo: it must install all it needs, build, and save the
#       exact picture
#   package CACHE RELEASE TESTS
#       the README's package command, scripts/package, as a user with sudo in
#       a clean clone in a root of RELEASE: the source package and the
#       packages built from it by dpkg-buildpackage, checked with lintian
#       (pedantic tags included) and hardening-check; the package and its
#       debug symbols then installed with apt in a new root and nothing else,
#       gdb shown main at its line in src/main.cpp, and the installed
#       /usr/bin/NAME shown on a private X server by the window and picture
#       tests (TESTS is the test program): its Depends are complete
#   clean-build CACHE RELEASE
#       the source package built as Debian's build daemons build it, in a
#       root of RELEASE that holds only its build dependencies
#       (tools/clean_root_build.sh), into CACHE/RELEASE-clean-build, for
#       the cases below
#   rebuild CACHE RELEASE
#       that build's source package unpacked and built again in another
#       clean root: every package must come back bit for bit
#   autopkgtest CACHE RELEASE
#       the package's own tests (debian/tests) run by autopkgtest on that
#       build, as Debian's CI runs them, in a new root of RELEASE as the
#       testbed (autopkgtest-virt-chroot)
#   piuparts CACHE RELEASE
#       that build's package installed, removed and purged by piuparts, in a
#       root of RELEASE, which fails on anything left behind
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
[3-9]:base | [3-9]:run | [3-9]:package | [3-9]:clean-build | [3-9]:rebuild | [3-9]:autopkgtest | \
    [3-9]:piuparts | [3-9]:suite) ;;
*)
    echo "usage: tests/fresh_root_tests.sh base|run|package|clean-build|rebuild|autopkgtest|piuparts|suite CACHE RELEASE ..." >&2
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
# shellcheck source=harness/clean_roots/fresh_root.sh
. "$(dirname "$0")/../harness/clean_roots/fresh_root.sh"
"$fresh_project/tools/install_packages.sh" mmdebstrap piuparts lintian git devscripts autopkgtest uidmap
own_release=$("$fresh_project/tools/debian_sources.sh" --release)

# Runs a command, its output in a log that is shown when it fails; given
# --stdout FILE first, its stdout goes to FILE instead, its stderr to the log.
logged() {
    local log=$1 status=0
    shift
    if [ "$1" = --stdout ]; then
        "${@:3}" >"$2" 2>"$log" || status=$?
    else
        "$@" >"$log" 2>&1 || status=$?
    fi
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "tests/fresh_root_tests.sh: failed with status $status: $*" >&2
        echo "tests/fresh_root_tests.sh: its whole output: $log" >&2
        exit 1
    fi
}

# Checks packages with lintian, which must find nothing to say, pedantic
# tags included.
lintian_clean() {
    lintian --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$@"
}

# The packages of a clean-root build of RELEASE, made by the clean-build case.
clean_build=$cache/$release-clean-build
clean_packages() {
    local found
    found=$(find "$clean_build" -maxdepth 1 -name '*.deb' | sort)
    [ -n "$found" ] || {
        echo "tests/fresh_root_tests.sh: $clean_build holds no package: did its clean-build case fail?" >&2
        exit 1
    }
    echo "$found"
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
    # Root has no display; the user a DISPLAY whose server is gone, as after
    # a closed ssh session: both see the window privately.
    display=()
    [ "$as" = root ] || display=(env DISPLAY=:19999)
    out="$cache/$release-run-as-$as.out"
    logged "$log" --stdout "$out" with_package_cache "$cache" "$root" as_user "$as" "$home" \
        "$clone" "${display[@]}" scripts/run
    # Named after the program, as its build names it.
    name=$(sed -n 's/^CMAKE_PROJECT_NAME:STATIC=//p' "$root$clone/build/CMakeCache.txt")
    picture="$root$clone/build/$name.png"
    [ -f "$picture" ] || {
        tail -n 60 "$log"
        echo "tests/fresh_root_tests.sh: scripts/run saved no picture" >&2
        exit 1
    }
    # Its build went to stderr: stdout holds the picture's path alone.
    [ "$(cat "$out")" = "$clone/build/$name.png" ] || {
        echo "tests/fresh_root_tests.sh: scripts/run printed more than the picture's path:" >&2
        head -n 20 "$out" >&2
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

package)
    tests=$1
    # Built where it is to run: in a root of that release, by its own
    # compiler against its own libraries, from a clean clone, as a user.
    root_with_user package-build
    clone=$(clone_project user /home/newcomer)
    logged "$cache/$release-package-build.log" with_package_cache "$cache" "$root" \
        as_user user /home/newcomer "$clone" scripts/package
    built="$root$clone/build/package"
    package=$(find "$built" -maxdepth 1 -name '*.deb' ! -name '*-dbgsym_*' | head -n 1)
    symbols=$(find "$built" -maxdepth 1 -name '*-dbgsym_*.*deb' | head -n 1)
    for file in "$package" "$symbols"; do
        [ -f "$file" ] || {
            echo "tests/fresh_root_tests.sh: scripts/package made no package and debug symbols in $built" >&2
            exit 1
        }
    done
    lintian_clean "$built"/*.dsc "$package" "$symbols"
    if [ "$release" != "$own_release" ]; then
        # The call log that the tests preload into the installed program,
        # built there too: one built on this machine may want a newer C
        # library than the root's.
        logged "$cache/$release-call-log-build.log" as_user user /home/newcomer "$clone" \
            sh -c 'cmake -S . -B build/call-log -DSQUARE_BUILD_CALL_LOG=ON &&
                cmake --build build/call-log --target call_log'
        call_log="$root$clone/build/call-log/harness/call_log/libcall_log.so"
    fi
    # Where main begins, as the debugger must find it: the line of its brace.
    main_line=$(awk '/^int main\(/ { found = 1 } found && /^\{/ { print NR; exit }' "$root$clone/src/main.cpp")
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
    cp "$symbols" "$root/tmp/program-dbgsym.deb"
    echo "$name" >"$root/program-name"
    [ -z "${call_log:-}" ] || cp "$call_log" "$root/release-call-log.so"
    # apt as a user runs it, Recommends included.
    logged "$cache/$release-package.log" with_package_cache "$cache" "$root" in_root "$root" \
        sh -c 'apt-get update -q && apt-get install -y -q /tmp/program.deb'
    # With its debug symbols, a debugger shows the installed program's main
    # in its source file, at its line.
    logged "$cache/$release-package-symbols.log" with_package_cache "$cache" "$root" in_root "$root" \
        apt-get install -y -q --no-install-recommends gdb /tmp/program-dbgsym.deb
    where=$(in_root "$root" gdb -batch -ex 'info line main' "/usr/bin/$name" 2>&1)
    grep -q "^Line $main_line of \"src/main.cpp\"" <<<"$where" || {
        echo "$where" >&2
        echo "tests/fresh_root_tests.sh: with its debug symbols, gdb does not show main at line $main_line of src/main.cpp" >&2
        exit 1
    }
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

clean-build)
    dsc=$("$fresh_project/tools/source_package.sh" "$cache/$release-source")
    "$fresh_project/tools/clean_root_build.sh" "$release" "$(dpkg --print-architecture)" "$dsc" \
        "$clean_build" >/dev/null
    lintian_clean "$clean_build"/*.dsc "$clean_build"/*.deb
    echo "built in a clean $release root: $(cd "$clean_build" && echo *.deb)"
    ;;

rebuild)
    packages=$(clean_packages)
    again=$cache/$release-rebuild/packages
    "$fresh_project/tools/clean_root_build.sh" "$release" "$(dpkg --print-architecture)" \
        "$(find "$clean_build" -maxdepth 1 -name '*.dsc')" "$again" >/dev/null
    different=0
    while IFS= read -r package; do
        if ! cmp -s "$package" "$again/$(basename "$package")"; then
            echo "tests/fresh_root_tests.sh: $(basename "$package") differs when its source package is built again; both are kept: $package and $again" >&2
            different=1
        fi
    done <<<"$packages"
    [ "$different" -eq 0 ] || exit 1
    echo "built again from its source package in a clean $release root, every package is the same:"
    (cd "$again" && sha256sum -- *.deb)
    ;;

autopkgtest)
    results=$cache/$release-autopkgtest
    rm -rf "$results"
    # The testbed is a new root of the release, entered by
    # autopkgtest-virt-chroot in a mount namespace of this test's own, with
    # /proc, /sys and /dev; its apt lists are fetched first (-U). (The unshare
    # server would make it as a user, from subordinate ids that root has none
    # of on a stock Debian.) autopkgtest splits the testbed's paths at spaces,
    # so the testbed and the packages it is given are where no path has one.
    fresh_root "$cache" autopkgtest "$release" "${TMPDIR:-/tmp}"
    mkdir "$root/autopkgtest-input"
    cp "$clean_build"/*.dsc "$clean_build"/*.tar.xz "$clean_build"/*.deb "$root/autopkgtest-input/"
    mapfile -t packages < <(find "$root/autopkgtest-input" -name '*.deb' | sort)
    status=0
    # shellcheck disable=SC2016 # the root and the command are the inner shell's arguments
    unshare --mount --propagation private --pid --fork sh -c '
        dir=$1
        shift
        mount --rbind /dev "$dir/dev"
        mount -t proc proc "$dir/proc"
        mount --rbind /sys "$dir/sys"
        exec "$@"' sh "$root" \
        autopkgtest -U --output-dir "$results" "$(find "$root/autopkgtest-input" -name '*.dsc')" \
        "${packages[@]}" -- chroot "$root" >"$cache/$release-autopkgtest.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$cache/$release-autopkgtest.log"
        echo "tests/fresh_root_tests.sh: autopkgtest failed with status $status; its results are in $results" >&2
        exit 1
    fi
    cat "$results/summary"
    ;;

piuparts)
    package=$(clean_packages | grep -v -- '-dbgsym_' | head -n 1)
    base=$(fresh_base "$cache" "$release")
    mkdir -p "$cache/piuparts"
    # The root's own sources, which are the machine's Debian sources.
    logged "$cache/$release-piuparts.log" piuparts --basetgz="$base" --keep-sources-list \
        --tmpdir="$cache/piuparts" --warn-on-leftovers-after-purge "$package"
    tail -n 1 "$cache/$release-piuparts.log"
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
