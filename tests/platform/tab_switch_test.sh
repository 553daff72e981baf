#!/usr/bin/env bash
# Tab twice switches from the window to the terminal and back: the game starts in its
# window and leaves the terminal alone; after Tab twice the window is hidden and the
# terminal shows the whole screen and takes the keys (not those typed at the shell
# meanwhile); Tab twice there brings the window back with everything typed meanwhile, and
# gives the terminal back to the shell.
# With --text the game starts in the terminal and opens the window on Tab twice; closing
# the window ends the game as Esc does.
. "$(dirname "$0")/lib.sh"
program=$1
glyphs=$2

kel_xvfb 1024x768x24
# Each game has a state folder of its own: a game stopped before it would be offered to the next.
cat >"$KEL_WORK/run" <<SCRIPT
export DISPLAY='$DISPLAY'
echo "shell before the game"
XDG_STATE_HOME='$KEL_WORK/state-1' '$program' --scale 1 --mute; echo "status \$?"; read next; clear
XDG_STATE_HOME='$KEL_WORK/state-2' '$program' --text --mute; echo "status \$?"
PS1='$ ' exec sh
SCRIPT
kel_tmux 80 25 "sh $KEL_WORK/run"

window=$(kel_wait_window)
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool windowfocus --sync "$window"
xdotool type --delay 30 "4"
kel_wait_row 0 "shell before the game"
! kel_screen | grep -q Kelvaranthos || kel_fail "the game drew on the terminal while in its window"
kel_keys z z # typed at the shell meanwhile: not the game's
kel_wait_row 1 "zz"

xdotool key Tab Tab
kel_window_gone
kel_wait_row 0 "$KEL_TITLE"
kel_wait_row 4 "${KEL_SEED_PROMPT}4"
kel_keys 5 2
kel_wait_row 4 "${KEL_SEED_PROMPT}452"

kel_keys Tab Tab
window=$(kel_wait_window)
kel_wait_row 0 "shell before the game" # the terminal is the shell's again
look() {
    kel_shot "$KEL_WORK/shot.png"
    kel_frame "$KEL_WORK/shot.png" "$X" "$Y" 1 "$KEL_WORK/frame.png"
    kel_expect_text "$KEL_WORK/frame.png" 4 25 "452" "$glyphs"
}
kel_retry "$KEL_WAIT" 0.05 look
kel_expect_text "$KEL_WORK/frame.png" 0 14 "**********   Kelvaranthos" "$glyphs"

xdotool windowfocus --sync "$window"
xdotool key Escape
kel_window_gone
kel_wait_screen '^status 0$'
kel_screen | grep -qx "${KEL_SEED_PROMPT}452" || kel_fail "the final screen is not on the terminal"

# With --text the game starts in the terminal, and the window opens when Tab asks for it.
kel_keys Enter
kel_wait_row 0 "$KEL_TITLE"
kel_wait_row 4 "$KEL_SEED_PROMPT"
! xdotool search --onlyvisible --name '^Kelvaranthos$' >/dev/null 2>&1 || kel_fail "--text opened the window"
kel_keys 7
kel_wait_row 4 "${KEL_SEED_PROMPT}7"
kel_keys Tab Tab
window=$(kel_wait_window)
# Closing the window ends the game as Esc does.
"$3" "$window"
kel_window_gone
kel_wait_count '^status 0$' 1
kel_screen | grep -qx 'Break' || kel_fail "closing the window did not break the game"
kel_screen | grep -qx "${KEL_SEED_PROMPT}7" || kel_fail "the final screen of the --text game is not on the terminal"
echo "tab switch test passed"
