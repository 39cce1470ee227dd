#!/usr/bin/env bash
# The status line's hint at the pointer's first entry, natively and in the session's default environment:
# with the pointer resting outside the game's window, one motion onto a bare part of the main window's
# background shows the window's hint, with no second motion. The status line is read over AT-SPI.
set -euo pipefail
app="$(realpath "$1")"
clients="$(realpath "$2")"
source "$(dirname "$0")/session.sh"
begin_wayland_test
start_accessibility

# Prints the status line's text, once the game is on the accessibility bus.
status_line() {
    # The reader gets its script on stdin: the player may not reach the source tree.
    "${as_player[@]}" /usr/bin/python3 - text "Строка подсказки" <"$tests_root/x11/atspi.py" 2>/dev/null
}

# True when the status line reads the text given.
status_line_is() { [[ "$(status_line)" == "$1" ]]; }

for how in native desktop; do
    declare -n run="env_$how"
    make_folders "$how"
    cd "$work/$how"
    move_pointer 0 0
    "${run[@]}" "$app" &
    pid=$!
    main="$(wait_for_window Zorvandika "$pid")" || fail "$how: the main window did not appear"
    read -r x y _ _ <<<"$(window_geometry "$main")"
    ((x > 0 && y > 0)) || fail "$how: the main window is at $x, $y, under the pointer's corner"
    within 10 status_line_is "" || fail "$how: before any motion the status line reads '$(status_line)'"
    move_pointer $((x + 20)) $((y + 250))  # left of the board, below the logo
    within 5 status_line_is "Зорвандики" ||
        fail "$how: after the pointer's first entry the status line reads '$(status_line)'"
    ends_on_term "$how"
    unset -n run
done
echo "first hint test passed"
