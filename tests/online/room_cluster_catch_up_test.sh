#!/usr/bin/env bash
# A server of a cluster of three down the whole game: the stream is made on all three, then
# server 2 stops, and the golden game of three players is played on the other two (Cy's
# program given server 2 first goes to the next of its list). Meanwhile the cluster says
# server 2's copy is behind. It comes back after the game, catches up, and, leading the
# stream, keeps the same copy of the room as the others did.
# Usage: room_cluster_catch_up_test.sh KELVARANTHOS INJECT ATTACK CLUSTER
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
cluster=$4

kel_golden_screens
kel_cluster_start
ask() { "$cluster" "$(kel_cluster_list 0)" "$KEL_WORK/cluster/keeper" "$@"; }
kel_cluster_down 2
kel_retry "$KEL_WAIT" 0.5 ask status

kel_client a --online "$(kel_cluster_list 0)"
kel_wait_said a '^Room ' "make a room"
KEL_CODE=$(sed -n 's/^Room \([A-Z0-9-]*\),.*/\1/p' "$KEL_WORK/a.err" | head -1)
code=${KEL_CODE/-/}
kel_client b --join "$KEL_CODE@$(kel_cluster_list 1)"
kel_wait_seat b 2
kel_client c --join "$KEL_CODE@$(kel_cluster_list 2)"
kel_wait_seat c 3
KEL_CLIENTS="a b c"
last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 $((last - 1))
for client in $KEL_CLIENTS; do
    kel_wait_golden "$client" "$last"
done

ask status "$code" >"$KEL_WORK/status.before" || kel_fail "the cluster says nothing of the stream"
grep -q "^peer ${KEL_CLUSTER_NAME[2]} behind" "$KEL_WORK/status.before" ||
    kel_fail "the server that is down is not said to be behind: $(cat "$KEL_WORK/status.before")"
leader=$(sed -n 's/^leader //p' "$KEL_WORK/status.before")
ask copy "$code" >"$KEL_WORK/copy.before" || kel_fail "no copy from $leader"

kel_cluster_up 2
caught_up() {
    ask status "$code" >"$KEL_WORK/status" && [ "$(grep -c '^peer .* current 0$' "$KEL_WORK/status")" = 2 ]
}
kel_retry "$KEL_WAIT" 0.5 caught_up
ask lead "${KEL_CLUSTER_NAME[2]}" "$code" || kel_fail "server 2 does not come to lead the stream"
ask copy "$code" >"$KEL_WORK/copy.after" || kel_fail "no copy from server 2"
[ "$(grep -c ' KEYS ' "$KEL_WORK/copy.before")" = $((last - 1)) ] ||
    kel_fail "$leader's copy holds $(grep -c ' KEYS ' "$KEL_WORK/copy.before") lines of keys"
cmp -s "$KEL_WORK/copy.before" "$KEL_WORK/copy.after" ||
    kel_fail "server 2's copy is not $leader's: $(diff "$KEL_WORK/copy.before" "$KEL_WORK/copy.after" | head)"
echo "PASS: a server down the whole game caught up with the room"
