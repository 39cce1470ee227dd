# Starts an X server of the test's own and stops it when the test ends. Sourced by the real-display tests.

# Sets DISPLAY to a fresh Xvfb (1280 × 1024, 24 bits) and arranges to kill it, and the test's
# background jobs, on exit. The server does not reset when its last client leaves, so a test can
# start the program again and again.
start_xvfb() {
    local fdfile
    fdfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
    XVFB_PID=$!
    trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true' EXIT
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

# Prints the window id of the game's main window once it is visible.
wait_for_main_window() {
    timeout 20 xdotool search --sync --onlyvisible --name '^Зорвандики$' | head -n1
}

# Prints "X Y WIDTH HEIGHT" of a window, in root coordinates.
window_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF}
        END {print x, y, w, h}'
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
