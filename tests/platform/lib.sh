# Helpers of the system tests: a private tmux server, a private X server, and waits that
# poll for what the screen should show, with a time-out instead of fixed sleeps.

set -euo pipefail

KEL_TITLE='              **********   Kelvaranthos   **********'
KEL_SEED_PROMPT='Type a 3 digit number  ? '
KEL_PLAYERS_PROMPT='How many players  (2-4)  ? '

# How long a wait may take before the test fails. The waits end as soon as what they wait
# for shows, so the limit only matters on a failure; it is generous because CI runs the
# tests on a loaded machine.
KEL_WAIT=${KEL_WAIT:-45}

KEL_WORK=$(mktemp -d)
# The games' journals go to the test's own folder, not to the home of whoever runs it.
export XDG_STATE_HOME="$KEL_WORK/state"
KEL_TMUX="kel-test-$$"
KEL_XVFB_PID=""

kel_cleanup() {
    tmux -L "$KEL_TMUX" kill-server 2>/dev/null || true
    if [ -n "$KEL_XVFB_PID" ]; then
        kill "$KEL_XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$KEL_WORK"
}
trap kel_cleanup EXIT

kel_fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$KEL_WORK"/*.log "$KEL_WORK"/*.err "$KEL_WORK"/out "$KEL_WORK"/err; do
        if [ -s "$log" ]; then
            echo "--- $(basename "$log"):" >&2
            cat "$log" >&2
        fi
    done
    # The game of a test that failed waiting for it: alive or not, and where it is.
    if [ -n "${KEL_GAME_PID:-}" ]; then
        if kill -0 "$KEL_GAME_PID" 2>/dev/null; then
            echo "--- the game (pid $KEL_GAME_PID) is running:" >&2
            timeout 30 gdb -batch -p "$KEL_GAME_PID" -ex "thread apply all bt" 2>&1 | grep -E '^(#|Thread)' >&2 || true
        else
            echo "--- the game (pid $KEL_GAME_PID) has ended" >&2
        fi
    fi
    if tmux -L "$KEL_TMUX" has-session 2>/dev/null; then
        echo "--- the terminal:" >&2
        kel_screen >&2 || true
    fi
    exit 1
}

# kel_retry SECONDS PERIOD COMMAND...: runs COMMAND quietly every PERIOD seconds until it
# succeeds; after SECONDS it runs it once more with its messages shown, and fails.
kel_retry() {
    local limit=$1 period=$2
    local deadline=$((SECONDS + limit))
    shift 2
    until ("$@") >/dev/null 2>&1; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            "$@" && return 0
            kel_fail "$1 still failed after $limit s"
        fi
        sleep "$period"
    done
}

# kel_tmux COLUMNS ROWS COMMAND: a detached session of that size running COMMAND in sh.
kel_tmux() {
    tmux -L "$KEL_TMUX" -f /dev/null new-session -d -s kel -x "$1" -y "$2" "$3"
    tmux -L "$KEL_TMUX" set-option -g remain-on-exit on >/dev/null
}

# The game's pane is the first of the session, even when another window is the current one.
kel_keys() { tmux -L "$KEL_TMUX" send-keys -t kel:0.0 "$@"; }

kel_screen() { tmux -L "$KEL_TMUX" capture-pane -t kel:0.0 -p; }

# kel_row N: row N of the pane (0 at the top), trailing blanks removed.
kel_row() { kel_screen | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }

# kel_wait_row N TEXT [SECONDS]: waits until row N is TEXT (trailing blanks ignored).
kel_wait_row() {
    local want
    want=$(printf '%s' "$2" | sed 's/ *$//')
    local deadline=$((SECONDS + ${3:-$KEL_WAIT}))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ "$(kel_row "$1")" = "$want" ] && return 0
        sleep 0.1
    done
    kel_fail "row $1 is not \"$want\" but \"$(kel_row "$1")\""
}

# kel_wait_screen REGEX [SECONDS]: waits until some line of the pane matches REGEX.
kel_wait_screen() {
    local deadline=$((SECONDS + ${2:-$KEL_WAIT}))
    while [ "$SECONDS" -lt "$deadline" ]; do
        kel_screen | grep -Eq -- "$1" && return 0
        sleep 0.1
    done
    kel_fail "no line of the terminal matches /$1/"
}

