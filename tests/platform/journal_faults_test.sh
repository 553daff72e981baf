#!/usr/bin/env bash
# The journal never stops the game. A state folder that is read-only or blocked by a file,
# and a disk that fills up in the middle of a game (a file size limit), leave the game
# playing to its end, after which one line says that it was not saved and why. A second
# game beside the first plays without a journal and says so. A last line cut in the
# middle of an escape is typed again up to its last whole key and the journal goes on
# from there. A journal that is not a key file, or whose keys end the game, is refused
# with FILE:LINE: reason and status 2, and left as it is; with no unfinished game
# --resume says so with status 1.
if [ "$(id -u)" = 0 ] && [ -z "${KEL_UNSHARED:-}" ] && unshare -m true 2>/dev/null; then
    # As root, a read-only folder needs a read-only mount: a namespace of its own keeps it
    # private to this test and gone when it ends.
    KEL_UNSHARED=1 exec unshare -m bash "$0" "$@"
fi
. "$(dirname "$0")/journal_lib.sh"
two="$goldens/game_two_players.keys"
four="$goldens/game_four_players.keys"
kel_golden_screen game_two_players "$(wc -l <"$two")" "$KEL_WORK/two-final.screen"

# not_saved NAME WHY: the game ended with status 0 and one line, after its screen is given
# back, saying that it was not saved and why.
not_saved() {
    [ "$(kel_status "$1")" = 0 ] || kel_fail "$1: the game did not end with status 0"
    [ "$(wc -l <"$KEL_WORK/$1.log")" = 1 ] &&
        grep -qE "^kelvaranthos: the game was not saved: .*$2" "$KEL_WORK/$1.log" ||
        kel_fail "$1: the game says: $(cat "$KEL_WORK/$1.log")"
}
# not_being_saved WHY: known at the start, it is said on the game's display before its first
# screen, until Return.
not_being_saved() {
    kel_wait_row 0 "This game is not being saved:"
    kel_screen | sed -n 2,4p | tr -d '\n' | grep -qE "$1" ||
        kel_fail "the notice says: $(kel_screen | head -n 5)"
    kel_keys Enter
}

# A read-only state folder: the game plays, and says so after Esc.
mkdir -p "$KEL_WORK/readonly/kelvaranthos"
if [ "$(id -u)" = 0 ]; then
    if mount --bind "$KEL_WORK/readonly" "$KEL_WORK/readonly" 2>/dev/null &&
        mount -o remount,bind,ro "$KEL_WORK/readonly" 2>/dev/null; then
        readonly_folder=yes
    fi
else
    chmod 0500 "$KEL_WORK/readonly/kelvaranthos"
    readonly_folder=yes
fi
if [ -n "${readonly_folder:-}" ]; then
    kel_game readonly "$KEL_WORK/readonly"
    not_being_saved "(Read-only file system|Permission denied)"
    kel_type_lines "$four" 1 3
    kel_wait_row 0 "Player         1              what is your name  ?"
    kel_keys Escape
    not_saved readonly "(Read-only file system|Permission denied)"
    [ -z "$(ls -A "$KEL_WORK/readonly/kelvaranthos")" ] || kel_fail "files were made in the read-only folder"
    if [ "$(id -u)" = 0 ]; then
        umount "$KEL_WORK/readonly"
    fi
else
    echo "no read-only mount can be made here: the read-only folder is not tried"
fi

# A file where the folder should be.
mkdir -p "$KEL_WORK/blocked"
echo "not a folder" >"$KEL_WORK/blocked/kelvaranthos"
kel_game blocked "$KEL_WORK/blocked"
not_being_saved "cannot make the folder $KEL_WORK/blocked/kelvaranthos: Not a directory"
kel_wait_row 4 "$KEL_SEED_PROMPT"
kel_keys Escape
not_saved blocked "cannot make the folder $KEL_WORK/blocked/kelvaranthos: Not a directory"

