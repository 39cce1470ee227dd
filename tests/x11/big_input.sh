#!/usr/bin/env bash
# The real program with a results line of a million characters and with a decompression bomb: it comes up, plays on and saves what it holds.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
cd "$work"

start_accessibility

board_digest() {
    "$here/xshot.py" digest $((x + 50)) $((y + 50)) 400 400
}

# Deals with the new-game button and makes the first move of the solution; both change the board.
play_on() {
    local before cx cy
    mapfile -t plan < <("$here/solve.py" "$noon_seed")
    before="$(board_digest)"
    xdotool mousemove $((x + 81)) $((y + 489)) click 1
    sleep 0.5
    [[ "$(board_digest)" != "$before" ]] || fail "$1: the new-game button did not deal"
    before="$(board_digest)"
    read -r cx cy <<<"${plan[2]}"
    xdotool mousemove $((x + cx)) $((y + cy)) click 1
    sleep 0.5
    [[ "$(board_digest)" != "$before" ]] || fail "$1: the tile did not move"
}

exit_game() {
    xdotool mousemove $((x + 617)) $((y + 489)) click 1
    wait "$pid" || fail "$1: the game exited with status $?"
}

# 1. One line of a million characters under the header: the window comes up, the list scrolls to
#    the long line, the game deals and moves, and the exit saves the long line whole.
python3 - <<'PY'
import zlib
words = " ".join("Игрок%d %d %d" % (i, i % 33 * 2, i * 7 % 2000) for i in range(200)) + " "
line = (words * (1_000_000 // len(words) + 1))[:1_000_000].encode("cp1251")
text = "Player\r\nИмя   сложность ход\r\n".encode("cp1251") + line + b"\r\n"
open("Zorvandika.result", "wb").write(zlib.compress(text, 9))
open("expected.bin", "wb").write(text)
PY
start_at_noon "$app"
wid="$(wait_for_main_window)" || fail "the main window did not appear with a million-character line"
read -r x y _ _ <<<"$(window_geometry "$wid")"
sleep 0.3
top="$("$here/xshot.py" digest $((x + 464)) $((y + 48)) 170 401)"
xdotool mousemove $((x + 550)) $((y + 250)) click 5  # the wheel, down a line
sleep 0.3
[[ "$("$here/xshot.py" digest $((x + 464)) $((y + 48)) 170 401)" != "$top" ]] ||
    fail "the list did not scroll to the long line"
play_on "long line"
exit_game "long line"
python3 - <<'PY' || fail "the save after the long line does not hold it"
import sys, zlib
text = zlib.decompress(open("Zorvandika.result", "rb").read())
expected = open("expected.bin", "rb").read()
if text != expected:
    sys.exit("saved %d bytes, expected %d" % (len(text), len(expected)))
PY

# 2. Files past the cap: a list of 70 MB of ordinary lines, and a file of 1 MB that inflates to a
#    gigabyte of empty lines. The first start shows the error box, then the window with the text
#    cut below the cap, deals and moves, and its exit keeps the file aside and saves that text under
#    an empty name line. That file loads whole: two more starts show no box, keep nothing more aside
#    and save the same text.
cap=$((64 << 20)) room=$((1 << 20))
make_ordinary() {
    python3 - <<'PY'
import zlib
lines = b"Ann 24 131\r\nBob 38 69\r\nEve 12 40\r\nOle 2 1\r\nJan 60 612\r\nIda 44 200\r\nMax 30 90\r\n"
open("Zorvandika.result", "wb").write(zlib.compress(b"Player\r\n" + lines * (70 * 2**20 // len(lines)), 9))
PY
}
make_bomb() {
    python3 - <<'PY'
import zlib
compressor = zlib.compressobj(9)
parts = [compressor.compress(b"Player\r\n")]
chunk = b"\r\n" * (1 << 19)
for _ in range(1024):
    parts.append(compressor.compress(chunk))
parts.append(compressor.flush())
open("Zorvandika.result", "wb").write(b"".join(parts))
PY
}
for kind in ordinary bomb; do
    rm -f Zorvandika.result*
    "make_$kind"
    cp Zorvandika.result original.bin
    for start in 1 2 3; do
        start_at_noon "$app"
        if ((start == 1)); then
            box="$(wait_for_error_box)" || fail "$kind: no error box at the first start"
            [[ "$(error_box_text)" == "error." ]] || fail "$kind: the box says '$(error_box_text)'"
            dismiss_error_box "$box"
        fi
        wid="$(wait_for_main_window)" || fail "$kind: the main window did not appear at start $start"
        game_window_now box >/dev/null && fail "$kind: an error box at start $start: '$(error_box_text)'"
        read -r x y _ _ <<<"$(window_geometry "$wid")"
        sleep 0.3
        ((start == 1)) && play_on "$kind"
        exit_game "$kind"
        python3 - "$((cap - room))" <<'PY' || fail "$kind: after start $start, see above"
import glob, sys, zlib
kept = int(sys.argv[1])
copies = glob.glob("Zorvandika.result.*")
if len(copies) != 1 or not copies[0].startswith("Zorvandika.result.damaged-"):
    sys.exit("copies kept aside: %s" % copies)
original = open("original.bin", "rb").read()
if open(copies[0], "rb").read() != original:
    sys.exit("the copy does not hold the original file")
text = zlib.decompressobj().decompress(original, kept + 16)[:kept]
if text.endswith(b"\r"):
    text = text[:-1]
saved = zlib.decompress(open("Zorvandika.result", "rb").read())
if saved != b"\r\n" + text:
    sys.exit("saved %d bytes beginning %r, expected %d" % (len(saved), saved[:20], len(text) + 2))
PY
    done
done
echo "big input test passed"
