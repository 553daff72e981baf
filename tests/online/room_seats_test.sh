#!/usr/bin/env bash
# The seats of a room: a seat's key is kept in a state folder whose parents are not made yet;
# where it cannot be kept the player is asked before the seat is claimed; and once the game
# of three has read its number of players, a fourth --join finds no seat and watches, and
# says so with the room's real server.
# Usage: room_seats_test.sh KELVARANTHOS
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1

kel_golden_screens
kel_nats_start
kel_client a --online "$KEL_SERVER"
kel_wait_said a '^Room ' "make a room"
code=$(sed -n 's/^Room \([A-Z0-9-]*\),.*/\1/p' "$KEL_WORK/a.err" | head -1)

# b's state folder and its parents are missing: they are made, and the seat's key is kept.
KEL_CLIENT_STATE=$KEL_WORK/b/not/made/yet kel_client b --join "$code@$KEL_SERVER"
kel_wait_seat b 2
[ -s "$KEL_WORK/b/not/made/yet/kelvaranthos/rooms/${code/-/}.seed" ] ||
    kel_fail "the seat's key is not kept where its folder's parents were missing"

# Under a file no folder can be made: e is asked and says no, c is asked and goes on.
: >"$KEL_WORK/a-file"
KEL_CLIENT_STATE=$KEL_WORK/a-file/state kel_client e --join "$code@$KEL_SERVER"
kel_wait_said e "could not be taken again after the program ends: cannot make the folder .*go on (y/N)?" \
    "ask whether to go on without a kept key"
kel_type e n
kel_wait_said e "no seat taken" "leave the room when told not to go on"
KEL_CLIENT_STATE=$KEL_WORK/a-file/state kel_client c --join "$code@$KEL_SERVER"
kel_wait_said c "go on (y/N)?" "ask whether to go on without a kept key"
kel_type c y
kel_wait_said c "Room .*, seat 3\." "take seat 3"
grep -q "seat 2" "$KEL_WORK/e.err" && kel_fail "e claimed a seat after saying no"

kel_client w --watch "$code@$KEL_SERVER"
KEL_CLIENTS="a b c w"
# The set-up and the three names: the game knows it has three players.
kel_play_golden 1 6
kel_wait_golden a 7
kel_client d --join "$code@$KEL_SERVER"
kel_wait_said d "^Room $code is full: watching it (--watch $code@$KEL_SERVER)" \
    "say that the room is full, with its server"
kel_wait_golden d 7
kel_pane d | grep -q "the room is full: you are watching" || kel_fail "d's status does not say it watches"
grep -q "SERVER" "$KEL_WORK/d.err" && kel_fail "a literal SERVER in d's message"
echo "PASS: seats of a room: keys kept under missing folders or asked for, no seat beyond the players"
