#!/usr/bin/env bash
# A cluster of three cut in two in the middle of the golden game: server 2 and Cy's program
# (whose list begins with it) run in a network namespace of the test's own, joined to the
# others by a pair of virtual ethernet devices, and nftables drops everything on that pair.
# The majority (servers 0 and 1, Ann and Bob) plays on; Cy types his line on the minority's
# side, where no leader can take it: it stays out of the log, and the others never see it.
# Once the cut is healed, Cy's line goes in, everyone plays to the standings, the three
# servers keep one copy of the room and each line of keys is in the log once: nothing forked.
# Needs root (network namespaces); skipped otherwise.
# Usage: room_cluster_partition_test.sh KELVARANTHOS INJECT ATTACK CLUSTER
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
cluster=$4
SKIP=77

command -v nft >/dev/null && command -v ip >/dev/null || { echo "SKIP: no nft or ip"; exit $SKIP; }
space=kel-part-$$
host_end=kelp$$
space_end=kelq$$
net=10.$((200 + RANDOM % 50)).$((RANDOM % 250)).
ip netns add "$space" 2>/dev/null || { echo "SKIP: cannot make a network namespace"; exit $SKIP; }
kel_partition_cleanup() {
    kel_online_cleanup
    ip link del "$host_end" 2>/dev/null || true
    ip netns del "$space" 2>/dev/null || true
}
trap kel_partition_cleanup EXIT
ip link add "$host_end" type veth peer name "$space_end"
ip link set "$space_end" netns "$space"
ip addr add "${net}1/30" dev "$host_end"
ip link set "$host_end" up
ip netns exec "$space" ip addr add "${net}2/30" dev "$space_end"
ip netns exec "$space" ip link set "$space_end" up
ip netns exec "$space" ip link set lo up

KEL_CLUSTER_BIND=("${net}1" "${net}1" "${net}2")
KEL_CLUSTER_PREFIX=("" "" "ip netns exec $space")
kel_golden_screens
kel_cluster_start
ask() { "$cluster" "$(kel_cluster_list 0)" "$KEL_WORK/cluster/keeper" "$@"; }
kel_client a --online "$(kel_cluster_list 0)"
kel_wait_said a '^Room ' "make a room"
KEL_CODE=$(sed -n 's/^Room \([A-Z0-9-]*\),.*/\1/p' "$KEL_WORK/a.err" | head -1)
code=${KEL_CODE/-/}
kel_client b --join "$KEL_CODE@$(kel_cluster_list 1)"
kel_wait_seat b 2
KEL_CLIENT_PREFIX="ip netns exec $space" kel_client c --join "$KEL_CODE@$(kel_cluster_list 2)"
kel_wait_seat c 3
KEL_CLIENTS="a b c"

cut="" healed=""
# The cut comes at a line of Ann's or Bob's from line 40 on; Ann and Bob play on through the
# majority until Cy's turn, and the cut lasts 8 s more while the game waits for Cy.
partition() {
    local n=$1 client
    if [ -z "$cut" ] && [ "$n" -ge 40 ] && [ "$KEL_OWNER" != c ]; then
        kel_wait_golden c "$n"
        ip netns exec "$space" nft -f - <<NFT
table inet kel_partition {
    chain in { type filter hook input priority 0; policy accept; iifname "$space_end" drop; }
    chain out { type filter hook output priority 0; policy accept; oifname "$space_end" drop; }
}
NFT
        cut=$n
        KEL_CLIENTS="a b"
    fi
    if [ -n "$cut" ] && [ -z "$healed" ] && [ "$KEL_OWNER" = c ]; then
        for client in a b; do
            kel_wait_golden "$client" "$n"
        done
        sleep 8
        # The majority leads the stream; Cy's program, cut off with the minority's server,
        # has had no line since the cut, and none of it forked the others' game.
        leader=$(ask status "$code" | sed -n 's/^leader //p') || true
        case $leader in
        "${KEL_CLUSTER_NAME[0]}" | "${KEL_CLUSTER_NAME[1]}") ;;
        *) kel_fail "the majority does not lead the stream while cut: '$leader'" ;;
        esac
        kel_game_rows c >"$KEL_WORK/c.rows"
        cmp -s "$KEL_WORK/c.rows" "$KEL_WORK/screens/$cut" ||
            kel_fail "Cy's program, cut off, went past the screen of the cut"
        ip netns exec "$space" nft delete table inet kel_partition
        healed=$n
        KEL_CLIENTS="a b c"
    fi
}

last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 $((last - 1)) partition
[ -n "$healed" ] || kel_fail "the cluster was never cut and healed"
kel_end_golden "$code" $KEL_CLIENTS
kel_cluster_same_copies "$code"
awk '$3 == "KEYS" { print $4, $5 }' "$KEL_WORK/copy.0" | sort | uniq -d >"$KEL_WORK/doubled"
[ ! -s "$KEL_WORK/doubled" ] || kel_fail "lines of keys stored twice: $(cat "$KEL_WORK/doubled")"
echo "PASS: the cluster cut at line $cut and healed at line $healed, nothing forked"
