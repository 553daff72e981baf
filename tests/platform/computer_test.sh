#!/usr/bin/env bash
# A game with computer seats, stopped by kill -9 while the computer types, is resumed and
# plays on to its end. Two computer seats play the game the people set up; the game is
# killed in the middle of the first computer's name, its journal holding the name's first
# keys and the seats beside it. `--resume` (at another pace) types the rest of the name and
# the whole game after it, and the game kept at its end holds the same keys as the game that
# the transcript tool plays with the same seats, and shows the same last screen; the
# terminal's title says what the computer did in its last turn.
. "$(dirname "$0")/journal_lib.sh"
state="$KEL_WORK/state"
folder="$state/kelvaranthos"
printf '808\n2\nn\n' >"$KEL_WORK/people.keys"
"$transcript" --computer 2:easy --journal "$KEL_WORK/expected.keys" "$KEL_WORK/people.keys" \
    >"$KEL_WORK/expected.transcript" || kel_fail "the transcript tool failed"
tail -n 25 "$KEL_WORK/expected.transcript" >"$KEL_WORK/final.screen"

kel_game stopped "$state" --computer 2:easy --pace slow
kel_wait_row 4 "$KEL_SEED_PROMPT"
kel_type_lines "$KEL_WORK/people.keys" 1 3
kel_wait_screen '^Player +1 +what is your name  \? .'
kill -KILL "$(cat "$KEL_WORK/stopped.pid")"
kel_status stopped >/dev/null

journal="$folder/unfinished.keys"
[ -s "$journal" ] || kel_fail "no unfinished game"
last=$(tail -n 1 "$journal")
[ -n "$(tail -c 1 "$journal" | tr -d '\n')" ] && [ "$(wc -l <"$journal")" = 3 ] ||
    kel_fail "the game was not stopped in the middle of the computer's name: $(cat "$journal")"
expectedName=$(sed -n 4p "$KEL_WORK/expected.keys")
[ "${expectedName#"$last"}" != "$expectedName" ] ||
    kel_fail "the journal's last line \"$last\" does not begin the computer's name \"$expectedName\""
[ "$(cat "$folder/unfinished.keys.seats")" = 2:easy ] ||
    kel_fail "the seats kept beside the journal are \"$(cat "$folder/unfinished.keys.seats")\""

kel_game resumed "$state" --resume --pace fast
kel_wait_for_screen "$KEL_WORK/final.screen" 120
# What the computer did in its last turn stays said outside the screen: in the title of a
# terminal with no row to spare.
title=$(tmux -L "$KEL_TMUX" display-message -p -t kel:0.0 '#{pane_title}')
[[ $title =~ ^(Pip|Tam):\ [1-9][A-L](,\ (bought|sold)\ [0-9]+\ [A-Z][a-z]+)*$ ]] ||
    kel_fail "the terminal's title at the end is \"$title\""
kel_keys Enter
[ "$(kel_status resumed)" = 0 ] || kel_fail "the resumed game did not end with status 0"
[ ! -s "$KEL_WORK/resumed.log" ] || kel_fail "the finished game says: $(cat "$KEL_WORK/resumed.log")"
[ ! -e "$journal" ] && [ ! -e "$folder/unfinished.keys.seats" ] ||
    kel_fail "the finished game left its journal or its seats: $(ls "$folder")"
kept=$(cd "$folder/games" && ls)
[[ $kept =~ ^[0-9]{8}-[0-9]{6}\.keys$ ]] || kel_fail "the games kept are: $kept"
{ cat "$KEL_WORK/expected.keys"; echo; } | cmp - "$folder/games/$kept" ||
    kel_fail "the kept game is not the keys of the same seats: $(diff "$KEL_WORK/expected.keys" "$folder/games/$kept" | head)"
echo "computer test passed"
