#!/usr/bin/env bash
# A stored name longer than the name field holds, confirmed as offered after a win, is saved whole.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
cd "$work"

# 40,000 characters, Cyrillic among them; the field holds 32,767.
python3 -c 'import zlib
name = ("Оля-" * 10000).encode("cp1251")
open("name", "wb").write(name)
open("Zorvandika.result", "wb").write(zlib.compress(name + "\r\nИмя   сложность ход\r\n".encode("cp1251"), 9))'
start_at_noon "$app"
wid="$(wait_for_main_window)" || fail "the main window did not appear"
play_noon_deal "$wid"
confirm_name
click_exit "$wid"
wait "$pid" || fail "the game exited with status $?"

python3 - "$difficulty" "$moves" <<'PY' || fail "the results file does not hold the whole name"
import sys, zlib
name = open("name", "rb").read()
text = zlib.decompress(open("Zorvandika.result", "rb").read())
expected = name + "\r\nИмя   сложность ход\r\n".encode("cp1251") + name + (" %s %s\r\n" % tuple(sys.argv[1:])).encode()
if text != expected:
    lines = text.split(b"\r\n")
    sys.exit("the file holds lines of %s bytes, expected %d, 19 and %d" %
             ([len(l) for l in lines], len(name), len(expected.split(b"\r\n")[2])))
PY
echo "long name test passed"