# A file size limit of 512 bytes (the shell's blocks) fills the disk in the middle of the
# two-player game, which plays on to its final standings.
KEL_GAME_PREFIX="ulimit -f 1" kel_game full "$KEL_WORK/full"
kel_type_lines "$two" 1 "$(($(wc -l <"$two") - 1))"
kel_wait_for_screen "$KEL_WORK/two-final.screen"
# Said when it is found, in the terminal's title (an 80 x 25 terminal has no row to spare).
tmux -L "$KEL_TMUX" display -p -t kel:0.0 '#{pane_title}' |
    grep -qF "this game is not being saved: cannot write $KEL_WORK/full/kelvaranthos/unfinished.keys: File too large" ||
    kel_fail "the full disk is not said during the game: $(tmux -L "$KEL_TMUX" display -p -t kel:0.0 '#{pane_title}')"
kel_keys Enter
not_saved full "cannot write $KEL_WORK/full/kelvaranthos/unfinished.keys: File too large"
[ "$(wc -c <"$KEL_WORK/full/kelvaranthos/unfinished.keys")" -le 512 ] &&
    cmp -s "$KEL_WORK/full/kelvaranthos/unfinished.keys" "$two" -n "$(wc -c <"$KEL_WORK/full/kelvaranthos/unfinished.keys")" ||
    kel_fail "the journal up to the full disk is not the keys typed"

# --no-journal: nothing is written, nothing is said.
kel_game nojournal "$KEL_WORK/nojournal" --no-journal
kel_type_lines "$four" 1 2
kel_wait_row 0 "${KEL_PLAYERS_PROMPT}4"
kel_keys Escape
[ "$(kel_status nojournal)" = 0 ] && [ ! -s "$KEL_WORK/nojournal.log" ] && [ ! -e "$KEL_WORK/nojournal" ] ||
    kel_fail "--no-journal wrote a journal or said: $(cat "$KEL_WORK/nojournal.log")"
# Nor with --resume: the stopped game goes on where it stopped and its journal stays as it is.
mkdir -p "$KEL_WORK/nojournal-resume/kelvaranthos"
head -n 2 "$four" >"$KEL_WORK/nojournal-resume/kelvaranthos/unfinished.keys"
kel_game nojournal-resume "$KEL_WORK/nojournal-resume" --resume --no-journal
kel_wait_row 0 "${KEL_PLAYERS_PROMPT}4"
kel_keys Escape
[ "$(kel_status nojournal-resume)" = 0 ] && [ ! -s "$KEL_WORK/nojournal-resume.log" ] &&
    cmp -s "$KEL_WORK/nojournal-resume/kelvaranthos/unfinished.keys" <(head -n 2 "$four") &&
    [ "$(ls "$KEL_WORK/nojournal-resume/kelvaranthos")" = unfinished.keys ] ||
    kel_fail "--resume --no-journal wrote or said: $(cat "$KEL_WORK/nojournal-resume.log")"

# Two games at once: the second plays without a journal; the lock does not hide the first
# one's game, which the second may play on, unsaved.
kel_game first "$KEL_WORK/shared"
kel_keys 9 9 9 Enter
kel_wait_row 0 "$KEL_PLAYERS_PROMPT"
KEL_GAME_SESSION=other kel_game second "$KEL_WORK/shared"
other_shows() { # other_shows TEXT: waits until a row of the other terminal is TEXT
    local deadline=$((SECONDS + KEL_WAIT))
    until tmux -L "$KEL_TMUX" capture-pane -t "${KEL_OTHER:-other}:0.0" -p | grep -qxF "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "the second game does not show $1"
        sleep 0.1
    done
}
other_shows "This game is not being saved:"
kel_keys_to other Enter
other_shows "Continue it (Y/n) ?"
kel_keys_to other y Enter
other_shows "How many players  (2-4)  ?"
kel_keys_to other Escape
not_saved second "another game is being played and saved in $KEL_WORK/shared/kelvaranthos"
# --resume beside it says so too, when its keys are replayed, and again at its end.
KEL_OTHER=third
KEL_GAME_SESSION=third kel_game third "$KEL_WORK/shared" --resume
other_shows "This game is not being saved:"
kel_keys_to third Enter
other_shows "How many players  (2-4)  ?"
kel_keys_to third Escape
not_saved third "another game is being played and saved in $KEL_WORK/shared/kelvaranthos"
kel_keys Escape
[ "$(kel_status first)" = 0 ] || kel_fail "the first game did not end with status 0"
cmp -s "$KEL_WORK/shared/kelvaranthos/unfinished.keys" <(printf '999\n\\e') ||
    kel_fail "the first game's journal is: $(cat -A "$KEL_WORK/shared/kelvaranthos/unfinished.keys")"

