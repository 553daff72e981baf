#!/usr/bin/env bash
# A room whose maker's program also plays the last seat as the computer: the two people type
# only their own seats' lines of a game recorded with the same seats, the maker's program
# leaves midway and joins again (taking the computer's seat back with its kept key), and both
# clients end on the final standings of the whole recorded game.
# Usage: room_computer_test.sh KELVARANTHOS AUTOPLAY TRANSCRIPT
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
KEL_GOLDEN=$KEL_WORK/game
"$2" --seed 42 --names Ann,Bob --computer 1:easy --people-keys "$KEL_WORK/people.keys" \
    >"$KEL_GOLDEN.keys" || kel_fail "the autoplay tool failed"
"$3" "$KEL_GOLDEN.keys" >"$KEL_GOLDEN.expected" || kel_fail "the transcript tool failed"
kel_golden_screens

kel_nats_start
kel_client a --online "$KEL_SERVER" --computer 1:easy --pace instant
kel_wait_said a '^Room ' "make a room"
code=$(sed -n 's/^Room \([A-Z0-9-]*\),.*/\1/p' "$KEL_WORK/a.err" | head -1)
kel_client b --join "$code@$KEL_SERVER"
kel_wait_seat b 2
KEL_CLIENTS="a b"

# The third player is the computer's, Pip, whose lines nobody types.
KEL_THIRD=Pip
KEL_THIRD_OWNER=computer

last=$(grep -c '' "$KEL_GOLDEN.keys")
people=0
rejoined=""
for ((n = 1; n < last; ++n)); do
    kel_golden_owner "$n"
    [ "$KEL_OWNER" = computer ] && continue
    for client in $KEL_CLIENTS; do
        kel_wait_golden "$client" "$n"
    done
    if [ "$KEL_OWNER" = b ] && [ "$n" -gt $((last / 2)) ] && [ -z "$rejoined" ]; then
        # The maker's program is killed at Bob's prompt and joins again.
        tmux -L "$KEL_TMUX" kill-window -t kel:a
        mv "$KEL_WORK/a.err" "$KEL_WORK/a.first.err"
        kel_client a --join "$code@$KEL_SERVER" --pace instant
        kel_wait_seat a 1
        kel_wait_golden a "$n"
        rejoined=$n
    fi
    people=$((people + 1))
    line=$(sed -n "${people}p" "$KEL_WORK/people.keys")
    [ "$line" = "$(kel_golden_line "$n")" ] ||
        kel_fail "line $n of the game is not the people's line $people"
    kel_type "$KEL_OWNER" "$line"
done
[ -n "$rejoined" ] || kel_fail "the maker never left and joined again"
# The computer played on after the maker came back.
KEL_OWNER=b
for ((n = rejoined + 1; n < last; ++n)); do
    kel_golden_owner "$n"
    [ "$KEL_OWNER" = computer ] && break
done
[ "$KEL_OWNER" = computer ] || kel_fail "the computer has no line after the maker came back"
[ $((people + 1)) -eq "$(grep -c '' "$KEL_WORK/people.keys")" ] ||
    kel_fail "the people typed $people lines, not all but the last of theirs"

for client in $KEL_CLIENTS; do
    kel_wait_golden "$client" "$last"
    grep -q "The game is over - here are the final standings" "$KEL_WORK/$client.rows" ||
        kel_fail "$client is not at the final standings"
    kel_type "$client" ""
done
for client in $KEL_CLIENTS; do
    kel_retry "$KEL_WAIT" 0.2 kel_pane_dead "$client"
done
# Seat 3's lines are the computer's, signed with a key the maker's program keeps like its own.
seeds=$KEL_WORK/a/kelvaranthos/rooms
[ "$(stat -c %a "$seeds/${code/-/}.seat3.seed")" = 600 ] ||
    kel_fail "the computer's seat key is not kept 0600"
cmp -s "$KEL_GOLDEN.keys" "$KEL_WORK/b/kelvaranthos/rooms/${code/-/}.keys" ||
    kel_fail "b's key file of the room is not the whole game's"
echo "PASS: a room with a computer's seat played by its maker's program"
