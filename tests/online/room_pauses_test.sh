#!/usr/bin/env bash
# The game's own pause in a room, after "Cy is the first player to move": the status rows say
# that the game goes on (not "waiting for Cy" as at the prompt before), and the line Ann types
# during the pause waits for her own next prompt, after Cy's, as keys typed during a pause wait
# for the next line in a local game; the golden game goes on to its screens.
# Usage: room_pauses_test.sh KELVARANTHOS
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1

kel_start_room
code=$KEL_CODE
# The names, Cy's last; his line starts the pause.
kel_play_golden 1 5
for client in $KEL_CLIENTS; do kel_wait_golden "$client" 6; done
kel_type c "$(kel_golden_line 6)"
kel_retry "$KEL_WAIT" 0.05 bash -c "tmux -L '$KEL_TMUX' capture-pane -t kel:a -p | grep -q 'is the first player to move'"
# Cy moves first (line 7), then Ann (line 8): she types her move while the game pauses.
kel_golden_owner 7
[ "$KEL_OWNER" = c ] || kel_fail "the golden game's first mover is not Cy"
kel_golden_owner 8
[ "$KEL_OWNER" = a ] || kel_fail "the golden game's second mover is not Ann"
kel_type a "$(kel_golden_line 8)"
for client in a w; do
    kel_pane "$client" | sed -n 26p | grep -q "^room $code: the game goes on" ||
        kel_fail "$client's status during the pause: $(kel_pane "$client" | sed -n 26p)"
done
kel_pane a | grep -q 'is the first player to move' || kel_fail "the pause was over before Ann typed"

# Cy's move; then Ann's, typed already.
for client in $KEL_CLIENTS; do kel_wait_golden "$client" 7; done
kel_type c "$(kel_golden_line 7)"
for client in $KEL_CLIENTS; do kel_wait_golden "$client" 9; done
kel_play_golden 9 14
echo "PASS: the status during the pause, and Ann's line typed during it played at her prompt"