# A last line cut in the middle of an escape.
mkdir -p "$KEL_WORK/cut/kelvaranthos"
{ head -n 4 "$four"; printf 'Maxi\\x4'; } >"$KEL_WORK/cut/kelvaranthos/unfinished.keys"
{ head -n 4 "$four"; printf 'Maxi\\-\n'; } >"$KEL_WORK/cut.keys"
kel_expected_screen "$KEL_WORK/cut.keys" "$KEL_WORK/cut.screen"
kel_game cut "$KEL_WORK/cut" --resume
kel_wait_for_screen "$KEL_WORK/cut.screen"
kel_keys -l milian
kel_keys Enter
kel_wait_row 2 "Player         3              what is your name  ?"
kel_keys Escape
[ "$(kel_status cut)" = 0 ] || kel_fail "the resumed game did not end with status 0"
cmp "$KEL_WORK/cut/kelvaranthos/unfinished.keys" <(head -n 5 "$four"; printf '\\e') ||
    kel_fail "the journal did not go on from the last whole key: $(cat -A "$KEL_WORK/cut/kelvaranthos/unfinished.keys")"

# A damaged last line dropped is said on the game's display before it goes on.
mkdir -p "$KEL_WORK/nul/kelvaranthos"
printf '999\n4\nAn\0\0\0\0' >"$KEL_WORK/nul/kelvaranthos/unfinished.keys"
kel_game nul "$KEL_WORK/nul" --resume
kel_wait_row 0 "The last line of the journal, line 3, is not what"
kel_keys Enter
kel_wait_screen "^Does any player need instructions"
kel_keys Escape
[ "$(kel_status nul)" = 0 ] || kel_fail "the game with a dropped line did not end with status 0"

# Journals that --resume refuses, and the line it names.
refused() { # refused CONTENT LINE REASON
    local state="$KEL_WORK/refused"
    rm -rf "$state"
    mkdir -p "$state/kelvaranthos"
    printf '%s' "$1" >"$state/kelvaranthos/unfinished.keys"
    cp "$state/kelvaranthos/unfinished.keys" "$KEL_WORK/refused.keys"
    local status=0
    XDG_STATE_HOME=$state DISPLAY= "$program" --resume </dev/null >"$KEL_WORK/refused.out" \
        2>"$KEL_WORK/refused.err" || status=$?
    [ "$status" = 2 ] || kel_fail "status $status for the journal $(printf '%q' "$1")"
    [ "$(cat "$KEL_WORK/refused.err")" = "$state/kelvaranthos/unfinished.keys:$2: $3" ] ||
        kel_fail "for the journal $(printf '%q' "$1"): $(cat "$KEL_WORK/refused.err")"
    cmp -s "$state/kelvaranthos/unfinished.keys" "$KEL_WORK/refused.keys" &&
        [ "$(ls -A "$state/kelvaranthos")" = unfinished.keys ] && [ ! -s "$KEL_WORK/refused.out" ] ||
        kel_fail "the refused journal $(printf '%q' "$1") was changed, or something started"
}
refused $'999\n4\n\\q\n' 3 'unknown escape \q'
refused $'999\n\\x4\n4\n' 2 '\x needs two hex digits'
refused $'999\n\x01\xff\n' 2 'the byte 0x01 has no place in a journal'
refused $'999\n\\e\n4\n' 2 'the game ends at this key: there is nothing to resume'

