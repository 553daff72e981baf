#!/usr/bin/env bash
# A game stopped anywhere is resumed on the screen where it stopped. The four-player golden
# game is stopped during the set-up, at a move prompt, in the middle of a share order,
# during the pause before the first move and after a merger announcement, by Esc,
# kill -9, SIGHUP, the window's close and its lost X connection (xkill); `--resume` shows
# the same screen as before the stop (after the pause: the prompt that follows it), and the
# rest of the golden's keys
# end the game on its final standings. The finished game is kept in games/ as the keys
# that were typed, and the transcript tool turns it into the golden's transcript, as it
# does the journal of the same game played through without a stop. Without a terminal the
# game is resumed in its window. A plain start with a stopped game asks whether to continue it.
. "$(dirname "$0")/journal_lib.sh"
golden="$goldens/game_four_players.keys"
last=$(wc -l <"$golden")
kel_golden_screen game_four_players "$last" "$KEL_WORK/final.screen"
# saved STATE [--text ]: the line of a stopped game, naming its folder and the command that
# continues it where it was shown.
saved() { echo "The game is saved in $1/kelvaranthos: kelvaranthos ${2:-}--resume continues it."; }
kel_xvfb 1024x768x24
display=$DISPLAY
unset DISPLAY

# look: the window (at X, Y, scale 1) shows the move prompt.
look() {
    DISPLAY=$display kel_shot "$KEL_WORK/shot.png"
    kel_frame "$KEL_WORK/shot.png" "$X" "$Y" 1 "$KEL_WORK/frame.png"
    kel_expect_text "$KEL_WORK/frame.png" 18 0 "What is your move ?" "$glyphs"
}

# finish NAME STATE LINE REST: types REST (the rest of line LINE) and the lines after it,
# and checks the final standings and the kept game.
finish() {
    local name=$1 state=$2 line=$3 rest=$4
    [ -z "$rest" ] || kel_keys -l -- "$rest"
    kel_keys Enter
    kel_type_lines "$golden" $((line + 1)) $((last - 1))
    kel_wait_for_screen "$KEL_WORK/final.screen"
    kel_keys Enter
    [ "$(kel_status "$name")" = 0 ] || kel_fail "$name: the game did not end with status 0"
    [ ! -s "$KEL_WORK/$name.log" ] || kel_fail "$name: a finished game says: $(cat "$KEL_WORK/$name.log")"
    [ ! -e "$state/kelvaranthos/unfinished.keys" ] || kel_fail "$name: the finished game is left unfinished"
    local kept
    kept=$(cd "$state/kelvaranthos/games" && ls)
    [[ $kept =~ ^[0-9]{8}-[0-9]{6}\.keys$ ]] || kel_fail "$name: the games kept are: $kept"
    "$transcript" "$state/kelvaranthos/games/$kept" >"$KEL_WORK/$name.transcript"
    diff -u "$goldens/game_four_players.expected" "$KEL_WORK/$name.transcript" >&2 ||
        kel_fail "$name: the kept game's transcript is not the golden's"
    KEL_KEPT="$state/kelvaranthos/games/$kept"
}

