#!/usr/bin/env bash
# The Wayland compositor killed under the running game (a session that ends by killing it, or a crash),
# natively and in the session's default environment: the game saves before it ends, into the results
# file, or into a rescue file when the folder cannot take it; either way with a status that is not 0.
set -euo pipefail
app="$(realpath "$1")"
clients="$(realpath "$2")"
source "$(dirname "$0")/session.sh"
begin_wayland_test

# For each case: the game in a compositor of its own, started on a file with LF line breaks (a save
# writes CR LF), then the compositor killed.
first=yes
while read -r how blocked; do
    [[ "$first" == yes ]] || start_sway
    first=no
    declare -n run="env_$how"
    folder="$work/$how-$blocked"
    make_folders "$how-$blocked" "$how-$blocked/data"
    cd "$folder"
    export XDG_DATA_HOME="$folder/data"  # each case's rescue files apart
    "${as_player[@]}" /usr/bin/python3 -c 'import zlib
open("Zorvandika.result", "wb").write(zlib.compress(b"Ann\nAnn 10 20\n", 9))'
    "${run[@]}" "$app" 2>"$work/stderr" &
    pid=$!
    wait_for_window Zorvandika "$pid" >/dev/null || fail "$how: the main window did not appear"
    if [[ "$blocked" == yes ]]; then
        mv Zorvandika.result old.result
        mkdir Zorvandika.result
    fi
    kill_compositor
    wait_for_exit "$pid"
    [[ "$status" != running ]] || fail "$how: the game outlived its compositor"
    ((status != 0)) || fail "$how: the game ended with status 0 without its compositor"
    if [[ "$blocked" == no ]]; then
        [[ "$(results_text Zorvandika.result)" == "b'Ann\\r\\nAnn 10 20\\r\\n'" ]] ||
            fail "$how: with its compositor gone the game saved $(results_text Zorvandika.result)" \
                "and said: $(cat "$work/stderr")"
    else
        rescued=("$XDG_DATA_HOME"/zorvandika/Zorvandika.result.*)
        [[ -f "${rescued[0]}" && ${#rescued[@]} == 1 ]] || fail "$how: rescue files: ${rescued[*]}" \
            "and the game said: $(cat "$work/stderr")"
        [[ "$(results_text "${rescued[0]}")" == "b'Ann\\r\\nAnn 10 20\\r\\n'" ]] ||
            fail "$how: with its compositor gone and the folder blocked the game rescued" \
                "$(results_text "${rescued[0]}")"
        grep -qF "${rescued[0]}" "$work/stderr" || fail "$how: stderr does not name the rescue file: $(cat "$work/stderr")"
    fi
    unset -n run
done <<TABLE
native no
native yes
desktop no
desktop yes
TABLE
echo "compositor lost test passed"
