# Starts an X server of the test's own and stops it when the test ends. Sourced by the real-display tests.

# The folder of these scripts and their helpers.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The common start of a test: a fresh folder in `work` and an X server of its own (arguments as for
# start_xvfb). The game's per-user folders (runtime: its locks; data: its rescue files) are in `work`
# too. On exit the test's `before_cleanup`, if it defines one, runs first; then its background jobs and
# the server are ended and the folder removed.
begin_display_test() {
    work="$(mktemp -d)"
    trap end_display_test EXIT
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
    start_xvfb "$@"
}

end_display_test() {
    cd /
    if declare -F before_cleanup >/dev/null; then
        before_cleanup || true
    fi
    kill $(jobs -p) 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}

# Sets DISPLAY to a fresh Xvfb (1280 × 1024, 24 bits, or the screen given as WIDTHxHEIGHTxDEPTH); the
# caller ends it with its other background jobs. The server does not reset when its last client
# leaves, so a test can start the program again and again.
start_xvfb() {
    local fdfile screen="${1:-1280x1024x24}"
    fdfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ -s "$fdfile" ]] && break
        sleep 0.05
    done
    [[ -s "$fdfile" ]] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    export QT_QPA_PLATFORM=xcb
}

# The main window and the error box both carry the application title; the main window is the one
# whose size is the board's 654 × 543 (times the scale factor).
is_main_window() {
    local w h
    read -r w h <<<"$(xdotool getwindowgeometry --shell "$1" 2>/dev/null |
        awk -F= '/^WIDTH/ {w=$2} /^HEIGHT/ {h=$2} END {print w, h}')"
    [[ -n "$w" && -n "$h" ]] && ((w * 543 == h * 654))
}

# Prints the id of the game's visible window of the given kind (main or box) if there is one now.
game_window_now() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Zorvandika$' 2>/dev/null); do
        if is_main_window "$id"; then
            [[ "$1" == main ]] && { echo "$id"; return 0; }
        else
            [[ "$1" == box ]] && { echo "$id"; return 0; }
        fi
    done
    return 1
}

# Waits up to 20 seconds for a window of the given kind and prints its id; false if none came.
wait_for_game_window() {
    local i
    for ((i = 0; i < 400; ++i)); do
        game_window_now "$1" && return 0
        sleep 0.05
    done
    return 1
}

# Prints the window id of the game's main window once it is visible.
wait_for_main_window() { wait_for_game_window main; }

# Prints the window id of the error box once it is visible.
wait_for_error_box() { wait_for_game_window box; }

# Prints "X Y WIDTH HEIGHT" of a window, in root coordinates.
window_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF}
        END {print x, y, w, h}'
}

# Gives the test a session bus and an accessibility bus of its own (gone with the test's other
# background jobs), and makes the game's accessibility bridge start even though no screen reader asked
# for it. Call before starting the game.
start_accessibility() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>/dev/null &
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ -s "$work/bus" ]] && break
        sleep 0.1
    done
    [[ -s "$work/bus" ]] || fail "the session bus did not start"
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
    export DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    for ((i = 0; i < 100; ++i)); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && return 0
        sleep 0.1
    done
    fail "the accessibility bus did not start"
}

# Prints the message of the error box on screen, read over the accessibility bus (start_accessibility
# first); waits up to 10 seconds for the box to show up there.
error_box_text() {
    local i
    for ((i = 0; i < 100; ++i)); do
        /usr/bin/python3 "$here/atspi.py" box 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to 10 seconds for the process to end and sets `status` to its exit status, or to "running"
# while it is still there.
wait_for_exit() {
    local i
    for ((i = 0; i < 100; ++i)); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    status=running
    kill -0 "$1" 2>/dev/null && return 0
    status=0
    wait "$1" || status=$?
}

# The random source's seed of a game started by start_at_noon: noon UTC exactly, in milliseconds.
noon_seed=43200000

# Starts the game ($app) in the given folder with the wall clock (only that) fixed at noon UTC, so the
# deal is known; sets pid.
start_at_noon() {
    (cd "$1" && TZ=UTC FAKETIME="2026-12-15 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
        LD_PRELOAD="$(dpkg -L libfaketime | grep -m1 '/libfaketime.so.1$')" exec "$app") &
    pid=$!
}

# Deals in the game's main window at $x $y, plays the deal of the random source's `seed` to a win with
# the moves solve.py finds, and confirms `name` in the name dialog (typed over the name offered).
# Prints the result line the game adds: the name, the difficulty and the number of moves.
play_to_win() {
    local seed="$1" name="$2" plan click cx cy dialog dx dy dw dh i
    mapfile -t plan < <("$here/solve.py" "$seed")
    xdotool mousemove $((x + 81)) $((y + 489)) click 1
    sleep 0.3
    for click in "${plan[@]:2}"; do
        read -r cx cy <<<"$click"
        xdotool mousemove $((x + cx)) $((y + cy)) click 1
    done
    dialog="$(timeout 20 xdotool search --sync --onlyvisible --name '^Form2$' | head -n1)" ||
        fail "no name dialog after the last move"
    read -r dx dy dw dh <<<"$(window_geometry "$dialog")"
    [[ "$dw x $dh" == "247 x 70" ]] || fail "name dialog is $dw x $dh"
    xdotool mousemove $((dx + 120)) $((dy + 18))  # keyboard focus follows the pointer without a window manager
    sleep 0.2
    xdotool type --delay 30 "$name"
    xdotool key Return
    for ((i = 0; i < 50; ++i)); do
        xdotool search --onlyvisible --name '^Form2$' >/dev/null 2>&1 || break
        sleep 0.1
    done
    echo "$name ${plan[0]} ${plan[1]}"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