# stop_case NAME LINES PARTIAL STOP: the golden's first LINES lines and PARTIAL typed, the
# game stopped by STOP (esc, kill, hup, window; pause: kill -9 during the pause that
# follows the names), resumed and finished.
stop_case() {
    local name=$1 lines=$2 partial=$3 stop=$4
    local state="$KEL_WORK/state-$name"
    { head -n "$lines" "$golden"; printf '%s\\-\n' "$partial"; } >"$KEL_WORK/$name.keys"
    kel_expected_screen "$KEL_WORK/$name.keys" "$KEL_WORK/$name.screen"

    if [ "$stop" = window ] || [ "$stop" = xkill ] || [ "$stop" = destroyed ]; then
        KEL_GAME_DISPLAY=$display kel_game "$name" "$state" --text
    else
        kel_game "$name" "$state"
    fi
    kel_type_lines "$golden" 1 "$lines"
    [ -z "$partial" ] || kel_keys -l -- "$partial"
    if [ "$stop" = pause ]; then
        kel_wait_screen 'Now I will decide who goes first'
    else
        kel_wait_for_screen "$KEL_WORK/$name.screen"
    fi
    local pid status
    pid=$(cat "$KEL_WORK/$name.pid")
    case $stop in
    esc) kel_keys Escape ;;
    kill | pause) kill -KILL "$pid" ;;
    hup) kill -HUP "$pid" ;;
    window)
        kel_keys Tab Tab
        DISPLAY=$display "$close_window" "$(DISPLAY=$display kel_wait_window)"
        ;;
    xkill) # the window's connection to the X server is cut: a closed window too
        kel_keys Tab Tab
        DISPLAY=$display xkill -id "$(DISPLAY=$display kel_wait_window)" >/dev/null
        ;;
    destroyed) # another client destroys the window: a closed window too
        kel_keys Tab Tab
        DISPLAY=$display xdotool windowclose "$(DISPLAY=$display kel_wait_window)"
        ;;
    esac
    status=$(kel_status "$name")
    case $stop in
    esc) [ "$status" = 0 ] && grep -qxF "$(saved "$state" "--text ")" "$KEL_WORK/$name.log" ||
        kel_fail "$name: status $status, and no line that the game is saved: $(cat "$KEL_WORK/$name.log")" ;;
    window | xkill | destroyed) [ "$status" = 0 ] && grep -qxF "$(saved "$state")" "$KEL_WORK/$name.log" ||
        kel_fail "$name: status $status, and no line that the game is saved: $(cat "$KEL_WORK/$name.log")" ;;
    hup) grep -qxF "$(saved "$state" "--text ")" "$KEL_WORK/$name.log" ||
        kel_fail "$name: SIGHUP does not say that the game is saved: $(cat "$KEL_WORK/$name.log")" ;;
    esac
    [ -s "$state/kelvaranthos/unfinished.keys" ] || kel_fail "$name: no unfinished game"

    kel_game "$name-resumed" "$state" --resume
    kel_wait_for_screen "$KEL_WORK/$name.screen"
    local answer
    answer=$(sed -n "$((lines + 1))p" "$golden")
    finish "$name-resumed" "$state" $((lines + 1)) "${answer#"$partial"}"
    [ "$stop" = window ] || [ "$stop" = xkill ] || [ "$stop" = destroyed ] || cmp "$KEL_KEPT" "$golden" || kel_fail "$name: the kept game is not the keys typed"
}

stop_case setup 4 Maxi esc
stop_case move 11 "" kill
stop_case share 26 - hup
stop_case pause 7 "" pause
stop_case merger 54 "" window
stop_case lost 30 "" xkill
stop_case destroyed 20 "" destroyed

# A game stopped at a move prompt is resumed in the window when there is no terminal (the
# desktop's "Continue the last game", in a session of its own), whatever display it began
# on: a journal made by hand, one begun in the window, one begun in the terminal. A plain
# start there asks in the window, and Y goes on in it.
for began in none window text plain; do
    state="$KEL_WORK/state-window-$began"
    mkdir -p "$state/kelvaranthos"
    head -n 11 "$golden" >"$state/kelvaranthos/unfinished.keys"
    case $began in
    window | text) echo "$began" >"$state/kelvaranthos/unfinished.keys.display" ;;
    plain) echo text >"$state/kelvaranthos/unfinished.keys.display" ;;
    esac
    resume=--resume
    [ "$began" != plain ] || resume=
    DISPLAY=$display XDG_STATE_HOME="$state" setsid "$program" $resume --scale 1 --mute \
        </dev/null >"$KEL_WORK/window.log" 2>&1 &
    game=$!
    window=$(DISPLAY=$display kel_wait_window)
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
    DISPLAY=$display xdotool windowfocus --sync "$window"
    if [ "$began" = plain ]; then
        question() {
            DISPLAY=$display kel_shot "$KEL_WORK/shot.png"
            kel_frame "$KEL_WORK/shot.png" "$X" "$Y" 1 "$KEL_WORK/frame.png"
            kel_expect_text "$KEL_WORK/frame.png" 1 0 "Continue it (Y/n) ?" "$glyphs"
        }
        kel_retry "$KEL_WAIT" 0.2 question
        DISPLAY=$display xdotool key y Return
    fi
    kel_retry "$KEL_WAIT" 0.2 look
    kel_expect_text "$KEL_WORK/frame.png" 14 0 "Cy, here are your legal moves for this turn" "$glyphs"
    kel_expect_text "$KEL_WORK/frame.png" 10 11 "8  .  .  .  .  .  .  .  .  .  A  A  ." "$glyphs"
    DISPLAY=$display xdotool key Escape
    wait "$game" || kel_fail "$began: the game resumed in the window ended with status $?"
    grep -qxF "$(saved "$state")" "$KEL_WORK/window.log" ||
        kel_fail "$began: the game resumed in the window is not saved: $(cat "$KEL_WORK/window.log")"
