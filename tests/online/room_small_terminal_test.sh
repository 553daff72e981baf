#!/usr/bin/env bash
# A room made in a terminal of 24 or 25 rows, which has no row below the game for the line
# friends type: before the game's first screen the maker reads the room's code and that line
# on the screen itself; a friend joins by the line as it is shown there; the key that begins
# goes to no prompt; and Esc there leaves the room.
# Usage: room_small_terminal_test.sh KELVARANTHOS
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1

kel_golden_screens
kel_nats_start

# kel_wait_shown NAME WHAT COMMAND...: waits until COMMAND succeeds on client NAME's screen,
# kept in NAME.pane (trailing blanks removed).
kel_wait_shown() {
    local name=$1 what=$2
    shift 2
    local deadline=$((SECONDS + KEL_WAIT))
    until kel_pane "$name" | sed 's/ *$//' >"$KEL_WORK/$name.pane" && "$@" "$KEL_WORK/$name.pane"; do
        [ "$SECONDS" -lt "$deadline" ] ||
            kel_fail "$name does not show $what; it shows:
$(cat "$KEL_WORK/$name.pane")"
        sleep 0.1
    done
}

# The game's first screen, as far as a terminal of ROWS shows it.
first_screen() { cmp -s <(head -"$rows" "$KEL_WORK/screens/1") "$1"; }

for rows in 24 25; do
    maker=a$rows
    KEL_CLIENT_ROWS=$rows kel_client "$maker" --online "$KEL_SERVER"
    kel_wait_said "$maker" '^Room ' "make a room"
    code=$(sed -n 's/^Room \([A-Z0-9-]*\),.*/\1/p' "$KEL_WORK/$maker.err" | head -1)
    kel_wait_shown "$maker" "the room's code at $rows rows" grep -q "^Room $code\$"
    [ "$(grep -c '' "$KEL_WORK/$maker.pane")" -le "$rows" ] || kel_fail "the pane is not $rows rows"
    # The line for friends, as the maker reads it on the screen; a friend types just that.
    join=$(grep -Eo 'kelvaranthos --join [^ ]+' "$KEL_WORK/$maker.pane" | head -1)
    [ "$join" = "kelvaranthos --join $code@$KEL_SERVER" ] ||
        kel_fail "at $rows rows the screen shows \"$join\" for friends to type"
    KEL_CLIENT_ROWS=$rows kel_client "b$rows" "${join#kelvaranthos }"
    kel_wait_seat "b$rows" 2
    # The game waits for the maker's key, which answers none of its prompts.
    kel_pane "$maker" >"$KEL_WORK/$maker.pane"
    grep -qF "$KEL_TITLE" "$KEL_WORK/$maker.pane" && kel_fail "the game began before the maker's key"
    tmux -L "$KEL_TMUX" send-keys -t "kel:$maker" -l x
    kel_wait_shown "$maker" "the game's first screen after the key" first_screen
done

# Esc on that screen leaves the room before the game, with the line that comes back.
KEL_CLIENT_ROWS=24 kel_client c --online "$KEL_SERVER"
kel_wait_said c '^Room ' "make a room"
code=$(sed -n 's/^Room \([A-Z0-9-]*\),.*/\1/p' "$KEL_WORK/c.err" | head -1)
kel_wait_shown c "the room's code" grep -q "^Room $code\$"
tmux -L "$KEL_TMUX" send-keys -t "kel:c" Escape
kel_retry "$KEL_WAIT" 0.2 kel_pane_dead c
kel_wait_said c "^You left room $code: kelvaranthos --join $code@$KEL_SERVER takes your seat again" \
    "say how to come back"
echo "PASS: the room's code and the line for friends on the screen of a small terminal"
