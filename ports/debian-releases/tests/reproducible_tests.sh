#!/bin/bash
# Builds every artifact that scripts/release makes twice, from two clean
# clones of the committed project, and compares them byte for byte:
#   reproducible_tests.sh PROJECT WORK
# The two builds differ in all that must not matter: the clone's path (the
# second has a space in it), the umask (022, 002), the locale (C.UTF-8,
# fr_FR.UTF-8), the time zone (UTC, Pacific/Kiritimati, UTC+14), the clock
# (the second runs three days ahead, through faketime) and, as root, the
# file system (the second is on a tmpfs, in a mount namespace of its own).
# On a difference both folders are kept under WORK and diffoscope's summary
# of each pair that differs is printed. Each build makes each artifact once:
# the Debian packages of each are built from its own source package, unpacked
# with dpkg-source in a clean root, and both source packages must be the same
# bytes, so the released source package gives the released packages back bit
# for bit.
set -euo pipefail

{ [ $# -eq 2 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: ports/debian-releases/tests/reproducible_tests.sh PROJECT_DIR WORK_DIR" >&2
    exit 2
}
project=$1
work=$2
"$project/tools/install_packages.sh" faketime diffoscope-minimal locales
rm -rf "$work"
mkdir -p "$work/first" "$work/second build" "$work/locales"
work=$(cd "$work" && pwd)
first=$work/first/square
second="$work/second build/square"
localedef -i fr_FR -f UTF-8 "$work/locales/fr_FR.UTF-8"
# Both builds are of the commit checked out now, whatever is committed meanwhile.
commit=$(git -C "$project" rev-parse HEAD)

# Links in the folder TO to the clean roots (tools/clean_root_build.sh) in
# the folder FROM.
share_roots() {
    local file
    mkdir -p "$2"
    for file in "$1"/clean-root-*.tar "$1"/clean-root-*.tar.key; do
        [ ! -e "$file" ] || ln -sf "$(readlink -f "$file")" "$2/"
    done
}

git clone --quiet --no-checkout "$project" "$first"
git -C "$first" checkout --quiet "$commit"
share_roots "$project/build/package-roots" "$first/build/package-roots"
(cd "$first" && umask 022 && TZ=UTC LC_ALL=C.UTF-8 scripts/release >"$work/first.log" 2>&1) || {
    tail -n 40 "$work/first.log"
    echo "ports/debian-releases/tests/reproducible_tests.sh: the first build failed; its log is $work/first.log" >&2
    exit 1
}

share_roots "$first/build/package-roots" "$work/roots"

# The release the Debian packages were built in, for the second build's.
release=$(sed -n 's/^Debian packages: built in clean \(.*\) roots$/\1/p' "$first/build/release/BUILD-INPUTS.txt")
[ -n "$release" ] || {
    echo "ports/debian-releases/tests/reproducible_tests.sh: BUILD-INPUTS.txt names no release the Debian packages were built in" >&2
    exit 1
}

# The second build, as a user elsewhere would make it. What is fetched with
# apt is fetched with the real clock first (dpkg-source sets file times, and
# apt checks signatures' times, both of which faketime upsets): each port's
# inputs (its release.sh --inputs: a source that apt fetches, or Debian
# packages built in clean roots), and the Debian packages, built in clean
# roots that apt fills (their time is their changelog's, whatever the clock);
# everything else runs three days ahead.
cat >"$work/second.sh" <<'EOF'
#!/bin/bash
set -euo pipefail
project=$1 commit=$2 second=$3 locales=$4 tmpfs=$5 release=$6 roots=$7
if [ "$tmpfs" = yes ]; then
    mount -t tmpfs tmpfs "$(dirname "$second")"
fi
git clone --quiet --no-checkout "$project" "$second"
git -C "$second" checkout --quiet "$commit"
cd "$second"
mkdir -p build/package-roots
cp -RP "$roots/." build/package-roots/
umask 002
export TZ=Pacific/Kiritimati LOCPATH=$locales LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
scripts/package --root "$release" >/dev/null
for port in ports/*/release.sh; do
    [ ! -x "$port" ] || SQUARE_RELEASE_DEBIAN=$release "$port" --inputs >/dev/null
done
faketime -f +3d scripts/release
# Out of the tmpfs, which goes with this namespace.
cp -R build/release "$(dirname "$(dirname "$second")")/second-release"
EOF
chmod +x "$work/second.sh"
second_build=("$work/second.sh" "$project" "$commit" "$second" "$work/locales" no "$release" "$work/roots")
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    second_build=(unshare --mount --propagation private "$work/second.sh" "$project" "$commit"
        "$second" "$work/locales" yes "$release" "$work/roots")
else
    echo "ports/debian-releases/tests/reproducible_tests.sh: not root, or no private mount namespace here: the second build is on the same file system as the first" >&2
fi
"${second_build[@]}" >"$work/second.log" 2>&1 || {
    tail -n 40 "$work/second.log"
    echo "ports/debian-releases/tests/reproducible_tests.sh: the second build failed; its log is $work/second.log" >&2
    exit 1
}

different=0
while read -r _ name; do
    if ! cmp -s "$first/build/release/$name" "$work/second-release/$name"; then
        different=1
        echo "ports/debian-releases/tests/reproducible_tests.sh: $name differs between the two builds:" >&2
        diffoscope --text - --no-progress "$first/build/release/$name" \
            "$work/second-release/$name" | head -n 60 || true
    fi
done <"$first/build/release/SHA256SUMS"
diff "$first/build/release/SHA256SUMS" "$work/second-release/SHA256SUMS" || different=1
if [ "$different" -ne 0 ]; then
    echo "ports/debian-releases/tests/reproducible_tests.sh: the two builds are kept: $first/build/release and $work/second-release" >&2
    exit 1
fi
echo "every artifact is the same in both builds:"
cat "$first/build/release/SHA256SUMS"
rm -rf "$work"
