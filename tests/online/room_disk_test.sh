#!/usr/bin/env bash
# The room server's store on a small disk of the test's own (a tmpfs of 20 MB), filled in the
# middle of the golden game by junk rooms, written through the gate as anyone may write a room
# of a code of his own. JetStream refuses lines at its limit, half the disk's free space at
# the server's start, while the disk still has room: the server goes on answering, the
# player whose line finds no room is told so and his line waits, and SIGTERM stops the
# server. Once the operator gives the store more room (a bigger disk, the server restarted on
# the same store), the waiting line goes in and the game ends on the golden's standings.
# Needs root (mounting); skipped otherwise.
# Usage: room_disk_test.sh KELVARANTHOS INJECT
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
INJECT=$2
SKIP=77
FULL_NOTICE="the server's store is full: your line waits until it has room again"

[ "$(id -u)" = 0 ] || { echo "SKIP: mounting the test's own disk needs root"; exit $SKIP; }
disk=$KEL_WORK/server/store
mkdir -p "$disk"
mount -t tmpfs -o size=20m,mode=0700 kel-room-disk "$disk" ||
    { echo "SKIP: cannot mount a tmpfs"; exit $SKIP; }
junk_pids=()
# A server whose disk is full may not stop on SIGTERM: killed after 20 s, so that the disk
# can always be unmounted.
kel_disk_cleanup() {
    local pid
    for pid in ${junk_pids[@]+"${junk_pids[@]}"} ${KEL_GATE_PID:-}; do
        kill "$pid" 2>/dev/null || true
    done
    if [ -n "$KEL_NATS_PID" ]; then
        kill "$KEL_NATS_PID" 2>/dev/null || true
        kel_stops_within 20 "$KEL_NATS_PID" || kill -9 "$KEL_NATS_PID" 2>/dev/null || true
    fi
    kel_nats_stop
    umount "$disk" 2>/dev/null || umount -l "$disk" 2>/dev/null || true
    kel_online_cleanup
}
trap kel_disk_cleanup EXIT

# kel_stops_within SECONDS PID: whether process PID (a child of this shell) ends in time.
kel_stops_within() {
    local deadline=$((SECONDS + $1))
    while kill -0 "$2" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
    wait "$2" 2>/dev/null || true
}

# The disk's free and whole size in KB.
disk_free() { df -Pk "$disk" | awk 'NR == 2 { print $4 }'; }
disk_size() { df -Pk "$disk" | awk 'NR == 2 { print $2 }'; }

kel_start_room
code=$KEL_CODE

# Junk rooms of codes of the stranger's own (each symbol among a code's), 1000 lines each
# (the gate's burst for a room), until the server says its store is full.
junk_room() { printf '%010d' "$1" | tr 0-9 ACE34MNPRT; }
fill_store() {
    local i=0 deadline=$((SECONDS + 150))
    until grep -qs '^full' "$KEL_WORK"/junk.*; do
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "the store took junk for 150 s and was never full"
        for ((j = 0; j < 8; ++j)); do
            ((++i))
            "$INJECT" "$KEL_SERVER" "$(junk_room "$i")" flood 1000 >"$KEL_WORK/junk.$i" 2>&1 &
            junk_pids+=($!)
        done
        wait "${junk_pids[@]}" 2>/dev/null || true
        junk_pids=()
    done
    # The account's share of the store refuses a line only when it would go over: what little
    # room is left is taken by lines shorter than any of the game's.
    "$INJECT" "$KEL_SERVER" "$(junk_room 0)" flood 200 1 >/dev/null 2>&1 || true
    echo "the store was full after $i junk rooms; $(disk_free) KB of $(disk_size) KB left on its disk"
}

full=""
store_fills() {
    [ "$1" -ge 20 ] && [ -z "$full" ] || return 0
    local client
    for client in $KEL_CLIENTS; do
        kel_wait_golden "$client" "$1"
    done
    fill_store
    # Refused while the disk has room: at least a third of it is free (the limit leaves
    # half of what was free at the start).
    [ "$(disk_free)" -ge $(($(disk_size) / 3)) ] ||
        kel_fail "the store filled its disk: $(disk_free) KB of $(disk_size) KB left"
    # The server answers: the room's last line is read.
    "$INJECT" "$KEL_SERVER" "$code" last >/dev/null ||
        kel_fail "the server does not answer once its store is full"
    full=$1
}

# After the line that finds the store full: its typist is told, and the line waits.
store_full_said() {
    local deadline=$((SECONDS + KEL_WAIT))
    until kel_pane "$KEL_OWNER" | tail -2 | grep -qF "$FULL_NOTICE"; do
        [ "$SECONDS" -lt "$deadline" ] ||
            kel_fail "$KEL_OWNER is not told the store is full: $(kel_pane "$KEL_OWNER" | tail -2)"
        sleep 0.1
    done
}

last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 20 store_fills
[ -n "$full" ] || kel_fail "the game had no place for the full store"
store_full_said
waiting_on=$KEL_OWNER

# SIGTERM stops the server whose store is full.
kill "$KEL_GATE_PID" && wait "$KEL_GATE_PID" 2>/dev/null || true
KEL_GATE_PID=""
kill "$KEL_NATS_PID"
kel_stops_within 30 "$KEL_NATS_PID" || kel_fail "the server with a full store ignores SIGTERM"
KEL_NATS_PID=""

# The operator gives the store room: a bigger disk, the limit written anew.
mount -o remount,size=80m "$disk"
kel_nats_config 127.0.0.1 "$KEL_NATS_PORT" "$KEL_WS_PORT" "$disk" \
    "$KEL_WORK/server/keeper" >"$KEL_WORK/server/nats.conf"
kel_nats_start
deadline=$((SECONDS + KEL_WAIT))
while kel_pane "$waiting_on" | tail -2 | grep -qF "$FULL_NOTICE"; do
    [ "$SECONDS" -lt "$deadline" ] || kel_fail "$waiting_on is still told the store is full"
    sleep 0.1
done
kel_play_golden 21 $((last - 1))
kel_end_golden "$code" a b c
echo "PASS: the store full at line $full, refused with room on its disk; the game played to its end"
