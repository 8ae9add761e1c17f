#!/bin/sh
# What a new user meets, tried in clean Debian roots of this machine's
# release, made from nothing (tests/kit/fresh_root.sh), never on this machine:
#   base CACHE
#       bootstraps the root that the others start from, once
#   run CACHE root|user PICTURE_CHECK
#       a clean clone of the committed project, and the README's run command
#       in it with no display, as root or as a user with sudo: it must install
#       all it needs, build, and save the exact picture
#   piuparts CACHE
#       the Debian package, built by scripts/package, installed, removed and
#       purged by piuparts, which fails on anything left behind
#   package CACHE TESTS
#       the Debian package installed with apt in a new root and nothing else,
#       then the installed /usr/bin/square shown on a private X server by the
#       window and picture tests (TESTS is the test program), to show that its
#       Depends are complete
# Exits 77, which the tests take as skipped, when not run as root.
set -eu

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: clean roots are made and entered as root (chroot, mounts), and this is not root"
    exit 77
fi
test_case=$1
cache=$2
shift 2
. "$(dirname "$0")/kit/fresh_root.sh"
"$fresh_project/scripts/install-packages" mmdebstrap piuparts

# Runs a command in a root, its output in a log that is shown when it fails.
logged() {
    log=$1
    shift
    "$@" >"$log" 2>&1 || {
        status=$?
        tail -n 60 "$log"
        echo "failed with status $status: $*"
        echo "its whole output: $log"
        exit 1
    }
}

case "$test_case" in
base)
    fresh_base "$cache"
    ;;

run)
    as=$1
    picture_check=$2
    fresh_root "$cache" "run-as-$as"
    home=/root
    if [ "$as" = user ]; then
        # A user who may run apt-get through sudo without a password, as the
        # README promises for one.
        home=/home/newcomer
        logged "$cache/run-as-$as.setup.log" with_package_cache "$cache" "$root" in_root "$root" \
            sh -c 'apt-get update -q && apt-get install -y -q sudo'
        in_root "$root" useradd --create-home --shell /bin/sh newcomer
        echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/newcomer"
        chmod 0440 "$root/etc/sudoers.d/newcomer"
    fi
    git clone --quiet "$fresh_project" "$root$home/square"
    [ "$as" = root ] || in_root "$root" chown -R newcomer: "$home/square"
    # A login's environment, with no display.
    command="cd ~/square && scripts/run"
    set -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 sh -c "$command"
    [ "$as" = root ] || set -- runuser -u newcomer -- "$@"
    logged "$cache/run-as-$as.log" with_package_cache "$cache" "$root" in_root "$root" "$@"
    picture="$root$home/square/build/square.png"
    [ -f "$picture" ] || {
        tail -n 60 "$cache/run-as-$as.log"
        echo "scripts/run saved no picture"
        exit 1
    }
    "$picture_check" "$picture" || {
        cp "$picture" "$cache/run-as-$as.png"
        echo "the picture that scripts/run saved is wrong; it is kept as $cache/run-as-$as.png"
        exit 1
    }
    echo "scripts/run as $as in a fresh root saved the exact picture"
    ;;

piuparts)
    package=$("$fresh_project/scripts/package" | tail -n 1)
    base=$(fresh_base "$cache")
    mkdir -p "$cache/piuparts"
    # The root's own sources, which are the machine's Debian sources.
    logged "$cache/piuparts.log" piuparts --basetgz="$base" --keep-sources-list \
        --tmpdir="$cache/piuparts" --warn-on-leftovers-after-purge "$package"
    tail -n 1 "$cache/piuparts.log"
    ;;

package)
    package=$("$fresh_project/scripts/package" | tail -n 1)
    tests=$1
    fresh_root "$cache" package
    cp "$package" "$root/tmp/"
    # apt as a user runs it, Recommends included.
    logged "$cache/package.log" with_package_cache "$cache" "$root" in_root "$root" \
        sh -c "apt-get update -q && apt-get install -y -q /tmp/$(basename "$package")"
    # The program starts in the root with the root's libraries; it is shown on
    # the test's X server through the socket in /tmp, and the test's call log
    # is preloaded from the build tree.
    call_log_dir=$(dirname "$tests")/call_log
    mkdir -p "$root$call_log_dir"
    wrapper="$root/square-in-root"
    cat >"$wrapper" <<EOF
#!/bin/sh
preload=\${LD_PRELOAD:-}
unset LD_PRELOAD
exec unshare --mount --propagation private sh -c '
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount --bind /tmp "$root/tmp"
    mount --bind "$call_log_dir" "$root$call_log_dir"
    exec chroot "$root" /usr/bin/env LD_PRELOAD="\$0" /usr/bin/square "\$@"' "\$preload" "\$@"
EOF
    chmod +x "$wrapper"
    SQUARE_EXECUTABLE=$wrapper "$tests" --gtest_filter='Window.*:Picture/*'
    ;;

*)
    echo "usage: $0 base|run|piuparts|package CACHE ..." >&2
    exit 2
    ;;
esac