# Hostile and damaged folders and files. Each case makes a state folder beside a folder
# `outside` with a file and an empty folder of its own, runs --resume with no display (the
# journal is read, and written to, before the game would be shown), and checks the status,
# the message, and that nothing outside the state folder changed.
hostile() { # hostile NAME STATUS MESSAGE-PATTERN; the case's set-up is the function make_NAME
    local name=$1 root="$KEL_WORK/hostile-$1"
    local state="$root/state" folder="$root/state/kelvaranthos" outside="$root/outside"
    mkdir -p "$folder" "$outside/dir"
    echo "the player's own file" >"$outside/file"
    "make_$name" "$folder" "$outside"
    local before status=0
    before=$(cd "$outside" && find . -printf '%p %s %T@ %y\n' | sort)
    XDG_STATE_HOME=$state DISPLAY= WAYLAND_DISPLAY= "$program" --resume </dev/null \
        >/dev/null 2>"$root.err" || status=$?
    [ "$status" = "$2" ] || kel_fail "$name: status $status, not $2: $(cat "$root.err")"
    grep -qE "$3" "$root.err" || kel_fail "$name: the program says: $(cat "$root.err")"
    [ "$(cd "$outside" && find . -printf '%p %s %T@ %y\n' | sort)" = "$before" ] &&
        [ "$(ls -A "$root")" = "$(printf 'outside\nstate')" ] ||
        kel_fail "$name: something outside the state folder changed"
}
make_journal_link() { echo 999 >"$2/file"; ln -s "$2/file" "$1/unfinished.keys"; }
make_lock_link() { echo 999 >"$1/unfinished.keys"; ln -s "$2/made-by-the-game" "$1/lock"; }
make_games_link() { cp "$four" "$1/unfinished.keys"; ln -s "$2/dir" "$1/games"; }
make_folder_link() {
    rmdir "$1"
    echo 999 >"$2/dir/unfinished.keys"
    ln -s "$2/dir" "$1"
}
make_journal_folder() { mkdir "$1/unfinished.keys"; }
make_nul_tail() { printf '999\n4\nAn\0\0\0\0' >"$1/unfinished.keys"; }
make_cut_tail() { printf '999\n4\nAn\\x4' >"$1/unfinished.keys"; }
make_empty() { : >"$1/unfinished.keys"; }
make_damage() { printf '999\n\0\n4\n' >"$1/unfinished.keys"; }
# Sizes no game can write, sparse files of them: refused at once, not read into memory.
make_journal_huge() { truncate -s 64G "$1/unfinished.keys"; }
make_journal_over() { truncate -s $((64 * 1024 * 1024 + 1)) "$1/unfinished.keys"; }
make_journal_fifo() { mkfifo "$1/unfinished.keys"; } # waited on, it would never open
# The marks beside the journal are read as it is.
make_seats_huge() { echo 999 >"$1/unfinished.keys"; truncate -s 64G "$1/unfinished.keys.seats"; }
make_seats_link() {
    echo 999 >"$1/unfinished.keys"
    echo 1:strong >"$2/file"
    ln -s "$2/file" "$1/unfinished.keys.seats"
}
make_seats_dangling() { echo 999 >"$1/unfinished.keys"; ln -s "$2/none" "$1/unfinished.keys.seats"; }
make_seats_folder() { echo 999 >"$1/unfinished.keys"; mkdir "$1/unfinished.keys.seats"; }
make_seats_junk() { echo 999 >"$1/unfinished.keys"; echo 'two:clever' >"$1/unfinished.keys.seats"; }
make_display_link() { echo 999 >"$1/unfinished.keys"; ln -s "$2/file" "$1/unfinished.keys.display"; }
make_display_folder() { echo 999 >"$1/unfinished.keys"; mkdir "$1/unfinished.keys.display"; }
make_display_junk() { echo 999 >"$1/unfinished.keys"; echo terminal >"$1/unfinished.keys.display"; }
make_display_huge() { echo 999 >"$1/unfinished.keys"; truncate -s 1G "$1/unfinished.keys.display"; }
link_refused='is a symbolic link, which the journal never follows'
too_large() { echo "^kelvaranthos: .*/unfinished.keys$1: too large to be a $2 \\($3 bytes\\)\$"; }
hostile journal_huge 2 "$(too_large '' "game's journal" 68719476736)"
hostile journal_over 2 "$(too_large '' "game's journal" 67108865)"
hostile journal_fifo 2 '^kelvaranthos: .*/unfinished.keys is not a file$'
hostile seats_huge 2 "$(too_large .seats "journal's mark" 68719476736)"
hostile seats_link 2 "^kelvaranthos: .*/unfinished.keys.seats $link_refused\$"
hostile seats_dangling 2 "^kelvaranthos: .*/unfinished.keys.seats $link_refused\$"
hostile seats_folder 2 '^kelvaranthos: .*/unfinished.keys.seats is not a file$'
hostile seats_junk 2 "^kelvaranthos: .*/unfinished.keys.seats:1: this is not a list of the computer's seats\$"
hostile display_link 2 "^kelvaranthos: .*/unfinished.keys.display $link_refused\$"
hostile display_folder 2 '^kelvaranthos: .*/unfinished.keys.display is not a file$'
hostile display_junk 2 '^kelvaranthos: .*/unfinished.keys.display: this is not the display a game began on$'
hostile display_huge 2 "$(too_large .display "journal's mark" 1073741824)"
hostile journal_link 2 "^kelvaranthos: .*/kelvaranthos/unfinished.keys $link_refused\$"
hostile lock_link 1 "^kelvaranthos: this game is not being saved: .*/lock $link_refused\$"
hostile games_link 2 "unfinished.keys:$(wc -l <"$four"): the game ends at this key, and it cannot be kept: .*/games $link_refused\$"
hostile folder_link 2 "^kelvaranthos: .*/state/kelvaranthos $link_refused\$"
hostile journal_folder 2 '^kelvaranthos: .*/unfinished.keys is not a file$'
hostile nul_tail 1 '/unfinished.keys:3: this last line is not what the game wrote .* goes on from the line before$'
hostile cut_tail 1 'nothing to play on'
hostile empty 1 '^kelvaranthos: .*/unfinished.keys is empty: there is nothing to resume$'
hostile damage 2 '/unfinished.keys:2: the byte 0x00 has no place in a journal$'
# What stays of the journals that were resumed: the whole lines, or the cut escape's keys.
cmp -s "$KEL_WORK/hostile-nul_tail/state/kelvaranthos/unfinished.keys" <(printf '999\n4\n') &&
    cmp -s "$KEL_WORK/hostile-cut_tail/state/kelvaranthos/unfinished.keys" <(printf '999\n4\nAn') ||
    kel_fail "the damaged tails were not cut to what the game goes on from"

