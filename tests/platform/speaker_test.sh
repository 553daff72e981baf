#!/usr/bin/env bash
# The bell through SDL audio, recorded by SDL's file-writing audio driver: three backspaces
# on an empty line give three beeps of 2 ticks of a 640 Hz square wave, one right after the
# other, while the game goes on echoing keys; --mute gives none. Where no audio device
# opens, the bell rings the terminal's bell instead, unless --mute.
. "$(dirname "$0")/lib.sh"
program=$1
beep=2423 # samples of 2 / 18.2 s at 22050 Hz

# Each game has a state folder of its own: a game stopped before it would be offered to the next.
cat >"$KEL_WORK/run" <<SCRIPT
unset DISPLAY WAYLAND_DISPLAY
export SDL_AUDIODRIVER=disk
XDG_STATE_HOME='$KEL_WORK/state-1' SDL_DISKAUDIOFILE='$KEL_WORK/sound.raw' '$program'; echo "status \$?"; read next; clear
XDG_STATE_HOME='$KEL_WORK/state-2' SDL_DISKAUDIOFILE='$KEL_WORK/muted.raw' '$program' --mute; echo "status \$?"; read next; clear
export SDL_AUDIODRIVER=none # no such driver: no audio device opens
XDG_STATE_HOME='$KEL_WORK/state-3' '$program' --mute; echo "status \$?"; read next; clear
XDG_STATE_HOME='$KEL_WORK/state-4' '$program'; echo "status \$?"
PS1='$ ' exec sh
SCRIPT
kel_tmux 80 25 "sh $KEL_WORK/run"

kel_wait_row 4 "$KEL_SEED_PROMPT"
kel_keys BSpace BSpace BSpace 5
kel_wait_row 4 "${KEL_SEED_PROMPT}5" 2 # not held up by the sound
sleep 0.6                              # the file is written as the sound plays
kel_keys Escape
kel_wait_count '^status 0$' 1

# One line per stretch of sound: its first sample, its length, and its changes of sign.
od -An -v -td2 -w2 "$KEL_WORK/sound.raw" | awk -v beep="$beep" '
    { v = $1 + 0 }
    v != 0 && (v != 4000 && v != -4000) { print "odd sample " v; exit }
    v != 0 && !on { on = 1; start = NR; length_ = 0; changes = 0; last = v }
    v != 0 { length_++; if (v != last) changes++; last = v }
    v == 0 && on { on = 0; print start, length_, changes }
    END { if (on) print start, length_, changes }' >"$KEL_WORK/stretches"
read -r _ length changes <"$KEL_WORK/stretches" || kel_fail "no sound was written"
[ "$(wc -l <"$KEL_WORK/stretches")" = 1 ] || kel_fail "the beeps are not one after another: $(cat "$KEL_WORK/stretches")"
[ "$length" = $((3 * beep)) ] || kel_fail "three beeps last $length samples, not $((3 * beep))"
# 640 Hz at 22050 samples a second: a change of sign every 17.2 samples.
[ "$changes" -ge 415 ] && [ "$changes" -le 425 ] || kel_fail "$changes changes of sign in three beeps"

kel_keys Enter
kel_wait_row 4 "$KEL_SEED_PROMPT"
kel_keys BSpace
sleep 0.3
kel_keys Escape
kel_wait_count '^status 0$' 1
if [ -f "$KEL_WORK/muted.raw" ]; then
    od -An -v -td2 -w2 "$KEL_WORK/muted.raw" | awk '$1 != 0 { exit 1 }' || kel_fail "--mute still beeps"
fi

# The terminal's bell is seen by tmux in a window that is not the current one.
tmux -L "$KEL_TMUX" set-option -g monitor-bell on >/dev/null
tmux -L "$KEL_TMUX" set-option -g bell-action any >/dev/null
tmux -L "$KEL_TMUX" new-window -d -t kel:1 "sleep 600"
tmux -L "$KEL_TMUX" select-window -t kel:1
bell() { tmux -L "$KEL_TMUX" display-message -p -t kel:0 '#{window_bell_flag}'; }
for muted in yes no; do
    kel_keys Enter
    kel_wait_row 4 "$KEL_SEED_PROMPT"
    [ "$(bell)" = 0 ] || kel_fail "a bell before any backspace"
    kel_keys BSpace 1
    kel_wait_row 4 "${KEL_SEED_PROMPT}1"
    sleep 0.2
    if [ "$muted" = yes ]; then
        [ "$(bell)" = 0 ] || kel_fail "--mute rings the terminal's bell"
    else
        [ "$(bell)" = 1 ] || kel_fail "without an audio device the terminal's bell does not ring"
    fi
    kel_keys Escape
    kel_wait_count '^status 0$' 1
done
echo "speaker test passed"
