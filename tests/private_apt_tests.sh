#!/bin/bash
# The private apt configuration that fetches packages for sysroots and
# runtimes (tools/private_apt.sh) reads nothing of the machine's apt but its
# sources: with the machine's /etc/apt/apt.conf.d and a file in it that asks
# for Contents indexes, as apt-file's does, put in its place in a private
# mount namespace, a private update succeeds, fetches no Contents index, and
# is configured to read no such file.
#   tests/private_apt_tests.sh SOURCE_DIR
# Exits 77, which the tests take as skipped, when not run as root (the
# machine's folder is replaced with a mount).
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/private_apt_tests.sh SOURCE_DIR" >&2
    exit 2
}
source_dir=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
    echo "skipped: the machine's apt configuration is replaced with a mount, which needs root"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -a /etc/apt/apt.conf.d "$work/conf.d"
cat >"$work/conf.d/50contents.conf" <<'EOF'
Acquire::IndexTargets {
    deb::Contents-deb {
        MetaKey "$(COMPONENT)/Contents-$(ARCHITECTURE)";
        ShortDescription "Contents-$(ARCHITECTURE)";
        Description "$(RELEASE)/$(COMPONENT) $(ARCHITECTURE) Contents (deb)";
    };
};
EOF
release=$("$source_dir/tools/debian_sources.sh" --release)
# shellcheck disable=SC2016 # expanded by the inner shell
config=$(unshare --mount sh -c 'mount --bind "$1" /etc/apt/apt.conf.d && "$2" "$3" "$4"' sh \
    "$work/conf.d" "$source_dir/tools/private_apt.sh" "$work/apt" "$release")

failed=0
contents=$(find "$work/apt/lists" -name '*Contents*')
if [ -n "$contents" ]; then
    echo "tests/private_apt_tests.sh: the private update fetched Contents indexes:" >&2
    echo "$contents" >&2
    failed=1
fi
if APT_CONFIG=$config apt-config dump | grep -q 'Contents-deb'; then
    echo "tests/private_apt_tests.sh: the private configuration reads the machine's apt.conf.d" >&2
    failed=1
fi
[ -n "$(find "$work/apt/lists" -name '*_Packages*')" ] || {
    echo "tests/private_apt_tests.sh: the private update fetched no package index" >&2
    failed=1
}
[ "$failed" -eq 0 ] || exit 1
echo "tools/private_apt.sh for $release: package indexes only, with a Contents target in /etc/apt/apt.conf.d"
