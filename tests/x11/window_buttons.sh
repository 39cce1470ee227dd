#!/usr/bin/env bash
# Under a window manager: the minimise button iconifies the main window and the game goes on once it
# is back; then the clear button and the exit button leave a file of the name line and the header.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
start_accessibility

# Minimising is a request to the window manager, so the test runs twm, the X distribution's own. No
# title bars or borders, so the window stands where the game puts it; the fonts are the server's own.
printf '%s\n' NoTitle 'BorderWidth 0' RandomPlacement NoDefaults 'TitleFont "fixed"' 'ResizeFont "fixed"' \
    'MenuFont "fixed"' 'IconFont "fixed"' 'IconManagerFont "fixed"' >"$work/twmrc"
twm -f "$work/twmrc" >/dev/null 2>&1 &

# Earlier results, the last name Оля.
"$here/make_results.py" 20 "$work/Zorvandika.result" "$work/earlier.txt"

cd "$work"
start_at_noon "$app"
wid="$(wait_for_main_window)" || fail "the main window did not appear"

# "WM_STATE MAP_STATE" of the main window, e.g. "Normal IsViewable"; WM_STATE is the window manager's.
window_state() {
    echo "$(xprop -id "$wid" WM_STATE 2>/dev/null | awk '/window state:/ {print $NF}')" \
        "$(xwininfo -id "$wid" | awk '/Map State:/ {print $NF}')"
}
# Waits up to 10 seconds for the main window to reach the state given.
wait_for_state() {
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ "$(window_state)" == "$1" ]] && return 0
        sleep 0.1
    done
    return 1
}
wait_for_state "Normal IsViewable" || fail "the window manager did not take the window: $(window_state)"
geometry="$(window_geometry "$wid")"
read -r x y _ _ <<<"$geometry"

mapfile -t plan < <("$here/solve.py" "$noon_seed")
difficulty="${plan[0]}" moves="${plan[1]}"
clicks=("${plan[@]:2}")
half=$((${#clicks[@]} / 2))
# click_tiles FIRST COUNT: the plan's clicks from FIRST on.
click_tiles() {
    local click cx cy
    for click in "${clicks[@]:$1:$2}"; do
        read -r cx cy <<<"$click"
        xdotool mousemove $((x + cx)) $((y + cy)) click 1
    done
}
xdotool mousemove $((x + 81)) $((y + 489)) click 1
sleep 0.3
click_tiles 0 "$half"

# The minimise button: the window is iconified, not closed.
xdotool mousemove $((x + 361)) $((y + 489)) click 1
wait_for_state "Iconic IsUnMapped" || fail "after the minimise button the window is $(window_state)"
kill -0 "$pid" || fail "the game ended when minimised"

# Back as a task bar brings it: the window is mapped again, where it stood, and the game goes on.
xdotool windowmap "$wid"
wait_for_state "Normal IsViewable" || fail "the window did not come back: $(window_state)"
[[ "$(window_geometry "$wid")" == "$geometry" ]] ||
    fail "the window came back at $(window_geometry "$wid"), not $geometry"
sleep 0.3
click_tiles "$half" "${#clicks[@]}"

dialog="$(timeout 20 xdotool search --sync --onlyvisible --name '^Form2$' | head -n1)" ||
    fail "no name dialog after the last move"
confirm_name  # keeps the name offered, the last one
# Every move counted, those before the window was minimised and those after.
list="$(/usr/bin/python3 "$here/atspi.py" text "Список результатов")"
[[ "$list" == *"\\nОля $difficulty $moves" ]] ||
    fail "the results list ends '${list: -40}', not 'Оля $difficulty $moves'"

# The clear button, then the exit button.
xdotool mousemove $((x + 561)) $((y + 489)) click 1
xdotool mousemove $((x + 617)) $((y + 489)) click 1
wait "$pid" || fail "the game exited with status $?"
pid=""

python3 - "$work/Zorvandika.result" <<'PY' || fail "the results file does not hold the name and the header alone"
import sys, zlib
text = zlib.decompress(open(sys.argv[1], "rb").read())
expected = "Оля\r\nИмя   сложность ход\r\n".encode("cp1251")
if text != expected:
    sys.exit("file holds %r, expected %r" % (text, expected))
PY
echo "window buttons test passed"
