#!/usr/bin/env bash
# The golden game of three players in a room kept by a cluster of three servers, each player's
# program connected to a server of its own (the others after it in its list). In the middle of
# the game the server that leads the rooms' stream is killed (SIGKILL) just after a line was
# stored, and the same line is sent again after the same last line, as a program does whose
# answer was lost: it is refused. Later the server of another player is killed. Each comes
# back after some seconds, once the player it served has typed a line through another server.
# Every program shows the golden's screen at every prompt and ends on its standings, every
# seat's kept keys are the golden game's, every server's copy of the stream is the same, and
# the room's log holds each line of keys once.
# Usage: room_cluster_test.sh KELVARANTHOS INJECT ATTACK CLUSTER
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
inject=$2
cluster=$4

kel_golden_screens
kel_cluster_start
ask() { "$cluster" "$(kel_cluster_list 0)" "$KEL_WORK/cluster/keeper" "$@"; }
ask status >"$KEL_WORK/status" || kel_fail "the cluster says nothing of the streams"
grep -q '^replicas 3$' "$KEL_WORK/status" && ! grep -q '^replicas [^3]' "$KEL_WORK/status" ||
    kel_fail "the streams are not kept on three servers: $(cat "$KEL_WORK/status")"

# Player I's own server is server I: a, b and c on 0, 1 and 2.
kel_client a --online "$(kel_cluster_list 0)"
kel_wait_said a '^Room ' "make a room"
KEL_CODE=$(sed -n 's/^Room \([A-Z0-9-]*\),.*/\1/p' "$KEL_WORK/a.err" | head -1)
code=${KEL_CODE/-/}
grep -q "join $KEL_CODE@$(kel_cluster_list 0)\$" "$KEL_WORK/a.err" ||
    kel_fail "the line to join does not list the servers: $(cat "$KEL_WORK/a.err")"
kel_client b --join "$KEL_CODE@$(kel_cluster_list 1)"
kel_wait_seat b 2
kel_client c --join "$KEL_CODE@$(kel_cluster_list 2)"
kel_wait_seat c 3
KEL_CLIENTS="a b c"

server_of() { case $1 in a) echo 0 ;; b) echo 1 ;; c) echo 2 ;; esac; }
index_of_name() {
    local i
    for i in 0 1 2; do
        if [ "${KEL_CLUSTER_NAME[$i]}" = "$1" ]; then echo "$i"; fi
    done
}

orphan_of() { case $1 in 0) echo a ;; 1) echo b ;; 2) echo c ;; esac; }

# Phases: 0 all up; 1 the leader killed; 2 it is back; 3 another player's server killed; 4 back.
phase=0 down="" down_at=0 down_line=0 orphan="" orphan_typed=0 injected=0 killed_first=""
kill_server() {
    down=$1 down_at=$SECONDS down_line=$2 orphan=$(orphan_of "$1") orphan_typed=0
    phase=$((phase + 1))
}
# Before line N: every program shows its screen; then a server is killed or brought back.
step() {
    local n=$1 client
    skip=0
    for client in $KEL_CLIENTS; do
        kel_wait_golden "$client" "$n"
    done
    # The server's own player has typed a line since, through another server.
    if [ -n "$down" ] && [ "$previous_owner" = "$orphan" ] && [ $((n - 1)) -gt "$down_line" ]; then
        orphan_typed=1
    fi
    # Back after 6 s, or sooner near the game's end: a fast game may type its last hundred
    # lines in less.
    if [ -n "$down" ] && [ "$orphan_typed" = 1 ] &&
        { [ $((SECONDS - down_at)) -ge 6 ] || [ "$n" -ge $((last - 20)) ]; }; then
        kel_cluster_up "$down"
        echo "server $down back at line $n"
        down="" phase=$((phase + 1))
    fi
    if [ "$phase" = 0 ] && [ "$n" -ge 50 ]; then
        # The owner's line, published by the injector with the seat's own key; the leader
        # is killed once it is stored, and the same line goes again after the same last line.
        local leader killed
        leader=$(ask status "$code" | sed -n 's/^leader //p') || true
        killed=$(index_of_name "$leader")
        [ -n "$killed" ] || kel_fail "no server leads the room's stream: $(ask status "$code")"
        KEL_INJECT_PAUSE=1500 "$inject" "$(kel_cluster_list $(((killed + 1) % 3)))" "$code" twice \
            "$KEL_WORK/$KEL_OWNER/kelvaranthos/rooms/$code.seed" "$(($(server_of "$KEL_OWNER") + 1))" \
            "$(kel_golden_line "$n")" >"$KEL_WORK/twice" 2>&1 &
        local injector=$!
        kel_retry "$KEL_WAIT" 0.05 grep -q '^first done$' "$KEL_WORK/twice"
        kel_cluster_down "$killed" KILL
        kill_server "$killed" "$n"
        killed_first=$killed
        wait "$injector" || kel_fail "the injector failed: $(cat "$KEL_WORK/twice")"
        grep -q '^again refused$' "$KEL_WORK/twice" ||
            kel_fail "the line sent again across the leader's loss was not refused: $(cat "$KEL_WORK/twice")"
        echo "the leader, server $killed, killed at line $n"
        injected=$n skip=1
    elif [ "$phase" = 2 ] && [ "$n" -ge 140 ]; then
        kel_cluster_down $(((killed_first + 1) % 3)) KILL
        kill_server $(((killed_first + 1) % 3)) "$n"
        echo "server $down killed at line $n"
    fi
}

last=$(grep -c '' "$KEL_GOLDEN.keys")
previous_owner=""
for ((n = 1; n < last; ++n)); do
    kel_golden_owner "$n"
    step "$n"
    if [ "$skip" = 0 ]; then
        kel_type "$KEL_OWNER" "$(kel_golden_line "$n")"
    fi
    previous_owner=$KEL_OWNER
done
[ "$phase" = 4 ] || kel_fail "the servers were not all killed and brought back (phase $phase)"
kel_end_golden "$code" $KEL_CLIENTS

# Every server has caught up, and each, leading the stream in turn, keeps the same copy.
kel_cluster_same_copies "$code"
! grep -q ' missing$' "$KEL_WORK/copy.0" || kel_fail "the stream lost a line"
# Each line of keys is in the log once: none lost, none stored twice.
awk '$3 == "KEYS" { print $4, $5 }' "$KEL_WORK/copy.0" | sort | uniq -d >"$KEL_WORK/doubled"
[ ! -s "$KEL_WORK/doubled" ] || kel_fail "lines of keys stored twice (seat, index): $(cat "$KEL_WORK/doubled")"
indexes=$(awk '$3 == "KEYS" { print $5 }' "$KEL_WORK/copy.0" | sort -un | wc -l)
[ "$indexes" = $((last - 1)) ] || kel_fail "the log holds $indexes lines of keys, not $((last - 1))"
echo "PASS: a golden game on a cluster of three through the loss of its leader (line $injected) and of a player's server"
