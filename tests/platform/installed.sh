# Checks of an installed game, shared by the test of `cmake --install` and the test of the
# Debian package. Sourced after lib.sh.

KEL_APP_ID=org.example.kelvaranthos
KEL_ICON_SIZES="16 32 48 64 128 256"

# kel_installed_files [BINDIR]: the game's files, relative to the prefix, with the program in
# BINDIR (bin unless given), and the room server's keeper, which its service units run.
kel_installed_files() {
    echo "${1:-bin}/kelvaranthos"
    echo lib/kelvaranthos/kelvaranthos-keeper
    echo share/man/man6/kelvaranthos.6.gz
    echo "share/applications/$KEL_APP_ID.desktop"
    echo "share/metainfo/$KEL_APP_ID.metainfo.xml"
    local size
    for size in $KEL_ICON_SIZES; do
        echo "share/icons/hicolor/${size}x$size/apps/kelvaranthos.png"
    done
    echo share/icons/hicolor/scalable/apps/kelvaranthos.svg
}

# kel_check_installed PREFIX [BINDIR]: every file of the game is there and right: the program
# runs, man renders the manual page without warnings, the desktop entry and the metainfo pass
# their validators and name each other, and the icons are the font's picture at every size.
kel_check_installed() {
    local prefix=$1 bindir=${2:-bin}
    local file
    while read -r file; do
        [ -f "$prefix/$file" ] || kel_fail "$prefix/$file is not installed"
    done < <(kel_installed_files "$bindir")

    local program="$prefix/$bindir/kelvaranthos"
    [ -x "$program" ] || kel_fail "the program is not executable"
    local version
    version=$("$program" --version) || kel_fail "the installed program does not run"
    printf '%s\n' "$version" | grep -qx 'kelvaranthos [0-9.]*' ||
        kel_fail "the installed program answers --version with: $version"

    # The keeper runs (its libraries found) and, given no server, says how it is run.
    local keeper="$prefix/lib/kelvaranthos/kelvaranthos-keeper" usage status=0
    [ -x "$keeper" ] || kel_fail "the keeper is not executable"
    usage=$("$keeper" 2>&1) || status=$?
    [ "$status" = 2 ] && printf '%s\n' "$usage" | grep -q '^usage: kelvaranthos-keeper SERVER' ||
        kel_fail "the installed keeper answers (status $status): $usage"

    local page="$prefix/share/man/man6/kelvaranthos.6.gz"
    gzip -t "$page" || kel_fail "the manual page is not gzipped"
    local warnings
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || kel_fail "man warns: $warnings"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q -- '--fullscreen' ||
        kel_fail "the manual page shows no options"

    local entry="$prefix/share/applications/$KEL_APP_ID.desktop"
    desktop-file-validate "$entry" || kel_fail "the desktop entry is not valid"
    grep -qx 'Exec=kelvaranthos' "$entry" || kel_fail "the desktop entry does not start the program"
    grep -qx 'Icon=kelvaranthos' "$entry" || kel_fail "the desktop entry does not show the icon"
    grep -qx 'Exec=kelvaranthos --computer 1' "$entry" ||
        kel_fail "the desktop entry has no action to play against the computer"

    local metainfo="$prefix/share/metainfo/$KEL_APP_ID.metainfo.xml"
    appstreamcli validate --no-net "$metainfo" >"$KEL_WORK/appstream.log" 2>&1 ||
        kel_fail "the metainfo is not valid: $(cat "$KEL_WORK/appstream.log")"
    local id launchable release
    id=$(sed -n 's:^ *<id>\(.*\)</id>$:\1:p' "$metainfo")
    [ "$id" = "$KEL_APP_ID" ] || kel_fail "the metainfo of $KEL_APP_ID has the id \"$id\""
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
    [ -f "$prefix/share/applications/$launchable" ] ||
        kel_fail "the metainfo launches \"$launchable\", which is not installed"
    # Software centres show the newest release as the version they install.
    release=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo" | head -1)
    [ "kelvaranthos $release" = "$version" ] ||
        kel_fail "the newest release of the metainfo is \"$release\", the program is \"$version\""

    kel_check_icons "$prefix/share/icons/hicolor"
}

# kel_check_icons THEME: each PNG is of its directory's size, green ink on black only, made
# of whole blocks of the 16 x 16 picture and the same picture as the smallest; the SVG, drawn
# at each size, gives the same pixels.
kel_check_icons() {
    local theme=$1
    local base="$theme/16x16/apps/kelvaranthos.png"
    local size icon colours differing
    for size in $KEL_ICON_SIZES; do
        icon="$theme/${size}x$size/apps/kelvaranthos.png"
        [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x$size" ] ||
            kel_fail "$icon is not a $size x $size PNG"
        colours=$(convert "$icon" -depth 8 -unique-colors txt:- | tail -n +2 | sed 's/.*#/#/' |
            cut -c1-7 | sort | tr '\n' ' ')
        [ "$colours" = "#000000 #00AA00 " ] || kel_fail "$icon has the colours $colours"
        convert "$base" -sample "${size}x$size!" "$KEL_WORK/blocks.png"
        differing=$(compare -metric AE "$icon" "$KEL_WORK/blocks.png" null: 2>&1 || true)
        [ "$differing" = 0 ] ||
            kel_fail "$icon is not the picture in whole blocks ($differing pixels differ)"
        rsvg-convert -w "$size" -h "$size" "$theme/scalable/apps/kelvaranthos.svg" \
            -o "$KEL_WORK/scalable.png"
        differing=$(compare -metric AE "$icon" "$KEL_WORK/scalable.png" null: 2>&1 || true)
        [ "$differing" = 0 ] ||
            kel_fail "the SVG drawn at $size x $size is not the PNG ($differing pixels differ)"
    done
}
