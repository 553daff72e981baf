#!/usr/bin/env bash
# A terminal of 24 rows plays: it shows rows 0-23 of the screen, and rows 1-24 while the
# cursor is on the last row. A terminal smaller than 80 x 24 shows a one-line notice until
# it is made larger, and then the whole screen again.
. "$(dirname "$0")/lib.sh"
program=$1

cat >"$KEL_WORK/run" <<SCRIPT
unset DISPLAY WAYLAND_DISPLAY
'$program' --mute; echo "status \$?"
PS1='$ ' exec sh
SCRIPT
kel_tmux 80 24 "sh $KEL_WORK/run"
kel_wait_row 0 "$KEL_TITLE"
kel_wait_row 4 "$KEL_SEED_PROMPT"

x80=$(printf 'x%.0s' {1..80})
# The prompt ends at column 25 of row 4: 55 characters fill the row, 18 rows more and 79
# characters end on row 23 with the cursor in its last column.
kel_keys -l "${x80:0:55}"
for _ in {1..18}; do kel_keys -l "$x80"; done
kel_keys -l "${x80:0:79}"
kel_wait_row 23 "${x80:0:79}"
kel_wait_row 0 "$KEL_TITLE"

kel_keys -l "xx" # the second wraps onto row 24, which the view now shows at the bottom
kel_wait_row 23 "x"
kel_wait_row 22 "$x80"
kel_wait_row 0 ""
kel_wait_row 3 "${KEL_SEED_PROMPT}${x80:0:55}"

kel_keys BSpace BSpace # back on row 23: the view returns to rows 0-23
kel_wait_row 0 "$KEL_TITLE"
kel_wait_row 23 "${x80:0:79}"

tmux -L "$KEL_TMUX" resize-window -x 60 -y 20
kel_wait_row 0 "Please make the terminal at least 80 x 24 (it is 60 x 20)"
kel_wait_row 1 ""
tmux -L "$KEL_TMUX" resize-window -x 80 -y 25
kel_wait_row 0 "$KEL_TITLE"
kel_wait_row 23 "${x80:0:79}"
kel_wait_row 24 ""
kel_keys Escape
kel_wait_screen '^status 0$'
echo "short terminal test passed"
