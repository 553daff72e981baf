#!/usr/bin/env bash
# The game in a real terminal of 80 x 25 (tmux), without a graphical display: what is
# printed before the first wait shows, typed keys are echoed and edited, keys that are no
# characters add nothing, Esc and Ctrl-C end it with "Break", and the terminal is usable
# afterwards with the final screen above the prompt.
. "$(dirname "$0")/lib.sh"
program=$1

# Each game has a state folder of its own: a game stopped before it would be offered to the next.
cat >"$KEL_WORK/run" <<SCRIPT
unset DISPLAY WAYLAND_DISPLAY
XDG_STATE_HOME='$KEL_WORK/state-1' '$program' --mute; echo "status \$?"; read next
XDG_STATE_HOME='$KEL_WORK/state-2' '$program' --mute; echo "status \$?"
PS1='$ ' exec sh
SCRIPT
kel_tmux 80 25 "sh $KEL_WORK/run"

kel_wait_row 0 "$KEL_TITLE"
kel_wait_row 4 "$KEL_SEED_PROMPT"
tmux -L "$KEL_TMUX" capture-pane -p -e >"$KEL_WORK/colours"
# Green on the terminal: the 8-colour green, or the 256-colour entry nearest #00AA00.
head -1 "$KEL_WORK/colours" | grep -qE $'\e\\[([0-9;]*;)?(32|38;5;34)[;m]' ||
    kel_fail "the title is not green: $(head -1 "$KEL_WORK/colours" | cat -v)"

kel_keys 1 2 x BSpace 3
kel_wait_row 4 "${KEL_SEED_PROMPT}123"
kel_keys Left Up F5 Home
kel_keys Enter
kel_wait_row 0 "$KEL_PLAYERS_PROMPT"
kel_keys 2 C-h 4
kel_wait_row 0 "${KEL_PLAYERS_PROMPT}4"

kel_keys Escape
kel_wait_screen '^status 0$'
[ "$(kel_row 0)" = "${KEL_PLAYERS_PROMPT}4" ] || kel_fail "the final screen is gone"
[ "$(kel_row 1)" = "Break" ] || kel_fail "no Break below the input"

# The second run ends with Ctrl-C, which the raw terminal gives as a key, not a signal.
kel_keys Enter
kel_wait_row 0 "$KEL_TITLE"
kel_wait_row 4 "$KEL_SEED_PROMPT"
kel_keys C-c
kel_wait_count '^status 0$' 2
kel_wait_count '^Break$' 2

# The shell reads lines again: echo and line editing are back.
kel_wait_screen '^[$]$' # the shell's prompt
kel_keys "echo usable-\$((6 * 7))" Enter
kel_wait_screen '^usable-42$'
echo "terminal test passed"
