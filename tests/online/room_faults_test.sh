#!/usr/bin/env bash
# The faults a room survives, all in one golden game played by three clients and a watcher:
# junk bytes, a forged line, a seat the game does not have claimed by a stranger, lines that no
# client can read signed by that seat and by a seat of the game, a digest of one seat that differs from the others' and a line of
# a seat at another seat's prompt written into the room; two clients typing at one prompt, and
# a second program for a seat on its machine; a client killed with kill -9 at its own prompt
# and started again; the server stopped and started again; a program of another version. The
# game still shows the golden's screens at every prompt, to its final standings.
# Usage: room_faults_test.sh KELVARANTHOS KEL_ROOM_INJECT
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
INJECT=$2

kel_start_room
code=$KEL_CODE
seed_b="$KEL_WORK/b/kelvaranthos/rooms/${code/-/}.seed"

# The process of the program in client NAME's window (tmux starts it through sh).
kel_client_pid() {
    local pane
    pane=$(tmux -L "$KEL_TMUX" display-message -p -t "kel:$1" '#{pane_pid}')
    if [ "$(ps -o comm= -p "$pane")" = kelvaranthos ]; then
        echo "$pane"
    else
        ps -o pid= --ppid "$pane" | head -1 | tr -d ' '
    fi
}

all_wait() {
    local client
    for client in $KEL_CLIENTS; do
        kel_wait_golden "$client" "$1"
    done
}

written=""
typed_twice=""
killed=""
restarted=""
faults() {
    local n=$1
    [ "$n" -ge 30 ] || return 0
    if [ -z "$written" ] && [ "$KEL_OWNER" != b ]; then
        all_wait "$n"
        "$INJECT" "$KEL_SERVER" "$code" junk >/dev/null || kel_fail "junk was not written"
        "$INJECT" "$KEL_SERVER" "$code" forged 2 "1A" >/dev/null || kel_fail "no forged line"
        # Bob's own key, signing a move at a prompt that is not his.
        # A digest of Bob's at this prompt that no game has: Ann's and Cy's agree with each
        # other and go on. (Before the next line, which would move the tool's prompt on.)
        "$INJECT" "$KEL_SERVER" "$code" digest "$seed_b" 2 >/dev/null || kel_fail "no digest"
        "$INJECT" "$KEL_SERVER" "$code" seat "$seed_b" 2 "1A" >/dev/null ||
            kel_fail "no line of the wrong seat"
        # A stranger claims seat 4 of the three players' game, and both it and Bob's own key
        # sign lines no client can read (a kind none knows, keys holding an Enter, a digest
        # that is none): they count for nothing, and Bob's are said.
        "$INJECT" "$KEL_SERVER" "$code" claim 4 "$KEL_WORK/stranger.seed" >/dev/null ||
            kel_fail "no claim of seat 4"
        "$INJECT" "$KEL_SERVER" "$code" unreadable "$KEL_WORK/stranger.seed" 4 >/dev/null ||
            kel_fail "no unreadable lines of seat 4"
        "$INJECT" "$KEL_SERVER" "$code" unreadable "$seed_b" 2 >/dev/null ||
            kel_fail "no unreadable lines of seat 2"
        local client deadline=$((SECONDS + KEL_WAIT))
        for client in a c w; do
            until kel_pane "$client" | tail -2 | grep -q "seat 2 sent a line this program cannot read; ignored"; do
                [ "$SECONDS" -lt "$deadline" ] || kel_fail "$client does not say that seat 2's line was ignored: $(kel_pane "$client" | tail -2)"
                sleep 0.1
            done
        done
        written=$n
    elif [ -z "$typed_twice" ] && [ "$n" -ge 45 ] && [ "$KEL_OWNER" != c ]; then
        all_wait "$n"
        kel_type c "9L" # Cy types at another's prompt: it goes nowhere
        # A second program for Bob's seat on Bob's machine is refused.
        local status=0
        XDG_STATE_HOME="$KEL_WORK/b" "$KEL_PROGRAM" --text --join "$code@$KEL_SERVER" \
            </dev/null >"$KEL_WORK/b2.out" 2>&1 || status=$?
        [ "$status" = 1 ] && grep -q "plays this room's seat already" "$KEL_WORK/b2.out" ||
            kel_fail "a second program took Bob's seat: $status $(cat "$KEL_WORK/b2.out")"
        sleep 0.3
        typed_twice=$n
    elif [ -z "$killed" ] && [ "$n" -ge 70 ] && [ "$KEL_OWNER" = b ]; then
        all_wait "$n"
        kill -9 "$(kel_client_pid b)"
        tmux -L "$KEL_TMUX" kill-window -t kel:b
        # The program started again takes its seat again and shows the prompt.
        : >"$KEL_WORK/b.err"
        kel_client b --join "$code@$KEL_SERVER"
        kel_wait_seat b 2
        killed=$n
    elif [ -z "$restarted" ] && [ "$n" -ge 120 ]; then
        all_wait "$n"
        kel_nats_stop
        sleep 1
        kel_nats_start
        restarted=$n
        # A program of another version cannot follow a room made by it: it says so, and
        # writes nothing into the room.
        local made
        made=$("$INJECT" "$KEL_SERVER" AAAAA-AAAAA room 0.9.0)
        local status=0
        XDG_STATE_HOME="$KEL_WORK/x" "$KEL_PROGRAM" --text --join "AAAAA-AAAAA@$KEL_SERVER" \
            </dev/null >"$KEL_WORK/x.out" 2>&1 || status=$?
        [ "$status" = 1 ] || kel_fail "another version's room: status $status"
        grep -q "plays version 0.9.0 of the game" "$KEL_WORK/x.out" ||
            kel_fail "another version's room is not said so: $(cat "$KEL_WORK/x.out")"
        [ "$("$INJECT" "$KEL_SERVER" AAAAA-AAAAA last)" = "$made" ] ||
            kel_fail "the program of another version wrote into the room"
    fi
}

last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 $((last - 1)) faults
for fault in written typed_twice killed restarted; do
    [ -n "${!fault}" ] || kel_fail "the game had no place for the fault: $fault"
done
for client in $KEL_CLIENTS; do
    kel_wait_golden "$client" "$last"
done
echo "PASS: junk, forged, wrong-seat, unreadable lines, a stranger's seat 4 and a wrong digest at line $written, two typing at line $typed_twice," \
    "kill -9 at line $killed, the server restarted at line $restarted"
