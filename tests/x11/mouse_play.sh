#!/usr/bin/env bash
# A whole game with the mouse alone, without and then with a window manager: no mark of the keyboard
# focus shows on the board or the results list at any point (mouse_game.py), wherever the focus is.
# Under the window manager the About window stands centred on the screen with its frame and title bar.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
start_accessibility
cd "$work"

# play MODE [wm]: starts the game with no results file and the pointer away from its window, and plays
# the noon deal to the win and one deal more.
play() {
    local mode="$1" i
    rm -f "$work/Zorvandika.result"
    xdotool mousemove 0 0
    start_at_noon "$app"
    wid="$(wait_for_main_window)" || fail "$mode: the main window did not appear"
    if [[ -n "${2:-}" ]]; then
        for ((i = 0; i < 100; ++i)); do
            xprop -id "$wid" WM_STATE 2>/dev/null | grep -q 'window state: Normal' && break
            sleep 0.1
        done
        ((i < 100)) || fail "$mode: the window manager did not take the main window"
    fi
    read -r x y _ _ <<<"$(window_geometry "$wid")"
    /usr/bin/python3 "$here/mouse_game.py" "$x" "$y" "$noon_seed" "${@:2}" || fail "$mode: see above"
    echo "$mode passed"
}

# quit: the exit button, and the game ends.
quit() {
    click_exit "$wid"
    wait "$pid" || fail "the game exited with status $?"
    pid=""
}

play "without a window manager"
quit

# twm, the X distribution's own, with title bars on every window, the About window's as well.
printf '%s\n' NoDefaults DecorateTransients RandomPlacement 'TitleFont "fixed"' 'ResizeFont "fixed"' \
    'MenuFont "fixed"' 'IconFont "fixed"' 'IconManagerFont "fixed"' >"$work/twmrc"
twm -f "$work/twmrc" >/dev/null 2>&1 &
play "with a window manager" wm

# The About window: its frame, title bar and border included, centred on the 1280 × 1024 screen.
xdotool mousemove $((x + 305)) $((y + 489)) click 1
about="$(timeout 20 xdotool search --sync --onlyvisible --name '^About$' | head -n1)" ||
    fail "no About window after a click on the help button"
root="$(xwininfo -root | awk '/Window id:/ {print $4}')"
# Prints "X Y WIDTH HEIGHT" of the About window's frame, border included, once the window manager has
# put one round it.
frame_now() {
    local frame
    frame="$(xwininfo -tree -id "$about" | awk '/Parent window id:/ {print $4}')"
    [[ "$frame" != "$root" ]] || return 0
    xwininfo -id "$frame" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} /Border width:/ {b=$NF} END {print x, y, w + 2 * b, h + 2 * b}'
}
# Within a pixel of the middle: twice the frame's place and its size add up to the screen's, give or
# take two.
centred() { (($1 * 2 + $2 - $3 <= 2 && $3 - $1 * 2 - $2 <= 2)); }
# The window manager frames the window, and the game then puts the frame in its place.
fx=""
for ((i = 0; i < 100; ++i)); do
    read -r fx fy fw fh <<<"$(frame_now)"
    [[ -n "$fx" ]] && centred "$fx" "$fw" 1280 && centred "$fy" "$fh" 1024 && break
    sleep 0.1
done
[[ -n "$fx" ]] || fail "the window manager put no frame round the About window"
read -r ax ay aw ah <<<"$(window_geometry "$about")"
((ay - fy > 10 && fh - ah > 10)) ||
    fail "the About window at $ax, $ay has no title bar in its frame at $fx, $fy, $fw x $fh"
((i < 100)) || fail "the About window's frame stands at $fx, $fy, $fw x $fh: not centred on the 1280 x 1024 screen"
echo "the About window's frame stands centred: $fx, $fy, $fw x $fh"
quit
echo "mouse play test passed"
