#!/bin/bash
# The web page's benchmark, for scripts/bench --web: the page against a
# hand-written WebGL page of the same picture (bench/reference_page.html) in
# headless Chromium, interleaved run by run (9 runs unless told otherwise).
# Prints a table; the last line is the path of the same figures as JSON.
#   ports/web/bench.sh [--runs N]
set -euo pipefail

usage() {
    echo "usage: ports/web/bench.sh [--runs N]" >&2
    exit 2
}
case "$#:${1:-}" in
0:) ;;
2:--runs) [[ $2 =~ ^[1-9][0-9]*$ ]] || usage ;;
*) usage ;;
esac
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
page=$("$port/package.sh")
"$root/tools/install_packages.sh" @build @capture @bench chromium python3
# The picture's description, which the reference page draws.
(cd "$root" && cmake --preset bench >/dev/null &&
    cmake --build "$root/build/bench" --parallel --target picture_check >&2)
SQUARE_PICTURE_CHECK=$root/build/bench/harness/window/picture_check
export SQUARE_PICTURE_CHECK
# The browser driver and Lighthouse that the web tests pin, as scripts/test
# installs them.
SQUARE_BROWSER_DRIVERS=$("$port/install_browser_drivers.sh" "$root/build/browser-drivers")
export SQUARE_BROWSER_DRIVERS
mkdir -p "$root/build/bench-web"
exec node "$port/bench/web_benchmark.cjs" \
    "$page" "$port/bench/reference_page.html" "$root/build/bench-web/benchmark.json" "$@"
