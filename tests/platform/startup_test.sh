#!/usr/bin/env bash
# How the program starts: with neither a terminal nor a graphical display it says so in one
# line and exits with status 1; an option it does not know gives the usage on standard
# error and status 2; --help and --version answer on standard output.
. "$(dirname "$0")/lib.sh"
program=$1

status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$program" </dev/null >"$KEL_WORK/out" 2>"$KEL_WORK/err" || status=$?
[ "$status" = 1 ] || kel_fail "without any display the status is $status"
[ "$(wc -l <"$KEL_WORK/err")" = 1 ] || kel_fail "without any display it says: $(cat "$KEL_WORK/err")"
[ ! -s "$KEL_WORK/out" ] || kel_fail "without any display it printed: $(cat "$KEL_WORK/out")"

status=0
"$program" --colour </dev/null >"$KEL_WORK/out" 2>"$KEL_WORK/err" || status=$?
[ "$status" = 2 ] || kel_fail "an unknown option gives status $status"
head -1 "$KEL_WORK/err" | grep -q -- '--colour' || kel_fail "the unknown option is not named"
grep -q '^Usage: kelvaranthos' "$KEL_WORK/err" || kel_fail "no usage after an unknown option"
[ ! -s "$KEL_WORK/out" ] || kel_fail "an unknown option printed on standard output"

"$program" --help >"$KEL_WORK/out" || kel_fail "--help failed"
grep -q '^Usage: kelvaranthos' "$KEL_WORK/out" || kel_fail "--help shows no usage"
"$program" --version | grep -qx 'kelvaranthos [0-9.]*' || kel_fail "--version shows no version"
echo "start-up test passed"
