#!/usr/bin/env bash
# The keyboard stays with the name dialog: after a click on the main window under it, which asks for that
# window's focus, the dialog keeps the focus, and a name typed then confirms.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test

cd "$work"
start_at_noon "$app"
wid="$(wait_for_main_window)" || fail "the main window did not appear"
read -r x y _ _ <<<"$(window_geometry "$wid")"
play_noon_deal "$wid"

# A click on the board, then on the window's bare background, the pointer staying over the main window.
for point in "100 100" "20 480"; do
    read -r px py <<<"$point"
    xdotool mousemove $((x + px)) $((y + py)) click 1
    sleep 0.5
    [[ "$(xdotool getwindowfocus)" == "$dialog" ]] ||
        fail "after a click at $px, $py the focus is on $(xdotool getwindowfocus), not on the name dialog $dialog"
done
xdotool type --delay 30 Kbd
xdotool key Return
wait_named_window_gone '^Form2$' || fail "Return typed over the main window did not confirm the name"

click_exit "$wid"
wait "$pid" || fail "the game exited with status $?"
python3 - "$difficulty" "$moves" <<'PY' || fail "the results file does not hold the name typed"
import sys, zlib
text = zlib.decompress(open("Zorvandika.result", "rb").read())
expected = ("Kbd\r\nИмя   сложность ход\r\nKbd %s %s\r\n" % (sys.argv[1], sys.argv[2])).encode("cp1251")
if text != expected:
    sys.exit("file holds %r, expected %r" % (text, expected))
PY
echo "modal focus test passed"
