# The room server's configuration. Sourced by scripts/host and by the tests that start a
# server of their own.
#
# kel_nats_config BIND PORT WS_PORT STORE_DIR KEEPER_KEYS [ORIGIN...]: prints a nats-server
# configuration that listens for native clients at BIND:PORT and for the page's WebSocket at
# BIND:WS_PORT, and keeps JetStream's file store in STORE_DIR. The WebSocket takes pages of
# the ORIGINs given only (scripts/host gives the page's own), so that no other site's page
# opened in a player's browser can use the server; without one, pages of any origin.
# KEL_NATS_TLS_CERT and KEL_NATS_TLS_KEY, when set, name a certificate and its key: then both
# listeners speak TLS only (tls:// for the native program, wss:// for the page).
#
# Who may do what (tools/keeper/Mint.h): the server trusts the keys in KEEPER_KEYS (a file,
# made there by the keeper, KEL_KEEPER or kelvaranthos-keeper on the PATH, when it has none)
# and nothing else. Their accounts: the rooms', where the keeper alone makes the streams of
# rooms with the project's rules (online/RoomCode.h), the gate alone publishes on the rooms'
# subjects (online/RoomSeal.h) and their beats' (online/Presence.h), and every player has a
# user of its own, minted by the gate for a key the player made: to send lines and beats to
# the gate, to hear the rooms' beats, to read a room through JetStream (an ephemeral ordered
# consumer and the room's last line) and the streams' rules, and to read its own inbox
# (_INBOX_<its key>), no other. Not to make, change, purge or delete a stream, nor to
# delete a message or another's consumer, nor to make durable consumers, nor to publish into
# anyone's inbox (so nobody can feed a player forged heartbeats), nor to publish a room's
# beats themselves, nor to ask anything else of JetStream. And the lobby's, whose key anyone
# may sign users with, for nothing but to ask for a user of the rooms' account.
#
# A cluster: KEL_NATS_NAME names this server (each server of a cluster has a name of its own),
# KEL_NATS_CLUSTER_PORT is where it listens for the other servers' routes, KEL_NATS_ROUTES lists
# them (HOST:PORT of each server's cluster port, space-separated; this server's own may be among
# them; KEL_NATS_CLUSTER_BIND, when set, is the address the routes listen at, else BIND) and
# KEL_NATS_ROUTE_PASSWORD is the routes' password, the same on every server: a route
# is a server of the cluster, which sees every message, so no stranger may open one. With
# KEL_NATS_ROUTE_TLS_CA, KEL_NATS_ROUTE_TLS_CERT and KEL_NATS_ROUTE_TLS_KEY the routes speak
# TLS only, each server showing its certificate and taking the other's only when the CA signed
# it (and it names the host the route was dialled at), so that nobody on the network between
# the machines reads the rooms or joins with the password alone. The client listeners' TLS
# (KEL_NATS_TLS_*) is not the routes': a public authority's certificate may not be valid for
# a client, and would let any holder of one in. Every server keeps JetStream's store of its
# own, and the keeper makes the rooms' streams with three replicas.
#
# Limits: a message holds at most 4 KB (a room's line is at most 1 KB), 10000 connections,
# JetStream's store at most half the free space of STORE_DIR's disk (and 10 GB), so that a full
# store is refused while the disk still has room (nats-server 2.9 whose disk fills stops
# answering). Each account and each minted user has bounds of its own (tools/keeper/Mint.h).
# KEL_NATS_STORE_BYTES, for tests only, gives the store's limit in bytes instead (a store
# that fills in a few lines).
kel_nats_free_half() {
    local dir=$1 free
    while [ ! -d "$dir" ]; do dir=$(dirname "$dir"); done
    free=$(df -Pk "$dir" | awk 'NR == 2 { print $4 }')
    local half=$((free / 2 * 1024)) most=$((10 * 1024 * 1024 * 1024))
    echo $((half < most ? half : most))
}

