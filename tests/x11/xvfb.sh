# Starts an X server of the test's own and stops it when the test ends. Sourced by the real-display tests.

# The folder of these scripts and their helpers.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The common start of a test: a fresh folder in `work` and an X server of its own (arguments as for
# start_xvfb). The game's per-user folders (runtime: its locks; data: its rescue files) are in `work`
# too. On exit the game the test started last (`pid`, where set) is ended first, so that it neither
# outlives its X server nor holds what the test's cleanup takes away; then the test's `before_cleanup`,
# if it defines one, runs; then its background jobs and the server are ended and the folder removed.
begin_display_test() {
    work="$(mktemp -d)"
    trap end_display_test EXIT
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
    start_xvfb "$@"
}

end_display_test() {
    cd /
    if [[ -n "${pid:-}" ]]; then
        kill -s KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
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

# Prints the visible windows of the game's main-window size; one id a line.
main_windows() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Zorvandika$' 2>/dev/null); do
        is_main_window "$id" && echo "$id"
    done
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

# Waits up to 5 seconds for the error box to go.
wait_box_gone() {
    local i
    for ((i = 0; i < 50; ++i)); do
        game_window_now box >/dev/null || return 0
        sleep 0.1
    done
}

# Prints the position of a window in the stacking order, 0 for the top-most.
stacking_place() {
    xwininfo -root -children | awk -v id="$(printf '0x%x' "$1")" '$1 ~ /^0x/ {if ($1 == id) {print n + 0; exit} n++}'
}

# Puts a window over the whole screen, above the game's main window whose id is given; sets cover to its
# process and cover_window to its id.
cover_game() {
    xmessage -geometry 1280x1024+0+0 cover 2>/dev/null &
    cover=$!
    cover_window="$(timeout 10 xdotool search --sync --onlyvisible --name '^xmessage$' | head -n1)" ||
        fail "the covering window did not appear"
    (($(stacking_place "$1") > $(stacking_place "$cover_window"))) || fail "the cover is not over the game"
}

# Waits up to 5 seconds for the game's main window whose id is given to come above the cover with the
# focus (the game does so once it has read the hand-over, which may be after the second start ended),
# fails naming the case given if it does not, and ends the cover.
expect_forward() {
    local i
    for ((i = 0; i < 50; ++i)); do
        (($(stacking_place "$1") < $(stacking_place "$cover_window"))) &&
            [[ "$(xdotool getwindowfocus)" == "$1" ]] && break
        sleep 0.1
    done
    (($(stacking_place "$1") < $(stacking_place "$cover_window"))) || fail "$2: the game did not come to the front"
    [[ "$(xdotool getwindowfocus)" == "$1" ]] || fail "$2: the game's window does not have the focus"
    kill "$cover"
}

# Waits up to 10 seconds for the process to end; false if it is still running then.
wait_gone() {
    local i
    for ((i = 0; i < 100; ++i)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# Presses Return in the error box whose window id is given, the pointer over it (without a window
# manager the keyboard focus follows the pointer).
dismiss_error_box() {
    local bx by bw bh
    read -r bx by bw bh <<<"$(window_geometry "$1")"
    xdotool mousemove $((bx + bw / 2)) $((by + bh / 2))
    sleep 0.2
    xdotool key Return
}

# Clicks the exit button of the main window whose id is given.
click_exit() {
    local x y
    read -r x y _ _ <<<"$(window_geometry "$1")"
    xdotool mousemove $((x + 617)) $((y + 489)) click 1
}

# The seed of the random source when the game starts with the wall clock at noon UTC exactly.
noon_seed=43200000

# Starts the game (its path last, a user switch before it where wanted) in the current folder with only
# the wall clock fixed, at noon UTC; sets pid. The clock is fixed for the game alone, after the switch.
# Files keep their real times: libfaketime would otherwise fake them for some of the calls that read
# them and not for others.
start_at_noon() {
    "${@:1:$#-1}" env TZ=UTC FAKETIME="2026-12-15 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 \
        LD_PRELOAD="$(dpkg -L libfaketime | grep -m1 '/libfaketime.so.1$')" "${@: -1}" &
    pid=$!
}

# The random source's seed after one deal from the seed given: the deal draws sixteen numbers.
next_seed() {
    python3 -c 'import sys
x = int(sys.argv[1])
for _ in range(16):
    x = (x * 134775813 + 1) % 2**32
print(x)' "$1"
}

# Deals with the GO button of the main window whose id is given and plays the deal of the seed given
# to the win, with the test's own solver; sets difficulty and moves, and dialog to the name dialog's
# window id once it is up.
play_deal() {
    local x y click cx cy plan
    read -r x y _ _ <<<"$(window_geometry "$1")"
    mapfile -t plan < <("$here/solve.py" "$2")
    difficulty="${plan[0]}" moves="${plan[1]}"
    xdotool mousemove $((x + 81)) $((y + 489)) click 1
    sleep 0.3
    for click in "${plan[@]:2}"; do
        read -r cx cy <<<"$click"
        xdotool mousemove $((x + cx)) $((y + cy)) click 1
    done
    dialog="$(timeout 20 xdotool search --sync --onlyvisible --name '^Form2$' | head -n1)" ||
        fail "no name dialog after the last move"
}

# The same for the deal of a game started by start_at_noon.
play_noon_deal() { play_deal "$1" "$noon_seed"; }

# Plays the deal of the seed given to the win in the main window given, confirms the name given,
# and prints the result line the game adds: the name, the difficulty and the number of moves.
play_to_win() {
    play_deal "$1" "$2"
    confirm_name "$3"
    echo "$3 $difficulty $moves"
}

# Confirms the name dialog (its window id in dialog) with Return, after typing the text given if
# any over the name offered, and waits for the dialog to close.
confirm_name() {
    local dx dy i
    read -r dx dy _ _ <<<"$(window_geometry "$dialog")"
    xdotool mousemove $((dx + 120)) $((dy + 18))  # keyboard focus follows the pointer without a window manager
    sleep 0.2
    [[ -n "${1:-}" ]] && xdotool type --delay 30 "$1"
    xdotool key Return
    for ((i = 0; i < 50; ++i)); do
        xdotool search --onlyvisible --name '^Form2$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the name dialog did not close"
}

# Prints "X Y WIDTH HEIGHT" of a window, in root coordinates.
window_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF}
        END {print x, y, w, h}'
}

# The command prefix that runs the game as the player; empty: the test's own user. A test that runs
# the game as another user (`as_player=(setpriv --reuid=nobody …)`) sets it before start_accessibility,
# so that the buses and their reader belong to the game's user, as a session's buses do.
as_player=()

# Gives the test a session bus and an accessibility bus of its own (gone with the test's other
# background jobs), and makes the game's accessibility bridge start even though no screen reader asked
# for it. Call before starting the game.
start_accessibility() {
    if ((${#as_player[@]})); then
        chmod 711 "$work"
        chown "$("${as_player[@]}" id -u):$("${as_player[@]}" id -g)" "$XDG_RUNTIME_DIR"
    fi
    "${as_player[@]}" dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>/dev/null &
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ -s "$work/bus" ]] && break
        sleep 0.1
    done
    [[ -s "$work/bus" ]] || fail "the session bus did not start"
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
    export DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    "${as_player[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    for ((i = 0; i < 100; ++i)); do
        "${as_player[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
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
        # The reader gets its script on stdin: the player may not reach this folder.
        "${as_player[@]}" /usr/bin/python3 - box <"$here/atspi.py" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to 10 seconds for the process to end and sets `status` to its exit status, or to "running"
# while it is still there.
wait_for_exit() {
    status=running
    wait_gone "$1" || return 0
    status=0
    wait "$1" || status=$?
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
