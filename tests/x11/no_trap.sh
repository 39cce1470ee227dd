#!/usr/bin/env bash
# No trap for a player who wants to leave: where the folder cannot take the results file, the first failed
# close puts the results in a rescue file at once and the next failed close ends the game; a damaged file
# in a folder that takes no new file, and another user's file that may be written, are saved in place; an
# exit signal under the name dialog keeps the win; a failed flush of the folder after the save is no
# failure.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
# Permissions bind root only through another user: the game runs as nobody, from a copy that nobody may
# run, wherever the build tree lies.
chmod 711 "$work"
install -m 755 "$app" "$work/zorvandika"
if ((EUID != 0)); then
    leave_out "every case: the game runs as another user, which needs root"
    pass_test "no-trap test passed"
fi
as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
start_accessibility
mounted=""
before_cleanup() { [[ -n "$mounted" ]] && umount "$mounted"; }

# The decompressed text of a results file as Python's repr, or "missing".
text_of() {
    python3 -c 'import sys, zlib, os
p = sys.argv[1]
print(repr(zlib.decompress(open(p, "rb").read())) if os.path.isfile(p) else "missing")' "$1"
}
fresh="b'Player\\r\\n\\xc8\\xec\\xff   \\xf1\\xeb\\xee\\xe6\\xed\\xee\\xf1\\xf2\\xfc \\xf5\\xee\\xe4\\r\\n'"

# Makes a fresh folder for a game, owned by the given user, and goes there; its data folder, the game's,
# and its stderr are beside it.
new_folder() {
    folder="$(mktemp -d "$work/game.XXXX")"
    chmod 755 "$folder"
    chown "$1" "$folder"
    export XDG_DATA_HOME="$folder.data"
    mkdir "$XDG_DATA_HOME"
    chown nobody "$XDG_DATA_HOME"
    cd "$folder"
}

# Starts the game in the current folder, with the clock fixed; sets pid and wid once its window is up. A
# start-up box, if one is expected, must say the message given.
start_game() {
    local expected="$1"
    start_at_noon "${as_player[@]}" "$work/zorvandika" 2>"$folder.stderr"
    if [[ -n "$expected" ]]; then
        local box
        box="$(wait_for_error_box)" || fail "no error box at start-up: $(cat "$folder.stderr")"
        [[ "$(error_box_text)" == "$expected" ]] || fail "the start-up box says '$(error_box_text)'"
        dismiss_error_box "$box"
    fi
    wid="$(wait_for_main_window)" || fail "the main window did not appear"
}

# Presses the exit button, expects the save's error box with its message, and dismisses it.
failed_close() {
    click_exit "$wid"
    local box
    box="$(wait_for_error_box)" || fail "$1: no error box after the exit button"
    [[ "$(error_box_text)" == "Cannot create file Zorvandika.result." ]] || fail "$1: the box says '$(error_box_text)'"
    dismiss_error_box "$box"
    wait_box_gone
    kill -0 "$pid" 2>/dev/null || fail "$1: the failed close ended the game"
}

# Presses the exit button and expects the game to end with status 0.
clean_exit() {
    click_exit "$wid"
    wait_for_exit "$pid"
    [[ "$status" == 0 ]] || fail "$1: the exit ended with status $status"
    pid=""
}

