#!/usr/bin/env bash
# Close requests stacked while a failed save's error box is up, signals during a failed save, and a
# file-size limit: the program ends only once the results are saved, in the results file or a rescue
# file.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
start_accessibility
mounted=""
# The read-only mount over the game's folder goes once the game has ended.
before_cleanup() { [[ -n "$mounted" ]] && umount "$mounted"; }

# The decompressed text of a first run's save: the name "Player" and the header line.
fresh="b'Player\\r\\n\\xc8\\xec\\xff   \\xf1\\xeb\\xee\\xe6\\xed\\xee\\xf1\\xf2\\xfc \\xf5\\xee\\xe4\\r\\n'"

# Decompressed content of a results file as Python's repr, or "missing".
text_of() {
    python3 -c 'import sys, zlib, os
p = sys.argv[1]
print(repr(zlib.decompress(open(p, "rb").read())) if os.path.isfile(p) else "missing")' "$1"
}

# Makes a fresh folder for a game and goes there; its rescue folder and its stderr are beside it.
new_folder() {
    folder="$(mktemp -d "$work/game.XXXX")"
    cd "$folder"
    export XDG_DATA_HOME="$folder.data"
}

# Starts the game in the current folder; sets pid and wid.
start_game() {
    "$app" 2>"$folder.stderr" &
    pid=$!
    wid="$(wait_for_main_window)" || fail "the main window did not appear"
}

# Asks for a close: "exit" (the exit button), "window" (the window system's close request) or a signal.
request() {
    case "$1" in
    exit) click_exit "$wid" ;;
    window) "$here/xclose.py" "$wid" ;;
    *) kill -s "$1" "$pid" ;;
    esac
}

# 1. Two close requests while the error box is up, neither way to a file open (a directory in the
#    results file's place, a file in the rescue folder's place): the second request never ends the
#    program. A window's request is turned away; a signal closes the box and runs the save again, which
#    brings a new box. Once the way is clear, one more request saves and ends with status 0.
for pair in "exit window" "window TERM" "TERM window" "exit INT" "TERM HUP"; do
    read -r first second <<<"$pair"
    new_folder
    start_game
    mkdir Zorvandika.result "$XDG_DATA_HOME"
    touch "$XDG_DATA_HOME/zorvandika"
    request "$first"
    box="$(wait_for_error_box)" || fail "$pair: no error box after the first request"
    request "$second"
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "$pair: the second request ended the program unsaved"
    game_window_now main >/dev/null || fail "$pair: the main window went"
    again="$(wait_for_error_box)" || fail "$pair: no error box after the second request"
    if [[ "$second" == window ]]; then
        [[ "$again" == "$box" ]] || fail "$pair: the window's request brought a new box"
    else
        [[ "$again" != "$box" ]] || fail "$pair: the signal did not run the save again"
    fi
    [[ "$(error_box_text)" == "Cannot create file Zorvandika.result." ]] ||
        fail "$pair: the box says '$(error_box_text)'"
    rmdir Zorvandika.result
    if [[ "$second" == window ]]; then
        dismiss_error_box "$again"
        wait_box_gone
        kill -0 "$pid" 2>/dev/null || fail "$pair: dismissing the box ended the program"
        request exit
    else
        request TERM
    fi
    wait_for_exit "$pid"
    [[ "$status" == 0 ]] || fail "$pair: the last request's save ended with status $status"
    [[ "$(text_of Zorvandika.result)" == "$fresh" ]] || fail "$pair: the results file holds $(text_of Zorvandika.result)"
done

# 2. A signal whose save fails, alone or while the box of a window's failed close is up, a rescue
#    folder there: the box goes, the results go to the rescue file, and the program ends with status
#    128 + the signal. The folder is blocked by a directory in the file's place, or is read-only (a
#    read-only bind mount over it, where the sandbox allows one).
for row in "window TERM 143 directory" "exit HUP 129 directory" "- TERM 143 read-only" "- INT 130 read-only"; do
    read -r first second expected blocked <<<"$row"
    new_folder
    if [[ "$blocked" == read-only ]]; then
        if ! mount --bind "$folder" "$folder" 2>/dev/null; then
            leave_out "$row: a read-only bind mount cannot be made here"
            continue
        fi
        mounted="$folder"
        mount -o remount,bind,ro "$folder" || fail "cannot make the bind mount read-only"
        cd "$folder"  # into the mount
        touch probe 2>/dev/null && fail "the folder is still writable"
    fi
    start_game
    [[ "$blocked" == directory ]] && mkdir Zorvandika.result
    if [[ "$first" != - ]]; then
        request "$first"
        wait_for_error_box >/dev/null || fail "$row: no error box"
    fi
    request "$second"
    wait_for_exit "$pid"
    [[ "$status" == "$expected" ]] || fail "$row: ended with status $status"
    pid=""
    rescued=("$XDG_DATA_HOME"/zorvandika/Zorvandika.result.*)
    ((${#rescued[@]} == 1)) || fail "$row: rescue files ${rescued[*]}"
    [[ "$(text_of "${rescued[0]}")" == "$fresh" ]] || fail "$row: the rescue file holds $(text_of "${rescued[0]}")"
    grep -qF "${rescued[0]}" "$folder.stderr" || fail "$row: stderr does not name the rescue file: $(cat "$folder.stderr")"
    if [[ -n "$mounted" ]]; then
        cd "$work"
        umount "$mounted"
        mounted=""
    fi
done

# 3. A file-size limit: a save past it is a write error in the box, the window stays; SIGPIPE is no
#    exit either.
new_folder
"$here/make_results.py" 10000 Zorvandika.result expected.txt
cp Zorvandika.result old.result
(ulimit -f 16 && exec "$app") 2>/dev/null &
pid=$!
wid="$(wait_for_main_window)" || fail "the main window did not appear under a file-size limit"
kill -s PIPE "$pid"
request exit
wait_for_error_box >/dev/null || fail "no error box for a save past the file-size limit"
[[ "$(error_box_text)" == "Stream write error." ]] || fail "the file-size limit's box says '$(error_box_text)'"
kill -0 "$pid" 2>/dev/null || fail "the program ended at the file-size limit"
game_window_now main >/dev/null || fail "the main window closed at the file-size limit"
cmp -s old.result Zorvandika.result || fail "the save past the file-size limit changed the results file"
pass_test "close requests test passed"
