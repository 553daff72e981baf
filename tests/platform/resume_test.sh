#!/usr/bin/env bash
# A game stopped anywhere is resumed on the screen where it stopped. The four-player golden
# game is stopped during the set-up, at a move prompt, in the middle of a share order,
# during the pause before the first move and after a merger announcement, by Esc,
# kill -9, SIGHUP and the window's close; `--resume` shows the same screen as before the
# stop (after the pause: the prompt that follows it), and the rest of the golden's keys
# end the game on its final standings. The finished game is kept in games/ as the keys
# that were typed, and the transcript tool turns it into the golden's transcript, as it
# does the journal of the same game played through without a stop. Without a terminal the
# game is resumed in its window.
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

    if [ "$stop" = window ]; then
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
    esac
    status=$(kel_status "$name")
    case $stop in
    esc) [ "$status" = 0 ] && grep -qxF "$(saved "$state" "--text ")" "$KEL_WORK/$name.log" ||
        kel_fail "$name: status $status, and no line that the game is saved: $(cat "$KEL_WORK/$name.log")" ;;
    window) [ "$status" = 0 ] && grep -qxF "$(saved "$state")" "$KEL_WORK/$name.log" ||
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
    [ "$stop" = window ] || cmp "$KEL_KEPT" "$golden" || kel_fail "$name: the kept game is not the keys typed"
}

stop_case setup 4 Maxi esc
stop_case move 11 "" kill
stop_case share 26 - hup
stop_case pause 7 "" pause
stop_case merger 54 "" window

# A game stopped at a move prompt is resumed in the window when there is no terminal.
mkdir -p "$KEL_WORK/state-window/kelvaranthos"
head -n 11 "$golden" >"$KEL_WORK/state-window/kelvaranthos/unfinished.keys"
DISPLAY=$display XDG_STATE_HOME="$KEL_WORK/state-window" "$program" --resume --scale 1 --mute \
    </dev/null >"$KEL_WORK/window.log" 2>&1 &
game=$!
window=$(DISPLAY=$display kel_wait_window)
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
look() {
    DISPLAY=$display kel_shot "$KEL_WORK/shot.png"
    kel_frame "$KEL_WORK/shot.png" "$X" "$Y" 1 "$KEL_WORK/frame.png"
    kel_expect_text "$KEL_WORK/frame.png" 18 0 "What is your move ?" "$glyphs"
}
kel_retry "$KEL_WAIT" 0.2 look
kel_expect_text "$KEL_WORK/frame.png" 14 0 "Cy, here are your legal moves for this turn" "$glyphs"
kel_expect_text "$KEL_WORK/frame.png" 10 11 "8  .  .  .  .  .  .  .  .  .  A  A  ." "$glyphs"
DISPLAY=$display xdotool windowfocus --sync "$window"
DISPLAY=$display xdotool key Escape
wait "$game" || kel_fail "the game resumed in the window ended with status $?"
grep -qxF "$(saved "$KEL_WORK/state-window")" "$KEL_WORK/window.log" || kel_fail "the game resumed in the window is not saved"

# The same game played through without a stop.
kel_game whole "$KEL_WORK/state-whole"
kel_wait_row 4 "$KEL_SEED_PROMPT"
finish whole "$KEL_WORK/state-whole" 1 "$(head -n 1 "$golden")"
cmp "$KEL_KEPT" "$golden" || kel_fail "the journal of the whole game is not the keys typed"
echo "resume test passed"