# The one rescue file of this folder's game; fails unless there is exactly one.
rescue_file() {
    local files=("$XDG_DATA_HOME"/zorvandika/Zorvandika.result.*)
    ((${#files[@]} == 1)) && [[ -f "${files[0]}" ]] || fail "$1: rescue files: ${files[*]}"
    echo "${files[0]}"
}

# 1. A FIFO at the file's name, then a folder the player may not write to (the game started from a
#    folder of root's, as nobody): the first failed close leaves the results in a rescue file at once,
#    with the window open; a win after it, and the next failed close ends the game with status 1,
#    naming the rescue file, which holds the win.
for place in fifo read-only; do
    if [[ "$place" == fifo ]]; then
        new_folder nobody
        mkfifo Zorvandika.result
        start_game "Cannot open file Zorvandika.result."
        before="b'\\r\\n'"
    else
        new_folder root
        start_game ""
        before="$fresh"
    fi
    failed_close "$place"
    rescue="$(rescue_file "$place")"
    [[ "$(text_of "$rescue")" == "$before" ]] || fail "$place: the first rescue holds $(text_of "$rescue")"
    line="$(play_to_win "$wid" "$noon_seed" Zed)"
    click_exit "$wid"
    wait_for_exit "$pid"
    [[ "$status" == 1 ]] || fail "$place: the second failed close ended with status $status"
    pid=""
    game_window_now box >/dev/null && fail "$place: an error box outlived the game"
    [[ "$(rescue_file "$place")" == "$rescue" ]] || fail "$place: the second close made another rescue file"
    python3 - "$rescue" "$before" "$line" <<'PY' || fail "$place: the rescue file does not hold the win"
import ast, sys, zlib
text = zlib.decompress(open(sys.argv[1], "rb").read())
before = ast.literal_eval(sys.argv[2])
# The first rescue's text, the name line now Zed's, and the win at the end.
expected = b"Zed\r\n" + before.partition(b"\r\n")[2] + sys.argv[3].encode("cp1251") + b"\r\n"
if text != expected:
    sys.exit("the rescue file holds %r, expected %r" % (text, expected))
PY
    [[ "$(grep -c "the results are saved in $rescue" "$folder.stderr")" == 2 ]] ||
        fail "$place: stderr does not name the rescue file twice: $(cat "$folder.stderr")"
    [[ "$place" == read-only ]] && [[ -n "$(ls -A)" ]] && fail "$place: the folder holds $(ls -A)"
done

# 2. A damaged file in a folder that takes no new file, the file the player's own: its bytes are kept in
#    the data folder and the file is written in place; no box at the exit.
new_folder root
# Cut short in its check value: all of the text loads, but not the whole stream.
python3 -c 'import zlib; open("Zorvandika.result", "wb").write(zlib.compress(b"Ann\r\nAnn 10 20\r\n", 9)[:-3])'
cp Zorvandika.result "$folder.old"
chown nobody:nogroup Zorvandika.result
inode="$(stat -c %i Zorvandika.result)"
start_game ""
clean_exit "damaged, read-only folder"
[[ "$(stat -c %i Zorvandika.result)" == "$inode" && "$(ls -A)" == Zorvandika.result ]] ||
    fail "damaged, read-only folder: the folder holds $(ls -Ai)"
[[ "$(text_of Zorvandika.result)" == "b'Ann\\r\\nAnn 10 20\\r\\n'" ]] ||
    fail "damaged, read-only folder: the file holds $(text_of Zorvandika.result)"
copies=("$XDG_DATA_HOME"/zorvandika/Zorvandika.result.damaged-*)
[[ ${#copies[@]} == 1 ]] && cmp -s "${copies[0]}" "$folder.old" ||
    fail "damaged, read-only folder: the data folder holds $(ls -A "$XDG_DATA_HOME/zorvandika")"

# 3. Another user's file that everybody may write, in a folder the player may write to: written in
#    place, its owner and mode kept; no box at the exit.
new_folder nobody
python3 -c 'import zlib; open("Zorvandika.result", "wb").write(zlib.compress(b"Ann\r\nAnn 10 20\r\n", 9))'
chmod 666 Zorvandika.result
inode="$(stat -c %i Zorvandika.result)"
start_game ""
clean_exit "another user's file"
[[ "$(stat -c '%i %U %a' Zorvandika.result)" == "$inode root 666" && "$(ls -A)" == Zorvandika.result ]] ||
    fail "another user's file: the folder holds $(ls -Ali)"
[[ "$(text_of Zorvandika.result)" == "b'Ann\\r\\nAnn 10 20\\r\\n'" ]] ||
    fail "another user's file: it holds $(text_of Zorvandika.result)"

# 4. SIGTERM while the name dialog is up, a name typed over the one offered: the name as it stands is
#    confirmed and the win saved.
new_folder nobody
start_game ""
play_deal "$wid" "$noon_seed"
read -r dx dy _ _ <<<"$(window_geometry "$dialog")"
xdotool mousemove $((dx + 120)) $((dy + 18))
sleep 0.2
xdotool type --delay 30 Yan
kill -s TERM "$pid"
wait_for_exit "$pid"
[[ "$status" == 0 ]] || fail "SIGTERM under the name dialog: ended with status $status"
pid=""
expected="$(python3 -c 'import sys; print(repr(("Yan\r\nИмя   сложность ход\r\nYan %s %s\r\n" % (sys.argv[1], sys.argv[2])).encode("cp1251")))' "$difficulty" "$moves")"
[[ "$(text_of Zorvandika.result)" == "$expected" ]] ||
    fail "SIGTERM under the name dialog: the file holds $(text_of Zorvandika.result), not $expected"

# 5. The folder's flush fails once the new file is in place (the second fsync of the game's main thread,
#    after the new file's own): the results are saved, no box, status 0, and one line on stderr says it.
new_folder nobody
strace -qq -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=2 "${as_player[@]}" "$work/zorvandika" \
    2>"$folder.stderr" &
pid=$!
wid="$(wait_for_main_window)" || fail "the main window did not appear under strace"
click_exit "$wid"
wait_for_exit "$pid"
[[ "$status" == 0 ]] || fail "failed folder flush: the exit ended with status $status"
pid=""
[[ "$(text_of Zorvandika.result)" == "$fresh" ]] || fail "failed folder flush: the file holds $(text_of Zorvandika.result)"
grep -qxF "Zorvandika: the results are saved in Zorvandika.result, but its folder could not be flushed to the disk: Input/output error" "$folder.stderr" ||
    fail "failed folder flush: stderr says '$(cat "$folder.stderr")'"
[[ -z "$(ls -A "$XDG_DATA_HOME")" ]] || fail "failed folder flush: a rescue file was written"
pass_test "no-trap test passed"
