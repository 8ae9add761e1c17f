#!/bin/bash
# Holds debian/ to the build: the source and binary package are named as the
# project is, its holder and contact are the build's, debian/changelog's
# version is the project's, and the package's
# description is the build's (tests/CMakeLists.txt writes it, as debian/control
# must have it, to BUILD_DIR/debian-description; the lines may break where
# they like).
#   debian_source.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

{ [ $# -eq 2 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/debian_source.sh SOURCE_DIR BUILD_DIR" >&2
    exit 2
}
source=$1
build=$2
name=$(sed -n 's/^CMAKE_PROJECT_NAME:STATIC=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
failed=0
problem() {
    echo "tests/debian_source.sh: $*" >&2
    failed=1
}
changelog=$source/debian/changelog
control=$source/debian/control
[ "$(dpkg-parsechangelog -l "$changelog" -SSource)" = "$name" ] ||
    problem "debian/changelog is for $(dpkg-parsechangelog -l "$changelog" -SSource); the project is $name"
[ "$(dpkg-parsechangelog -l "$changelog" -SVersion)" = "$version" ] ||
    problem "debian/changelog's version is $(dpkg-parsechangelog -l "$changelog" -SVersion); the project's is $version"
[ "$(sed -n 's/^Source: //p' "$control")" = "$name" ] || problem "debian/control's Source is not $name"
[ "$(sed -n 's/^Package: //p' "$control")" = "$name" ] || problem "debian/control's Package is not $name"
# The description's words, from its field to the end of its paragraph.
words() {
    sed -n '/^Description:/,/^$/p' "$1" | tr -s ' \n' '  ' | sed 's/ *$//'
}
[ "$(words "$control")" = "$(words "$build/debian-description")" ] || {
    problem "debian/control's description is not the build's; it should read:"
    cat "$build/debian-description" >&2
}
# The copyright holder of every file but those with their own paragraph
# (the patches to a library) is the build's.
holder=$(cat "$build/copyright-holder")
copyright=$source/debian/copyright
awk -v holder="$holder" '
    /^Files:/ { files = $0 }
    /^Copyright:/ && files ~ /^Files: (\*|data\/)/ && substr($0, 12) != holder { print FILENAME ": " $0; bad = 1 }
    END { exit bad }' "$copyright" >&2 ||
    problem "debian/copyright names another holder than the build's \"$holder\" (PROGRAM_COPYRIGHT in CMakeLists.txt)"
# Whom the packages name: the build's contact, as maintainer, as the
# changelog's signer and as upstream contact.
contact=$(cat "$build/contact")
[ "$(sed -n 's/^Maintainer: //p' "$control")" = "$contact" ] ||
    problem "debian/control's Maintainer is not the build's contact \"$contact\" (PROGRAM_CONTACT in CMakeLists.txt)"
[ "$(dpkg-parsechangelog -l "$changelog" -SMaintainer)" = "$contact" ] ||
    problem "debian/changelog is signed by another than the build's contact \"$contact\""
[ "$(sed -n 's/^Upstream-Contact: //p' "$copyright")" = "$contact" ] ||
    problem "debian/copyright's Upstream-Contact is not the build's contact \"$contact\""
exit "$failed"
