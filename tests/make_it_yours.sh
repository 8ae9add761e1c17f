#!/bin/bash
# Follows docs/make-it-yours.md in a scratch clone of the committed project:
# runs its sh blocks section by section (a new name, title, background, size,
# second source file, a key that ends the program and one that changes the
# picture), with values of its own in place of the page's examples, drawn
# from a seed that it prints (tests/make_it_yours_values.py; --seed N repeats
# a run, --seed 0 keeps the page's own, --size WxH takes that size instead),
# then builds the result and runs the suite on it:
# the labels of scripts/test --quick, the benchmark's (the benchmark on the
# bare server), the desktops and Wayland, and each port's, with what its
# prepare.sh makes (from SOURCE_DIR's caches where it can). Then it makes, one at a
# time, the mistakes the description is there to catch (a wrong colour, size,
# key or order of set-up calls in the program alone), and expects the default
# runtime's tests to fail on each, naming the description. Last, it drops a
# port as the page's "Drop a port" says, and the rest must build and pass the
# labels of scripts/test --quick.
#   tests/make_it_yours.sh SOURCE_DIR WORK_DIR [--seed N] [--size WxH]
# Exits with 77 (skipped) when the checkout is no longer the program the
# page starts from.
set -euo pipefail

usage() {
    echo "usage: tests/make_it_yours.sh SOURCE_DIR WORK_DIR [--seed N] [--size WxH]" >&2
    exit 2
}
{ [ $# -ge 2 ] && [ "${1#-}" = "$1" ] && [ "${2#-}" = "$2" ]; } || usage
source=$(cd "$1" && pwd)
work=$2
shift 2
seed=$(((RANDOM << 15 | RANDOM) + 1))
size=()
while [ $# -gt 0 ]; do
    case "$1:${2:-}" in
    --seed:[0-9]*) seed=$2 && shift 2 ;;
    --size:[1-9]*x[1-9]*) size=(--size "$2") && shift 2 ;;
    *) usage ;;
    esac
done

# shellcheck source=tools/script_helpers.sh
. "$(dirname "$0")/../tools/script_helpers.sh"

name=$(sed -n '3s/^project(\(.*\)$/\1/p' "$source/CMakeLists.txt")
if [ "$name" != square ]; then
    echo "skipped: docs/make-it-yours.md starts from square, and this program is ${name:-no longer it}: nothing to follow; delete the page and this test (docs:make-it-yours in tests/CMakeLists.txt) when you like"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
clone=$work/clone
git clone -q "$source" "$clone"
cd "$clone"

# The page's commands, section by section: each block is run as it stands and
# must change something.
mkdir "$work/steps"
awk -v steps="$work/steps" '
    /^## / { section = substr($0, 4) }
    /^```sh$/ { n++; file = sprintf("%s/%02d.sh", steps, n); print "# " section > file; on = 1; next }
    /^```$/ { on = 0; next }
    on { print > file }' docs/make-it-yours.md
