#!/bin/bash
# The call log records every SDL and GL call the program imports: a call
# added to the program that the log does not interpose would go unseen, and
# the frame checks would pass over it. Fails naming each such call.
#   tests/call_log_complete.sh PROGRAM CALL_LOG
set -euo pipefail

{ [ $# -eq 2 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/call_log_complete.sh PROGRAM CALL_LOG" >&2
    exit 2
}
program=$1
call_log=$2
# SDL_GetError only reads SDL's error text, and the log passes it over on
# purpose (see harness/call_log/call_log.cpp).
not_recorded=SDL_GetError

imported=$(nm -D --undefined-only "$program" | awk '{ print $NF }' | grep -E '^(SDL_|gl)' | sort -u)
recorded=$(nm -D --defined-only "$call_log" | awk '{ print $NF }' | grep -E '^(SDL_|gl)' | sort -u)
[ -n "$imported" ] || {
    echo "tests/call_log_complete.sh: $program imports no SDL or GL call: is it the program?" >&2
    exit 1
}
missing=()
while IFS= read -r call; do
    [ "$call" = "$not_recorded" ] || grep -qxF "$call" <<<"$recorded" || missing+=("$call")
done <<<"$imported"
if [ "${#missing[@]}" -gt 0 ]; then
    echo "tests/call_log_complete.sh: the program calls ${missing[*]}, which the call log does not record: add it to harness/call_log/call_log.cpp" >&2
    exit 1
fi
echo "the call log records all $(wc -l <<<"$imported") SDL and GL calls the program imports, but $not_recorded"
