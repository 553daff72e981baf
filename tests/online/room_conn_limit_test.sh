#!/usr/bin/env bash
# The firewall's bound of connections an address (packaging/kelvaranthos-rooms.nft): a
# nats-server listens in a network namespace of the test's own, reached from this side by two
# pairs of virtual ethernet devices, so its connections come from two addresses. The real
# rule file is loaded there with its bound lowered to 8 and its ports left as they are; one
# address holds 8 connections (on both the native and the WebSocket port) and its 9th is
# refused on either, while the other address still connects; IPv6 addresses are bounded the
# same way by their /64 network: two addresses of one share the bound, another network's is
# its own. Needs root; skipped otherwise.
# Usage: room_conn_limit_test.sh KELVARANTHOS ... (the arguments are not used)
. "$(dirname "$0")/../platform/lib.sh"
SKIP=77
BOUND=8
RULES="$(dirname "$0")/../../packaging/kelvaranthos-rooms.nft"

command -v nft >/dev/null && command -v ip >/dev/null || { echo "SKIP: no nft or ip"; exit $SKIP; }
command -v nats-server >/dev/null || { echo "SKIP: no nats-server"; exit $SKIP; }
space=kel-conn-$$
net=10.$((200 + RANDOM % 50)).$((RANDOM % 250)).
ip netns add "$space" 2>/dev/null || { echo "SKIP: cannot make a network namespace"; exit $SKIP; }
server_pid=""
kel_conn_cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    ip link del "kelc$$a" 2>/dev/null || true
    ip link del "kelc$$b" 2>/dev/null || true
    ip netns del "$space" 2>/dev/null || true
    kel_cleanup
}
trap kel_conn_cleanup EXIT
# Pair a: this side ${net}1, the namespace ${net}2; pair b: ${net}5 and ${net}6.
pair() {
    local name=$1 here=$2 there=$3
    ip link add "kelc$$$name" type veth peer name "kelc$$${name}s"
    ip link set "kelc$$${name}s" netns "$space"
    ip addr add "$here/30" dev "kelc$$$name"
    ip link set "kelc$$$name" up
    ip netns exec "$space" ip addr add "$there/30" dev "kelc$$${name}s"
    ip netns exec "$space" ip link set "kelc$$${name}s" up
}
pair a "${net}1" "${net}2"
pair b "${net}5" "${net}6"
# IPv6 on pair a too (nodad: usable at once): this side ::1 and ::3 of one /64, the server
# ::2 and ::4, reached from ::1 and from ::3 (a route each picks the source); and pair
# b's ::5 of another /64.
net6=fd00:$(printf %x $((RANDOM % 65536)))::
other6=${net6%::}:1::
ip addr add "${net6}1/64" dev "kelc$$a" nodad
ip addr add "${net6}3/64" dev "kelc$$a" nodad
ip netns exec "$space" ip addr add "${net6}2/64" dev "kelc$$as" nodad
ip netns exec "$space" ip addr add "${net6}4/64" dev "kelc$$as" nodad
ip route add "${net6}2/128" dev "kelc$$a" src "${net6}1"
ip route add "${net6}4/128" dev "kelc$$a" src "${net6}3"
ip addr add "${other6}5/64" dev "kelc$$b" nodad
ip netns exec "$space" ip addr add "${other6}6/64" dev "kelc$$bs" nodad
# nats-server listens on IPv6 only where it can bind ::1, which needs the loopback up.
ip netns exec "$space" ip link set lo up

cat >"$KEL_WORK/nats.conf" <<CONF
# Both families on one socket each ([::] takes IPv4 too).
listen: "[::]:4222"
# The test's connections never speak: neither listener may close them while it counts.
websocket { host: "::", port: 4223, no_tls: true, handshake_timeout: "5m" }
CONF
ip netns exec "$space" nats-server -c "$KEL_WORK/nats.conf" >"$KEL_WORK/nats.log" 2>&1 &
server_pid=$!
opens() { timeout 10 bash -c "exec 3<>/dev/tcp/$1/$2"; }
kel_retry "$KEL_WAIT" 0.2 opens "${net}2" 4222
kel_retry "$KEL_WAIT" 0.2 opens "${net}2" 4223

sed "s/ct count over 64 /ct count over $BOUND /" "$RULES" >"$KEL_WORK/rules.nft"
[ "$(grep -c "ct count over $BOUND " "$KEL_WORK/rules.nft")" = 2 ] ||
    kel_fail "the rule file's bound is no longer 'ct count over 64' in both rules"
ip netns exec "$space" nft -f "$KEL_WORK/rules.nft" || kel_fail "the rule file does not load"

held=()
# hold_bound ADDRESS...: holds BOUND connections, in turn to each of the server's ADDRESSes
# (from this side's address that reaches it), and sees the next one refused on either port
# at every one of them.
hold_bound() {
    local i port fd address
    local addresses=("$@")
    for i in $(seq "$BOUND"); do
        port=$((4222 + i % 2))
        address=${addresses[$((i % $#))]}
        exec {fd}<>"/dev/tcp/$address/$port" || kel_fail "connection $i of $BOUND to $address was refused"
        held+=("$fd")
    done
    for address in "$@"; do
        for port in 4222 4223; do
            ! opens "$address" "$port" 2>/dev/null ||
                kel_fail "one address opened connection $((BOUND + 1)) to $address (port $port)"
        done
    done
}
hold_bound "${net}2"
opens "${net}6" 4222 || kel_fail "the second address was refused on 4222"
opens "${net}6" 4223 || kel_fail "the second address was refused on 4223"
# ::1 and ::3 hold the bound together: their network's, not each its own.
hold_bound "${net6}2" "${net6}4"
opens "${other6}6" 4222 || kel_fail "another IPv6 network was refused"
# Once the address lets one go, it may open one again.
fd=${held[0]}
exec {fd}>&-
kel_retry "$KEL_WAIT" 0.2 opens "${net}2" 4222
echo "PASS: an IPv4 address and two IPv6 addresses of one /64 network held $BOUND connections and were refused the next; another address, another network still connected"