done

# Esc during the pause before the first move (about three seconds) ends the game at once:
# the pause reads no keys, and once took its full length before the Esc was seen.
kel_game pause-esc "$KEL_WORK/state-pause-esc"
kel_type_lines "$golden" 1 7
kel_wait_screen 'Now I will decide who goes first'
started=$(date +%s%N)
kel_keys Escape
[ "$(kel_status pause-esc)" = 0 ] || kel_fail "pause-esc: the game did not end with status 0"
waited=$((($(date +%s%N) - started) / 1000000))
[ "$waited" -lt 2000 ] || kel_fail "Esc during a pause took $waited ms to end the game"
kel_screen | grep -qx Break || kel_fail "Esc during a pause did not break the game"

# A game begun with --text and switched to the window with Tab Tab comes back in the
# window, even when --resume is given no --text; Tab Tab then takes it to the terminal.
state="$KEL_WORK/state-tabbed"
KEL_GAME_DISPLAY=$display kel_game tabbed "$state" --text --scale 1
kel_type_lines "$golden" 1 11
kel_wait_for_screen "$KEL_WORK/move.screen"
kel_keys Tab Tab
DISPLAY=$display "$close_window" "$(DISPLAY=$display kel_wait_window)"
[ "$(kel_status tabbed)" = 0 ] || kel_fail "tabbed: the game did not end with status 0"
KEL_GAME_DISPLAY=$display kel_game tabbed-resumed "$state" --resume --scale 1
window=$(DISPLAY=$display kel_wait_window)
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
kel_retry "$KEL_WAIT" 0.2 look
DISPLAY=$display xdotool windowfocus --sync "$window"
DISPLAY=$display xdotool key Tab Tab
kel_wait_for_screen "$KEL_WORK/move.screen"
kel_keys Escape
[ "$(kel_status tabbed-resumed)" = 0 ] || kel_fail "tabbed-resumed: the game did not end with status 0"

# At the final standings the game has ended by its rules: Esc, or the window's close after
# Tab Tab, keeps it with the finished games and says nothing of resuming.
for stop in esc window; do
    state="$KEL_WORK/state-end-$stop"
    mkdir -p "$state/kelvaranthos"
    head -n $((last - 1)) "$golden" >"$state/kelvaranthos/unfinished.keys"
    if [ "$stop" = esc ]; then
        kel_game "end-$stop" "$state" --resume
        kel_wait_for_screen "$KEL_WORK/final.screen"
        kel_keys Escape
    else
        KEL_GAME_DISPLAY=$display kel_game "end-$stop" "$state" --resume --text
        kel_wait_for_screen "$KEL_WORK/final.screen"
        kel_keys Tab Tab
        DISPLAY=$display "$close_window" "$(DISPLAY=$display kel_wait_window)"
    fi
    [ "$(kel_status "end-$stop")" = 0 ] || kel_fail "end-$stop: status $(cat "$KEL_WORK/end-$stop.status")"
    kept=$(cd "$state/kelvaranthos/games" 2>/dev/null && ls)
    [[ $kept =~ ^[0-9]{8}-[0-9]{6}\.keys$ ]] && [ ! -e "$state/kelvaranthos/unfinished.keys" ] &&
        cmp -s <(head -n $((last - 1)) "$state/kelvaranthos/games/$kept") <(head -n $((last - 1)) "$golden") &&
        [ ! -s "$KEL_WORK/end-$stop.log" ] ||
        kel_fail "end-$stop: kept $kept; the game says: $(cat "$KEL_WORK/end-$stop.log")"