# kel_wait_count REGEX N [SECONDS]: waits until N lines of the pane match REGEX.
kel_wait_count() {
    local deadline=$((SECONDS + ${3:-$KEL_WAIT}))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ "$(kel_screen | grep -Ec -- "$1" || true)" = "$2" ] && return 0
        sleep 0.1
    done
    kel_fail "not $2 lines of the terminal match /$1/"
}

# kel_xvfb: starts a private X server on a display number of its own; sets DISPLAY.
kel_xvfb() {
    local size=${1:-1024x768x24}
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$KEL_WORK/display" >/dev/null 2>&1 &
    KEL_XVFB_PID=$!
    local deadline=$((SECONDS + KEL_WAIT))
    while [ ! -s "$KEL_WORK/display" ]; do
        [ "$SECONDS" -lt "$deadline" ] || kel_fail "Xvfb did not start"
        sleep 0.1
    done
    export DISPLAY=":$(head -1 "$KEL_WORK/display")"
}

# kel_wait_window: waits for the game's window to be mapped; prints its id.
kel_wait_window() {
    local deadline=$((SECONDS + ${1:-$KEL_WAIT}))
    local id
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name '^Kelvaranthos$' 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    local windows
    windows=$(xdotool search --name . getwindowname %@ 2>&1 | head -20 || true)
    kel_fail "the window did not appear; the display's named windows: ${windows:-none}"
}

kel_window_gone() {
    local deadline=$((SECONDS + ${1:-$KEL_WAIT}))
    while [ "$SECONDS" -lt "$deadline" ]; do
        xdotool search --onlyvisible --name '^Kelvaranthos$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    kel_fail "the window is still shown"
}

# kel_shot FILE: the whole X screen as a plain-text list of pixels (ImageMagick's txt:).
kel_shot() { xwd -root -silent | convert xwd:- "$1"; }

# kel_pixel IMAGE X Y: the colour of one pixel as #RRGGBB.
kel_pixel() { convert "$1" -format "#%[hex:p{$2,$3}]" info: | cut -c1-7; }

# kel_frame SHOT X Y SCALE OUT: the window's 640 x 480 frame out of a screenshot, one pixel
# for each SCALE x SCALE block; fails when a block is not of one colour (blurred scaling).
kel_frame() {
    local width=$((640 * $4)) height=$((480 * $4))
    convert "$1" -crop "${width}x${height}+$2+$3" +repage "$KEL_WORK/window.png"
    convert "$KEL_WORK/window.png" -sample "640x480!" "$5"
    convert "$5" -sample "${width}x${height}!" "$KEL_WORK/again.png"
    local differing
    differing=$(compare -metric AE "$KEL_WORK/window.png" "$KEL_WORK/again.png" null: 2>&1 || true)
    [ "$differing" = 0 ] || kel_fail "the frame is not scaled by whole pixels ($differing pixels differ)"
}

# kel_cell FRAME ROW COLUMN: the cell as 16 rows of 8 pixels, "#" green #00AA00, "." black,
# "?" anything else.
kel_cell() {
    local x=$((8 * $3)) y=$((16 * $2 + 40))
    convert "$1" -crop "8x16+$x+$y" +repage txt:- | awk -F'[ ,:]+' '
        NR > 1 {
            colour = $0; sub(/.*#/, "#", colour); colour = substr(colour, 1, 7)
            mark = colour == "#00AA00" ? "#" : colour == "#000000" ? "." : "?"
            row[$2] = row[$2] mark
        }
        END { for (y = 0; y < 16; y++) print row[y] }'
}

# kel_text_cells FRAME ROW COLUMN TEXT GLYPHS: fails unless TEXT is drawn from that cell on.
kel_expect_text() {
    local frame=$1 row=$2 column=$3 text=$4 glyphs=$5
    local i
    for ((i = 0; i < ${#text}; i++)); do
        local want got
        want=$("$glyphs" "${text:i:1}")
        got=$(kel_cell "$frame" "$row" $((column + i)))
        [ "$got" = "$want" ] || kel_fail "cell ($row, $((column + i))) is not \"${text:i:1}\":
$(paste <(echo "$got") <(echo "$want"))"
    done
}

# kel_uniform FRAME GEOMETRY COLOUR: every pixel of the area has the colour (#RRGGBB).
kel_uniform() {
    local colours
    colours=$(convert "$1" -crop "$2" +repage -unique-colors txt:- | tail -n +2 | sed 's/.*#/#/' | cut -c1-7 | sort -u)
    [ "$colours" = "$3" ] || kel_fail "area $2 is not all $3 but has: $colours"
}
