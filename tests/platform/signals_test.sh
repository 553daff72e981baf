#!/usr/bin/env bash
# The terminal is given back in a usable state when the game is ended by a signal while it
# holds the terminal: SIGTERM, SIGHUP and a crash. After each the shell's line is echoed
# and edited again, the cursor shows and the alternate screen is left.
. "$(dirname "$0")/lib.sh"
program=$1

cat >"$KEL_WORK/run" <<SCRIPT
unset DISPLAY WAYLAND_DISPLAY
for signal in TERM HUP SEGV; do
    sh -c 'echo \$\$ >"$KEL_WORK/pid"; exec "\$0" --mute' '$program'
    echo "ended by \$signal"; read next
done
PS1='$ ' exec sh
SCRIPT
kel_tmux 80 25 "sh $KEL_WORK/run"

for signal in TERM HUP SEGV; do
    kel_wait_row 4 "$KEL_SEED_PROMPT"
    kill -s "$signal" "$(cat "$KEL_WORK/pid")"
    kel_wait_screen "^ended by $signal\$"
    [ "$(tmux -L "$KEL_TMUX" display-message -p '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
        kel_fail "after SIG$signal: alternate screen and cursor flag are $(tmux -L "$KEL_TMUX" display-message -p '#{alternate_on} #{cursor_flag}')"
    kel_keys Enter # the next game
done
kel_wait_screen '^[$]$' # the shell's prompt
kel_keys "echo usable-\$((6 * 7))" Enter
kel_wait_screen '^usable-42$'
echo "signals test passed"
