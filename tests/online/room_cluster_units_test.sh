#!/usr/bin/env bash
# The service units of a cluster member (packaging/kelvaranthos-rooms-member*.service), their
# commands run as systemd would run them for three machines on the loopback, each with its
# /etc/kelvaranthos-rooms and /var/lib/kelvaranthos-rooms in a folder of the test's own. The
# first member's keeper, alone, waits for a majority rather than failing; once the other two
# are up every keeper finishes, the stream has three replicas, and a program given the members'
# list makes a room through a member's gate.
# Usage: room_cluster_units_test.sh KELVARANTHOS INJECT ATTACK CLUSTER
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
cluster=$4
keeper=$(dirname "$KEL_PROGRAM")/../tools/kelvaranthos-keeper
export KEL_KEEPER=$keeper
units=$KEL_SOURCE/packaging

natives=() routes=()
for i in 0 1 2; do
    natives+=("127.0.0.1:$(kel_free_port)")
    routes+=("127.0.0.1:$(kel_free_port)")
done
list_from() { echo "${natives[$1]},${natives[$((($1 + 1) % 3))]},${natives[$((($1 + 2) % 3))]}"; }
route_password=$(kel_nats_password "$KEL_WORK/routes")
for i in 0 1 2; do
    mkdir -p "$KEL_WORK/m$i/etc" "$KEL_WORK/m$i/var"
    # The keys are made with the first member's configuration and copied to the others.
    [ "$i" = 0 ] || cp -p "$KEL_WORK/m0/etc/keeper" "$KEL_WORK/m$i/etc/keeper"
    KEL_NATS_NAME=rooms_$i KEL_NATS_CLUSTER_PORT=${routes[$i]#*:} KEL_NATS_ROUTES="${routes[*]}" \
        KEL_NATS_ROUTE_PASSWORD=$route_password \
        kel_nats_config 127.0.0.1 "${natives[$i]#*:}" "$(kel_free_port)" \
        "$KEL_WORK/m$i/var/jetstream" "$KEL_WORK/m$i/etc/keeper" \
        >"$KEL_WORK/m$i/etc/nats-server.conf"
    echo "KEL_ROOMS_SERVERS=$(list_from "$i")" >"$KEL_WORK/m$i/etc/servers"
done

# unit_command I UNIT: the unit's ExecStart for member I, its paths those of the member's
# folders and of this build, ${NAME} taken from its EnvironmentFile as systemd does.
unit_command() {
    local file=$units/$2 line name value
    line=$(sed -n 's/^ExecStart=//p' "$file")
    [ -n "$line" ] || kel_fail "$2 has no ExecStart"
    line=${line//\/etc\/kelvaranthos-rooms/$KEL_WORK/m$1/etc}
    line=${line//\/var\/lib\/kelvaranthos-rooms/$KEL_WORK/m$1/var}
    line=${line//\/usr\/lib\/kelvaranthos\/kelvaranthos-keeper/$keeper}
    line=${line//\/usr\/sbin\/nats-server/$(command -v nats-server)}
    if grep -q '^EnvironmentFile=' "$file"; then
        while IFS='=' read -r name value; do
            line=${line//\$\{$name\}/$value}
        done <"$KEL_WORK/m$1/etc/servers"
    fi
    echo "$line"
}
pids=()
trap 'kill ${pids[@]+"${pids[@]}"} 2>/dev/null || true; kel_online_cleanup' EXIT
# run I UNIT: the unit's command for member I in the background (its process is $!).
run() {
    local command
    command=$(unit_command "$1" "$2")
    eval "$command" >>"$KEL_WORK/m$1/$2.log" 2>&1 &
    pids+=($!)
}

run 0 kelvaranthos-rooms-member.service
run 0 kelvaranthos-rooms-member-keeper.service
first_keeper=$!
# Its first try fails alone (it says why); it must try again, not end.
kel_retry $((2 * KEL_WAIT)) 0.2 grep -q . "$KEL_WORK/m0/kelvaranthos-rooms-member-keeper.service.log"
sleep 2
kill -0 "$first_keeper" 2>/dev/null ||
    kel_fail "the first member's keeper did not wait for the others: $(cat "$KEL_WORK/m0/kelvaranthos-rooms-member-keeper.service.log")"
keepers=("$first_keeper")
for i in 1 2; do
    run "$i" kelvaranthos-rooms-member.service
    run "$i" kelvaranthos-rooms-member-keeper.service
    keepers+=($!)
done
for i in 0 1 2; do
    # Each keeper ends once the stream is made (timeout: a keeper that never does).
    deadline=$((SECONDS + 2 * KEL_WAIT))
    while kill -0 "${keepers[$i]}" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "member $i's keeper did not end: $(cat "$KEL_WORK/m$i/kelvaranthos-rooms-member-keeper.service.log")"
        sleep 0.2
    done
    wait "${keepers[$i]}" || kel_fail "member $i's keeper failed: $(cat "$KEL_WORK/m$i/kelvaranthos-rooms-member-keeper.service.log")"
done
"$cluster" "$(list_from 0)" "$KEL_WORK/m0/etc/keeper" status >"$KEL_WORK/status" ||
    kel_fail "the cluster says nothing of the streams"
grep -q '^replicas 3$' "$KEL_WORK/status" && ! grep -q '^replicas [^3]' "$KEL_WORK/status" ||
    kel_fail "the streams are not kept on three servers: $(cat "$KEL_WORK/status")"

# Only member 2's gate: the room is made through it, whichever member the program reaches.
run 2 kelvaranthos-rooms-member-gate.service
kel_retry "$KEL_WAIT" 0.2 grep -q "the gate is open" "$KEL_WORK/m2/kelvaranthos-rooms-member-gate.service.log"
kel_client a --online "$(list_from 0)"
kel_wait_said a '^Room ' "make a room through member 2's gate"
echo "PASS: three cluster members run from their units' commands; the first waited for a majority"
