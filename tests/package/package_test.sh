#!/usr/bin/env bash
# The Debian package: lintian finds no error in it and no warning beyond the one accepted
# below; it holds the game's files (the room server's keeper among them) and nothing else;
# installed on this machine with dpkg, the game is complete (installed.sh), starts from the
# installed program and takes a seed at its prompt in a terminal; removed with dpkg, none of
# its files is left behind.
#
# A kelvaranthos package that is already installed is put back as it was: it is repacked
# from the installed files first (dpkg-repack) and installed again at the end.
here=$(dirname "$0")
. "$here/../platform/lib.sh"
. "$here/../platform/installed.sh"
. "$here/../../scripts/lib/deps.sh"
deb=$1
[ -f "$deb" ] || kel_fail "no package at \"$deb\""

# The changelog's first entry closes no bug: that is for a package uploaded to Debian's own
# archive, which asks for one closing the request to package it; this package is not.
accepted_warnings="initial-upload-closes-no-bugs"

status=0
lintian --display-info --pedantic "$deb" >"$KEL_WORK/lintian" 2>&1 || status=$?
echo "lintian:"
sed 's/^/  /' "$KEL_WORK/lintian"
[ "$status" -le 1 ] || kel_fail "lintian did not check the package (status $status)"
grep -E '^E: ' "$KEL_WORK/lintian" && kel_fail "lintian finds errors in the package"
unexplained=$(grep -E '^W: ' "$KEL_WORK/lintian" | grep -vwF "$accepted_warnings" || true)
[ -z "$unexplained" ] || kel_fail "lintian warns: $unexplained"

# The package's files, with the program where Debian keeps games and the two files Debian
# asks for in the documentation.
expected=$( (kel_installed_files games
    echo share/doc/kelvaranthos/copyright
    echo share/doc/kelvaranthos/changelog.Debian.gz) | sed 's:^:/usr/:' | sort)
contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's:^\./:/:' | sort)
[ "$contents" = "$expected" ] || kel_fail "the package holds other files than the game's:
$(diff <(echo "$expected") <(echo "$contents"))"

run=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        run=(sudo -n)
    else
        echo "package test: installing needs root or sudo without a password: skipped;" \
            "only lintian and the package's contents were checked"
        exit 0
    fi
fi

# kel_dpkg ARGUMENTS...: dpkg, waiting while another package manager holds its lock.
kel_dpkg() {
    local deadline=$((SECONDS + 300))
    while ! "${run[@]}" dpkg "$@" >"$KEL_WORK/dpkg.log" 2>&1; do
        if ! grep -q 'lock' "$KEL_WORK/dpkg.log" || [ "$SECONDS" -ge "$deadline" ]; then
            return 1
        fi
        sleep 2
    done
}

state() { dpkg-query -W -f='${db:Status-Abbrev}' kelvaranthos 2>/dev/null | tr -d ' ' || true; }
installed() { [ "$(state)" = ii ]; }
# Installed, or left half installed by a failed dpkg run.
present() { case $(state) in "" | un | rc) return 1 ;; esac; }

previous=""
if present; then
    installed || kel_fail "a kelvaranthos package is half installed ($(state)): repair or remove it"
    kel_install dpkg-repack
    mkdir -p "$KEL_WORK/previous"
    (cd "$KEL_WORK/previous" && "${run[@]}" dpkg-repack kelvaranthos >/dev/null 2>&1) ||
        kel_fail "the installed kelvaranthos package could not be saved before the test"
    previous=$(ls "$KEL_WORK"/previous/kelvaranthos_*.deb)
    echo "package test: the installed $(basename "$previous") is put back afterwards"
fi

# Whatever happens, the machine is left with the package it had.
restore() {
    if present && ! kel_dpkg -r kelvaranthos; then
        echo "could not remove the test's package: $(cat "$KEL_WORK/dpkg.log")" >&2
    fi
    if [ -n "$previous" ] && ! kel_dpkg -i "$previous"; then
        echo "could not reinstall $previous: $(cat "$KEL_WORK/dpkg.log")" >&2
    fi
    kel_cleanup
}
trap restore EXIT

kel_dpkg -i "$deb" || kel_fail "dpkg -i failed: $(cat "$KEL_WORK/dpkg.log")"
kel_check_installed /usr games

kel_tmux 80 25 "env -u DISPLAY -u WAYLAND_DISPLAY /usr/games/kelvaranthos --mute; echo status \$?"
kel_wait_row 0 "$KEL_TITLE"
kel_wait_row 4 "$KEL_SEED_PROMPT"
kel_keys 1 2 3 Enter
kel_wait_row 0 "$KEL_PLAYERS_PROMPT"
kel_keys Escape
kel_wait_screen '^status 0$'

dpkg -L kelvaranthos >"$KEL_WORK/listed" || kel_fail "dpkg does not list the package's files"
kel_dpkg -r kelvaranthos || kel_fail "dpkg -r failed: $(cat "$KEL_WORK/dpkg.log")"
! present || kel_fail "the package is still installed after dpkg -r"
while read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        # A directory stays only while something else is in it or another package owns it.
        [ -n "$(ls -A "$path")" ] || dpkg -S "$path" >/dev/null 2>&1 ||
            kel_fail "dpkg -r left the empty directory $path"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        kel_fail "dpkg -r left $path"
    fi
done <"$KEL_WORK/listed"
echo "package test passed"
