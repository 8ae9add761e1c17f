#!/bin/bash
# Installs those of the named Debian packages that are not installed yet,
# non-interactively, as root or through sudo. Installs nothing when all of
# them are present. Prints nothing on stdout. Two names stand for the sets
# the scripts share:
#   @build    what building the program needs (and its GL drivers to run it);
#             libglu1-mesa-dev because the default runtime's SDL_opengl.h
#             includes GL/glu.h without its -dev package depending on GLU's.
#             The program calls nothing of GLU's and does not need it to run.
#             dpkg-dev for dpkg-buildflags, whose hardening the program gets.
#   @capture  what the headless capture and the end-to-end tests need
#             (nlohmann-json3-dev, for reading description.json);
#             GIO (libglib2.0-dev, found through pkgconf) for the tests'
#             screen reader of the desktop shells' D-Bus interfaces.
#   @bench    what the benchmark, which every test build builds, needs:
#             XDamage for its watch on what a window draws, and freeglut,
#             GLFW and SDL 2 for its peers.
set -euo pipefail

{ [ $# -ge 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tools/install_packages.sh PACKAGE|@build|@capture|@bench..." >&2
    exit 2
}
packages=()
for name in "$@"; do
    case "$name" in
    @build) packages+=(cmake make g++ gzip dpkg-dev libsdl1.2-compat-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri) ;;
    @capture) packages+=(xvfb libx11-dev libxtst-dev libpng-dev nlohmann-json3-dev libglib2.0-dev pkgconf) ;;
    @bench) packages+=(libxdamage-dev freeglut3-dev libglfw3-dev libsdl2-dev) ;;
    *) packages+=("$name") ;;
    esac
done

# Under tools/setup_check.py, every name asked for is written down, for the
# check that each program the tests run comes from one of them.
if [ -n "${SQUARE_SETUP_RECORD:-}" ] && [ -d "$SQUARE_SETUP_RECORD" ]; then
    printf '%s\n' "${packages[@]}" >>"$SQUARE_SETUP_RECORD/requested"
fi

# What is installed, and every name an installed package provides: a
# virtual name (libasound2, which the t64 rename made libasound2t64's) or
# the name of a package that another has replaced (libsdl1.2-compat-dev in
# Debian 13 and later) counts as present when its provider is installed.
present=$(dpkg-query -W -f='${db:Status-Abbrev}|${Package}, ${Provides}\n' 2>/dev/null |
    sed -n 's/^ii *|//p' | tr ',' '\n' | sed 's/^ *//; s/[ :].*//' | sort -u)
# A name may list alternatives, OLD|NEW, for a package that a later Debian
# release renamed: present when one of them is; otherwise the first that
# this machine's apt can install is installed.
missing=()
for package in "${packages[@]}"; do
    IFS='|' read -r -a alternatives <<<"$package"
    found=false
    for alternative in "${alternatives[@]}"; do
        ! grep -qxF -- "$alternative" <<<"$present" || found=true
    done
    [ "$found" = true ] || missing+=("$package")
done
[ "${#missing[@]}" -gt 0 ] || exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "tools/install_packages.sh: apt-get not found; install these packages by hand: ${missing[*]}" >&2
    exit 1
fi
# Of each name's alternatives, the first that apt can install, into $chosen.
choose() {
    chosen=()
    for package in "${missing[@]}"; do
        IFS='|' read -r -a alternatives <<<"$package"
        choice=${alternatives[0]}
        for alternative in "${alternatives[@]}"; do
            # Read whole: grep -q would end apt-cache early, which pipefail
            # takes for a failure.
            candidate=$(apt-cache policy "$alternative" 2>/dev/null | sed -n 's/^ *Candidate: //p')
            if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then
                choice=$alternative
                break
            fi
        done
        chosen+=("$choice")
    done
}

apt_as_root="$(cd "$(dirname "$0")" && pwd)/apt_as_root.sh"
if ! "$apt_as_root" --check; then
    choose
    echo "tools/install_packages.sh: missing packages, and no rights to install them (not root, and sudo is missing or wants a password); install them with: sudo apt-get update && sudo apt-get install --no-install-recommends ${chosen[*]}" >&2
    exit 1
fi
echo "Installing missing packages: ${missing[*]}" >&2
# All of apt's output goes to stderr: the scripts that call this one print
# the paths of what they make on stdout, and callers read those.
"$apt_as_root" update -q >&2
choose
"$apt_as_root" install -y -q --no-install-recommends "${chosen[@]}" >&2
