#!/usr/bin/env bash
# A stranger on the room server (tests/online/tools/RoomAttack.cpp, a raw NATS client that
# connects as any client may, a user minted for a key of his own) tries what the project's
# configuration, its keeper and the rooms' seal refuse, while three clients and a watcher play
# the golden game: to learn the room's code or read its lines by a consumer of every room, by
# reading every inbox (or every subject, or another's inboxes) or by hearing every room's
# beats (he hears, but nothing that tells), to forge a beat of who is in the room (on its
# presence subject, or through the gate with a key of his own), to make the streams of rooms
# first (one with roll-ups allowed) before the keeper has made them, to change their rules,
# purge them, delete a line or a stream, make a durable consumer, cut the room with a roll-up, delete the
# players' consumers and feed their inboxes forged heartbeats, flood the room's subject with
# junk or write into it through the gate with a key of his own, go beyond a user's bounds
# (subscriptions, a message's size), make more consumers than a client needs or of kinds no
# client makes (a durable, one that waits a day for its reader, one delivering into the rooms'
# beats, a pull consumer nobody pulls on), ask for users by the hundred and connect as a user
# minted for another's key. Every try is refused or harmless, and the game ends on the golden's
# standings; one who holds the code floods the room through the gate, and the players are
# told, and more than the room's rate of his lines is refused. Then a server with no streams
# of rooms, or one whose last stream was made with other rules (by its own keeper's user): the
# program refuses to play there.
# Usage: room_hostile_test.sh KELVARANTHOS KEL_ROOM_INJECT KEL_ROOM_ATTACK
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
INJECT=$2
ATTACK=$3

attack() {
    "$ATTACK" "$KEL_SERVER" "$@" >>"$KEL_WORK/attacks.log" 2>&1 ||
        kel_fail "the stranger's $1 was not refused: $(cat "$KEL_WORK/attacks.log")"
}

# A fresh server: the stranger comes before the keeper.
KEL_NO_KEEPER=1 kel_nats_start
attack make-stream player "$KEL_WORK/server/keeper"
kel_nats_stop
kel_start_room
code=$KEL_CODE

attacked=""
reader=""
flooded=""
stranger() {
    if [ "$1" -ge 20 ] && [ -z "$attacked" ]; then
        local client
        for client in $KEL_CLIENTS; do
            kel_wait_golden "$client" "$1"
        done
        attack stream-rules
        attack rollup "$code"
        attack wildcard "$code"
        attack beats "$code"
        # More consumers than a client needs, and of kinds no client makes: the gate's sweep
        # deletes them within seconds, the players' own are left alone.
        attack consumers 50
        # Reads the inboxes while the game goes on, then attacks what it saw.
        attack inboxes 3 "$code" &
        reader=$!
        attacked=$1
    elif [ -n "$reader" ] && [ "$1" -ge $((attacked + 8)) ]; then
        wait "$reader" || kel_fail "the stranger's attack on the inboxes was not refused"
        reader=""
        grep -q "^refused: a subscription to _INBOX.>" "$KEL_WORK/attacks.log" &&
            grep -q "^read 0 messages of others" "$KEL_WORK/attacks.log" ||
            kel_fail "the stranger's reading of the inboxes: $(cat "$KEL_WORK/attacks.log")"
        # A user's bounds: more subscriptions than a client needs, a message larger than a line.
        attack limits
        # A flood of junk on the room's subject, and through the gate without the room's key:
        # refused. One who holds the code floods through the gate: the players are told, and
        # the game goes on.
        local client deadline=$((SECONDS + KEL_WAIT))
        for client in $KEL_CLIENTS; do
            kel_wait_golden "$client" "$1"
        done
        attack flood "$code" 5000
        "$INJECT" "$KEL_SERVER" "$code" flood 300 >/dev/null || kel_fail "no flood of one with the code"
        for client in $KEL_CLIENTS; do
            until kel_pane "$client" | tail -2 | grep -q "someone floods this room: [0-9]* lines"; do
                [ "$SECONDS" -lt "$deadline" ] || kel_fail "$client does not say the room is flooded: $(kel_pane "$client" | tail -2)"
                sleep 0.1
            done
        done
        flooded=$1
    fi
}

last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 $((last - 1)) stranger
[ -n "$attacked" ] && [ -n "$flooded" ] || kel_fail "the game had no place for the stranger"
for client in $KEL_CLIENTS; do
    kel_wait_golden "$client" "$last"
done
# A room's rate is the gate's, whichever of its links a line comes by: one who holds the code
# and sends 3000 lines at once has at most the burst and the rate's lines kept for the time
# until the last answer (a second's spare).
"$ATTACK" "$KEL_SERVER" burst "$code" 3000 >"$KEL_WORK/rate" 2>&1 || kel_fail "no burst of 3000: $(cat "$KEL_WORK/rate")"
read -r kept answered ms < <(sed -n 's/^kept \([0-9]*\) of 3000 (\([0-9]*\) answered) in \([0-9]*\) ms$/\1 \2 \3/p' "$KEL_WORK/rate")
[ -n "$kept" ] && [ "$answered" -gt 0 ] && [ "$kept" -le $((1000 + 200 * (ms / 1000 + 1))) ] ||
    kel_fail "the gate kept more than its rate allows: $(cat "$KEL_WORK/rate")"
echo "the gate kept $kept of 3000 lines in $ms ms"
# Users asked for by the hundred, and a user minted for another's key: refused, useless.
attack mint 300
kel_nats_stop

# A server whose streams the keeper's user made, the last with other rules: not played on.
# Players' users are minted there all the same (by the tests' own minting service, for the
# keeper's would mend the rules).
unset KEL_NATS_PORT
KEL_WORK=$KEL_WORK/other KEL_NO_KEEPER=1 kel_nats_start
"$ATTACK" "$KEL_SERVER" mint-only "$KEL_WORK/other/server/keeper" 120 >"$KEL_WORK/mint.out" 2>&1 &
minter=$!
until grep -q minting "$KEL_WORK/mint.out"; do
    kill -0 "$minter" 2>/dev/null || kel_fail "no minting service: $(cat "$KEL_WORK/mint.out")"
    sleep 0.1
done
status=0
XDG_STATE_HOME="$KEL_WORK/x" "$KEL_PROGRAM" --text --online "$KEL_SERVER" </dev/null \
    >"$KEL_WORK/x.out" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "keeps no rooms" "$KEL_WORK/x.out" ||
    kel_fail "a server without the stream of rooms: $status $(cat "$KEL_WORK/x.out")"
"$ATTACK" "$KEL_SERVER" make-stream keeper "$KEL_WORK/other/server/keeper" >>"$KEL_WORK/attacks.log" 2>&1 ||
    true # made, as it should be for the keeper's user
status=0
XDG_STATE_HOME="$KEL_WORK/x" "$KEL_PROGRAM" --text --online "$KEL_SERVER" </dev/null \
    >"$KEL_WORK/x.out" 2>&1 || status=$?
# Every stream is checked: the keeper's user made all of them, the last alone with roll-ups.
[ "$status" = 1 ] && grep -q "by other rules than this program's (allow_rollup_hdrs of KELVARANTHOS_ROOMS_F)" "$KEL_WORK/x.out" ||
    kel_fail "a stream of other rules was played on: $status $(cat "$KEL_WORK/x.out")"
kill "$minter" 2>/dev/null || true
wait "$minter" 2>/dev/null || true
echo "PASS: the stranger's tries at line $attacked refused, the game played to its end"
