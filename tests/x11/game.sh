#!/usr/bin/env bash
# Plays a whole game in the real program with the clock fixed, names the winner, exits, and checks the file.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test

start_at_noon "$work"

wid="$(wait_for_main_window)" || fail "the main window did not appear"
read -r x y _ _ <<<"$(window_geometry "$wid")"

line="$(play_to_win "$noon_seed" Tester)"
read -r _ difficulty moves <<<"$line"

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