done

# A plain start with an unfinished game asks before the title. Y continues it where it
# stopped; N moves it aside, says where, and starts a new game; --resume FILE continues
# the one moved aside.
ask="$KEL_WORK/state-ask"
asked="An unfinished game from 18 Dec 21:40 (Bo, Maximilian, Cy, Di; move 4 of 48)."
{ head -n 11 "$golden"; printf '\\-\n'; } >"$KEL_WORK/ask.keys"
kel_expected_screen "$KEL_WORK/ask.keys" "$KEL_WORK/ask.screen"
stopped_game() {
    mkdir -p "$ask/kelvaranthos"
    head -n 11 "$golden" >"$ask/kelvaranthos/unfinished.keys"
    touch -d '2026-12-18 21:40' "$ask/kelvaranthos/unfinished.keys"
}
stopped_game
kel_game ask-yes "$ask"
kel_wait_row 0 "$asked"
kel_wait_row 1 "Continue it (Y/n) ?"
kel_keys y Enter
kel_wait_for_screen "$KEL_WORK/ask.screen"
kel_keys Escape
[ "$(kel_status ask-yes)" = 0 ] && grep -qxF "$(saved "$ask" "--text ")" "$KEL_WORK/ask-yes.log" &&
    cmp -s "$ask/kelvaranthos/unfinished.keys" <(head -n 11 "$golden") && [ ! -e "$ask/kelvaranthos/games" ] ||
    kel_fail "Y did not continue the game: $(cat "$KEL_WORK/ask-yes.log")"

stopped_game
aside="$ask/kelvaranthos/games/20261218-214000-unfinished.keys"
kel_game ask-no "$ask"
kel_wait_row 0 "$asked"
kel_keys n Enter
kel_wait_row 2 "It is kept in $ask/kelvaranthos/games as"
kel_wait_row 3 "20261218-214000-unfinished.keys:"
kel_wait_screen "^kelvaranthos --text --resume $ask/"
kel_keys Enter
kel_wait_row 4 "$KEL_SEED_PROMPT"
kel_keys Escape
[ "$(kel_status ask-no)" = 0 ] && cmp -s "$aside" <(head -n 11 "$golden") &&
    [ ! -e "$ask/kelvaranthos/unfinished.keys" ] &&
    grep -qxF "kelvaranthos: the unfinished game was moved aside to $aside" "$KEL_WORK/ask-no.log" ||
    kel_fail "N did not move the game aside: $(cat "$KEL_WORK/ask-no.log")"
kel_game ask-file "$ask" --text --resume "$aside"
kel_wait_for_screen "$KEL_WORK/ask.screen"
kel_keys Escape
# Begun in the terminal as it goes on, by --text: its mark says so, for the next --resume.
[ "$(kel_status ask-file)" = 0 ] && [ ! -e "$aside" ] &&
    [ "$(cat "$ask/kelvaranthos/unfinished.keys.display")" = text ] &&
    cmp -s "$ask/kelvaranthos/unfinished.keys" <(head -n 11 "$golden") ||
    kel_fail "--resume FILE did not continue the game moved aside: $(cat "$KEL_WORK/ask-file.log")"

