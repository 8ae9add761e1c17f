#!/bin/bash
# What the project's scripts share; a script sources it after `set -euo
# pipefail`:
#   fail MESSAGE...    prints "SCRIPT: MESSAGE" on stderr, SCRIPT being the
#                      script's path from the project's root, and exits with
#                      status 1
#   logged COMMAND...  runs COMMAND with its output appended to the file that
#                      the script's $log names; when it fails, shows the log's
#                      last 40 lines and fails, naming the command and the log
#   apply_series SOURCE PATCHES
#                      applies the patches that the folder PATCHES lists in
#                      its series file, in that order, to the source tree
#                      SOURCE, each logged as above
#   unless_expired RELEASE OUTPUT COMMAND...
#                      runs COMMAND, an apt or mmdebstrap run for RELEASE that
#                      writes its output to the file OUTPUT; where it fails
#                      because a Release file "is expired" (a dated snapshot
#                      of the archive, whose validity ran out long ago), says
#                      so on stderr and runs it again with
#                      --aptopt='Acquire::Check-Valid-Until "false"' added:
#                      only then is the date not checked. Returns COMMAND's
#                      status.
#   port_files FILE    prints the path of FILE, one a line, in each port (a
#                      folder of ports/) that has it as a program, in the
#                      order of their names
#   port_options FILE  prints --PORT, one a line, for each of those ports
#   port_runtimes      builds the SDL 1.2 runtimes of every port that has a
#                      runtimes.sh and prints each as it does, LABEL=FOLDER,
#                      one a line; fails, naming the port, where one cannot
#                      be built
#   port_file OPTION FILE
#                      prints the path of ports/PORT/FILE where OPTION is
#                      --PORT and that port has FILE; returns 1 otherwise
#   port_lines FILE    prints the lines of every port's FILE (a list, such as
#                      its packages or labels), but for comments and blanks
script_name=$(realpath -m --relative-to="$(dirname "${BASH_SOURCE[0]}")/.." "$0")
ports_folder=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/ports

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

apply_series() {
    local patch
    while read -r patch; do
        case "$patch" in
        "" | "#"*) ;;
        *) (cd "$1" && logged patch -p1 --forward --no-backup-if-mismatch -i "$2/$patch") ;;
        esac
    done <"$2/series"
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

port_files() {
    local file
    for file in "$ports_folder"/*/"$1"; do
        [ ! -x "$file" ] || echo "$file"
    done
}

port_options() {
    local file
    port_files "$1" | while read -r file; do
        echo "--$(basename "$(dirname "$file")")"
    done
}

port_runtimes() {
    local script
    port_files runtimes.sh | while read -r script; do
        "$script" || fail "building the runtimes of the $(basename "$(dirname "$script")") port failed"
    done
}

port_file() {
    local name=${1#--}
    [[ $1 == --* && $name =~ ^[a-z0-9-]+$ && -x $ports_folder/$name/$2 ]] || return 1
    echo "$ports_folder/$name/$2"
}

port_lines() {
    local list
    for list in "$ports_folder"/*/"$1"; do
        [ ! -f "$list" ] || sed '/^#/d; /^[[:space:]]*$/d' "$list"
    done
}
