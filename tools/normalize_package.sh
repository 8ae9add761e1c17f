#!/bin/bash
# Makes a package that CPack wrote depend on nothing of the machine that
# built it, in place, so that the same commit gives the same bytes:
#   normalize_package.sh FILE.deb|FILE.zip
# SOURCE_DATE_EPOCH (set by scripts/package) is the time every member gets.
#   .deb  repacked with dpkg-deb: members sorted, owned by root, with the
#         usual permissions whatever the umask, dated SOURCE_DATE_EPOCH, and an Installed-Size worked out as dpkg-gencontrol
#         does (each file's size in KiB, rounded up, summed) instead of CPack's,
#         which adds up directory entries too and so follows the file system
#   .zip  strip-nondeterminism: members sorted by name, dated
#         SOURCE_DATE_EPOCH in UTC, with fixed permissions
set -euo pipefail

case "$#:${1:-}" in
1:*.deb | 1:*.zip) package=$1 ;;
*)
    echo "usage: tools/normalize_package.sh FILE.deb|FILE.zip" >&2
    exit 2
    ;;
esac
: "${SOURCE_DATE_EPOCH:?tools/normalize_package.sh: SOURCE_DATE_EPOCH is not set}"
export TZ=UTC

case "$package" in
*.deb)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    tree=$work/tree
    dpkg-deb --raw-extract "$package" "$tree"
    size=0
    while IFS= read -r -d '' bytes; do
        size=$((size + (bytes + 1023) / 1024))
    done < <(find "$tree" -path "$tree/DEBIAN" -prune -o \( -type f -o -type l \) -printf '%s\0')
    sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$tree/DEBIAN/control"
    chmod -R u+rwX,go=rX "$tree"
    find "$tree" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
    dpkg-deb --root-owner-group -Zxz --build "$tree" "$package" >/dev/null
    ;;
*.zip)
    strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "$package" >/dev/null
    ;;
*)
    echo "tools/normalize_package.sh: not a .deb or a .zip: $package" >&2
    exit 2
    ;;
esac