kel_nats_config() {
    local bind=$1 port=$2 ws_port=$3 store=$4 keys=$5 disk accounts
    shift 5
    local origins="" origin
    for origin in "$@"; do
        origins+="${origins:+, }\"$origin\""
    done
    local tls="" ws_tls="no_tls: true"
    if [ -n "${KEL_NATS_TLS_CERT:-}" ]; then
        tls="tls { cert_file: \"$KEL_NATS_TLS_CERT\", key_file: \"$KEL_NATS_TLS_KEY\" }"
        ws_tls=$tls
    fi
    disk=${KEL_NATS_STORE_BYTES:-$(kel_nats_free_half "$store")}
    accounts=$("${KEL_KEEPER:-kelvaranthos-keeper}" --accounts "$keys" "$disk") || return 1
    cat <<CONF
# Written by scripts/host; edit that, not this file.
server_name: ${KEL_NATS_NAME:-kelvaranthos_rooms}
listen: "$bind:$port"
max_payload: 4096
max_connections: 10000

jetstream {
    store_dir: "$store"
    max_file_store: $disk
    max_memory_store: 64MB
}

$tls

websocket {
    listen: "$bind:$ws_port"
    $ws_tls
    ${origins:+allowed_origins: [$origins]}
}

$(kel_nats_cluster_block "$bind")

$accounts
CONF
}

# The cluster block of kel_nats_config, when KEL_NATS_CLUSTER_PORT is set.
kel_nats_cluster_block() {
    [ -n "${KEL_NATS_CLUSTER_PORT:-}" ] || return 0
    local bind=$1 routes="" route tls=""
    for route in ${KEL_NATS_ROUTES:-}; do
        routes+="${routes:+, }\"nats-route://route:$KEL_NATS_ROUTE_PASSWORD@$route\""
    done
    if [ -n "${KEL_NATS_ROUTE_TLS_CA:-}" ]; then
        # A handshake on a loaded machine may take longer than the server waits by default.
        tls="tls {
        cert_file: \"$KEL_NATS_ROUTE_TLS_CERT\", key_file: \"$KEL_NATS_ROUTE_TLS_KEY\"
        ca_file: \"$KEL_NATS_ROUTE_TLS_CA\", verify: true, timeout: 5
    }"
    fi
    cat <<CLUSTER
cluster {
    name: kelvaranthos_rooms
    listen: "${KEL_NATS_CLUSTER_BIND:-$bind}:$KEL_NATS_CLUSTER_PORT"
    authorization { user: route, password: "$KEL_NATS_ROUTE_PASSWORD" }
    routes: [$routes]
    $tls
}
CLUSTER
}

# kel_nats_password FILE: a new keeper's password in FILE (readable by its owner only), unless
# FILE has one already.
kel_nats_password() {
    [ -s "$1" ] || (umask 077 && od -An -tx1 -N24 /dev/urandom | tr -d ' \n' >"$1")
    cat "$1"
}

# kel_nats_keep KEEPER ADDRESS PASSWORD_FILE: the streams of rooms made with the project's rules
# by the keeper (the program KEEPER), as soon as the server's JetStream answers (a cluster's
# first elects the server that leads it, which takes some seconds). ADDRESS lists every server
# of a cluster (HOST:PORT,HOST:PORT...): the keeper gives the streams three replicas when it
# knows of three servers or more.
kel_nats_keep() {
    local try
    for try in $(seq 300); do
        "$1" "$2" keeper "$3" 2>/dev/null && return 0
        sleep 0.1
    done
    "$1" "$2" keeper "$3"
}

# kel_nats_gate KEEPER ADDRESS PASSWORD_FILE [PREFIX...]: runs the gate (in the background; its
# process is $!) once the keeper has made the streams, through the command PREFIX if given, and
# returns once the gate serves: a line sent before would find nobody to take it.
# KEL_GATE_MINTS and KEL_GATE_USER_SECONDS, when set, are the gate's --mints and --user-seconds.
kel_nats_gate() {
    local keeper=$1 address=$2 password=$3 opened try
    shift 3
    opened=$(mktemp)
    "$@" "$keeper" "$address" keeper "$password" --gate ${KEL_GATE_MINTS:+--mints "$KEL_GATE_MINTS"} \
        ${KEL_GATE_USER_SECONDS:+--user-seconds "$KEL_GATE_USER_SECONDS"} >"$opened" &
    local gate=$!
    for try in $(seq 600); do
        if grep -q "the gate is open" "$opened"; then
            rm -f "$opened"
            return 0
        fi
        kill -0 "$gate" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$opened"
    echo "the gate at $address did not open" >&2
    return 1
}
