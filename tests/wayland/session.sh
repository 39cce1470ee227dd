# Starts a Wayland session of the test's own, a headless sway with a keyboard and a pointer that stay for
# the whole test (or a weston), and stops it when the test ends. Sourced by the Wayland tests, after
# setting `clients` to the folder of the tests' Wayland clients (pointer, token).

# The folder of these scripts and their helpers (the X11 harness, which a test may source too, has its own).
wayland_tests="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$wayland_tests/../display.sh"

# sway refuses to run as root: the session (the compositor, the game and every client of either) is
# nobody's when the test runs as root, the test's own user's otherwise. Everything the session is to
# reach is in `work`, which belongs to that user.
if ((EUID == 0)); then
    as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# The command prefixes that start a program in the session: natively on Wayland, in the session's
# default environment (what a program started from the desktop finds: WAYLAND_DISPLAY and DISPLAY, and
# XDG_SESSION_TYPE=wayland, but no QT_QPA_PLATFORM), and on the X server of the session (XWayland).
env_native=("${as_player[@]}" env QT_QPA_PLATFORM=wayland)
env_desktop=("${as_player[@]}")
env_xwayland=("${as_player[@]}" env QT_QPA_PLATFORM=xcb)

# The common start of a test: a fresh folder in `work` with the session's runtime, data and home folders
# (the game's locks, its rescue files), the environment of the session's default, and a sway (options
# as for start_sway). end_wayland_test ends the test.
begin_wayland_test() {
    work="$(mktemp -d)"
    trap end_wayland_test EXIT
    mkdir -m 700 "$work/runtime"
    mkdir "$work/data" "$work/home"
    if ((EUID == 0)); then
        chown -R nobody:nogroup "$work"
        # sway makes the X servers' socket folder when there is none, as nobody's; made here it is
        # everybody's, as usual.
        [[ -d /tmp/.X11-unix ]] || install -d -m 1777 /tmp/.X11-unix
    fi
    export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" HOME="$work/home" XDG_SESSION_TYPE=wayland
    unset QT_QPA_PLATFORM
    start_sway "$@"
}

end_wayland_test() {
    end_display_test
    # A compositor killed leaves its X server's lock and socket behind.
    local display lock
    for display in "${x_displays[@]}"; do
        lock="/tmp/.X${display#:}-lock"
        if [[ -f "$lock" ]] && ! kill -0 "$(tr -dc 0-9 <"$lock")" 2>/dev/null; then
            rm -f "$lock" "/tmp/.X11-unix/X${display#:}"
        fi
    done
}

# The X displays of the compositors the test started.
x_displays=()

# The output's size in logical pixels, at every scale: the layout the pointer moves in.
layout="1280 1024"

# Starts a headless sway whose one output is the layout (its own pixels times the scale) and sets
# WAYLAND_DISPLAY, DISPLAY (its XWayland, started by the first X client), SWAYSOCK and compositor (its
# process); then a keyboard and a pointer, which stay until the test ends (a seat without them makes
# clients miss the first input of each device that comes and goes), the pointer at the top-left
# corner. Options:
#   --scale N             the output's scale (1)
#   --activation POLICY   what a window's request to be activated does (urgent, focus, smart, none),
#                         sway's focus_on_window_activation (urgent)
# A test can start another one once the one before has gone.
start_sway() {
    local scale=1 activation=urgent dir width height
    while (($#)); do
        case "$1" in
        --scale) scale="$2" ;;
        --activation) activation="$2" ;;
        *) fail "start_sway: unknown option $1" ;;
        esac
        shift 2
    done
    dir="$("${as_player[@]}" mktemp -d "$work/sway.XXXXXX")"
    read -r width height <<<"$layout"
    # The last line writes the environment sway gives its own children: the session's.
    cat >"$dir/config" <<CONFIG
output HEADLESS-1 resolution $((width * scale))x$((height * scale)) scale $scale
focus_on_window_activation $activation
xwayland enable
exec env >$dir/env.new && mv $dir/env.new $dir/env
CONFIG
    "${as_player[@]}" env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$dir/config" >"$dir/log" 2>&1 &
    compositor=$!
    within 20 test -s "$dir/env" || fail "sway did not start: $(tail -n5 "$dir/log")"
    WAYLAND_DISPLAY="$(sed -n 's/^WAYLAND_DISPLAY=//p' "$dir/env")"
    DISPLAY="$(sed -n 's/^DISPLAY=//p' "$dir/env")"
    SWAYSOCK="$(sed -n 's/^SWAYSOCK=//p' "$dir/env")"
    export WAYLAND_DISPLAY DISPLAY SWAYSOCK
    x_displays+=("$DISPLAY")
    "${as_player[@]}" "$clients/pointer" hold &
    "${as_player[@]}" wtype -s 86400000 -k Shift_L &  # a day's sleep before its one key
    within 10 seat_complete || fail "the seat did not get its keyboard and pointer"
    move_pointer 0 0
}

