#!/usr/bin/env bash
# No regular file at the results file's name (FIFO, folder, dangling, device or planted link), and a link to one.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
start_accessibility
mkdir "$work/game" "$work/elsewhere"
cd "$work/game"
pid=""

# What stands at a path, links not followed, and what lies under it: compared before and after.
state() {
    find "$@" -printf '%p %y %l %s %m\n' 2>/dev/null | sort
}

# Starts the game with $1 standing at the results file's name: the start-up box says it cannot be
# opened and the main window comes up without blocking; the exit says the file cannot be created,
# the game stays open, and nothing in either folder has changed.
check_refused() {
    local what="$1" before box wid
    before="$(state "$work/game" "$work/elsewhere")"
    "$app" &
    pid=$!
    box="$(wait_for_error_box)" || fail "$what: no error box at start-up (blocked?)"
    [[ "$(error_box_text)" == "Cannot open file Zorvandika.result." ]] ||
        fail "$what: the start-up box says '$(error_box_text)'"
    dismiss_error_box "$box"
    wid="$(wait_for_main_window)" || fail "$what: the main window did not appear"
    click_exit "$wid"
    box="$(wait_for_error_box)" || fail "$what: no error box at the exit"
    [[ "$(error_box_text)" == "Cannot create file Zorvandika.result." ]] ||
        fail "$what: the exit's box says '$(error_box_text)'"
    kill -0 "$pid" 2>/dev/null || fail "$what: the game ended although it could not save"
    game_window_now main >/dev/null || fail "$what: the main window closed"
    [[ "$(state "$work/game" "$work/elsewhere")" == "$before" ]] || fail "$what: the folders changed:
$(diff <(echo "$before") <(state "$work/game" "$work/elsewhere"))"
    kill -s KILL "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "${work:?}/game/"* "${work:?}/elsewhere/"*
}

mkfifo Zorvandika.result
check_refused "a FIFO"

mkdir Zorvandika.result
echo kept >Zorvandika.result/inside
check_refused "a folder"

ln -s ../elsewhere/missing Zorvandika.result
check_refused "a dangling link"

# An endless device: never read, never replaced (as root a save through the link would have made
# /dev/zero a file).
ln -s /dev/zero Zorvandika.result
check_refused "a link to /dev/zero"
[[ -c /dev/zero ]] || fail "/dev/zero is no longer a device"

# In a world-writable sticky folder, a link that another user planted there is not followed.
if ((EUID == 0)); then
    echo victim >"$work/elsewhere/victim"
    chmod 1777 .
    ln -s ../elsewhere/victim Zorvandika.result
    chown -h nobody:nogroup Zorvandika.result
    check_refused "another user's link in a sticky folder"
    chmod 755 .
else
    leave_out "another user's link in a sticky folder: the link is another user's only where the test runs as root"
fi

# A link to a regular file elsewhere is read and written through, and stays a link. The file breaks
# its lines with LF, so the save, which writes CR LF, shows.
python3 -c 'import zlib; open("'"$work"'/elsewhere/kept.result", "wb").write(zlib.compress(b"Ann\nAnn 10 20\n", 9))'
ln -s ../elsewhere/kept.result Zorvandika.result
"$app" &
pid=$!
wid="$(wait_for_main_window)" || fail "the main window did not appear with a link to a file"
game_window_now box >/dev/null && fail "an error box with a link to a file: '$(error_box_text)'"
click_exit "$wid"
wait_gone "$pid" || fail "the exit did not end the game with a link to a file"
[[ "$(readlink Zorvandika.result)" == ../elsewhere/kept.result ]] || fail "the link was replaced"
[[ "$(ls -A "$work/game")" == Zorvandika.result && "$(ls -A "$work/elsewhere")" == kept.result ]] ||
    fail "the folders hold: $(ls -A "$work/game" "$work/elsewhere")"
python3 -c 'import sys, zlib
sys.exit(zlib.decompress(open("'"$work"'/elsewhere/kept.result", "rb").read()) != b"Ann\r\nAnn 10 20\r\n")' ||
    fail "the file behind the link was not written as loaded"
pass_test "special files test passed"
