# Helpers of the journal's system tests, on top of lib.sh: games in terminals of their own,
# each with its own state folder, key files typed line by line, and whole screens compared
# with those of the transcript tool.
#   . journal_lib.sh PROGRAM GLYPHS CLOSE-WINDOW TRANSCRIPT-TOOL
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
program=$1
glyphs=$2
close_window=$3
transcript=$4
goldens="$(cd "$(dirname "${BASH_SOURCE[0]}")/../golden" && pwd)"

# kel_game NAME STATE [ARGUMENT]...: the game in a new 80 x 25 terminal with its state
# folder under STATE and no graphical display unless KEL_GAME_DISPLAY is set; KEL_GAME_PREFIX
# is a command run before it in the same shell. Its pid goes to NAME.pid, its standard
# error to NAME.log, its exit status to NAME.status. With KEL_GAME_SESSION the terminal is
# a second one of that name beside the game's, whose keys go with kel_keys_to.
kel_game() {
    local name=$1 state=$2
    shift 2
    if [ -n "${KEL_GAME_SESSION:-}" ]; then
        kel_game_script "$name" "$state" "$@"
        tmux -L "$KEL_TMUX" new-session -d -s "$KEL_GAME_SESSION" -x 80 -y 25 "sh $KEL_WORK/$name.sh"
        kel_wait_pid "$name"
        return
    fi
    tmux -L "$KEL_TMUX" kill-server 2>/dev/null || true
    kel_game_script "$name" "$state" "$@"
    # A server just killed may still hold its socket for a moment.
    local try
    for try in 1 2 3 4 5 6 7 8 9 10; do
        (kel_tmux 80 25 "sh $KEL_WORK/$name.sh") 2>/dev/null && break
        [ "$try" -lt 10 ] || kel_fail "no terminal for the game $name"
        sleep 0.2
    done
    kel_wait_pid "$name"
}

kel_keys_to() {
    local session=$1
    shift
    tmux -L "$KEL_TMUX" send-keys -t "$session:0.0" "$@"
}

# kel_wait_file FILE MESSAGE: waits until FILE holds something; fails with MESSAGE if it never
# does.
kel_wait_file() {
    local deadline=$((SECONDS + KEL_WAIT))
    until [ -s "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "$2"
        sleep 0.05
    done
}

kel_wait_pid() { kel_wait_file "$KEL_WORK/$1.pid" "the game $1 did not start"; }

kel_game_script() {
    local name=$1 state=$2
    shift 2
    rm -f "$KEL_WORK/$name.status" "$KEL_WORK/$name.pid"
    {
        if [ -n "${KEL_GAME_DISPLAY:-}" ]; then
            echo "export DISPLAY='$KEL_GAME_DISPLAY'"
        else
            echo "unset DISPLAY WAYLAND_DISPLAY"
        fi
        echo "export XDG_STATE_HOME='$state'"
        echo "${KEL_GAME_PREFIX:-}"
        printf 'sh -c %q %q' 'echo $$ >"$0.pid"; exec "$@"' "$KEL_WORK/$name"
        printf ' %q' "$program" --mute "$@"
        echo " 2>'$KEL_WORK/$name.log'"
        echo "echo \$? >'$KEL_WORK/$name.status'"
    } >"$KEL_WORK/$name.sh"
}

# kel_status NAME: waits for the game to end; prints its exit status.
kel_status() {
    kel_wait_file "$KEL_WORK/$1.status" "the game $1 did not end"
    cat "$KEL_WORK/$1.status"
}

# kel_type_lines FILE FIRST LAST: types lines FIRST to LAST (from 1) of a key file of plain
# characters, each with its Enter.
kel_type_lines() {
    [ "$2" -le "$3" ] || return 0
    kel_keys -l -- "$(sed -n "$2,$3p" "$1" | tr '\n' '\r')"
}

# kel_expected_screen KEYFILE OUT: the screen that the transcript tool shows last for KEYFILE.
kel_expected_screen() {
    "$transcript" "$1" | tail -n 25 >"$2" || kel_fail "the transcript tool failed on $1"
}

# kel_golden_screen NAME N OUT: screen N of a golden transcript.
kel_golden_screen() {
    awk -v n="$2" '$0 ~ "^=== screen " n ":" { on = 1; next } on && /^=== / { exit } on' \
        "$goldens/$1.expected" >"$3"
}

# kel_wait_for_screen FILE [SECONDS]: waits until the terminal shows exactly the 25 rows
# of FILE.
kel_wait_for_screen() {
    local deadline=$((SECONDS + ${2:-$KEL_WAIT}))
    while [ "$SECONDS" -lt "$deadline" ]; do
        kel_screen | diff -q - "$1" >/dev/null && return 0
        sleep 0.1
    done
    kel_fail "the terminal does not show $(basename "$1"):
$(kel_screen | diff -u --label expected --label shown "$1" - || true)"
}