# True when the seat has both a keyboard and a pointer.
seat_complete() { [[ "$(sway_ipc -t get_seats | grep -c '"type": "\(pointer\|keyboard\)"')" == 2 ]]; }

# Starts a headless weston (1280 × 1024, its desktop shell, XWayland) and sets WAYLAND_DISPLAY, DISPLAY
# and compositor as start_sway does; SWAYSOCK no longer names anything. weston offers no server-side
# decorations and, headless, no seat at all: a test can start programs there and watch what they do,
# not give them input.
start_weston() {
    local dir
    dir="$("${as_player[@]}" mktemp -d "$work/weston.XXXXXX")"
    "${as_player[@]}" weston --backend=headless-backend.so --use-pixman --width=1280 --height=1024 \
        --idle-time=0 --xwayland --socket=weston >"$dir/log" 2>&1 &
    compositor=$!
    within 20 grep -qs 'xserver listening on display' "$dir/log" || fail "weston did not start: $(tail -n5 "$dir/log")"
    within 20 test -S "$XDG_RUNTIME_DIR/weston" || fail "weston did not open its socket: $(tail -n5 "$dir/log")"
    DISPLAY="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$dir/log")"
    export WAYLAND_DISPLAY=weston DISPLAY
    unset SWAYSOCK
    x_displays+=("$DISPLAY")
}

# Ends the compositor at once, as a crash or a killed session does.
kill_compositor() {
    kill -s KILL "$compositor"
    wait "$compositor" 2>/dev/null || true
}

# Runs the command given again and again, a tenth of a second apart, until it succeeds, for up to the
# number of seconds given; false if it never did.
within() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# sway's command and query interface, as the session's user.
sway_ipc() { "${as_player[@]}" swaymsg "$@"; }

# Prints the session's windows, one a line, bottom of the stacking order first (windows.py):
# ID PID X Y WIDTH HEIGHT FOCUSED URGENT BORDER SHELL XID NAME
windows() { sway_ipc -t get_tree | "$wayland_tests/windows.py"; }

# Prints the id of the top-most window of the name given (and of the process given) if there is one now.
window_now() {
    windows | awk -v name="$1" -v pid="${2:-}" '
        { title = $12; for (i = 13; i <= NF; ++i) title = title " " $i }
        title == name && (pid == "" || $2 == pid) { id = $1 }
        END { if (id == "") exit 1; print id }'
}

# Waits up to 20 seconds for a window of the name given (and of the process given) and prints its id.
wait_for_window() { within 20 window_now "$@"; }

# The same for a window of the game the test started last (`pid`), as play_deal asks for it.
wait_for_named_window() { wait_for_window "$1" "$pid"; }

# True when the window given is not in the tree (any more).
window_gone() { windows | awk -v id="$1" '$1 == id { found = 1 } END { exit found }'; }

# Waits up to 10 seconds for the window given to leave the tree; false if it is still there.
wait_window_gone() { within 10 window_gone "$1"; }

# Prints the field given (3 for X … 11 for XID, as in windows) of the window given.
window_field() { windows | awk -v id="$1" -v field="$2" '$1 == id { print $field }'; }

# Prints "X Y WIDTH HEIGHT" of the window's own area, in the layout's logical pixels.
window_geometry() { windows | awk -v id="$1" '$1 == id { print $3, $4, $5, $6 }'; }

# True when the window given has the keyboard focus, when it is marked urgent.
is_focused() { [[ "$(window_field "$1" 7)" == 1 ]]; }
is_urgent() { [[ "$(window_field "$1" 8)" == 1 ]]; }

# Prints the window's border as sway draws it: none, pixel, normal (sway's title bar) or csd (the
# window draws its own).
border_of() { window_field "$1" 9; }

# Prints the X window id of a window on XWayland, 0 for a native one.
x_window_of() { window_field "$1" 11; }

# Moves the pointer to a point of the layout, clicks the left button at one, or at a point of a window
# given by its offset in the window's own area.
move_pointer() { "${as_player[@]}" "$clients/pointer" move "$1" "$2" $layout; }
click_at() { "${as_player[@]}" "$clients/pointer" click "$1" "$2" $layout; }
click_in() {
    local x y
    read -r x y _ _ <<<"$(window_geometry "$1")"
    click_at $((x + $2)) $((y + $3))
}

# Types with a keyboard of its own (wtype's arguments: -k KEY for a named key, or the text).
type_keys() { "${as_player[@]}" wtype "$@"; }

# Writes a screenshot of the layout's region X Y WIDTH HEIGHT (logical pixels; the picture has the
# output's pixels) to FILE, in binary PPM. FILE's folder must be the session user's.
screenshot() { "${as_player[@]}" grim -g "$1,$2 $3x$4" -t ppm "$5"; }

# Nothing and true when two screenshots have the same pixels; otherwise one line saying how they differ.
same_pixels() { "$wayland_tests/ppm.py" compare "$1" "$2"; }

# Makes folders in `work` for the session's user, each named as given.
make_folders() {
    local name
    for name; do
        "${as_player[@]}" mkdir -p "$work/$name"
    done
}
