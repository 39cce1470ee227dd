# Starts a Wayland session of the test's own and stops it when the test ends: a headless sway with a
# keyboard and a pointer that stay for the whole test, a weston, a headless mutter (GNOME's compositor)
# or kwin (KDE Plasma's), each with its XWayland. Sourced by the Wayland tests, after setting `app` to
# the game and `clients` to the folder of the tests' Wayland clients (pointer, keyboard, token, fake_input).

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
# (the game's locks, its rescue files), the programs the session runs, the environment of the session's
# default, and a sway (options as for start_sway). end_wayland_test ends the test.
begin_wayland_test() {
    begin_session_test
    start_sway "$@"
}

# The same without a compositor, for a test that starts one of its choice. `app` and `clients` then name
# copies in `work/programs`: the session's user runs them, and the checkout may be in a folder only its
# owner may enter, such as a home folder of mode 700.
begin_session_test() {
    work="$(mktemp -d)"
    trap end_wayland_test EXIT
    mkdir -m 700 "$work/runtime"
    mkdir "$work/data" "$work/home" "$work/programs"
    cp "$app" "$clients"/{pointer,keyboard,token,fake_input} "$wayland_tests"/{mutter,kwin}.py "$work/programs/"
    app="$work/programs/${app##*/}"
    clients="$work/programs"
    if ((EUID == 0)); then
        chown -R nobody:nogroup "$work"
        # sway makes the X servers' socket folder when there is none, as nobody's; made here it is
        # everybody's, as usual.
        [[ -d /tmp/.X11-unix ]] || install -d -m 1777 /tmp/.X11-unix
    fi
    export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" HOME="$work/home" XDG_SESSION_TYPE=wayland
    # What the desktop the tests run from may have set; the compositor started sets its own.
    unset QT_QPA_PLATFORM XAUTHORITY XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION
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

# The kind of compositor started last: sway, weston, mutter or kwin.
desktop=""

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
    compositor=$! desktop=sway
    within 20 test -s "$dir/env" || fail "sway did not start: $(tail -n5 "$dir/log")"
    WAYLAND_DISPLAY="$(sed -n 's/^WAYLAND_DISPLAY=//p' "$dir/env")"
    DISPLAY="$(sed -n 's/^DISPLAY=//p' "$dir/env")"
    SWAYSOCK="$(sed -n 's/^SWAYSOCK=//p' "$dir/env")"
    export WAYLAND_DISPLAY DISPLAY SWAYSOCK
    x_displays+=("$DISPLAY")
    "${as_player[@]}" "$clients/pointer" hold &
    "${as_player[@]}" "$clients/keyboard" hold >"$dir/keyboard" &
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
    compositor=$! desktop=weston
    within 20 grep -qs 'xserver listening on display' "$dir/log" || fail "weston did not start: $(tail -n5 "$dir/log")"
    within 20 test -S "$XDG_RUNTIME_DIR/weston" || fail "weston did not open its socket: $(tail -n5 "$dir/log")"
    DISPLAY="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$dir/log")"
    export WAYLAND_DISPLAY=weston DISPLAY
    unset SWAYSOCK
    x_displays+=("$DISPLAY")
}

# Sets the variables given from the environment file given (one NAME=VALUE a line, as `env` writes it),
# and exports them; a name the file lacks is left empty.
take_environment() {
    local file="$1" name
    shift
    for name; do
        declare -gx "$name=$(sed -n "s/^$name=//p" "$file")"
    done
}

