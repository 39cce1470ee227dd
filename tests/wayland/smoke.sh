#!/usr/bin/env bash
# The Wayland harness with the game as it is, natively and through XWayland: its window in sway's tree,
# a click on GO that deals, F1 that opens the About window, a close that ends it.
set -euo pipefail
app="$(realpath "$1")"
clients="$(realpath "$2")"
source "$(dirname "$0")/session.sh"
begin_wayland_test

# The board's square in the main window: 400 × 400 pixels from 50, 50.
while read -r how shell; do
    declare -n run="env_$how"
    make_folders "$how"
    cd "$work/$how"
    "${run[@]}" "$app" &
    pid=$!
    main="$(wait_for_window Zorvandika "$pid")" || fail "$how: the main window did not appear"
    [[ "$(window_field "$main" 10)" == "$shell" ]] || fail "$how: the main window's shell is $(window_field "$main" 10)"
    read -r x y w h <<<"$(window_geometry "$main")"
    [[ "$w x $h" == "654 x 543" ]] || fail "$how: the main window is $w x $h"
    screenshot $((x + 50)) $((y + 50)) 400 400 "$work/$how/before.ppm"
    click_in "$main" 81 489
    for ((i = 0; i < 100; ++i)); do
        screenshot $((x + 50)) $((y + 50)) 400 400 "$work/$how/after.ppm"
        same_pixels "$work/$how/before.ppm" "$work/$how/after.ppm" >/dev/null || break
        sleep 0.1
    done
    ((i < 100)) || fail "$how: a click on GO left the board as it was"
    press_keys F1
    wait_for_window About "$pid" >/dev/null || fail "$how: F1 did not open the About window"
    ends_on_term "$how"
    unset -n run
done <<TABLE
native xdg_shell
xwayland xwayland
TABLE
echo "Wayland smoke test passed"
