#!/usr/bin/env bash
# The real program with a damaged results file, and exits by signal: what the error box says and what is saved.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
start_accessibility
cd "$work"

# Decompressed content of the results file as Python's repr, or "missing".
file_text() {
    python3 -c 'import sys, zlib, os
p = "Zorvandika.result"
print(repr(zlib.decompress(open(p, "rb").read())) if os.path.isfile(p) else "missing")'
}

wait_gone() {
    local i
    for ((i = 0; i < 100; ++i)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# 1. A file whose checksum is wrong: the error box, then everything decompressed is kept, the
#    name line included, and the next exit writes an empty name line before it.
python3 -c 'import zlib
data = bytearray(zlib.compress(b"Ann\r\nAnn 10 20\r\n", 9))
data[-1] ^= 0x55
open("Zorvandika.result", "wb").write(data)'
"$app" &
pid=$!
box="$(wait_for_error_box)" ||
    fail "no error box for the damaged file"
[[ "$(error_box_text)" == "error." ]] || fail "the damaged file's box says '$(error_box_text)'"
read -r bx by bw bh <<<"$(window_geometry "$box")"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2))
sleep 0.2
xdotool key Return
wid="$(wait_for_main_window)" || fail "the main window did not appear after the error box"
read -r x y _ _ <<<"$(window_geometry "$wid")"
xdotool mousemove $((x + 617)) $((y + 489)) click 1
wait_gone "$pid" || fail "the exit button did not end the program"
[[ "$(file_text)" == "b'\\r\\nAnn\\r\\nAnn 10 20\\r\\n'" ]] || fail "after a damaged file the exit wrote $(file_text)"

# 2. SIGTERM, SIGINT and SIGHUP each take the close path and save.
for signal in TERM INT HUP; do
    rm -f Zorvandika.result
    "$app" &
    pid=$!
    wait_for_main_window >/dev/null || fail "the main window did not appear"
    kill -s "$signal" "$pid"
    wait_gone "$pid" || fail "SIG$signal did not end the program"
    [[ "$(file_text)" == "b'Player\\r\\n\\xc8\\xec\\xff   \\xf1\\xeb\\xee\\xe6\\xed\\xee\\xf1\\xf2\\xfc \\xf5\\xee\\xe4\\r\\n'" ]] ||
        fail "SIG$signal saved $(file_text)"
done

# 3. A signal whose save fails keeps the program open with the error box up.
rm -f Zorvandika.result
"$app" &
pid=$!
wait_for_main_window >/dev/null || fail "the main window did not appear"
mkdir Zorvandika.result
kill -s TERM "$pid"
wait_for_error_box >/dev/null || fail "no error box for a failed save"
[[ "$(error_box_text)" == "Cannot create file Zorvandika.result." ]] ||
    fail "the failed save's box says '$(error_box_text)'"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended although its save failed"
kill -s KILL "$pid"
echo "results file test passed"
