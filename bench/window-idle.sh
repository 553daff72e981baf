#!/usr/bin/env bash
# bench/window-idle.sh PROGRAM [SECONDS]
# The share of one core the native window takes while the game waits at its first prompt: the
# program in a window of its own Xvfb display, its processor time read from /proc over
# SECONDS (10 by default).
set -euo pipefail
program=$1
seconds=${2:-10}
work=$(mktemp -d)
trap 'kill "${game:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
DISPLAY=:$(cat "$work/display") XDG_STATE_HOME=$work SDL_AUDIODRIVER=dummy \
    "$program" --no-journal --mute </dev/null >/dev/null 2>&1 &
game=$!
sleep 3 # the window open and the first prompt drawn
ticks() { awk '{ print $14 + $15 }' "/proc/$game/stat"; }
start=$(ticks)
sleep "$seconds"
end=$(ticks)
awk -v t=$((end - start)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "native window idle at a prompt: %.3f %% of a core (%d s)\n", 100 * t / hz / s, s }'