# A stored game whose own keys end it is not offered: it is kept at once, under the time of
# its last key, before the new game's first key; with the finished games when the rules ended
# it, set aside (to be continued by name) when an Esc among its keys did.
ended="$KEL_WORK/state-ended"
{ head -n 2 "$golden"; printf '\\e\n'; sed -n 3,11p "$golden"; } >"$KEL_WORK/ended.keys"
for case in "$KEL_WORK/ended.keys 20261218-214000-unfinished.keys" \
    "$golden 20261218-214000.keys"; do
    read -r keys name <<<"$case"
    rm -rf "$ended" && mkdir -p "$ended/kelvaranthos"
    cp "$keys" "$ended/kelvaranthos/unfinished.keys"
    touch -d '2026-12-18 21:40' "$ended/kelvaranthos/unfinished.keys"
    kel_game ask-ended "$ended"
    kel_wait_row 4 "$KEL_SEED_PROMPT"
    kel_screen | grep -q "Continue it" && kel_fail "$name: a game that had ended among its keys was offered"
    cmp -s "$ended/kelvaranthos/games/$name" "$keys" && [ ! -e "$ended/kelvaranthos/unfinished.keys" ] ||
        kel_fail "$name: the ended game is not kept at once: $(ls -R "$ended")"
    kel_keys Escape
    [ "$(kel_status ask-ended)" = 0 ] || kel_fail "$name: status $(cat "$KEL_WORK/ask-ended.status")"
done
grep -qxF "kelvaranthos: the game in $ended/kelvaranthos/unfinished.keys had ended: it is kept as $ended/kelvaranthos/games/20261218-214000.keys" \
    "$KEL_WORK/ask-ended.log" || kel_fail "the finished game kept is not said: $(cat "$KEL_WORK/ask-ended.log")"

# A large journal (3 MB of answers the game asks again) says how far its replay has got
# while it is read, and then goes on at its prompt.
big="$KEL_WORK/state-big"
mkdir -p "$big/kelvaranthos"
awk 'BEGIN { print 999; for (i = 0; i < 1500000; i++) print 9 }' >"$big/kelvaranthos/unfinished.keys"
kel_game big "$big" --resume
kel_wait_screen '^Reading the journal: [0-9]+% of 3000004 keys$' 60
kel_wait_screen '^How many players' 120
kel_keys Escape
[ "$(kel_status big)" = 0 ] || kel_fail "big: status $(cat "$KEL_WORK/big.status")"

# Nor is one of nothing but Tabs: nothing was played.
tabs="$KEL_WORK/state-tabs"
mkdir -p "$tabs/kelvaranthos"
printf '\\t\\t' >"$tabs/kelvaranthos/unfinished.keys"
kel_game ask-tabs "$tabs"
kel_wait_row 4 "$KEL_SEED_PROMPT"
kel_screen | grep -q "Continue it" && kel_fail "a game of nothing but Tabs was offered"
kel_keys Escape
[ "$(kel_status ask-tabs)" = 0 ] || kel_fail "ask-tabs: status $(cat "$KEL_WORK/ask-tabs.status")"

# Without a terminal (the desktop's "Continue the last game") --resume says in the window
# why it cannot go on; Esc closes it with the status of the refusal.
DISPLAY=$display XDG_STATE_HOME="$KEL_WORK/state-none" "$program" --resume --scale 1 --mute \
    </dev/null >/dev/null 2>"$KEL_WORK/none.log" &
game=$!
window=$(DISPLAY=$display kel_wait_window)
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
refusal() {
    DISPLAY=$display kel_shot "$KEL_WORK/shot.png"
    kel_frame "$KEL_WORK/shot.png" "$X" "$Y" 1 "$KEL_WORK/frame.png"
    kel_expect_text "$KEL_WORK/frame.png" 0 0 "The last game cannot be continued:" "$glyphs"
}
kel_retry "$KEL_WAIT" 0.2 refusal
kel_expect_text "$KEL_WORK/frame.png" 2 0 "kelvaranthos: there is no unfinished game to resume" "$glyphs"
DISPLAY=$display xdotool windowfocus --sync "$window"
DISPLAY=$display xdotool key Escape
status=0
wait "$game" || status=$?
[ "$status" = 1 ] || kel_fail "the refusal in the window ended with status $status"

# The same game played through without a stop.
kel_game whole "$KEL_WORK/state-whole"
kel_wait_row 4 "$KEL_SEED_PROMPT"
finish whole "$KEL_WORK/state-whole" 1 "$(head -n 1 "$golden")"
cmp "$KEL_KEPT" "$golden" || kel_fail "the journal of the whole game is not the keys typed"
echo "resume test passed"
