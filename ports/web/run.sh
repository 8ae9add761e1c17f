#!/bin/bash
# The web page, for scripts/run --web: built, served on 127.0.0.1 by
# serve_page.py, which prints its address once it listens; Ctrl-C stops it.
set -euo pipefail

[ $# -eq 0 ] || {
    echo "usage: ports/web/run.sh" >&2
    exit 2
}
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
page=$("$port/package.sh")
"$root/tools/install_packages.sh" python3
# Debian's python3, the one just installed, whatever else is on PATH.
exec /usr/bin/python3 "$port/serve_page.py" "$page"