# Reads the option --scale N (1 where not given) of a compositor's start into `scale`; fails on any other.
scale_option() {
    scale=1
    while (($#)); do
        [[ "$1" == --scale && $# -ge 2 ]] || fail "unknown option $1; the one option is --scale N"
        scale="$2"
        shift 2
    done
}

# Starts a headless mutter, GNOME's compositor, with XWayland, whose one monitor is the layout (its own
# pixels times the scale given with --scale N), on the test's session bus (started if need be), and
# sets compositor; WAYLAND_DISPLAY, DISPLAY and XAUTHORITY (of its X server), and
# XDG_CURRENT_DESKTOP=GNOME, as a GNOME session gives its programs. At a scale above 1 the X server's
# resources give the dots per inch of the scale, as gnome-settings-daemon's do, so that X programs draw
# at it. Then a keyboard of mutter's remote-desktop interface, which stays until mutter goes
# (press_keys). mutter draws no title bars for native windows and gives the tests no pointer that goes
# to a point.
start_mutter() {
    local scale dir
    scale_option "$@"
    start_session_bus
    dir="$("${as_player[@]}" mktemp -d "$work/mutter.XXXXXX")"
    # mutter ends when the program it starts does: this one writes the environment mutter gives its
    # children, the session's, and then waits for mutter (its parent) to end.
    "${as_player[@]}" mutter --headless --wayland --wayland-display=mutter \
        --virtual-monitor "$((${layout% *} * scale))x$((${layout#* } * scale))" -- \
        sh -c 'env >"$0/env.new" && mv "$0/env.new" "$0/env" && exec tail --pid="$PPID" -f /dev/null' "$dir" \
        >"$dir/log" 2>&1 &
    compositor=$! desktop=mutter
    within 20 test -s "$dir/env" || fail "mutter did not start: $(tail -n5 "$dir/log")"
    take_environment "$dir/env" WAYLAND_DISPLAY DISPLAY XAUTHORITY
    export XDG_CURRENT_DESKTOP=GNOME
    unset SWAYSOCK
    # mutter keeps a second X display for GNOME's own services.
    x_displays+=("$DISPLAY" "$(sed -n 's/^GNOME_SETUP_DISPLAY=//p' "$dir/env")")
    if [[ "$scale" != 1 ]]; then
        "${as_player[@]}" /usr/bin/python3 "$clients/mutter.py" scale "$scale"
        x_scale "$scale"
    fi
    "${as_player[@]}" /usr/bin/python3 "$clients/mutter.py" hold >"$dir/keyboard" &
    within 10 grep -qsx ready "$dir/keyboard" || fail "mutter gave no keyboard of the tests' own"
}

# Gives the session's X server the scale given as GNOME's and Plasma's sessions give it their X programs:
# Xft.dpi in its resources.
x_scale() {
    "${as_player[@]}" xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:"$'\t'"$((96 * $1))"$'\n'
}

# True where kwin takes screenshots of a window: kwin 6 does only with a GPU's render node.
kwin_takes_screenshots() { "${as_player[@]}" /usr/bin/python3 "$clients/kwin.py" can-shoot; }

# Starts kwin, KDE Plasma's compositor, on a virtual output that is the layout (at the scale given with
# --scale N: kwin multiplies its pixels), with XWayland and its own title bars (breeze), on the test's
# session bus (started if need be), and sets compositor; WAYLAND_DISPLAY, DISPLAY, and
# XDG_CURRENT_DESKTOP=KDE, KDE_FULL_SESSION and KDE_SESSION_VERSION as a Plasma session gives its
# programs. Then a keyboard of kwin's fake-input interface, which stays until kwin goes (press_keys).
# kwin runs as a copy: its file carries a capability, which a container may refuse to execute. Its fake
# input and screenshots answer any client only with their permission checks off, its scripts' output
# (kwin.py) goes to its log, and its screen locker, which would cover the windows after minutes without
# input, is off.
start_kwin() {
    local scale dir version
    scale_option "$@"
    start_session_bus
    dir="$("${as_player[@]}" mktemp -d "$work/kwin.XXXXXX")"
    "${as_player[@]}" cp "$(command -v kwin_wayland)" "$dir/kwin_wayland"
    # The program kwin starts writes the environment kwin gives its children, the session's.
    "${as_player[@]}" env KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
        QT_LOGGING_RULES=kwin_scripting.debug=true "$dir/kwin_wayland" --virtual --xwayland --no-lockscreen \
        --width "${layout% *}" --height "${layout#* }" --scale "$scale" --socket kwin \
        "sh -c 'env >$dir/env.new && mv $dir/env.new $dir/env'" >"$dir/log" 2>&1 &
    compositor=$! desktop=kwin kwin_log="$dir/log"
    within 30 test -s "$dir/env" || fail "kwin did not start: $(tail -n5 "$dir/log")"
    take_environment "$dir/env" WAYLAND_DISPLAY DISPLAY
    version="$(dpkg-query -W -f='${Version}' kwin-wayland)"
    version="${version#*:}"
    export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION="${version%%.*}"
    unset SWAYSOCK XAUTHORITY
    x_displays+=("$DISPLAY")
    "${as_player[@]}" "$clients/fake_input" hold >"$dir/input" &
    within 10 grep -qsx ready "$dir/input" || fail "kwin gave no keyboard of the tests' own"
}

# Presses and releases each key given in turn, in sway, mutter or kwin (a name the tests' keyboards
# know: F1, F2, Tab, space or Return, each optionally after shift+).
press_keys() {
    case "$desktop" in
    sway) "${as_player[@]}" "$clients/keyboard" keys "$@" ;;
    mutter) "${as_player[@]}" /usr/bin/python3 "$clients/mutter.py" keys "$@" ;;
    kwin) "${as_player[@]}" "$clients/fake_input" keys "$@" ;;
    *) fail "press_keys: no keyboard of the tests' own in $desktop" ;;
    esac
}

