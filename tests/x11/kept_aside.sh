#!/usr/bin/env bash
# Results files that did not load whole (unreadable, damaged, cut short): the exit keeps the old bytes aside.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
# Permissions bind root only through another user: as root the game runs as nobody, in a folder of
# nobody's own. The test itself reads every file.
if ((EUID == 0)); then
    as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    # A copy of the game that nobody may run, wherever the build tree lies.
    install -m 755 "$app" "$work/zorvandika"
    app="$work/zorvandika"
fi
start_accessibility
game="$work/game"
mkdir "$game"
((EUID == 0)) && chown nobody:nogroup "$game"
cd "$game"

# Starts the game on what is in the folder; with a message, checks that the error box says it and
# dismisses it. Then presses the exit button and waits for the game to end.
run_and_exit() {
    "${as_player[@]}" "$app" &
    local pid=$! box wid
    if [[ -n "$1" ]]; then
        box="$(wait_for_error_box)" || fail "no error box at start-up"
        [[ "$(error_box_text)" == "$1" ]] || fail "the box says '$(error_box_text)', not '$1'"
        dismiss_error_box "$box"
    fi
    wid="$(wait_for_main_window)" || fail "the main window did not appear"
    game_window_now box >/dev/null && fail "an error box is up: '$(error_box_text)'"
    click_exit "$wid"
    wait_gone "$pid" || fail "the exit button did not end the game"
}

# Checks that the folder holds the new results file with the given text (a Python bytes literal)
# and exactly one copy named "Zorvandika.result.WHAT-<date>T<time>" holding the old bytes, then
# empties the folder.
check_kept_aside() {
    local what="$1" text="$2"
    python3 - "$what" "$text" "$work/old" <<'PY' || fail "after the $1 file: see above"
import ast, os, re, sys, zlib
what, text, old = sys.argv[1], ast.literal_eval(sys.argv[2]), open(sys.argv[3], "rb").read()
names = sorted(os.listdir("."))
copies = [n for n in names if re.fullmatch(r"Zorvandika\.result\.%s-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d" % what, n)]
if names != sorted(["Zorvandika.result"] + copies) or len(copies) != 1:
    sys.exit("the folder holds %s" % names)
if open(copies[0], "rb").read() != old:
    sys.exit("the copy %s does not hold the old bytes" % copies[0])
saved = zlib.decompress(open("Zorvandika.result", "rb").read())
if saved != text:
    sys.exit("the exit wrote %r, expected %r" % (saved, text))
PY
    rm -f ./*
}

# Puts the bytes of $work/old in the folder as the results file, owned by the game's user.
place_old() {
    cp "$work/old" Zorvandika.result
    ((EUID == 0)) && chown nobody:nogroup Zorvandika.result
    chmod "$1" Zorvandika.result
}

# 1. Writable but not readable: the box, then the exit writes the empty name line alone, keeping
#    the old file's mode.
python3 -c 'import zlib; open("'"$work"'/old", "wb").write(zlib.compress(b"Ann\r\nAnn 10 20\r\n", 9))'
place_old 0200
run_and_exit "Cannot open file Zorvandika.result."
[[ "$(stat -c %a Zorvandika.result)" == 200 ]] || fail "the new file's mode is $(stat -c %a Zorvandika.result)"
check_kept_aside unreadable "b'\\r\\n'"

# 2. A wrong checksum: the box, then everything decompressed is saved after an empty name line.
python3 -c 'import zlib
data = bytearray(zlib.compress(b"Ann\r\nAnn 10 20\r\n", 9))
data[-1] ^= 0x55
open("'"$work"'/old", "wb").write(data)'
place_old 0644
run_and_exit "error."
check_kept_aside damaged "b'\\r\\nAnn\\r\\nAnn 10 20\\r\\n'"

# 3. Cut in half: no box, and the exit saves what the first half held.
"$here/make_results.py" 5000 "$work/full" "$work/full.txt"
head -c "$(($(stat -c %s "$work/full") / 2))" "$work/full" >"$work/old"
expected="$(python3 -c 'import zlib
text = zlib.decompressobj().decompress(open("'"$work"'/old", "rb").read())
text = text.replace(b"\n", b"\r\n")  # the file breaks its lines with LF; the save writes CR LF
print(repr(text))')"
place_old 0644
run_and_exit ""
check_kept_aside damaged "$expected"
echo "kept-aside test passed"
