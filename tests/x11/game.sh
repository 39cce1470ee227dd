#!/usr/bin/env bash
# Plays a whole game in the real program with the clock fixed, names the winner, exits, and checks the file.
# This deal can only be finished with tiles 14 and 15 exchanged, and that board must bring the name dialog.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
start_accessibility

cd "$work"
start_at_noon "$app"

wid="$(wait_for_main_window)" || fail "the main window did not appear"
read -r x y _ _ <<<"$(window_geometry "$wid")"
play_noon_deal "$wid"
read -r dx dy dw dh <<<"$(window_geometry "$dialog")"
[[ "$dw x $dh" == "247 x 70" ]] || fail "name dialog is $dw x $dh"
# Tile 14 is where 15 belongs and 15 where 14 belongs.
finish=""
for tile in 14 15; do
    read -r tx ty _ _ <<<"$(/usr/bin/python3 "$here/atspi.py" extents "$tile")" || fail "tile $tile is not on the accessibility bus"
    finish+=" $tile:$((tx - x)),$((ty - y))"
done
[[ "$finish" == " 14:250,350 15:150,350" ]] || fail "the game was won with the tiles at$finish"
confirm_name Tester

xdotool mousemove $((x + 617)) $((y + 489)) click 1
wait "$pid" || fail "the game exited with status $?"

python3 - "$work/Zorvandika.result" "$difficulty" "$moves" <<'PY' || fail "the results file does not hold the game"
import sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:2] == b"\x78\xda", "not a level-9 zlib stream: %r" % data[:2]
text = zlib.decompress(data)
expected = ("Tester\r\nИмя   сложность ход\r\nTester %s %s\r\n" % (sys.argv[2], sys.argv[3])).encode("cp1251")
if text != expected:
    sys.exit("file holds %r, expected %r" % (text, expected))
PY
echo "game test passed: difficulty $difficulty in $moves moves"
