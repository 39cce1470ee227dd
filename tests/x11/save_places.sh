#!/usr/bin/env bash
# Saves where a new file cannot be made beside the old one, and in a folder whose name is not UTF-8.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
chmod 711 "$work"

# Starts the game (with the given command prefix) in the current folder and leaves by the exit
# button; the game must come up without an error box and end.
run_and_exit() {
    "$@" "$app" &
    local pid=$! wid
    wid="$(wait_for_main_window)" || fail "the main window did not appear in $PWD"
    game_window_now box >/dev/null && fail "an error box came up in $PWD"
    click_exit "$wid"
    if ! wait_gone "$pid"; then
        game_window_now box >/dev/null && fail "the save in $PWD failed with an error box"
        fail "the exit did not end the game in $PWD"
    fi
}

# Checks the results file's text against a Python bytes literal.
check_text() {
    python3 -c 'import ast, sys, zlib
sys.exit(zlib.decompress(open("Zorvandika.result", "rb").read()) != ast.literal_eval(sys.argv[1]))' "$1" ||
        fail "the save in $PWD wrote the wrong text"
}

# 1. A writable results file in a folder where its user may create nothing: saved in place, by way of
#    a copy in the player's data folder that is gone once the file is written. As root the game runs
#    as nobody, whom the folder's permissions bind, with a data folder of nobody's own.
mkdir "$work/read-only"
cd "$work/read-only"
python3 -c 'import zlib; open("Zorvandika.result", "wb").write(zlib.compress(b"Ann\nAnn 10 20\n", 9))'
player=()
if ((EUID == 0)); then
    player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chown nobody:nogroup Zorvandika.result
    mkdir "$XDG_DATA_HOME"
    chown nobody:nogroup "$XDG_DATA_HOME"
fi
chmod 555 .
inode="$(stat -c %i Zorvandika.result)"
run_and_exit "${player[@]}"
check_text "b'Ann\\r\\nAnn 10 20\\r\\n'"  # LF breaks in, CR LF out: the file was written
[[ "$(stat -c %i Zorvandika.result)" == "$inode" && "$(ls -A)" == Zorvandika.result ]] ||
    fail "the read-only folder holds: $(ls -Ai)"
[[ -z "$(ls -A "$XDG_DATA_HOME/zorvandika")" ]] || fail "the data folder holds: $(ls -A "$XDG_DATA_HOME/zorvandika")"
chmod 755 .

# 2. A folder named in Windows-1251 ("Привет"), not valid UTF-8: a first run leaves its file there.
folder=$'\xcf\xf0\xe8\xe2\xe5\xf2'
mkdir "$work/$folder"
cd "$work/$folder"
run_and_exit
check_text "b'Player\\r\\n\\xc8\\xec\\xff   \\xf1\\xeb\\xee\\xe6\\xed\\xee\\xf1\\xf2\\xfc \\xf5\\xee\\xe4\\r\\n'"
[[ "$(ls -A)" == Zorvandika.result ]] || fail "the folder holds: $(ls -A)"
echo "save places test passed"
