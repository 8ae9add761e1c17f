#!/bin/bash
# Makes the Debian source package of the project, NAME_VERSION.dsc with its
# NAME_VERSION.tar.xz (format 3.0 (native): the project is its own upstream),
# in OUT, and prints the .dsc's path:
#   tools/source_package.sh OUT
# It holds the files that git knows or does not ignore, as they are in the
# work tree (so a change not yet committed is built too; scripts/release
# takes only a clean checkout), or, outside a git checkout (a source package
# unpacked), every file but the build folder's. Every file is dated by the package's changelog and has the
# usual permissions whatever the umask, so that the same files give the same
# bytes.
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tools/source_package.sh OUT" >&2
    exit 2
}
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_packages.sh" dpkg-dev xz-utils
mkdir -p "$1"
out=$(cd "$1" && pwd)
name=$(dpkg-parsechangelog -l "$root/debian/changelog" -SSource)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
time=$(dpkg-parsechangelog -l "$root/debian/changelog" -STimestamp)
tree=$out/$name-$version
rm -rf "$tree" "$out/${name}_$version.dsc" "$out/${name}_$version.tar.xz"
mkdir -p "$tree"

if [ -e "$root/.git" ]; then
    "$root/tools/install_packages.sh" git
    # Deleted files git still knows are left out.
    (cd "$root" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
        [ ! -e "$file" ] && [ ! -L "$file" ] || printf '%s\0' "$file"
    done) | (cd "$root" && xargs -0 -r cp -P --parents -t "$tree")
else
    (cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name build ! -name .git -print0 |
        xargs -0 -r cp -RP -t "$tree")
fi
chmod -R u+rwX,go=rX "$tree"
find "$tree" -exec touch --no-dereference --date="@$time" {} +
(cd "$out" && SOURCE_DATE_EPOCH=$time dpkg-source --build "$name-$version" >&2)
rm -rf "$tree"
dsc=$out/${name}_$version.dsc
[ -f "$dsc" ] || {
    echo "tools/source_package.sh: dpkg-source made no $dsc" >&2
    exit 1
}
echo "$dsc"
