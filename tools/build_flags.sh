#!/bin/bash
# Prints the compiler and linker flags that Debian builds its own packages
# with, hardening included, one NAME=VALUE line for each name given:
#   build_flags.sh NAME...        (CFLAGS, CXXFLAGS, CPPFLAGS, LDFLAGS)
# They are dpkg-buildflags' for this machine's architecture, or for
# $DEB_HOST_ARCH when it is set (a cross build), with every hardening feature
# on (hardening=+all): fortified functions, strong stack protection, relro
# and immediate binding. Debian 13's dpkg also protects against stack clashes
# and, on amd64 and arm64, guards indirect branches; Debian 12's does not yet,
# so those are added where its dpkg-buildflags left them out, as Debian 13's
# gives them on amd64 and arm64. Their -ffile-prefix-map maps the current
# folder away, as Debian's builds do theirs.
set -euo pipefail

{ [ $# -ge 1 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tools/build_flags.sh NAME..." >&2
    exit 2
}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
arch=${DEB_HOST_ARCH:-$(dpkg --print-architecture)}
for name in "$@"; do
    flags=$(dpkg-buildflags --get "$name")
    case "$name" in
    CFLAGS | CXXFLAGS)
        case "$arch" in
        amd64) extra=(-fstack-clash-protection -fcf-protection) ;;
        arm64) extra=(-fstack-clash-protection -mbranch-protection=standard) ;;
        *) extra=() ;;
        esac
        for flag in "${extra[@]}"; do
            case " $flags " in
            *" ${flag%%=*}"[=\ ]*) ;;
            *) flags="$flags $flag" ;;
            esac
        done
        ;;
    esac
    echo "$name=$flags"
done
