# Helpers of the online rooms' system tests: a room server of the test's own on free loopback
# ports, clients in panes of a private tmux server, and the golden game's screens to compare
# them with. Sourced after tests/platform/lib.sh.

KEL_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$KEL_SOURCE/scripts/lib/nats-conf.sh"
KEL_NATS_PID=""
KEL_GOLDEN=$KEL_SOURCE/tests/golden/game_three_players

kel_online_cleanup() {
    kel_nats_stop
    kel_cluster_stop
    kel_cleanup
}
trap kel_online_cleanup EXIT

# A loopback port that nothing listens on.
kel_free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 30000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    done
    echo "$port"
}

# kel_nats_start: starts nats-server with the project's configuration, and its keeper
# (KEL_KEEPER, or kelvaranthos-keeper beside the program's folder) makes the stream of rooms;
# the first start chooses the ports, KEL_NATS_PORT and KEL_SERVER (host:port); a later start
# keeps them and the store, as a restarted server does. KEL_NO_KEEPER=1 leaves the stream
# unmade; KEL_NATS_SCHEME (tls://) goes before KEL_SERVER's host, KEL_NATS_ORIGINS are the
# origins the WebSocket takes pages of.
kel_nats_start() {
    KEL_KEEPER=${KEL_KEEPER:-$(dirname "$KEL_PROGRAM")/../tools/kelvaranthos-keeper}
    if [ -z "${KEL_NATS_PORT:-}" ]; then
        KEL_NATS_PORT=$(kel_free_port)
        KEL_SERVER=${KEL_NATS_SCHEME:-}${KEL_NATS_BIND:-127.0.0.1}:$KEL_NATS_PORT
        KEL_WS_PORT=$(kel_free_port)
        mkdir -p "$KEL_WORK/server"
        kel_nats_config "${KEL_NATS_BIND:-127.0.0.1}" "$KEL_NATS_PORT" "$KEL_WS_PORT" \
            "$KEL_WORK/server/store" "$KEL_WORK/server/keeper" \
            ${KEL_NATS_ORIGINS:-} >"$KEL_WORK/server/nats.conf" || kel_fail "no configuration"
        # A test that reads what the server says of each client's link asks for its debug log.
        [ "${KEL_NATS_DEBUG:-0}" != 1 ] || echo "debug: true" >>"$KEL_WORK/server/nats.conf"
    fi
    nats-server -c "$KEL_WORK/server/nats.conf" >>"$KEL_WORK/server.log" 2>&1 &
    KEL_NATS_PID=$!
    local deadline=$((SECONDS + KEL_WAIT))
    until (exec 3<>"/dev/tcp/${KEL_NATS_BIND:-127.0.0.1}/$KEL_NATS_PORT") 2>/dev/null; do
        kill -0 "$KEL_NATS_PID" 2>/dev/null || kel_fail "nats-server did not start"
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "nats-server does not listen"
        sleep 0.1
    done
    if [ "${KEL_NO_KEEPER:-0}" != 1 ]; then
        local keeper=$KEL_KEEPER
        kel_nats_keep "$keeper" "$KEL_SERVER" "$KEL_WORK/server/keeper" ||
            kel_fail "the keeper did not make the stream"
        kel_nats_gate "$keeper" "$KEL_SERVER" "$KEL_WORK/server/keeper" 2>>"$KEL_WORK/gate.log" ||
            kel_fail "the gate did not open"
        KEL_GATE_PID=$!
    fi
}

kel_nats_stop() {
    if [ -n "${KEL_GATE_PID:-}" ]; then
        kill "$KEL_GATE_PID" 2>/dev/null || true
        wait "$KEL_GATE_PID" 2>/dev/null || true
        KEL_GATE_PID=""
    fi
    if [ -n "$KEL_NATS_PID" ]; then
        kill "$KEL_NATS_PID" 2>/dev/null || true
        wait "$KEL_NATS_PID" 2>/dev/null || true
        KEL_NATS_PID=""
    fi
}

# kel_client NAME ARGUMENTS...: starts the program in window NAME of the tmux server, 80 x 27
# (room for the two status lines; KEL_CLIENT_ROWS rows when given), with a state folder of its
# own (KEL_CLIENT_STATE, when given, left for the program to make); its standard error goes to
# NAME.err.
kel_client() {
    local name=$1
    shift
    mkdir -p "$KEL_WORK/$name"
    # KEL_CLIENT_PREFIX runs the program through another command (a network namespace).
    local command="${KEL_CLIENT_PREFIX:-} env XDG_STATE_HOME='${KEL_CLIENT_STATE:-$KEL_WORK/$name}' TERM=xterm '$KEL_PROGRAM' --text --mute $*"
    if tmux -L "$KEL_TMUX" has-session -t kel 2>/dev/null; then
        tmux -L "$KEL_TMUX" new-window -d -t "kel:" -n "$name" "$command 2>'$KEL_WORK/$name.err'"
    else
        tmux -L "$KEL_TMUX" -f /dev/null new-session -d -s kel -n "$name" -x 80 -y "${KEL_CLIENT_ROWS:-27}" \
            "$command 2>'$KEL_WORK/$name.err'"
        tmux -L "$KEL_TMUX" set-option -g remain-on-exit on >/dev/null
    fi
    tmux -L "$KEL_TMUX" resize-window -t "kel:$name" -x 80 -y "${KEL_CLIENT_ROWS:-27}" 2>/dev/null || true
}

