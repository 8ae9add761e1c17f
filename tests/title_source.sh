#!/bin/bash
# Where the build finds the window title: the one line of the sources in src/
# that defines window_title, whichever file it is in, or PROGRAM_TITLE_LITERAL;
# a raw non-ASCII byte in it, or no such line, stops the configuration with a
# message that says what to do. Configures copies of the project (the program
# alone, no tests) with the title in each of those places.
#   tests/title_source.sh SOURCE_DIR
set -euo pipefail

{ [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tests/title_source.sh SOURCE_DIR" >&2
    exit 2
}
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tools/script_helpers.sh
. "$(dirname "$0")/../tools/script_helpers.sh"

title_line='^constexpr char window_title\[\] = .*;$'
# A fresh copy of the project, without its builds and history, in $copy (a
# file that changes as it is read, such as a log written in the checkout, is
# tar's status 1, and harmless).
fresh_copy() {
    copy=$work/$1
    mkdir "$copy"
    { tar -C "$source" --exclude=./build --exclude=./.git --warning=no-file-changed -cf - . || [ $? -eq 1 ]; } |
        tar -C "$copy" -xf -
    grep -q "$title_line" "$copy/src/main.cpp" || fail "src/main.cpp has no window_title line"
}
configure() {
    cmake -S "$copy" -B "$copy/build" "$@" >"$copy/configure.log" 2>&1
}
# Whether the manual page the build made names the title given (in roff).
names_title() {
    local name
    name=$(sed -n 's/^CMAKE_PROJECT_NAME:STATIC=//p' "$copy/build/CMakeCache.txt")
    grep -qxF ".BR \"$1\" ," "$copy/build/$name.1"
}

# In a second source file.
fresh_copy moved
grep "$title_line" "$copy/src/main.cpp" | sed 's/= ".*";$/= "Moved";/' >"$copy/src/title.cpp"
sed -i "/$title_line/d" "$copy/src/main.cpp"
configure || { cat "$copy/configure.log" >&2; fail "a title in src/title.cpp does not configure"; }
names_title 'Moved' ||
    fail "the build did not take the title from src/title.cpp"

# In a setting, with no line in the sources.
fresh_copy setting
sed -i "/$title_line/d" "$copy/src/main.cpp"
configure -DPROGRAM_TITLE_LITERAL='Set \"here\"' ||
    { cat "$copy/configure.log" >&2; fail "PROGRAM_TITLE_LITERAL does not configure"; }
names_title 'Set \(dqhere\(dq' ||
    fail "the build did not take the title from PROGRAM_TITLE_LITERAL"

# Nowhere, and with a raw byte.
fresh_copy nowhere
sed -i "/$title_line/d" "$copy/src/main.cpp"
! configure || fail "a program with no window_title line configured"
grep -q 'PROGRAM_TITLE_LITERAL' "$copy/configure.log" ||
    fail "with no title, the configuration did not say to set PROGRAM_TITLE_LITERAL"
fresh_copy raw
sed -i "s/$title_line/constexpr char window_title[] = \"Un joli carr\xC3\xA9\";/" "$copy/src/main.cpp"
! configure || fail "a title with a raw UTF-8 byte configured"
grep -q 'x escapes' "$copy/configure.log" ||
    { cat "$copy/configure.log" >&2; fail "a raw byte in the title did not get a message about \\x escapes"; }

# Read as C reads it: what the C compiler makes of each literal is the title
# the manual page names. A literal whose bytes C would read otherwise than its
# writer may mean (a \x escape running on into hex letters) is refused.
c_title() {
    printf '#include <stdio.h>\nint main(void) { fputs("%s", stdout); return 0; }\n' "$1" >"$work/title.c"
    cc -o "$work/title" "$work/title.c" && "$work/title"
}
for literal in 'Caf\xC3\xA9" "Bar' 'A \"quoted\" back\\slash' '\x41\x42-cd' '\x0041'; do
    fresh_copy read
    configure -DPROGRAM_TITLE_LITERAL="$literal" ||
        { cat "$copy/configure.log" >&2; fail "the title literal $literal does not configure"; }
    roff=$(c_title "$literal" | sed 's/\\/\\e/g; s/"/\\(dq/g; s/-/\\-/g')
    names_title "$roff" || fail "for the literal $literal, the manual page does not name \"$(c_title "$literal")\", as C reads it"
    rm -rf "$copy"
done
for refused in '\xAFcode|end the literal' 'tab\there|other than'; do
    fresh_copy refused
    ! configure -DPROGRAM_TITLE_LITERAL="${refused%|*}" || fail "the title literal ${refused%|*} configured"
    grep -q "${refused#*|}" "$copy/configure.log" ||
        { cat "$copy/configure.log" >&2; fail "the title literal ${refused%|*} was refused without saying \"${refused#*|}\""; }
    rm -rf "$copy"
done
echo "the title comes from any source in src/ or PROGRAM_TITLE_LITERAL and is read as C reads it; a raw byte, an escape C reads otherwise, or none is refused, saying why"