# Deals with F2 and plays the deal of the seed given to the win with the keyboard alone (press_keys), in
# the game whose window has the keyboard: from the results list, where the focus is before a deal (the
# tiles take none then), Tab or Shift+Tab the shorter way round the focus chain (the fifteen tiles in
# their order, the results list, the status line) to each tile to move, then Space. Sets difficulty and
# moves.
play_deal_with_keys() {
    local plan keys=(F2) chain=17 at=15 tile steps
    mapfile -t plan < <("$tests_root/x11/solve.py" "$1" tiles)
    difficulty="${plan[0]}" moves="${plan[1]}"
    for tile in "${plan[@]:2}"; do
        steps=$(((tile - 1 - at + chain) % chain))
        if ((steps <= chain / 2)); then
            for ((; steps > 0; --steps)); do keys+=(Tab); done
        else
            for ((steps = chain - steps; steps > 0; --steps)); do keys+=(shift+Tab); done
        fi
        keys+=(space)
        at=$((tile - 1))
    done
    press_keys "${keys[@]}"
}

# True when the game started last (`pid`) shows a window of the name given: on the session's X server,
# or natively, as its log given says (WAYLAND_DEBUG=client on its stderr).
game_shows() {
    "${as_player[@]}" xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" >/dev/null 2>&1 ||
        "$wayland_tests/requests.py" shown "$2" | grep -qxF "$1"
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

# Prints the session's windows, one a line, bottom of the stacking order first (windows.py for sway's,
# kwin.py for kwin's): ID PID X Y WIDTH HEIGHT FOCUSED URGENT BORDER SHELL XID NAME. mutter tells no
# client of its windows: its X server's (x_windows) stand for them, which on GNOME hold the game's.
windows() {
    case "$desktop" in
    sway) sway_ipc -t get_tree | "$wayland_tests/windows.py" ;;
    kwin) "${as_player[@]}" /usr/bin/python3 "$clients/kwin.py" windows "$kwin_log" ;;
    mutter) x_windows ;;
    *) fail "windows: $desktop tells no client of its windows" ;;
    esac
}

# Prints the windows the window manager of the session's X server manages, as windows does: the X
# window's id for ID and XID, BORDER normal where the window manager draws a frame and none otherwise.
x_windows() {
    local active id x y w h frame urgent
    active="$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# //p')"
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ,); do
        read -r x y w h <<<"$(xwininfo -id "$id" | awk '
            /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
            END {print x, y, w, h}')"
        frame=none urgent=0
        [[ "$(xprop -id "$id" _NET_FRAME_EXTENTS)" == *=*[1-9]* ]] && frame=normal
        [[ "$(xprop -id "$id" _NET_WM_STATE)" == *_NET_WM_STATE_DEMANDS_ATTENTION* ]] && urgent=1
        echo "$((id)) $(xdotool getwindowpid "$id" 2>/dev/null || echo 0) $x $y $w $h $((id == active))" \
            "$urgent $frame xwayland $((id)) $(xdotool getwindowname "$id")"
    done
}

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

# Writes a screenshot of the layout's region X Y WIDTH HEIGHT (logical pixels; the picture has the
# output's pixels) to FILE, in binary PPM. FILE's folder must be the session user's.
screenshot() { "${as_player[@]}" grim -g "$1,$2 $3x$4" -t ppm "$5"; }