# A plain start with an unfinished game it cannot continue asks first, naming the file and
# what is wrong: N leaves everything as it is, Y sets the game aside and starts a new one.
# The computer's seats of a stopped game are never dropped unasked.
unreadable() { # unreadable NAME WHAT; the journal is made by make_NAME, as for hostile
    local name=$1 state="$KEL_WORK/unreadable-$1" answer
    local folder="$state/kelvaranthos"
    for answer in n y; do
        rm -rf "$state" "$KEL_WORK/outside-$name"
        mkdir -p "$folder" "$KEL_WORK/outside-$name"
        "make_$name" "$folder" "$KEL_WORK/outside-$name"
        touch -h -d '2026-12-18 21:40' "$folder/unfinished.keys"
        local before
        before=$(cd "$folder" && find . ! -name lock -printf '%p %s %y\n' | sort)
        kel_game "unreadable-$name" "$state"
        kel_wait_row 0 "The unfinished game from 18 Dec 21:40 cannot be continued:"
        kel_wait_row 1 "$folder/unfinished.keys"
        kel_wait_row 2 "$2."
        kel_wait_row 3 "Set it aside and start a new game (Y/n) ?"
        kel_keys "$answer" Enter
        if [ "$answer" = n ]; then
            [ "$(kel_status "unreadable-$name")" = 0 ] &&
                [ "$(cd "$folder" && find . ! -name lock -printf '%p %s %y\n' | sort)" = "$before" ] ||
                kel_fail "$name: N changed the folder: $(ls -lR "$folder")"
        else
            kel_wait_row 5 "20261218-214000-unfinished.keys:"
            kel_keys Enter
            kel_wait_row 4 "$KEL_SEED_PROMPT"
            kel_keys Escape
            [ "$(kel_status "unreadable-$name")" = 0 ] && [ ! -e "$folder/unfinished.keys" ] &&
                [ -e "$folder/games/20261218-214000-unfinished.keys" ] ||
                kel_fail "$name: Y did not set the game aside: $(ls -lR "$folder")"
        fi
    done
}
make_crlf() { printf '999\r\n4\r\n' >"$1/unfinished.keys"; }
make_nul_inside() { printf '999\n\0\0\n4\n' >"$1/unfinished.keys"; }
unreadable crlf "line 1 ends with CR LF, which the game never writes"
unreadable nul_inside "line 2: the byte 0x00 has no place in a journal"
unreadable seats_link "unfinished.keys.seats $link_refused"
unreadable seats_junk "unfinished.keys.seats:1: this is not a list of the computer's seats"
unreadable journal_huge "unfinished.keys: too large to be a game's journal (68719476736 bytes)"

