#!/usr/bin/env bash
# Who is in the room, said on the status rows beside the game: the watchers counted; Bob's
# program killed with kill -9 at his own prompt, and the others told within the bound that he
# has left and how he comes back (in place of "waiting for Bob", and in the title of a
# terminal of 25 rows); Bob back with the same --join, and said to be; his seat's key copied
# to a second machine, and both told; the game played on to the golden screens all along.
# Usage: room_presence_test.sh KELVARANTHOS
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1
# Said "within about 10 s": the margin is for a loaded machine; the test fails on a presence
# that never comes, not on a slow one.
LEFT_BOUND=25

kel_start_room
code=$KEL_CODE
status_rows() { kel_pane "$1" | sed -n '26,27p'; }
# kel_wait_status NAME REGEX WHAT [SECONDS]: until NAME's status rows match REGEX.
kel_wait_status() {
    local deadline=$((SECONDS + ${4:-$KEL_WAIT}))
    until status_rows "$1" | grep -Eq "$2"; do
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "$1 is not told $3: $(status_rows "$1")"
        sleep 0.2
    done
}
# The process of client NAME's program (tmux's pane runs it through a shell, or is it).
program_pid() {
    local pane child
    pane=$(tmux -L "$KEL_TMUX" display-message -p -t "kel:$1" '#{pane_pid}')
    for child in $pane $(ps -o pid= --ppid "$pane"); do
        if [ "$(ps -o comm= -p "$child")" = kelvaranthos ]; then
            echo "$child"
            return
        fi
    done
    kel_fail "no program in $1's window"
}

# The watcher is counted, by the players and by himself; a second watcher too.
kel_wait_status a "^room $code: your turn; 1 watching$" "1 watching"
kel_wait_status w "^watching$" "that it watches"
kel_client v --watch "$code@$KEL_SERVER"
kel_wait_status a "^room $code: your turn; 2 watching$" "2 watching"
kel_wait_status w "^2 watching$" "2 watching"
KEL_CLIENTS="a b c w v"

# Up to Bob's first move, the names typed.
kel_golden_owner 7
n=7
while kel_golden_owner "$n" && [ "$KEL_OWNER" != b ]; do n=$((n + 1)); done
kel_play_golden 1 $((n - 1))
for client in $KEL_CLIENTS; do kel_wait_golden "$client" "$n"; done
kel_wait_status a "^room $code: waiting for Bob; 2 watching$" "that the game waits for Bob"
status_rows a | grep -q "has left" && kel_fail "someone is said to have left: $(status_rows a)"

# The watcher's terminal of 25 rows has no status rows: the title says it.
tmux -L "$KEL_TMUX" resize-window -t "kel:v" -x 80 -y 25
kel_retry "$KEL_WAIT" 0.2 bash -c "tmux -L '$KEL_TMUX' display-message -p -t kel:v '#{pane_title}' |
    grep -q 'waiting for Bob'"

kill -9 "$(program_pid b)"
killed=$SECONDS
gone="Bob has left the room; Bob comes back with the same --join"
for client in a c w; do
    kel_wait_status "$client" "^room $code: $gone$" "that Bob has left" $((LEFT_BOUND - (SECONDS - killed)))
done
kel_retry 10 0.2 bash -c "tmux -L '$KEL_TMUX' display-message -p -t kel:v '#{pane_title}' |
    grep -q '$gone'"
left_after=$((SECONDS - killed))
echo "said to have left within $left_after s of the kill"

# Bob comes back with the same --join, in his own state folder: his seat, and said back.
tmux -L "$KEL_TMUX" rename-window -t kel:b killed
KEL_CLIENT_STATE=$KEL_WORK/b kel_client b --join "$code@$KEL_SERVER"
kel_wait_status a "^Bob is back$" "that Bob is back"
kel_wait_status a "^room $code: waiting for Bob; 2 watching$" "that the game waits for Bob again"
kel_wait_golden b "$n"

# Bob's seat's key copied to a second machine (a state folder of its own): both are told.
mkdir -p "$KEL_WORK/copy/kelvaranthos/rooms"
cp "$KEL_WORK/b/kelvaranthos/rooms/${code/-/}.seed" "$KEL_WORK/copy/kelvaranthos/rooms/"
KEL_CLIENT_STATE=$KEL_WORK/copy kel_client copy --join "$code@$KEL_SERVER"
twice="this seat is played from another machine too: only one of them may type for it"
kel_wait_status b "^$twice$" "that his seat is played from another machine"
kel_wait_status copy "^$twice$" "that its seat is played from another machine"
kel_wait_status a "^Bob's seat is played from two machines at once$" "that Bob plays twice"
kill -9 "$(program_pid copy)"
kel_wait_status b "^seat 2; others join with: " "that the copy has gone"

# The game goes on with Bob back.
kel_play_golden "$n" $((n + 6))
echo "PASS: watchers counted; Bob said gone within $left_after s of kill -9, and back; his seat played twice said"
