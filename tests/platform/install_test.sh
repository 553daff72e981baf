#!/usr/bin/env bash
# An install into a fresh prefix holds the program, its manual page, which man renders
# without warnings, the desktop entry, which desktop-file-validate accepts, and its icon;
# the development tools stay out.
set -euo pipefail
build=$1
prefix=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

program="$prefix/bin/kelvaranthos"
page="$prefix/share/man/man6/kelvaranthos.6"
entry="$prefix/share/applications/kelvaranthos.desktop"
icon="$prefix/share/icons/hicolor/32x32/apps/kelvaranthos.png"
for file in "$program" "$page" "$entry" "$icon"; do
    [ -f "$file" ] || fail "$file is not installed"
done
[ -x "$program" ] || fail "the program is not executable"
"$program" --version | grep -qx 'kelvaranthos [0-9.]*' || fail "the installed program does not run"

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q -- '--fullscreen' || fail "the manual page shows no options"

desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qx 'Exec=kelvaranthos' "$entry" || fail "the desktop entry does not start the program"
[ "$(identify -format '%m %wx%h' "$icon")" = "PNG 32x32" ] || fail "the icon is not a 32 x 32 PNG"
# Drawn from the font: green ink on black, nothing else.
colours=$(convert "$icon" -unique-colors txt:- | tail -n +2 | sed 's/.*#/#/' | cut -c1-7 | sort | tr '\n' ' ')
[ "$colours" = "#000000 #00AA00 " ] || fail "the icon has the colours $colours"

extra=$(find "$prefix" -type f ! -path "$program" ! -path "$page" ! -path "$entry" ! -path "$icon")
[ -z "$extra" ] || fail "installed beyond the game: $extra"
echo "install test passed"
