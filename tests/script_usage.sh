#!/bin/bash
# Every command and helper of the project, given a wrong argument or none
# where it needs some, prints one "usage:" line naming itself on stderr,
# nothing on stdout, and exits with status 2 before it does anything else;
# the commands the README gives also answer --help on stdout with status 0;
# and scripts/release refuses a checkout with changes that are not committed.
#   tests/script_usage.sh SOURCE_DIR
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/script_usage.sh SOURCE_DIR" >&2
    exit 2
}
cd "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Those that do their work without arguments, so are not run without any.
without_arguments=" scripts/run scripts/test scripts/package scripts/bench scripts/release scripts/make-icon tools/debian_sources.sh "
# And a port's commands that do the same (see HACKING.md).
for name in ports/*/package.sh ports/*/run.sh ports/*/bench.sh ports/*/prepare.sh ports/*/release.sh \
    ports/*/runtimes.sh; do
    without_arguments+="$name "
done

failed=0
# Runs a command; fails the test unless it exits with the status given, with
# a usage line naming the command on the stream given and nothing on the
# other.
expect_usage() {
    local status=$1 stream=$2 name=$3 got=0
    shift 3
    "$name" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null || got=$?
    local other=stdout
    [ "$stream" = stderr ] || other=stderr
    if [ "$got" -ne "$status" ] || ! grep -q "^usage: $name\\( \\|$\\)" "$work/$stream" ||
        [ -s "$work/$other" ]; then
        echo "tests/script_usage.sh: $name $*: status $got (expected $status), stdout:" >&2
        cat "$work/stdout" >&2
        echo "stderr:" >&2
        cat "$work/stderr" >&2
        failed=1
    fi
}

checked=0
for name in scripts/* tools/* tests/* ports/*/* ports/*/tests/*; do
    { [ -f "$name" ] && [ -x "$name" ]; } || continue
    head -c 2 "$name" | grep -q '^#!' || continue
    checked=$((checked + 1))
    case "$name" in
    # Its arguments are the program's, which ignores them, but a port's option,
    # which takes none.
    scripts/run)
        for option in ports/*/run.sh; do
            [ ! -x "$option" ] || expect_usage 2 stderr "$name" "--$(basename "$(dirname "$option")")" --no-such-option
        done
        ;;
    *) expect_usage 2 stderr "$name" --no-such-option ;;
    esac
    case "$without_arguments" in
    *" $name "*) ;;
    *) expect_usage 2 stderr "$name" ;;
    esac
    case "$name" in
    scripts/*) expect_usage 0 stdout "$name" --help ;;
    esac
done
[ "$checked" -gt 0 ] || {
    echo "no scripts found in $PWD" >&2
    exit 1
}

# scripts/release names the commit it builds: on a checkout with a change
# that is not committed it stops before it builds anything, and says why.
if git rev-parse --verify -q HEAD >/dev/null 2>&1; then
    git clone -q "$PWD" "$work/clone"
    echo >>"$work/clone/README.md"
    status=0
    "$work/clone/scripts/release" >"$work/stdout" 2>"$work/stderr" || status=$?
    if [ "$status" -ne 1 ] || [ -e "$work/clone/build" ] ||
        ! grep -q "^scripts/release: the checkout has changes that are not committed" "$work/stderr"; then
        echo "tests/script_usage.sh: scripts/release on a modified checkout: status $status, stderr:" >&2
        cat "$work/stderr" >&2
        failed=1
    fi
fi
# A user who may not install: one line that gives the command to run, with
# the package that is missing, and status 1, before apt is run at all.
rights=""
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1; then
    missing=square-test-no-such-package
    status=0
    # The two scripts where that user can run them: a checkout may be in a
    # folder of root's own (/root), which nobody else may enter.
    shared=$(mktemp -d)
    chmod 755 "$shared"
    cp tools/install_packages.sh tools/apt_as_root.sh "$shared/"
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH=/usr/bin:/bin "$shared/install_packages.sh" "$missing" \
        >"$work/stdout" 2>"$work/stderr" || status=$?
    rm -rf "$shared"
    if [ "$status" -ne 1 ] || [ -s "$work/stdout" ] || [ "$(wc -l <"$work/stderr")" -ne 1 ] ||
        ! grep -qF "apt-get install --no-install-recommends $missing" "$work/stderr"; then
        echo "tests/script_usage.sh: tools/install_packages.sh without rights: status $status, stderr:" >&2
        cat "$work/stderr" >&2
        failed=1
    fi
    rights="; without rights, the install gives the command to run"
fi
[ "$failed" -eq 0 ] || exit 1
echo "$checked scripts say usage: and exit 2 on a wrong argument; scripts/release refuses a modified checkout$rights"
