#!/usr/bin/env bash
# The game in a real window (Xvfb), started with no terminal: screenshots taken from outside
# show the title in the game's font, green #00AA00 on black, scaled by whole pixels, with
# the black bands above and below the text area and the blinking cursor block; a larger
# window centres the frame at the same scale; keys typed
# into the window are echoed, and Esc ends the game and closes the window. A game that is
# not being saved says so in the window's title.
. "$(dirname "$0")/lib.sh"
program=$1
glyphs=$2
scale=2

kel_xvfb 1600x1200x24
"$program" --scale "$scale" --mute </dev/null >"$KEL_WORK/out" 2>"$KEL_WORK/err" &
game=$!
KEL_GAME_PID=$game
window=$(kel_wait_window)
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = $((640 * scale)) ] && [ "$HEIGHT" = $((480 * scale)) ] ||
    kel_fail "the window is $WIDTH x $HEIGHT"

# The prompt is on row 4; the cursor after it blinks, so take pictures until it shows.
shot_until() { # shot_until ROW COLUMN TEXT: a frame in which the text is drawn there
    look() {
        kel_shot "$KEL_WORK/shot.png"
        kel_frame "$KEL_WORK/shot.png" "$X" "$Y" "$scale" "$KEL_WORK/frame.png"
        kel_expect_text "$KEL_WORK/frame.png" "$1" "$2" "$3" "$glyphs"
    }
    local deadline=$((SECONDS + KEL_WAIT))
    until (look "$@") >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || look "$@"
        sleep 0.05
    done
}
cursor_block() { # cursor_block ROW COLUMN: waits for the visible phase of the cursor there
    # Only the cell, straight from the screen, and at uneven intervals: a fixed period of
    # looking could keep missing the quarter seconds in which the cursor shows.
    local x=$((X + 8 * $2 * scale)) y=$((Y + (16 * $1 + 40) * scale))
    local deadline=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ "$(xwd -root -silent | convert xwd:- -crop "$((8 * scale))x$((16 * scale))+$x+$y" +repage \
            -unique-colors txt:- | tail -n +2 | sed 's/.*#/#/' | cut -c1-7)" = "#00AA00" ] && return 0
        sleep "0.0$((RANDOM % 10))"
    done
    kel_fail "no cursor block at ($1, $2)"
}

shot_until 0 14 "**********   Kelvaranthos   **********"
kel_expect_text "$KEL_WORK/frame.png" 4 0 "Type a 3 digit number  ?" "$glyphs"
kel_uniform "$KEL_WORK/frame.png" 640x40+0+0 "#000000"
kel_uniform "$KEL_WORK/frame.png" 640x40+0+440 "#000000"
kel_uniform "$KEL_WORK/frame.png" 640x16+0+56 "#000000" # row 1 is empty
cursor_block 4 25

# A larger window keeps the whole scale and centres the frame on black.
xdotool windowsize --sync "$window" 1400 1100
X=$((X + 60)) Y=$((Y + 70))
shot_until 0 14 "**********   Kelvaranthos   **********"
convert "$KEL_WORK/shot.png" -crop 1400x1100+$((X - 60))+$((Y - 70)) +repage "$KEL_WORK/resized.png"
kel_uniform "$KEL_WORK/resized.png" 1400x70+0+0 "#000000"
kel_uniform "$KEL_WORK/resized.png" 60x1100+0+0 "#000000"
kel_uniform "$KEL_WORK/resized.png" 60x1100+1340+0 "#000000"

xdotool windowfocus --sync "$window"
xdotool type --delay 30 "12x"
xdotool key BackSpace Left F3
xdotool type --delay 30 "3"
shot_until 4 25 "123"
xdotool key Return
shot_until 0 0 "How many players  (2-4)  ?"
cursor_block 0 27

xdotool key Escape
kel_window_gone
wait "$game" || kel_fail "the game ended with status $?"
# Nothing but the line that the game ended by Esc is saved.
[ -z "$(grep -vxF "The game is saved in $XDG_STATE_HOME/kelvaranthos: kelvaranthos --resume continues it." "$KEL_WORK/err")" ] ||
    kel_fail "the game wrote on standard error: $(cat "$KEL_WORK/err")"

# A game whose journal cannot be written says so in the window's title from its start.
echo "a file where the state folder should be" >"$KEL_WORK/blocked"
XDG_STATE_HOME="$KEL_WORK/blocked" "$program" --scale 1 --mute </dev/null >/dev/null 2>"$KEL_WORK/blocked.err" &
game=$!
KEL_GAME_PID=$game
titled() {
    xdotool search --onlyvisible --name "^Kelvaranthos - this game is not being saved: cannot make the folder $KEL_WORK/blocked/kelvaranthos: Not a directory\$" 2>/dev/null | head -1 | grep .
}
kel_retry "$KEL_WAIT" 0.1 titled >/dev/null
xdotool windowfocus --sync "$(titled)"
xdotool key Escape
wait "$game" || kel_fail "the game that is not saved ended with status $?"
echo "window test passed"
