#!/bin/bash
# Installs the browser drivers and page audits that the web page's tests and
# its benchmark use, at the versions pinned in browser/package-lock.json, into
# the folder given (never into the source tree), and prints that folder. The
# page's harness (browser/browser_page.cjs) loads them from there through
# SQUARE_BROWSER_DRIVERS. Installs npm where no package provides it.
#   ports/web/install_browser_drivers.sh DIR
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: ports/web/install_browser_drivers.sh DIR" >&2
    exit 2
}
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
# npm comes with some node packages and not others: a package that provides
# npm (a node of its own, with npm inside) counts as npm.
"$root/tools/install_packages.sh" npm
mkdir -p "$1"
dir=$(cd "$1" && pwd)
cp "$port/browser/package.json" "$port/browser/package-lock.json" "$dir/"
# npm install from the lock rather than npm ci: Lighthouse's trace engine
# asks for two packages at their "latest" tag, and npm ci (Debian's npm 9
# and later ones alike) refuses any lock once that tag has moved on.
(cd "$dir" && npm install --no-save --no-audit --no-fund --loglevel=error >&2) || {
    echo "ports/web/install_browser_drivers.sh: npm install failed in $dir" >&2
    exit 1
}
echo "$dir"