[ -n "$(ls "$work/steps")" ] || fail "docs/make-it-yours.md has no sh blocks"
# This run's values, in place of the page's examples in its commands; the
# helper prints them as assignments to these names.
title='' width='' height='' background_c='' background_log='' ending_key='' ending_sdl='' picture='' port=''
values=$(python3 "$source/tests/make_it_yours_values.py" "$seed" "${size[@]}" "$work/steps")
eval "$values"
echo "tests/make_it_yours.sh: seed $seed (--seed $seed${size[*]:+ ${size[*]}} repeats this run): the title $title, $width x $height, background $background_log, the key $ending_key ends it, the second picture is $picture, the port dropped ${port:-none}"
# Dropping a port comes last, once the suite has run on every port.
mkdir "$work/drop"
for step in "$work/steps"/*.sh; do
    if [ "$(sed -n '1s/^# //p' "$step")" = "Drop a port" ]; then
        mv "$step" "$work/drop/"
    fi
done
[ -n "$(ls "$work/drop")" ] || fail "docs/make-it-yours.md has no sh block under \"Drop a port\""
for step in "$work/steps"/*.sh; do
    section=$(sed -n '1s/^# //p' "$step")
    before=$(git status --porcelain && git diff)
    bash -euo pipefail "$step" >"$work/step.log" 2>&1 || {
        cat "$work/step.log" >&2
        fail "the commands of \"$section\" in docs/make-it-yours.md failed"
    }
    [ "$(git status --porcelain && git diff)" != "$before" ] ||
        fail "a block of \"$section\" in docs/make-it-yours.md changed nothing"
done
# Each change is the program's and the description's, with the name's in
# debian/.
changed=$(git status --porcelain | cut -c4- | sort | tr '\n' ' ')
expected="CMakeLists.txt debian/changelog debian/control debian/copyright description.json src/draw.cpp src/draw.h src/main.cpp "
[ "$changed" = "$expected" ] ||
    fail "docs/make-it-yours.md changed $changed; expected $expected"

platforms=()
port_labels=()
# Each port's inputs to the tests, as scripts/test makes them; a port whose
# prepare.sh prints none is left out.
for prepare in ports/*/prepare.sh; do
    [ -x "$prepare" ] || continue
    printed=$("$prepare" "$source/build" 2>"$work/prepare.log") || {
        tail -n 40 "$work/prepare.log" >&2
        fail "$prepare fails on the result"
    }
    [ -n "$printed" ] || continue
    mapfile -t -O "${#platforms[@]}" platforms <<<"$printed"
    mapfile -t -O "${#port_labels[@]}" port_labels < <(sed '/^#/d; /^[[:space:]]*$/d' "$(dirname "$prepare")/labels")
done
cmake --preset quick "${platforms[@]}" >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2
    fail "the result does not configure"
}
name=$(sed -n 's/^CMAKE_PROJECT_NAME:STATIC=//p' build/quick/CMakeCache.txt)
[ "$name" = mygame ] || fail "the renamed project is called \"$name\", not mygame"
build() {
    cmake --build --preset quick --parallel >"$work/build.log" 2>&1 || {
        tail -n 40 "$work/build.log" >&2
        fail "the result does not build${1:-}"
    }
}
build
[ "$(cat build/quick/program-path)" = "$clone/build/quick/mygame" ] ||
    fail "the build says the program is $(cat build/quick/program-path), not $clone/build/quick/mygame"

# What the packages carry name the user: the template's name stays only in
# the notice that the licence asks to keep.
cmake --install build/quick --prefix "$work/installed" >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fail "the result does not install"
}
left=$(cd "$work/installed" && find . -type f | while read -r file; do
    case "$file" in *.gz) zcat "$file" ;; *) cat "$file" ;; esac | { grep -a -n -i square || true; } |
        sed "s|^|$file:|"
done)
left+=$(grep -n -i square debian/control debian/changelog debian/copyright | { grep -v ' 2026 The square developers$' || true; })
[ -z "$left" ] || fail "the program made someone's own still names square:
$left"

# The quick labels and every desktop's.
mapfile -t desktops < <(python3 -c 'import json, sys; print("\n".join(json.load(open(sys.argv[1]))["desktops"]))' \
    harness/desktops/desktops.json)
labels=(default-sdl install docs benchmark "${desktops[@]}" "${port_labels[@]}")
for label in "${labels[@]}"; do
    count=$(cd build/quick && ctest -N -L "^$label\$" | sed -n 's/^Total Tests: //p')
    [ "${count:-0}" -gt 0 ] || fail "the result's build has no tests labelled $label"
done
# The benchmark runs on the bare server alone: benchmark:runs, which runs it
# in every place, holds the places to it on the checkout. scripts:bench is
# left out: it runs the same benchmark, in a clone of its own that builds the
# classic runtimes again from nothing.
(cd build/quick && ctest --output-on-failure --no-tests=error --parallel "$(nproc)" \
    --label-regex "^($(IFS='|' && echo "${labels[*]}"))\$" \
    --exclude-regex '^(scripts:bench|benchmark:runs)$') >"$work/tests.log" 2>&1 || {
    grep -E 'tests passed|\*\*\*|Failed' "$work/tests.log" | tail -n 40 >&2
    fail "the suite fails on the program made someone's own (the whole log: $work/tests.log)"
}
build/quick/bench/square_benchmark --runs 1 --places bare --json "$work/benchmark.json" \
    >"$work/benchmark.log" 2>&1 || {
    tail -n 40 "$work/benchmark.log" >&2
    fail "the benchmark fails on the program made someone's own (the whole log: $work/benchmark.log)"
}
for wanted in "Keys/EndingKey.EndsTheProgramWithStatus0/$ending_key" 'Keys/PictureKey.ChangesThePictureAtItsPress/space'; do
    grep -q "$wanted .* Passed" "$work/tests.log" || fail "no test checked $wanted, as the description says"
