#!/usr/bin/env bash
# Full screen, under a window manager: Alt+Enter fills the screen with black around the
# frame, scaled by the largest whole factor and centred, and brings the window back; the
# window opens full screen with --fullscreen.
. "$(dirname "$0")/lib.sh"
program=$1
glyphs=$2

kel_xvfb 1600x1200x24
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; kel_cleanup' EXIT
deadline=$((SECONDS + KEL_WAIT))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ "$SECONDS" -lt "$deadline" ] || kel_fail "the window manager did not start"
    sleep 0.1
done

geometry() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }
wait_geometry() { # wait_geometry WINDOW WIDTHxHEIGHT
    local deadline=$((SECONDS + KEL_WAIT))
    until [ "$(geometry "$1")" = "$2" ]; do
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "the window is $(geometry "$1"), not $2"
        sleep 0.1
    done
}
full_screen_frame() { # the title drawn at twice the size, centred on the 1600 x 1200 screen
    look() {
        kel_shot "$KEL_WORK/shot.png"
        kel_frame "$KEL_WORK/shot.png" 160 120 2 "$KEL_WORK/frame.png"
        kel_expect_text "$KEL_WORK/frame.png" 0 14 "**********   Kelvaranthos" "$glyphs"
    }
    # The window manager and the game take a moment to settle on the new size.
    kel_retry "$KEL_WAIT" 0.05 look
    kel_uniform "$KEL_WORK/shot.png" 1600x120+0+0 "#000000"
    kel_uniform "$KEL_WORK/shot.png" 160x1200+0+0 "#000000"
    kel_uniform "$KEL_WORK/shot.png" 160x1200+1440+0 "#000000"
    kel_uniform "$KEL_WORK/shot.png" 1600x120+0+1080 "#000000"
}

"$program" --scale 1 --mute </dev/null >/dev/null 2>"$KEL_WORK/game.log" &
game=$!
window=$(kel_wait_window)
wait_geometry "$window" 640x480
xdotool windowfocus --sync "$window"
xdotool key alt+Return
wait_geometry "$window" 1600x1200
full_screen_frame
xdotool key alt+Return
wait_geometry "$window" 640x480
xdotool key Escape
wait "$game" || kel_fail "the game ended with status $?"

"$program" --fullscreen --mute </dev/null >/dev/null 2>"$KEL_WORK/game.log" &
game=$!
window=$(kel_wait_window)
wait_geometry "$window" 1600x1200
full_screen_frame
xdotool windowfocus --sync "$window"
xdotool key Escape
wait "$game" || kel_fail "the game ended with status $?"
echo "full screen test passed"
