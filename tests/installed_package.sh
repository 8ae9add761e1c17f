#!/bin/sh
# Builds the Debian package with scripts/package, checks it with lintian,
# installs it on this machine and runs the installed /usr/bin/square through
# the end-to-end window and picture tests (TESTS is the test program). A
# package that was not installed before is removed again afterwards.
set -eu

root=$1
tests=$2
"$root/scripts/install-packages" lintian

package=$("$root/scripts/package" | tail -n 1)
lintian --fail-on error --no-tag-display-limit "$package"

was_installed=$(dpkg-query -W -f='${Status}' square 2>/dev/null || true)
"$root/scripts/apt-as-root" install -y -q --reinstall "$package" >/dev/null
case "$was_installed" in
*" installed") ;;
*) trap '"$root/scripts/apt-as-root" remove -y -q square >/dev/null' EXIT ;;
esac

SQUARE_EXECUTABLE=/usr/bin/square "$tests" --gtest_filter='Window.*:Picture/*:Runtime.*'
