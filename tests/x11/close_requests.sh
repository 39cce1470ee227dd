#!/usr/bin/env bash
# Close requests stacked while a failed save's error box is up, signals during a failed save, and a
# file-size limit: the program ends only once the results are saved, in the results file or a rescue
# file.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
start_accessibility
pid=""
before_cleanup() { [[ -n "$pid" ]] && kill -s KILL "$pid" 2>/dev/null; }

# The decompressed text of a first run's save: the name "Player" and the header line.
fresh="b'Player\\r\\n\\xc8\\xec\\xff   \\xf1\\xeb\\xee\\xe6\\xed\\xee\\xf1\\xf2\\xfc \\xf5\\xee\\xe4\\r\\n'"

# Decompressed content of a results file as Python's repr, or "missing".
text_of() {
    python3 -c 'import sys, zlib, os
p = sys.argv[1]
print(repr(zlib.decompress(open(p, "rb").read())) if os.path.isfile(p) else "missing")' "$1"
}

# Starts the game in a fresh folder of its own (the current directory from then on), its rescue folder
# in that folder too; sets pid and wid.
start_game() {
    local folder
    folder="$(mktemp -d "$work/game.XXXX")"
    cd "$folder"
    export XDG_DATA_HOME="$folder/data"
    "$app" 2>"$folder/stderr" &
    pid=$!
    wid="$(wait_for_main_window)" || fail "the main window did not appear"
}

# Asks for a close: "exit" (the exit button), "window" (the window system's close request) or a signal.
request() {
    case "$1" in
    exit)
        local x y
        read -r x y _ _ <<<"$(window_geometry "$wid")"
        xdotool mousemove $((x + 617)) $((y + 489)) click 1
        ;;
    window) "$here/xclose.py" "$wid" ;;
    *) kill -s "$1" "$pid" ;;
    esac
}

dismiss_box() {
    local bx by bw bh
    read -r bx by bw bh <<<"$(window_geometry "$1")"
    xdotool mousemove $((bx + bw / 2)) $((by + bh / 2))
    sleep 0.2
    xdotool key Return
}

# 1. Two close requests while the error box is up, neither way to a file open (a directory in the
#    results file's place, a file in the rescue folder's place): the second request never ends the
#    program. A window's request is turned away; a signal closes the box and runs the save again, which
#    brings a new box. Once the way is clear, one more request saves and ends with status 0.
for pair in "exit window" "window TERM" "TERM window" "exit INT" "TERM HUP"; do
    read -r first second <<<"$pair"
    start_game
    mkdir Zorvandika.result data
    touch data/zorvandika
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
        dismiss_box "$again"
        for ((i = 0; i < 50; ++i)); do
            game_window_now box >/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null || fail "$pair: dismissing the box ended the program"
        request exit
    else
        request TERM
    fi
    wait_for_exit "$pid"
    [[ "$status" == 0 ]] || fail "$pair: the last request's save ended with status $status"
    [[ "$(text_of Zorvandika.result)" == "$fresh" ]] || fail "$pair: the results file holds $(text_of Zorvandika.result)"
done

# 2. A signal while the box of a window's failed close is up, a rescue folder there: the box goes, the
#    results go to the rescue file, and the program ends with status 128 + the signal.
for pair in "window TERM 143" "exit HUP 129"; do
    read -r first second expected <<<"$pair"
    start_game
    mkdir Zorvandika.result
    request "$first"
    wait_for_error_box >/dev/null || fail "$first: no error box"
    request "$second"
    wait_for_exit "$pid"
    [[ "$status" == "$expected" ]] || fail "$pair: ended with status $status"
    rescued=(data/zorvandika/Zorvandika.result.*)
    ((${#rescued[@]} == 1)) || fail "$pair: rescue files ${rescued[*]}"
    [[ "$(text_of "${rescued[0]}")" == "$fresh" ]] || fail "$pair: the rescue file holds $(text_of "${rescued[0]}")"
    grep -qF "${rescued[0]##*/}" stderr || fail "$pair: stderr does not name the rescue file: $(cat stderr)"
done

# 3. A file-size limit: a save past it is a write error in the box, the window stays; SIGPIPE is no
#    exit either.
folder="$(mktemp -d "$work/game.XXXX")"
cd "$folder"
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
echo "close requests test passed"
