# What the real-display tests share, on an X server or a Wayland compositor of their own. Sourced by
# x11/xvfb.sh and wayland/session.sh, which each add the starting of their display and the reading of it.

# The tests' folder; the oracles (x11/solve.py) and the accessibility reader (x11/atspi.py) are in x11/.
tests_root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The end of a test (its EXIT trap): the game the test started last (`pid`, where set) is ended first, so
# that it neither outlives its display nor holds what the test's cleanup takes away; then the test's
# `before_cleanup`, if it defines one, runs; then its background jobs (the display among them) are ended
# and its folder `work` removed.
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

# Waits up to 10 seconds for the process to end; false if it is still running then.
wait_gone() {
    local i
    for ((i = 0; i < 100; ++i)); do
        kill -0 "$1" 2>/dev/null || return 0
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

# Deals with the GO button of the main window given and plays the deal of the seed given to the win,
# with the test's own solver; sets difficulty and moves, and dialog to the name dialog's window once it
# is up. The display's harness says what a window is: it defines window_geometry WINDOW ("X Y WIDTH
# HEIGHT" of its own area), click_at X Y, and wait_for_named_window NAME (prints the window).
play_deal() {
    local x y click cx cy plan
    read -r x y _ _ <<<"$(window_geometry "$1")"
    mapfile -t plan < <("$tests_root/x11/solve.py" "$2")
    difficulty="${plan[0]}" moves="${plan[1]}"
    click_at $((x + 81)) $((y + 489))
    sleep 0.3
    for click in "${plan[@]:2}"; do
        read -r cx cy <<<"$click"
        click_at $((x + cx)) $((y + cy))
    done
    dialog="$(wait_for_named_window Form2)" || fail "no name dialog after the last move"
}

# The same for the deal of a game started by start_at_noon.
play_noon_deal() { play_deal "$1" "$noon_seed"; }

# The command prefix that runs the game as the player; empty: the test's own user. A test that runs
# the game as another user (`as_player=(setpriv --reuid=nobody …)`) sets it before start_session_bus or
# start_accessibility, so that the buses and their reader belong to the game's user, as a session's buses
# do.
as_player=()

# Gives the test a session bus of its own (gone with the test's other background jobs) and sets
# DBUS_SESSION_BUS_ADDRESS; does nothing where the test already started it.
start_session_bus() {
    [[ ! -s "$work/bus" ]] || return 0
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
    export DBUS_SESSION_BUS_ADDRESS
}

# Gives the test a session bus (start_session_bus) and an accessibility bus of its own, and makes the
# game's accessibility bridge start even though no screen reader asked for it. Call before starting the
# game.
start_accessibility() {
    start_session_bus
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    local i
    "${as_player[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    for ((i = 0; i < 100; ++i)); do
        "${as_player[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && return 0
        sleep 0.1
    done
    fail "the accessibility bus did not start"
}

# Decompressed content of a results file as Python's repr, or "missing".
results_text() {
    python3 -c 'import sys, zlib, os
p = sys.argv[1]
print(repr(zlib.decompress(open(p, "rb").read())) if os.path.isfile(p) else "missing")' "$1"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A test that could not run every one of its cases here ends with this status, which ctest takes for
# "skipped" (SKIP_RETURN_CODE in x11/ and wayland/): no test passes without having tested all it holds.
skip_status=77
left_out=()

# Leaves out a case that cannot run here (the arguments say which and why): the test goes on with its other
# cases, and pass_test ends it as skipped.
leave_out() {
    echo "left out: $*"
    left_out+=("$*")
}

# The end of a test that did not fail: it passed, and says so with the message given, unless it left a case
# out; then it ends as skipped, and names what it left out.
pass_test() {
    if ((${#left_out[@]})); then
        echo "SKIPPED: not every case could run here; left out:"
        printf '  %s\n' "${left_out[@]}"
        exit "$skip_status"
    fi
    echo "$1"
}
