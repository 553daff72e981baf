#!/usr/bin/env bash
# A client whose link is cut for 10 s in the middle of a golden game: Cy's program runs in a
# network namespace of the test's own, joined to the server by a pair of virtual ethernet
# devices, and nftables drops all its traffic for 10 s while Ann and Bob play on. When the
# link comes back Cy's program catches up by itself, and every client shows the golden's
# screens to the final standings, and so does a watcher. Needs root (network namespaces); skipped otherwise.
# Usage: room_link_cut_test.sh KELVARANTHOS
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
SKIP=77

command -v nft >/dev/null && command -v ip >/dev/null || { echo "SKIP: no nft or ip"; exit $SKIP; }
space=kel-cut-$$
host_end=kelh$$
space_end=kelc$$
net=10.$((200 + RANDOM % 50)).$((RANDOM % 250)).
ip netns add "$space" 2>/dev/null || { echo "SKIP: cannot make a network namespace"; exit $SKIP; }
kel_link_cleanup() {
    ip link del "$host_end" 2>/dev/null || true
    ip netns del "$space" 2>/dev/null || true
    kel_online_cleanup
}
trap kel_link_cleanup EXIT
ip link add "$host_end" type veth peer name "$space_end"
ip link set "$space_end" netns "$space"
ip addr add "${net}1/30" dev "$host_end"
ip link set "$host_end" up
ip netns exec "$space" ip addr add "${net}2/30" dev "$space_end"
ip netns exec "$space" ip link set "$space_end" up
ip netns exec "$space" ip link set lo up

# The server listens on the host's end of the pair only: the loopback and the namespace.
KEL_NATS_BIND=${net}1
kel_start_room "ip netns exec $space"

cut=""
restored=""
cut_link() {
    local n=$1
    if [ -z "$cut" ] && [ "$n" -ge 40 ] && [ "$KEL_OWNER" != c ]; then
        kel_wait_golden c "$n"
        ip netns exec "$space" nft -f - <<'NFT'
table inet kel_cut {
    chain in { type filter hook input priority 0; policy drop; }
    chain out { type filter hook output priority 0; policy drop; }
}
NFT
        cut=$n
        cut_at=$SECONDS
        KEL_CLIENTS="a b w"
    fi
    # The link stays cut for 10 s, while the others play; it comes back before Cy's own turn.
    if [ -n "$cut" ] && [ -z "$restored" ] && { [ "$KEL_OWNER" = c ] || [ $((SECONDS - cut_at)) -ge 10 ]; }; then
        while [ $((SECONDS - cut_at)) -lt 10 ]; do sleep 0.2; done
        kel_pane c | tail -2 | grep -q "out of reach" || kel_fail "Cy is not told that the server is out of reach"
        ip netns exec "$space" nft delete table inet kel_cut
        restored=$n
        KEL_CLIENTS="a b c w"
    fi
}

last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 $((last - 1)) cut_link
[ -n "$restored" ] || kel_fail "the link was never cut and restored"
for client in $KEL_CLIENTS; do
    kel_wait_golden "$client" "$last"
done
echo "PASS: the link cut at line $cut for 10 s and back at line $restored"
