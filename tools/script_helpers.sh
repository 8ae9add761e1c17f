#!/bin/bash
# What the project's scripts share; a script sources it after `set -euo
# pipefail`:
#   fail MESSAGE...    prints "SCRIPT: MESSAGE" on stderr, SCRIPT being the
#                      script's path from the project's root, and exits with
#                      status 1
#   logged COMMAND...  runs COMMAND with its output appended to the file that
#                      the script's $log names; when it fails, shows the log's
#                      last 40 lines and fails, naming the command and the log
#   unless_expired RELEASE OUTPUT COMMAND...
#                      runs COMMAND, an apt or mmdebstrap run for RELEASE that
#                      writes its output to the file OUTPUT; where it fails
#                      because a Release file "is expired" (a dated snapshot
#                      of the archive, whose validity ran out long ago), says
#                      so on stderr and runs it again with
#                      --aptopt='Acquire::Check-Valid-Until "false"' added:
#                      only then is the date not checked. Returns COMMAND's
#                      status.
script_name=$(realpath -m --relative-to="$(dirname "${BASH_SOURCE[0]}")/.." "$0")

fail() {
    echo "$script_name: $*" >&2
    exit 1
}

logged() {
    # shellcheck disable=SC2154 # $log is the sourcing script's
    "$@" >>"$log" 2>&1 || {
        tail -n 40 "$log" >&2
        fail "'$1' failed; its log is $log"
    }
}

unless_expired() {
    local release=$1 output=$2
    shift 2
    "$@" && return 0
    grep -q 'is expired' "$output" || return 1
    echo "$script_name: the mirror's $release Release file has expired (a snapshot);" \
        "its dates are not checked (Acquire::Check-Valid-Until false)" >&2
    "$@" --aptopt='Acquire::Check-Valid-Until "false"'
}
