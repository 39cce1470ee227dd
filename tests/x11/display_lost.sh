#!/usr/bin/env bash
# The X server killed under the running game (a logout that ends by killing the display): the game saves
# before it ends, into the results file, or into a rescue file when the folder cannot take it.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
server=$!

# For each case: the game on an X server of its own, started on a file with LF line breaks (a save
# writes CR LF), then the server killed.
for blocked in no yes; do
    if [[ "$blocked" == yes ]]; then
        start_xvfb
        server=$!
    fi
    folder="$work/$blocked"
    mkdir "$folder"
    cd "$folder"
    python3 -c 'import zlib
open("Zorvandika.result", "wb").write(zlib.compress(b"Ann\nAnn 10 20\n", 9))'
    "$app" 2>stderr &
    pid=$!
    wait_for_main_window >/dev/null || fail "the main window did not appear"
    if [[ "$blocked" == yes ]]; then
        mv Zorvandika.result old.result
        mkdir Zorvandika.result
    fi
    kill -s KILL "$server"
    wait "$server" 2>/dev/null || true
    wait_for_exit "$pid"
    [[ "$status" != running ]] || fail "the game outlived its X server"
    ((status != 0)) || fail "the game ended with status 0 without its display"
    if [[ "$blocked" == no ]]; then
        [[ "$(results_text Zorvandika.result)" == "b'Ann\\r\\nAnn 10 20\\r\\n'" ]] ||
            fail "with its display gone the game saved $(results_text Zorvandika.result)"
    else
        rescued=("$XDG_DATA_HOME"/zorvandika/Zorvandika.result.*)
        ((${#rescued[@]} == 1)) || fail "rescue files: ${rescued[*]}"
        [[ "$(results_text "${rescued[0]}")" == "b'Ann\\r\\nAnn 10 20\\r\\n'" ]] ||
            fail "with its display gone and the folder blocked the game rescued $(results_text "${rescued[0]}")"
        grep -qF "${rescued[0]}" stderr || fail "stderr does not name the rescue file: $(cat stderr)"
    fi
done
echo "display lost test passed"
