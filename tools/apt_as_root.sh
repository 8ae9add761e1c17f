#!/bin/bash
# Runs apt-get with the arguments given, non-interactively, as root: directly
# when this is root, through sudo otherwise, and with a clear message when
# neither is possible. With --check, only says by its status whether it can.
set -euo pipefail

usage() {
    echo "usage: tools/apt_as_root.sh --check | APT-GET-COMMAND [ARGUMENT...]" >&2
    exit 2
}
if [ "${1:-}" = --check ]; then
    [ $# -eq 1 ] || usage
    [ "$(id -u)" -eq 0 ] && exit 0
    command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null && exit 0
    exit 1
fi
{ [ $# -ge 1 ] && [ "${1#-}" = "$1" ]; } || usage

if [ "$(id -u)" -eq 0 ]; then
    exec env DEBIAN_FRONTEND=noninteractive apt-get "$@"
fi
if command -v sudo >/dev/null 2>&1; then
    # -n: a sudo that wants a password says so and fails, rather than
    # stopping a run that was meant to need no one, to ask for it.
    if sudo -n true 2>/dev/null; then
        exec sudo -n env DEBIAN_FRONTEND=noninteractive apt-get "$@"
    fi
    echo "tools/apt_as_root.sh: sudo wants a password, and this runs unattended; run \"sudo -v\" first, or as root: apt-get $*" >&2
    exit 1
fi
echo "tools/apt_as_root.sh: not root and no sudo; as root, run: apt-get $*" >&2
exit 1
