#!/bin/bash
# The SDL 1.2 runtimes of this port, for scripts/test and scripts/bench:
# builds each where it is kept (build/waiting-sdl/ and build/waiting-compat/
# of the project, built again only when what it is made from changes) and
# prints it as LABEL=FOLDER, one a line, the folder the one that holds its
# libSDL-1.2.so.0.
#   ports/waiting-runtimes/runtimes.sh
set -euo pipefail

[ $# -eq 0 ] || {
    echo "usage: ports/waiting-runtimes/runtimes.sh" >&2
    exit 2
}
port=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$port/../.." && pwd)
sdl=$("$port/build_waiting_sdl.sh" "$root/build/waiting-sdl")
compat=$("$port/build_waiting_compat.sh" "$root/build/waiting-compat")
echo "waiting-sdl=$sdl"
echo "waiting-compat=$compat"
