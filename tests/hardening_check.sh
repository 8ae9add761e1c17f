#!/bin/bash
# Checks that binaries are hardened as Debian hardens its own packages:
#   hardening_check.sh HARDENING_CHECK FILE...
# with devscripts' hardening-check: built as position-independent code,
# with the stack protector, fortified functions, read-only relocations and
# immediate binding. Control-flow protection is not asked for: the program
# and SDL are compiled with it on amd64, but a binary keeps the mark only
# when every object linked into it has it, and Debian 12's C start files
# and SDL's hand-written assembly do not. Nor is branch protection, which
# Debian 13's hardening-check looks for on every architecture while only
# arm64 has it (and its mark, too, needs every object to have it).
set -euo pipefail

{ [ $# -ge 2 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/hardening_check.sh HARDENING_CHECK FILE..." >&2
    exit 2
}
check=$1
shift
options=(--nocfprotection)
help=$("$check" --help 2>&1 || true)
case "$help" in
*--nobranchprotection*) options+=(--nobranchprotection) ;;
esac
"$check" "${options[@]}" "$@"
