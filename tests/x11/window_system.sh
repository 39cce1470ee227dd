#!/usr/bin/env bash
# What the window system is told: the application title, the dialogs kept with the main window, the
# name dialog kept out of task bars, the choice of X where there is one, and a start without any display.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test

# Prints the id of the window a window is transient for, as a decimal number, or nothing.
transient_for() {
    local id
    id="$(xprop -id "$1" WM_TRANSIENT_FOR | awk '/window id #/ { print $NF }')"
    [[ -z "$id" ]] || printf '%d\n' "$id"
}

# Checks that a dialog is transient for the main window and stands where it stood before: its size,
# centred on the 1280 × 1024 screen.
check_dialog() {
    local what="$1" id="$2" width="$3" height="$4" x y w h
    [[ "$(transient_for "$id")" == "$main" ]] ||
        fail "the $what is transient for '$(transient_for "$id")', not for the main window $main"
    read -r x y w h <<<"$(window_geometry "$id")"
    [[ "$w x $h" == "$width x $height" ]] || fail "the $what is $w x $h, expected $width x $height"
    ((x == (1280 - w) / 2 && y == (1024 - h) / 2)) || fail "the $what is at $x, $y: not centred"
}

# 1. No display at all, and a display nobody answers on: one line, status 1, no core dump. The test
# holds that display's number by binding the abstract socket an X server of that number listens on,
# without listening itself: a connection there is refused, and no X server that another test starts
# meanwhile takes the number, whether it shares this file system's /tmp or not (a chroot).
free=0
while :; do
    if [[ ! -e "/tmp/.X11-unix/X$free" ]]; then
        /usr/bin/python3 -c 'import signal, socket, sys
held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    held.bind("\0/tmp/.X11-unix/X" + sys.argv[1])
except OSError:
    print("taken", flush=True)
    sys.exit()
print("held", flush=True)
signal.pause()' "$free" >"$work/held" &
        for ((i = 0; i < 100; ++i)); do
            [[ -s "$work/held" ]] && break
            sleep 0.1
        done
        [[ "$(cat "$work/held")" == held ]] && break
    fi
    free=$((free + 1))
done
while IFS='|' read -r display what; do
    if [[ -n "$display" ]]; then where=(DISPLAY="$display"); else where=(-u DISPLAY); fi
    status=0
    (cd "$work" && ulimit -c 0 && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE "${where[@]}" \
        timeout 20 "$app" >"$work/out" 2>"$work/err") || status=$?
    ((status == 1)) || fail "$what: the game exited with status $status, expected 1"
    [[ ! -s "$work/out" ]] || fail "$what: the game printed on standard output: $(cat "$work/out")"
    [[ "$(wc -l <"$work/err")" == 1 ]] || fail "$what: expected one line, got: $(cat "$work/err")"
    grep -q 'needs a graphical display' "$work/err" || fail "$what: the line is: $(cat "$work/err")"
    [[ ! -e "$work/Zorvandika.result" ]] || fail "$what: the game wrote a results file"
done <<TABLE
|without DISPLAY
:$free|with DISPLAY naming no server
TABLE

# 2. On a desktop that also names a Wayland session, the game still opens on the X server.
(cd "$work" && env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-none "$app") &
pid=$!
main="$(wait_for_main_window)" || fail "with a Wayland session named, the game did not open on X"
kill -TERM "$pid"
wait "$pid" || fail "the game exited with status $? on SIGTERM"
rm -f "$work/Zorvandika.result"

# 3. The main window's title is the application's, and both dialogs belong to it; the name dialog
# comes with a win, so the deal is a known one.
cd "$work"
start_at_noon "$app"
main="$(wait_for_main_window)" || fail "the main window did not appear"
title="$(xprop -id "$main" _NET_WM_NAME)"
[[ "$title" == '_NET_WM_NAME(UTF8_STRING) = "Zorvandika"' ]] || fail "the main window's name: $title"
read -r x y _ _ <<<"$(window_geometry "$main")"

xdotool mousemove $((x + 305)) $((y + 489)) click 1
about="$(timeout 20 xdotool search --sync --onlyvisible --name '^About$' | head -n1)" ||
    fail "no About window after a click on the help button"
check_dialog "About window" "$about" 298 241
read -r ax ay _ _ <<<"$(window_geometry "$about")"
xdotool mousemove $((ax + 119 + 37)) $((ay + 212 + 12)) click 1  # its OK button
wait_named_window_gone '^About$' || fail "the About window did not close"

play_noon_deal "$main"
check_dialog "name dialog" "$dialog" 247 70

# The name dialog is a dialog, under its caption, that no task bar lists; the next win's dialog too,
# whose window is a new one (and a window manager takes the states of a withdrawn window away).
check_left_out_of_task_bar() {
    local type state name
    type="$(xprop -id "$dialog" _NET_WM_WINDOW_TYPE)"
    [[ "$type" == '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG'* ]] ||
        fail "the $1 name dialog's window type: $type"
    state="$(xprop -id "$dialog" _NET_WM_STATE)"
    [[ "$state" == *_NET_WM_STATE_SKIP_TASKBAR* ]] || fail "the $1 name dialog is listed in task bars: $state"
    name="$(xprop -id "$dialog" _NET_WM_NAME)"
    [[ "$name" == '_NET_WM_NAME(UTF8_STRING) = "Form2"' ]] || fail "the $1 name dialog's name: $name"
}
check_left_out_of_task_bar first
confirm_name
play_deal "$main" "$(next_seed "$noon_seed")"
check_left_out_of_task_bar second

# A close by signal with the dialog open ends the game as any close does.
kill -TERM "$pid"
wait "$pid" || fail "the game exited with status $? on SIGTERM with the name dialog open"
echo "window system test passed"
