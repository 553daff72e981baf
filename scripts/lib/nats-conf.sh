# The room server's configuration. Sourced by scripts/host and by the tests that start a
# server of their own.
#
# kel_nats_config BIND PORT WS_PORT STORE_DIR: prints a nats-server configuration that listens
# for native clients at BIND:PORT and for the page's WebSocket at BIND:WS_PORT, and keeps
# JetStream's file store in STORE_DIR.
#
# Clients connect without credentials and get the permissions of the user "player": to
# publish to rooms and to read them through JetStream, and to make the stream of rooms (if it
# is not there yet), but not to change, purge or delete it, nor to delete a message, so that
# nobody with a client can wipe a room. The stream itself (its age and size limits) is made
# by the first client, with the settings of online/RoomCode.h.
kel_nats_config() {
    local bind=$1 port=$2 ws_port=$3 store=$4
    local api='$JS.API'
    local stream=KELVARANTHOS_ROOMS
    cat <<CONF
# Written by scripts/host; edit that, not this file.
server_name: kelvaranthos_rooms
listen: "$bind:$port"
max_payload: 65536
max_connections: 10000

jetstream {
    store_dir: "$store"
    max_file_store: 10GB
    max_memory_store: 256MB
}

websocket {
    listen: "$bind:$ws_port"
    # Without TLS here: in front of the internet, put the server's own tls block here
    # (see README) and the page connects with wss://.
    no_tls: true
}

authorization {
    users: [
        {
            user: player
            password: ""
            permissions: {
                publish: {
                    allow: [
                        "kelvaranthos.room.*",
                        "$api.INFO",
                        "$api.STREAM.CREATE.$stream",
                        "$api.STREAM.INFO.$stream",
                        "$api.STREAM.MSG.GET.$stream",
                        "$api.DIRECT.GET.$stream.>",
                        "$api.CONSUMER.CREATE.$stream",
                        "$api.CONSUMER.CREATE.$stream.>",
                        "$api.CONSUMER.DURABLE.CREATE.$stream.>",
                        "$api.CONSUMER.INFO.$stream.*",
                        "$api.CONSUMER.DELETE.$stream.*",
                        "$api.CONSUMER.MSG.NEXT.$stream.*",
                        "\$JS.ACK.$stream.>",
                        "\$JS.FC.$stream.>",
                        "_INBOX.>"
                    ]
                }
                subscribe: { allow: ["_INBOX.>"] }
            }
        }
    ]
}
no_auth_user: player
CONF
}
