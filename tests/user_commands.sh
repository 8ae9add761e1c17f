#!/bin/bash
# A user's command on its smallest work, in a clean clone of the committed
# project, with the presets a user gets rather than the suite's own build:
#   tests/user_commands.sh bench SOURCE_DIR WORK_DIR
#       scripts/bench --runs 1 --places bare: it builds, runs every runtime
#       and peer, and its last line names the JSON of its figures (the
#       benchmark's other places are benchmark:runs')
#   tests/user_commands.sh make-icon SOURCE_DIR WORK_DIR
#       scripts/make-icon: it builds, captures the window, and prints the
#       path of a 256 x 256 icon
# The SDL runtimes that SOURCE_DIR's build folder already holds (the classic
# one, and for the benchmark those of the ports' runtimes.sh, each in
# build/LABEL/) are shared with the clone (each is rebuilt only when what
# makes it has changed).
set -euo pipefail

case "$#:${1:-}:${2:--}:${3:--}" in
3:bench:[!-]*:[!-]* | 3:make-icon:[!-]*:[!-]*) ;;
*)
    echo "usage: tests/user_commands.sh bench|make-icon SOURCE_DIR WORK_DIR" >&2
    exit 2
    ;;
esac
command=$1
source=$(cd "$2" && pwd)
rm -rf "$3"
mkdir -p "$3"
work=$(cd "$3" && pwd)
clone=$work/clone
git clone -q "$source" "$clone"
mkdir -p "$clone/build"
runtimes=(classic-sdl)
if [ "$command" = bench ]; then
    # shellcheck source=tools/script_helpers.sh
    . "$source/tools/script_helpers.sh"
    printed=$(port_runtimes)
    while IFS= read -r runtime; do
        [ -z "$runtime" ] || runtimes+=("${runtime%%=*}")
    done <<<"$printed"
fi
for runtime in "${runtimes[@]}"; do
    if [ -d "$source/build/$runtime" ]; then
        ln -s "$source/build/$runtime" "$clone/build/$runtime"
    fi
done

fail() {
    tail -n 40 "$work/stderr" >&2
    echo "tests/user_commands.sh: scripts/$command $*" >&2
    exit 1
}
case "$command" in
bench)
    "$clone/scripts/bench" --runs 1 --places bare >"$work/stdout" 2>"$work/stderr" || fail "failed"
    figures=$(tail -n 1 "$work/stdout")
    { [ "$figures" = "$clone/build/bench/benchmark.json" ] && [ -s "$figures" ]; } ||
        fail "did not end with the path of its figures, but \"$figures\""
    python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$figures" ||
        fail "wrote figures that are not JSON"
    ;;
make-icon)
    "$clone/scripts/make-icon" >"$work/stdout" 2>"$work/stderr" || fail "failed"
    [ "$(cat "$work/stdout")" = "$clone/data/icon.png" ] ||
        fail "printed \"$(cat "$work/stdout")\", not the icon's path alone"
    size=$(file -b "$clone/data/icon.png")
    [[ $size == "PNG image data, 256 x 256, "* ]] || fail "made an icon that is $size"
    ;;
esac
cat "$work/stdout"
