#!/bin/bash
# Follows docs/make-it-yours.md in a scratch clone of the committed project:
# runs its sh blocks as they stand (a new name and title, another picture,
# Escape ending the program),
# then builds the result and runs the core of the suite on it, the default
# runtime's tests and the install checks, which must pass.
#   tests/make_it_yours.sh SOURCE_DIR WORK_DIR
set -euo pipefail

{ [ $# -eq 2 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/make_it_yours.sh SOURCE_DIR WORK_DIR" >&2
    exit 2
}
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
clone=$(cd "$work" && pwd)/clone
git clone -q "$source" "$clone"
cd "$clone"

fail() {
    echo "tests/make_it_yours.sh: $*" >&2
    exit 1
}

# The page's commands, block by block.
awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0; next } on' docs/make-it-yours.md >"$work/steps.sh"
[ -s "$work/steps.sh" ] || fail "docs/make-it-yours.md has no sh blocks"
bash -euo pipefail "$work/steps.sh" || fail "a command of docs/make-it-yours.md failed"
for file in CMakeLists.txt debian/control src/main.cpp window_kit/expected_window.cpp window_kit/expected_window.h; do
    ! git diff --quiet -- "$file" || fail "docs/make-it-yours.md changed nothing in $file"
done
changed=$(git diff --name-only | sort | tr '\n' ' ')
[ "$changed" = "CMakeLists.txt debian/changelog debian/control debian/copyright src/main.cpp window_kit/expected_window.cpp window_kit/expected_window.h " ] ||
    fail "docs/make-it-yours.md changed more than the name, the title, the picture and the keys that end it: $changed"

cmake --preset quick >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2
    fail "the renamed project does not configure"
}
name=$(sed -n 's/^CMAKE_PROJECT_NAME:STATIC=//p' build/quick/CMakeCache.txt)
[ "$name" = mygame ] || fail "the renamed project is called \"$name\", not mygame"
cmake --build --preset quick --parallel >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    fail "the renamed project does not build"
}
[ "$(cat build/quick/program-path)" = "$clone/build/quick/mygame" ] ||
    fail "the build says the program is $(cat build/quick/program-path), not $clone/build/quick/mygame"
(cd build/quick && ctest --output-on-failure --no-tests=error --parallel "$(nproc)" \
    --label-regex '^(default-sdl|install)$') >"$work/tests.log" 2>&1 || {
    tail -n 80 "$work/tests.log" >&2
    fail "the core of the suite fails on the renamed program with another picture"
}
grep -q 'Keys/EndingKey.EndsTheProgramWithStatus0/Escape .* Passed' "$work/tests.log" ||
    fail "no test checked that Escape ends the program, as keys_that_end_the_program says it does"
echo "docs/make-it-yours.md, followed as it stands: $(grep -c '^ *[0-9]*/[0-9]* Test' "$work/tests.log") tests pass on mygame"
