#!/bin/bash
# Makes a private apt configuration in DIR for one Debian release's packages
# of one architecture, fetches its package lists, and prints the path of its
# configuration file, for apt-get and apt-cache through APT_CONFIG:
#   tools/private_apt.sh [--source] DIR RELEASE [ARCH]
# RELEASE is a code name (bookworm, trixie, sid); ARCH is this machine's by
# default. The sources are the Debian mirror that this machine's apt already
# uses, with that release's suites (tools/debian_sources.sh): its binary
# packages, and with --source its source packages too. The configuration,
# state, lists and cache are DIR's own: of the machine's apt only its sources
# and its proxy settings are read (not the files of /etc/apt/apt.conf.d, which
# may ask for more indexes, as apt-file's asks for Contents), nothing of it is
# written, and nothing is installed. Only the indexes used are fetched: the
# packages, and the sources with --source. Where the mirror is a dated snapshot whose Release files have
# expired, the release's dates are not checked, and that is said on stderr.
set -euo pipefail

source=false
if [ "${1:-}" = --source ]; then
    source=true
    shift
fi
{ [ $# -ge 2 ] && [ $# -le 3 ] && [ "${1#-}" = "$1" ]; } || {
    echo "usage: tools/private_apt.sh [--source] DIR RELEASE [ARCH]" >&2
    exit 2
}
dir=$1
release=$2
arch=${3:-$(dpkg --print-architecture)}
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/script_helpers.sh
. "$root/tools/script_helpers.sh"

mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/parts" "$dir/conf.d"
dir=$(cd "$dir" && pwd)
: >"$dir/status"
"$root/tools/debian_sources.sh" "$release" >"$dir/sources.list"
if [ "$source" = true ]; then
    sed 's/^deb /deb-src /' "$dir/sources.list" >"$dir/parts/source.list"
fi
# The machine's proxies, as its apt reaches the mirror through them.
proxies=$(env -u APT_CONFIG apt-config dump | grep -E '^Acquire::[a-z]+::Proxy( |::)' || true)
cat >"$dir/apt.conf" <<EOF
Dir::Etc::Parts "$dir/conf.d";
Dir::Etc::Main "$dir/conf.d/none";
$proxies
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
APT::Install-Recommends "false";
Dir::State "$dir";
Dir::State::Lists "$dir/lists";
Dir::State::status "$dir/status";
Dir::Cache "$dir/cache";
Dir::Etc::SourceList "$dir/sources.list";
Dir::Etc::SourceParts "$dir/parts";
Dir::Etc::Preferences "$dir/preferences";
Dir::Etc::PreferencesParts "$dir/parts";
Debug::NoLocking "true";
Acquire::Languages "none";
EOF
export APT_CONFIG="$dir/apt.conf"
# Given --aptopt=OPTION, sets OPTION in the configuration first.
update() {
    [ $# -eq 0 ] || echo "${1#--aptopt=};" >>"$dir/apt.conf"
    apt-get update -q >"$dir/update.log" 2>&1
}
unless_expired "$release" "$dir/update.log" update || {
    cat "$dir/update.log" >&2
    fail "apt-get update failed for $release"
}
echo "$dir/apt.conf"