kel_pane() { tmux -L "$KEL_TMUX" capture-pane -t "kel:$1" -p; }

# Whether client NAME's program has ended (asked anew at each call, so kel_retry can wait).
kel_pane_dead() { [ "$(tmux -L "$KEL_TMUX" display-message -p -t "kel:$1" '#{pane_dead}')" = 1 ]; }

# The game's 25 rows of a client, trailing blanks removed.
kel_game_rows() { kel_pane "$1" | head -25 | sed 's/ *$//'; }

# kel_type NAME TEXT: types TEXT and Enter into client NAME.
kel_type() {
    if [ -n "$2" ]; then
        tmux -L "$KEL_TMUX" send-keys -t "kel:$1" -l -- "$2"
    fi
    tmux -L "$KEL_TMUX" send-keys -t "kel:$1" Enter
}

# Splits the golden transcript into one file per screen, $KEL_WORK/screens/N.
kel_golden_screens() {
    mkdir -p "$KEL_WORK/screens"
    awk -v dir="$KEL_WORK/screens" '
        /^=== screen [0-9]+:/ { file = dir "/" substr($3, 1, length($3) - 1); next }
        { print > file }' "$KEL_GOLDEN.expected"
}

# kel_wait_golden NAME N: waits until client NAME shows the golden's screen N.
kel_wait_golden() {
    local deadline=$((SECONDS + KEL_WAIT))
    while [ "$SECONDS" -lt "$deadline" ]; do
        kel_game_rows "$1" >"$KEL_WORK/$1.rows"
        cmp -s "$KEL_WORK/$1.rows" "$KEL_WORK/screens/$2" && return 0
        sleep 0.05
    done
    diff "$KEL_WORK/screens/$2" "$KEL_WORK/$1.rows" >&2 || true
    echo "--- $1's status:" >&2
    kel_pane "$1" | tail -2 >&2
    kel_fail "$1 does not show screen $2 of the golden game"
}

# kel_wait_said NAME REGEX WHAT: waits until client NAME's standard error has a line that
# matches REGEX.
kel_wait_said() {
    local deadline=$((SECONDS + KEL_WAIT))
    until grep -q "$2" "$KEL_WORK/$1.err" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "$1 did not $3: $(cat "$KEL_WORK/$1.err")"
        sleep 0.1
    done
}

kel_wait_seat() { kel_wait_said "$1" "^Room .*, seat $2\." "take seat $2"; }

# kel_start_room [PREFIX]: the server, a room made by client a, b and c at seats 2 and 3 (c
# through PREFIX, when given), and the watcher w; sets KEL_CODE, and KEL_CLIENTS to all four.
kel_start_room() {
    kel_golden_screens
    kel_nats_start
    kel_client a --online "$KEL_SERVER"
    kel_wait_said a '^Room ' "make a room"
    KEL_CODE=$(sed -n 's/^Room \([A-Z0-9-]*\),.*/\1/p' "$KEL_WORK/a.err" | head -1)
    kel_client b --join "$KEL_CODE@$KEL_SERVER"
    kel_wait_seat b 2
    KEL_CLIENT_PREFIX=${1:-} kel_client c --join "$KEL_CODE@$KEL_SERVER"
    kel_wait_seat c 3
    kel_client w --watch "$KEL_CODE@$KEL_SERVER"
    KEL_CLIENTS="a b c w"
}

# kel_golden_owner N: sets KEL_OWNER to the client whose seat types line N of the golden
# game: the maker (a) types the set-up and his name, each friend (b, c) his name, and from
# then on the mover of the turn types the move and the orders that follow it. A game whose
# third player is another (the computer's) sets KEL_THIRD (his name) and KEL_THIRD_OWNER.
KEL_OWNER=a
kel_golden_owner() {
    local third=${KEL_THIRD:-Cy}
    case $1 in
    [1-4]) KEL_OWNER=a ;;
    5) KEL_OWNER=b ;;
    6) KEL_OWNER=${KEL_THIRD_OWNER:-c} ;;
    *)
        case $(grep -Eo "^(Ann|Bob|$third), here are your legal moves" "$KEL_WORK/screens/$1" | cut -d, -f1) in
        Ann) KEL_OWNER=a ;;
        Bob) KEL_OWNER=b ;;
        "$third") KEL_OWNER=${KEL_THIRD_OWNER:-c} ;;
        esac
        ;;
    esac
}