# Writes a picture of the window given, its own area with the pixels it drew, to FILE in binary PPM
# (FILE's folder must be the session user's): from sway's output, kwin's screenshot of a native window
# alone, or the X window's own picture on kwin and mutter, whose XWayland keeps each window apart.
window_shot() {
    local xid
    case "$desktop" in
    sway) screenshot $(window_geometry "$1") "$2" ;;
    kwin)
        xid="$(window_field "$1" 11)"
        if ((xid)); then
            "${as_player[@]}" import -window "$xid" -depth 8 "ppm:$2"
        else
            "${as_player[@]}" /usr/bin/python3 "$clients/kwin.py" shot "$1" "$2"
        fi
        ;;
    mutter) "${as_player[@]}" import -window "$1" -depth 8 "ppm:$2" ;;
    *) fail "window_shot: no screenshots of $desktop" ;;
    esac
}

# Nothing and true when two screenshots have the same pixels; otherwise one line saying how they differ.
same_pixels() { "$wayland_tests/ppm.py" compare "$1" "$2"; }

# Writes the rendering the game's main window must show at the scale given (1 or 2) to FILE, in binary
# PPM: the game at its start (nothing dealt, the status line empty, no results file: the list holds its
# header), drawn by Qt on an X server of its own, in an environment without any desktop's variables.
reference_rendering() {
    local scale="$1" shot="$2"
    make_folders "reference-$scale"
    (
        source "$tests_root/x11/xvfb.sh"
        trap 'kill $(jobs -p) 2>/dev/null; wait' EXIT
        unset WAYLAND_DISPLAY XDG_SESSION_TYPE XAUTHORITY XDG_CURRENT_DESKTOP KDE_FULL_SESSION \
            KDE_SESSION_VERSION
        start_xvfb 2600x2200x24  # room for the window at twice the size
        xdotool mousemove 0 0    # away from where the window comes up: no hint in its status line
        cd "$work/reference-$scale"
        mkdir -m 700 runtime  # a runtime folder of its own: this game is the test's user's, not the session's
        QT_SCALE_FACTOR="$scale" XDG_RUNTIME_DIR="$work/reference-$scale/runtime" "$app" &
        reference=$!
        wid="$(wait_for_main_window)" || fail "the reference: the main window did not appear on Xvfb"
        read -r x y w h <<<"$(window_geometry "$wid")"
        # Shot again until two shots half a second apart agree and show more than the background.
        /usr/bin/python3 "$tests_root/x11/xshot.py" ppm "$shot.new" "$x" "$y" "$w" "$h"
        drawn() {
            mv "$shot.new" "$shot"
            sleep 0.5
            /usr/bin/python3 "$tests_root/x11/xshot.py" ppm "$shot.new" "$x" "$y" "$w" "$h"
            same_pixels "$shot" "$shot.new" >/dev/null && (($("$wayland_tests/ppm.py" colours "$shot") > 1))
        }
        within 10 drawn || fail "the reference: the main window did not settle on Xvfb"
        kill -s TERM "$reference"
        wait "$reference" || true
    )
}

# True when the window given, shot into FILE (window_shot), has the pixels of the reference given; how
# they differ goes to FILE's name with .difference otherwise.
matches_reference() {
    window_shot "$1" "$3"
    same_pixels "$2" "$3" >"$3.difference"
}

# Fails the test, CASE naming the case, unless the game just started (pid) shows its main window pixel
# for pixel as the reference given (its screenshot kept in SHOT, how they differ in SHOT.difference) and
# F1 then opens its About window with the compositor's own title bar. Sets main to the main window.
# Usage: shows_the_looks CASE REFERENCE SHOT
shows_the_looks() {
    local about
    main="$(wait_for_window Zorvandika "$pid")" || fail "$1: the main window did not appear"
    within 10 matches_reference "$main" "$2" "$3" ||
        fail "$1: the main window ($(window_field "$main" 10)) is not the reference rendering:" \
            "$(cat "$3.difference")"
    press_keys F1
    about="$(wait_for_window About "$pid")" || fail "$1: F1 did not open the About window"
    [[ "$(border_of "$about")" == normal ]] ||
        fail "$1: the About window's border is '$(border_of "$about")', not the compositor's title bar"
}

# Ends the game (pid) with SIGTERM and fails the test, CASE naming the case, unless it ends with status 0.
ends_on_term() {
    kill -s TERM "$pid"
    wait_for_exit "$pid"
    [[ "$status" == 0 ]] || fail "$1: the game ended with status $status on SIGTERM"
}

# Makes folders in `work` for the session's user, each named as given.
make_folders() {
    local name
    for name; do
        "${as_player[@]}" mkdir -p "$work/$name"
    done
}
