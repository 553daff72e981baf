#!/usr/bin/env bash
# A cluster of three whose routes speak TLS only, with certificates of a CA the test makes
# (openssl), and the routes' password. Servers from outside dial a route to server 1: one with
# a certificate of the CA and the password joins (its client hears the room's beats, so the
# check can see a route taken), while one without TLS, one with a certificate of another CA and
# one without the password are refused and hear nothing. Then the golden game of three players
# is played with each program on a server of its own, every line crossing the routes.
# Usage: room_cluster_route_tls_test.sh KELVARANTHOS INJECT ATTACK CLUSTER
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
attack=$3

# The CA's certificate, one certificate it signs for every route (all on 127.0.0.1, valid for
# both ends of a route), and a stranger's certificate of a CA of his own.
tls=$KEL_WORK/tls
mkdir -p "$tls"
new_key() {
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$2" \
        -keyout "$tls/$1.key" "${@:3}" 2>/dev/null
}
new_key ca "rooms' routes CA" -x509 -days 2 -out "$tls/ca.pem" &&
    new_key route 127.0.0.1 -out "$tls/route.csr" &&
    printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth,clientAuth\n' >"$tls/ext" &&
    openssl x509 -req -in "$tls/route.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
        -CAcreateserial -days 2 -extfile "$tls/ext" -out "$tls/route.pem" 2>/dev/null &&
    new_key stranger 127.0.0.1 -x509 -days 2 -addext "subjectAltName=IP:127.0.0.1" \
        -out "$tls/stranger.pem" || kel_fail "openssl made no certificates"
export KEL_NATS_ROUTE_TLS_CA=$tls/ca.pem KEL_NATS_ROUTE_TLS_CERT=$tls/route.pem \
    KEL_NATS_ROUTE_TLS_KEY=$tls/route.key

kel_golden_screens
kel_cluster_start
kel_client a --online "$(kel_cluster_list 0)"
kel_wait_said a '^Room ' "make a room"
KEL_CODE=$(sed -n 's/^Room \([A-Z0-9-]*\),.*/\1/p' "$KEL_WORK/a.err" | head -1)
kel_client b --join "$KEL_CODE@$(kel_cluster_list 1)"
kel_wait_seat b 2
kel_client c --join "$KEL_CODE@$(kel_cluster_list 2)"
kel_wait_seat c 3
KEL_CLIENTS="a b c"

# outsider NAME ROUTE_USER:PASSWORD [CERT]: a server without JetStream nor users of its own
# that dials a route to server 1 (with TLS when CERT is given); its address in $NAME.address.
outsiders=()
trap 'kill ${outsiders[@]+"${outsiders[@]}"} 2>/dev/null || true; kel_online_cleanup' EXIT
outsider() {
    local port block="" accounts
    port=$(kel_free_port)
    if [ $# -ge 3 ]; then
        block="tls { cert_file: \"$tls/$3.pem\", key_file: \"$tls/$3.key\", ca_file: \"$tls/ca.pem\", timeout: 5 }"
    fi
    # The cluster's own accounts, so that its clients are users of the rooms as on a member.
    accounts=$("$KEL_KEEPER" --accounts "$KEL_WORK/cluster/keeper" 0) || kel_fail "no accounts"
    cat >"$KEL_WORK/$1.conf" <<CONF
server_name: $1
listen: "127.0.0.1:$port"
$accounts
cluster {
    name: kelvaranthos_rooms
    listen: "127.0.0.1:$(kel_free_port)"
    routes: ["nats-route://$2@127.0.0.1:${KEL_CLUSTER_ROUTE_PORT[0]}"]
    $block
}
CONF
    nats-server -c "$KEL_WORK/$1.conf" >"$KEL_WORK/$1.log" 2>&1 &
    outsiders+=($!)
    echo "127.0.0.1:$port" >"$KEL_WORK/$1.address"
}
# hears NAME: how many of the room's beats a client of outsider NAME hears in 3 s.
hears() {
    local address
    address=$(cat "$KEL_WORK/$1.address")
    # Its status says whether anything was heard, forged or passed: the count alone is asked.
    # A server cut from the cluster has no gate to give its clients a user: they hear nothing.
    { "$attack" "$address" beats "$KEL_CODE" 2>&1 || true; } |
        sed -n -e 's/^heard \([0-9]*\) beats.*/\1/p' -e 's/^cannot connect to .*/0/p'
}
password=$(cat "$KEL_WORK/cluster/routes")
outsider member "route:$password" route
outsider plain "route:$password"
outsider other_ca "route:$password" stranger
outsider no_password "route:not-the-password" route
member_hears() { [ "$(hears member)" -gt 0 ]; }
# A route taken is heard: without it the refusals below would prove nothing.
kel_retry "$KEL_WAIT" 0.5 member_hears
listeners=()
for name in plain other_ca no_password; do
    hears "$name" >"$KEL_WORK/$name.heard" &
    listeners+=($!)
done
wait "${listeners[@]}"
for name in plain other_ca no_password; do
    heard=$(cat "$KEL_WORK/$name.heard")
    [ "$heard" = 0 ] || kel_fail "a server ($name) joined the cluster as a route: it heard '$heard' beats"
done
kill "${outsiders[@]}" 2>/dev/null || true
wait "${outsiders[@]}" 2>/dev/null || true
outsiders=()

last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 $((last - 1))
for client in $KEL_CLIENTS; do
    kel_wait_golden "$client" "$last"
done
echo "PASS: the golden game on a cluster whose routes speak TLS; servers without the CA's certificate or the password refused"
