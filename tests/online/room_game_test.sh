#!/usr/bin/env bash
# A golden game played in a room by three clients at once, each in its own terminal typing
# only its own seat's lines, and followed by a watcher: at every prompt every one of them
# shows the golden transcript's screen, to the final standings.
# Usage: room_game_test.sh KELVARANTHOS
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1

kel_start_room
code=$KEL_CODE
kel_wait_golden a 1
# The status line of the maker names the room and the line friends type.
kel_pane a | grep -q "^room $code: your turn" || kel_fail "the maker is not told it is his turn"
kel_pane a | grep -q "join $code@$KEL_SERVER" || kel_fail "the maker is not shown the line to join"
kel_pane b | grep -q "^room $code: waiting for seat 1" || kel_fail "a friend does not see whose turn it is"

last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 $((last - 2))
# The seats' names once the turns go round, at the last move's prompt (the final standings'
# pauses come after it).
kel_wait_golden w $((last - 1))
kel_retry "$KEL_WAIT" 0.1 bash -c "tmux -L '$KEL_TMUX' capture-pane -t kel:w -p |
    grep -Eq '^room $code: waiting for (Ann|Bob|Cy)\$'" || kel_fail "the watcher is not told whose turn it is"
kel_play_golden $((last - 1)) $((last - 1))

# The keys each seat's program read, kept for --replay, are the golden game's; the watcher
# leaves the last screen with his Return too.
kel_end_golden "$code" a b c
kel_type w ""
kel_retry "$KEL_WAIT" 0.2 kel_pane_dead w
for client in $KEL_CLIENTS; do
    grep -q "room $code" "$KEL_WORK/$client.err" || grep -qi "room" "$KEL_WORK/$client.err" ||
        kel_fail "$client said nothing of the room"
done
echo "PASS: a golden game in a room of three clients and a watcher"