# A mark's place taken by a folder, with no game beside it: the new game cannot be saved,
# and says so at its start.
mkdir -p "$KEL_WORK/markfolder/kelvaranthos/unfinished.keys.seats"
kel_game markfolder "$KEL_WORK/markfolder" --computer 1
not_being_saved "unfinished.keys.seats is not a file, and a new game's mark cannot be written there"
kel_wait_row 4 "$KEL_SEED_PROMPT"
kel_keys Escape
not_saved markfolder "unfinished.keys.seats is not a file, and a new game's mark cannot be written there"

# A journal that ends its game by its rules is kept as a finished game.
state="$KEL_WORK/ended"
mkdir -p "$state/kelvaranthos"
cp "$four" "$state/kelvaranthos/unfinished.keys"
status=0
XDG_STATE_HOME=$state DISPLAY= "$program" --resume </dev/null 2>"$KEL_WORK/ended.err" || status=$?
kept=$(cd "$state/kelvaranthos/games" 2>/dev/null && ls)
[ "$status" = 0 ] && [[ $kept =~ ^[0-9]{8}-[0-9]{6}\.keys$ ]] &&
    [ ! -e "$state/kelvaranthos/unfinished.keys" ] &&
    cmp -s "$state/kelvaranthos/games/$kept" "$four" &&
    [ "$(cat "$KEL_WORK/ended.err")" = "kelvaranthos: the game in $state/kelvaranthos/unfinished.keys had ended: it is kept as $state/kelvaranthos/games/$kept" ] ||
    kel_fail "a journal that ends its game: status $status, kept $kept, $(cat "$KEL_WORK/ended.err")"

# Nothing to resume.
status=0
XDG_STATE_HOME="$KEL_WORK/empty" "$program" --resume </dev/null 2>"$KEL_WORK/none.err" || status=$?
[ "$status" = 1 ] && [ "$(cat "$KEL_WORK/none.err")" = "kelvaranthos: there is no unfinished game to resume" ] ||
    kel_fail "with no unfinished game: status $status, $(cat "$KEL_WORK/none.err")"
echo "journal faults test passed"