# kel_play_golden FIRST LAST [HOOK]: plays lines FIRST to LAST of the golden game: before
# each line every client of KEL_CLIENTS must show the golden's screen, then the line's owner
# types it. HOOK, when given, is called with the line's number first.
kel_play_golden() {
    local n client
    for ((n = $1; n <= $2; ++n)); do
        kel_golden_owner "$n"
        if [ $# -ge 3 ]; then
            "$3" "$n"
        fi
        for client in $KEL_CLIENTS; do
            kel_wait_golden "$client" "$n"
        done
        kel_type "$KEL_OWNER" "$(kel_golden_line "$n")"
    done
}

# kel_end_golden CODE PLAYERS...: the golden game's end. Every client of KEL_CLIENTS shows the
# golden's last screen, which is each player's own: each of PLAYERS leaves it with his Return,
# his program ends, and the keys it kept of room CODE for --replay are the golden game's.
kel_end_golden() {
    local code=${1/-/} last client
    shift
    last=$(grep -c '' "$KEL_GOLDEN.keys")
    for client in $KEL_CLIENTS; do
        kel_wait_golden "$client" "$last"
    done
    for client in "$@"; do
        kel_type "$client" ""
    done
    for client in "$@"; do
        kel_retry "$KEL_WAIT" 0.2 kel_pane_dead "$client"
        cmp -s "$KEL_GOLDEN.keys" "$KEL_WORK/$client/kelvaranthos/rooms/$code.keys" ||
            kel_fail "$client's key file of the room is not the golden game's"
    done
}

# kel_golden_line N: line N of the golden key file.
kel_golden_line() { sed -n "${1}p" "$KEL_GOLDEN.keys"; }

# A cluster of KEL_CLUSTER_SIZE servers (3 unless set) on free loopback ports, for the cluster
# tests. kel_cluster_start writes each server's configuration (its store in
# $KEL_WORK/cluster/I), starts them all, has the keeper make the stream (three replicas) and
# starts a gate beside each server; KEL_CLUSTER_NATIVE[I] is server I's address (from 0),
# KEL_CLUSTER_NAME[I] its name, and kel_cluster_list I the servers' list beginning with I's.
# KEL_CLUSTER_BIND[I], when set, is the address server I listens at (127.0.0.1), and
# KEL_CLUSTER_PREFIX[I] a command that server I and its gate run through (a network namespace).
KEL_CLUSTER_PID=()
KEL_CLUSTER_GATE=()
kel_cluster_config() {
    local size=${KEL_CLUSTER_SIZE:-3} i routes=()
    KEL_CLUSTER_NATIVE=() KEL_CLUSTER_WS=() KEL_CLUSTER_NAME=() KEL_CLUSTER_ROUTE_PORT=()
    for ((i = 0; i < size; ++i)); do
        local host=${KEL_CLUSTER_BIND[$i]:-127.0.0.1}
        KEL_CLUSTER_NATIVE+=("$host:$(kel_free_port)")
        KEL_CLUSTER_WS+=("$(kel_free_port)")
        KEL_CLUSTER_ROUTE_PORT+=("$(kel_free_port)")
        KEL_CLUSTER_NAME+=("kelvaranthos_rooms_$((i + 1))")
        routes+=("$host:${KEL_CLUSTER_ROUTE_PORT[$i]}")
    done
    mkdir -p "$KEL_WORK/cluster"
    local route_password
    KEL_KEEPER=${KEL_KEEPER:-$(dirname "$KEL_PROGRAM")/../tools/kelvaranthos-keeper}
    route_password=$(kel_nats_password "$KEL_WORK/cluster/routes")
    for ((i = 0; i < size; ++i)); do
        mkdir -p "$KEL_WORK/cluster/$i"
        KEL_NATS_NAME=${KEL_CLUSTER_NAME[$i]} KEL_NATS_CLUSTER_PORT=${KEL_CLUSTER_ROUTE_PORT[$i]} \
            KEL_NATS_ROUTES="${routes[*]}" KEL_NATS_ROUTE_PASSWORD=$route_password \
            kel_nats_config "${KEL_CLUSTER_NATIVE[$i]%:*}" "${KEL_CLUSTER_NATIVE[$i]#*:}" "${KEL_CLUSTER_WS[$i]}" \
            "$KEL_WORK/cluster/$i/store" "$KEL_WORK/cluster/keeper" ${KEL_NATS_ORIGINS:-} \
            >"$KEL_WORK/cluster/$i/nats.conf" || kel_fail "no configuration"
    done
}

kel_cluster_list() {
    local first=$1 size=${#KEL_CLUSTER_NATIVE[@]} list="" j
    for ((j = 0; j < size; ++j)); do
        list+="${list:+,}${KEL_CLUSTER_NATIVE[$(((first + j) % size))]}"
    done
    echo "$list"
}

# kel_cluster_up I: starts server I (again, on its store) and waits until it listens.
kel_cluster_up() {
    kel_cluster_launch "$1"
    kel_cluster_listens "$1"
}

kel_cluster_launch() {
    ${KEL_CLUSTER_PREFIX[$1]:-} nats-server -c "$KEL_WORK/cluster/$1/nats.conf" \
        >>"$KEL_WORK/cluster-$1.log" 2>&1 &
    KEL_CLUSTER_PID[$1]=$!
}

kel_cluster_listens() {
    local deadline=$((SECONDS + KEL_WAIT))
    until (exec 3<>"/dev/tcp/${KEL_CLUSTER_NATIVE[$1]%:*}/${KEL_CLUSTER_NATIVE[$1]#*:}") 2>/dev/null; do
        kill -0 "${KEL_CLUSTER_PID[$1]}" 2>/dev/null || kel_fail "server $1 did not start"
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "server $1 does not listen"
        sleep 0.1
    done
}

# kel_cluster_down I [SIGNAL]: stops server I (with SIGKILL: as a machine that fails).
kel_cluster_down() {
    kill -"${2:-TERM}" "${KEL_CLUSTER_PID[$1]}" 2>/dev/null || true
    wait "${KEL_CLUSTER_PID[$1]}" 2>/dev/null || true
    KEL_CLUSTER_PID[$1]=""
}

kel_cluster_start() {
    kel_cluster_config
    local i keeper=${KEL_KEEPER:-$(dirname "$KEL_PROGRAM")/../tools/kelvaranthos-keeper}
    # All at once: each waits for the others' routes before its JetStream answers.
    for ((i = 0; i < ${#KEL_CLUSTER_NATIVE[@]}; ++i)); do
        kel_cluster_launch "$i"
    done
    for ((i = 0; i < ${#KEL_CLUSTER_NATIVE[@]}; ++i)); do
        kel_cluster_listens "$i"
    done
    kel_nats_keep "$keeper" "$(kel_cluster_list 0)" "$KEL_WORK/cluster/keeper" ||
        kel_fail "the keeper did not make the stream on the cluster"
    for ((i = 0; i < ${#KEL_CLUSTER_NATIVE[@]}; ++i)); do
        # shellcheck disable=SC2086 # the prefix is words
        kel_nats_gate "$keeper" "$(kel_cluster_list "$i")" "$KEL_WORK/cluster/keeper" \
            ${KEL_CLUSTER_PREFIX[$i]:-} 2>>"$KEL_WORK/gate.log" || kel_fail "gate $i did not open"
        KEL_CLUSTER_GATE[$i]=$!
    done
}

kel_cluster_stop() {
    local pid
    for pid in ${KEL_CLUSTER_GATE[@]+"${KEL_CLUSTER_GATE[@]}"} \
        ${KEL_CLUSTER_PID[@]+"${KEL_CLUSTER_PID[@]}"}; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    for pid in ${KEL_CLUSTER_GATE[@]+"${KEL_CLUSTER_GATE[@]}"} \
        ${KEL_CLUSTER_PID[@]+"${KEL_CLUSTER_PID[@]}"}; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    KEL_CLUSTER_PID=() KEL_CLUSTER_GATE=()
}

# kel_cluster_same_copies CODE: waits until every server of the three has caught up with the
# room's stream, then has each lead it in turn and fails unless all keep the same copy of the
# room (in $KEL_WORK/copy.0, .1, .2 after). The test defines `ask`, its way to the cluster's tool.
kel_cluster_same_copies() {
    local room=$1
    all_current() {
        ask status "$room" >"$KEL_WORK/status" && [ "$(grep -c '^peer .* current 0$' "$KEL_WORK/status")" = 2 ]
    }
    kel_retry "$KEL_WAIT" 0.5 all_current
    local i
    for i in 0 1 2; do
        ask lead "${KEL_CLUSTER_NAME[$i]}" "$room" || kel_fail "server $i does not come to lead the stream"
        ask copy "$1" >"$KEL_WORK/copy.$i" || kel_fail "no copy from server $i"
    done
    cmp -s "$KEL_WORK/copy.0" "$KEL_WORK/copy.1" && cmp -s "$KEL_WORK/copy.0" "$KEL_WORK/copy.2" ||
        kel_fail "the servers keep different copies: $(diff "$KEL_WORK/copy.0" "$KEL_WORK/copy.1" | head; diff "$KEL_WORK/copy.0" "$KEL_WORK/copy.2" | head)"
}
