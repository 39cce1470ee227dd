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

# 1. A file whose checksum is wrong: the error box, then everything decompressed is kept, the
#    name line included, and the next exit writes an empty name line before it.
python3 -c 'import zlib
data = bytearray(zlib.compress(b"Ann\r\nAnn 10 20\r\n", 9))
data[-1] ^= 0x55
open("Zorvandika.result", "wb").write(data)'
cp Zorvandika.result damaged.result
"$app" &
pid=$!
box="$(wait_for_error_box)" ||
    fail "no error box for the damaged file"
[[ "$(error_box_text)" == "error." ]] || fail "the damaged file's box says '$(error_box_text)'"
dismiss_error_box "$box"
wid="$(wait_for_main_window)" || fail "the main window did not appear after the error box"
read -r x y _ _ <<<"$(window_geometry "$wid")"
xdotool mousemove $((x + 617)) $((y + 489)) click 1
wait_gone "$pid" || fail "the exit button did not end the program"
[[ "$(file_text)" == "b'\\r\\nAnn\\r\\nAnn 10 20\\r\\n'" ]] || fail "after a damaged file the exit wrote $(file_text)"

# The same file, and SIGTERM while the start-up box is up: the box goes and the close saves the same.
cp damaged.result Zorvandika.result
"$app" &
pid=$!
wait_for_error_box >/dev/null || fail "no error box for the damaged file"
kill -s TERM "$pid"
wait_for_exit "$pid"
[[ "$status" == 0 ]] || fail "SIGTERM at the start-up box ended with status $status"
[[ "$(file_text)" == "b'\\r\\nAnn\\r\\nAnn 10 20\\r\\n'" ]] || fail "SIGTERM at the start-up box saved $(file_text)"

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

# 3. A signal whose save fails writes the same bytes to a rescue file in the per-user data folder, says
#    where on stderr, and ends with status 128 + the signal. Only when that fails too does the window
#    stay with the error box.
rescue_text() {
    python3 -c 'import glob, sys, zlib
files = glob.glob(sys.argv[1] + "/zorvandika/Zorvandika.result.*")
print(repr(zlib.decompress(open(files[0], "rb").read())) if len(files) == 1 else "%d rescue files" % len(files))' "$XDG_DATA_HOME"
}
rm -f Zorvandika.result
"$app" 2>"$work/stderr" &
pid=$!
wait_for_main_window >/dev/null || fail "the main window did not appear"
mkdir Zorvandika.result
kill -s TERM "$pid"
status=0
wait "$pid" || status=$?
((status == 143)) || fail "SIGTERM with a failed save and a rescue ended with status $status"
[[ "$(rescue_text)" == "b'Player\\r\\n\\xc8\\xec\\xff   \\xf1\\xeb\\xee\\xe6\\xed\\xee\\xf1\\xf2\\xfc \\xf5\\xee\\xe4\\r\\n'" ]] ||
    fail "the rescue file holds $(rescue_text)"
rescued="$(ls "$XDG_DATA_HOME"/zorvandika/Zorvandika.result.*)"
[[ "$(cat "$work/stderr")" == *"Cannot create file Zorvandika.result"*"$rescued" ]] ||
    fail "stderr does not say where the results went: $(cat "$work/stderr")"
[[ "$(wc -l <"$work/stderr")" == 1 ]] || fail "more than one line on stderr: $(cat "$work/stderr")"

# With no way to a rescue file either (a file where its folder would be), the error box stays up.
rm -rf "$XDG_DATA_HOME"
mkdir -p "$XDG_DATA_HOME"
touch "$XDG_DATA_HOME/zorvandika"
rmdir Zorvandika.result
"$app" &
pid=$!
wait_for_main_window >/dev/null || fail "the main window did not appear"
mkdir Zorvandika.result
kill -s TERM "$pid"
wait_for_error_box >/dev/null || fail "no error box for a failed save and a failed rescue"
[[ "$(error_box_text)" == "Cannot create file Zorvandika.result." ]] ||
    fail "the failed save's box says '$(error_box_text)'"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended although its save and its rescue failed"
kill -s KILL "$pid"
echo "results file test passed"
