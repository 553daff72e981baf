#!/usr/bin/env bash
# An install into a fresh prefix holds the game's files (the room server's keeper among
# them), each of them right (installed.sh), and nothing else: the development tools stay out.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installed.sh"
build=$1
prefix=$2

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
kel_check_installed "$prefix"

extra=$(cd "$prefix" && find . -type f | sed 's:^\./::' | sort | comm -23 - <(kel_installed_files | sort))
[ -z "$extra" ] || kel_fail "installed beyond the game: $extra"
echo "install test passed"
