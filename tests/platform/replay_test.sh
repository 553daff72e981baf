#!/usr/bin/env bash
# --replay plays a recorded game back at a pace that can be watched: in the terminal and
# in the window, the four-player golden game ends on the golden's final screen, which
# stays until a key is pressed; Esc ends a replay early. A replay writes no journal.
# --games lists a folder of three kept games, and --replay last and N pick from it.
. "$(dirname "$0")/journal_lib.sh"
four="$goldens/game_four_players.keys"
kel_golden_screen game_four_players "$(($(wc -l <"$four") + 1))" "$KEL_WORK/end.screen"
state="$KEL_WORK/state"

# Both replays at once: in a window with no terminal, and in a terminal with no display.
kel_xvfb 1024x768x24
XDG_STATE_HOME=$state "$program" --replay "$four" --scale 1 --mute </dev/null >"$KEL_WORK/window.log" 2>&1 &
game=$!

# In the terminal. The 361 keys take 18 seconds at 20 a second: far less means no pace.
started=$SECONDS
kel_game terminal "$state" --replay "$four"
kel_wait_for_screen "$KEL_WORK/end.screen" 120
[ $((SECONDS - started)) -ge 9 ] || kel_fail "the replay took $((SECONDS - started)) seconds"
sleep 1
[ ! -e "$KEL_WORK/terminal.status" ] || kel_fail "the replay did not wait for a key at its end"
kel_keys Space
[ "$(kel_status terminal)" = 0 ] || kel_fail "the replay ended with status $(cat "$KEL_WORK/terminal.status")"

# A folder of three kept games: --games lists them newest first, and --replay N and
# --replay last pick from that list.
kept="$KEL_WORK/kept"
mkdir -p "$kept/kelvaranthos/games"
cp "$four" "$kept/kelvaranthos/games/20261217-100000.keys"
cp "$goldens/game_two_players.keys" "$kept/kelvaranthos/games/20261218-090000.keys"
head -n 11 "$four" >"$kept/kelvaranthos/games/20261218-120000-unfinished.keys"
XDG_STATE_HOME=$kept "$program" --games >"$KEL_WORK/games.out" 2>&1 || kel_fail "--games failed"
diff -u - "$KEL_WORK/games.out" <<EOF || kel_fail "--games lists the games otherwise"
1  18 Dec 2026 12:00  Bo, Maximilian, Cy, Di; move 4 of 48  seed 999  unfinished
    $kept/kelvaranthos/games/20261218-120000-unfinished.keys
2  18 Dec 2026 09:00  Ann, Bob; won by Bob  seed 1  finished
    $kept/kelvaranthos/games/20261218-090000.keys
3  17 Dec 2026 10:00  Bo, Maximilian, Cy, Di; won by Maximilian  seed 999  finished
    $kept/kelvaranthos/games/20261217-100000.keys
EOF
{ head -n 11 "$four"; printf '\\-\n'; } >"$KEL_WORK/last.keys"
kel_expected_screen "$KEL_WORK/last.keys" "$KEL_WORK/last.screen"
kel_game last "$kept" --replay last
kel_wait_for_screen "$KEL_WORK/last.screen"
kel_keys Space
[ "$(kel_status last)" = 0 ] || kel_fail "--replay last ended with status $(cat "$KEL_WORK/last.status")"

# A kept game is read by the journal's rules, whether listed or watched: one with CR LF
# line ends is listed as one that cannot be read, and --replay refuses it rather than take
# each CR for an Enter. A games/ that is a link is said to be one, by --games and --replay.
sed 's/$/\r/' "$four" >"$kept/kelvaranthos/games/20261216-100000.keys"
XDG_STATE_HOME=$kept "$program" --games >"$KEL_WORK/games.out" 2>&1 || kel_fail "--games failed"
grep -qxF "4  16 Dec 2026 10:00  cannot be read  seed -  unfinished" "$KEL_WORK/games.out" ||
    kel_fail "--games lists the CR LF game as: $(sed -n 7p "$KEL_WORK/games.out")"
status=0
XDG_STATE_HOME=$kept "$program" --replay 4 </dev/null >/dev/null 2>"$KEL_WORK/crlf.err" || status=$?
[ "$status" = 2 ] && grep -qxF "$kept/kelvaranthos/games/20261216-100000.keys:1: the line ends with CR LF, which the game never writes" "$KEL_WORK/crlf.err" ||
    kel_fail "--replay of the CR LF game: status $status, $(cat "$KEL_WORK/crlf.err")"
rm "$kept/kelvaranthos/games/20261216-100000.keys"
linked="$KEL_WORK/linked"
mkdir -p "$linked/kelvaranthos"
ln -s "$kept/kelvaranthos/games" "$linked/kelvaranthos/games"
for asked in --games "--replay last"; do
    status=0
    XDG_STATE_HOME=$linked "$program" $asked </dev/null >/dev/null 2>"$KEL_WORK/linked.err" || status=$?
    [ "$status" = 2 ] && grep -qxF "kelvaranthos: $linked/kelvaranthos/games is a symbolic link, which the journal never follows" "$KEL_WORK/linked.err" ||
        kel_fail "$asked with a linked games/: status $status, $(cat "$KEL_WORK/linked.err")"
done

# Esc ends a replay, even one typed during the game's pause before the first move.
kel_game early "$kept" --replay 3
kel_wait_screen 'Now I will decide who goes first'
kel_keys Escape
[ "$(kel_status early)" = 0 ] || kel_fail "Esc ended the replay with status $(cat "$KEL_WORK/early.status")"
kel_screen | grep -qx Break || kel_fail "Esc did not break the replayed game"

# In the window, with no terminal; the window's last screen waits while the terminal's
# replay runs.
window=$(kel_wait_window)
eval "$(xdotool getwindowgeometry --shell "$window")"
look() {
    kel_shot "$KEL_WORK/shot.png"
    kel_frame "$KEL_WORK/shot.png" "$X" "$Y" 1 "$KEL_WORK/frame.png"
    kel_expect_text "$KEL_WORK/frame.png" 4 16 "The game is over - here are the final standings" "$glyphs"
}
kel_retry 120 0.5 look
kel_expect_text "$KEL_WORK/frame.png" 13 0 'Di        $134750                $166294          $301044' "$glyphs"
kel_expect_text "$KEL_WORK/frame.png" 23 0 "Press return to exit?" "$glyphs"
sleep 1
kill -0 "$game" 2>/dev/null || kel_fail "the window did not wait for a key at the end of the replay"
xdotool windowfocus --sync "$window"
xdotool key space
kel_window_gone
wait "$game" || kel_fail "the replay in the window ended with status $?"

[ ! -e "$state/kelvaranthos/unfinished.keys" ] && [ ! -e "$state/kelvaranthos/games" ] ||
    kel_fail "a replay wrote a journal"
echo "replay test passed"
