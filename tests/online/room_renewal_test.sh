#!/usr/bin/env bash
# Users that expire in the middle of a game: the server closes a client's link when the user
# it was minted expires, and the client, asking the gate for a new user as it links again,
# goes on. Here the gate mints users of 6 s (a day on a real server), so that every client's
# expires several times before the golden game's end.
# Usage: room_renewal_test.sh KELVARANTHOS
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
export KEL_GATE_USER_SECONDS=6 KEL_NATS_DEBUG=1

kel_start_room
began=$SECONDS
# Halfway, the game waits until every user minted at the start has expired twice.
outlive() {
    if [ "$1" = 12 ]; then
        while [ $((SECONDS - began)) -lt 14 ]; do sleep 0.2; done
    fi
}
last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 $((last - 1)) outlive
kel_end_golden "$KEL_CODE" a b c
expired=$(grep -c "Client connection closed: Authentication Expired" "$KEL_WORK/server.log" || true)
[ "$expired" -ge 8 ] || kel_fail "the server closed $expired links of expired users, not every client's twice"
echo "PASS: a golden game through $expired expiries of its clients' users"