done
passed=$(grep -c ' Passed ' "$work/tests.log")

# The mistakes, each in the program alone, each on its own.
git add -A
git -c user.name=test -c user.email=test@example.invalid commit -qm "Made mine"
mistakes=(
    "a wrong colour|src/draw.cpp|s/^constexpr GLubyte left_colour\[\] = {0, 0, 255};$/constexpr GLubyte left_colour[] = {0, 0, 200};/"
    "a wrong size|src/main.cpp|s/^constexpr int window_width = $width;$/constexpr int window_width = $((width + 1));/"
    "a wrong key that ends it|src/main.cpp|s/$ending_sdl/SDLK_F12/"
    "the picture changed at the key's release|src/main.cpp|s/^        if (event.type == SDL_KEYDOWN \&\& event.key.keysym.sym == SDLK_SPACE) {$/        if (event.type == SDL_KEYUP \&\& event.key.keysym.sym == SDLK_SPACE) {/"
    "the clear colour set after the clear|src/main.cpp|/^    glClearColor($background_c, 1.0f);$/d; s/^        glClear(GL_COLOR_BUFFER_BIT);$/&\n        glClearColor($background_c, 1.0f);/"
)
for mistake in "${mistakes[@]}"; do
    IFS='|' read -r what file edit <<<"$mistake"
    sed -i "$edit" "$file"
    ! git diff --quiet || fail "could not make $what in $file"
    build " with $what"
    if (cd build/quick && ctest --output-on-failure --parallel "$(nproc)" -L '^default-sdl$') >"$work/mistake.log" 2>&1; then
        fail "$what in the program alone passed the default runtime's tests"
    fi
    grep -q 'description\.json' "$work/mistake.log" ||
        fail "$what failed the tests, but none named description.json (the log: $work/mistake.log)"
    git checkout -q -- .
done

# A port dropped, as the page says: its folder and its row go, nothing else
# changes, and the rest builds and passes.
if [ -z "$port" ]; then
    echo "docs/make-it-yours.md, followed with the values of seed $seed: $passed tests pass on mygame, and each of ${#mistakes[@]} mistakes fails one naming description.json; no port is left to drop"
    exit 0
fi
before=$(git ls-files | sort)
for step in "$work/drop"/*.sh; do
    bash -euo pipefail "$step" >"$work/step.log" 2>&1 || {
        cat "$work/step.log" >&2
        fail "the commands of \"Drop a port\" in docs/make-it-yours.md failed"
    }
done
dropped=$(comm -23 <(echo "$before") <(git ls-files | sort) | cut -d/ -f1-2 | sort -u | tr '\n' ' ')
[[ $dropped =~ ^ports/[a-z0-9-]+\ $ ]] || fail "\"Drop a port\" removed $dropped, not one folder of ports/"
[ "$(git diff --name-only HEAD -- . ":!${dropped% }")" = README.md ] ||
    fail "\"Drop a port\" changed $(git diff --name-only HEAD -- . ":!${dropped% }" | tr '\n' ' ')besides ${dropped% }, not the README alone"
cmake --preset quick >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2
    fail "the result without ${dropped% } does not configure"
}
build " without ${dropped% }"
(cd build/quick && ctest --output-on-failure --no-tests=error --parallel "$(nproc)" \
    --label-regex '^(default-sdl|install|docs)$') >"$work/dropped.log" 2>&1 || {
    grep -E 'tests passed|\*\*\*|Failed' "$work/dropped.log" | tail -n 40 >&2
    fail "the result without ${dropped% } fails the quick labels (the whole log: $work/dropped.log)"
}
echo "docs/make-it-yours.md, followed with the values of seed $seed: $passed tests pass on mygame, each of ${#mistakes[@]} mistakes fails one naming description.json, and without ${dropped% } the rest passes"
