#!/usr/bin/env bash
# The window system the game chooses in a Wayland session. On sway, which offers server-side decorations,
# the session's default environment runs the game natively: at scale 2 its main window is the sharp
# rendering at twice the size, pixel for pixel (through XWayland sway would double the pictures of scale
# 1), and the About window has sway's own title bar. On weston, which offers none, the default
# environment runs the game through XWayland, and QT_QPA_PLATFORM=wayland still natively.
set -euo pipefail
app="$(realpath "$1")"
clients="$(realpath "$2")"
source "$(dirname "$0")/session.sh"
begin_wayland_test --scale 2

# 1. The sharp rendering: the game drawn by Qt at twice the size on an X server of its own.
reference_rendering 2 "$work/reference.ppm"

# 2. The game at scale 2, natively and in the session's default environment.
for how in native desktop; do
    declare -n run="env_$how"
    make_folders "$how"
    cd "$work/$how"
    "${run[@]}" "$app" &
    pid=$!
    shows_the_looks "$how, at scale 2" "$work/reference.ppm" "$work/$how/main.ppm"
    [[ "$(window_field "$main" 10)" == xdg_shell ]] ||
        fail "$how: sway offers server-side decorations, yet the game runs through $(window_field "$main" 10)"
    ends_on_term "$how"
    unset -n run
done

# 3. weston, without server-side decorations: where the game's main window shows up, on weston's X server
#    or as a toplevel of its own (from what the game asked of the compositor, WAYLAND_DEBUG).
kill_compositor
start_weston

# Prints x11 or wayland once the main window of the game started last is on either, its log given.
platform_of_game() {
    if "${as_player[@]}" xdotool search --all --onlyvisible --pid "$pid" --name '^Zorvandika$' >/dev/null 2>&1; then
        echo x11
    elif "$wayland_tests/requests.py" toplevels "$1" | grep -q '^Zorvandika'$'\t'; then
        echo wayland
    else
        return 1
    fi
}

while read -r how expected; do
    declare -n run="env_$how"
    make_folders "weston-$how"
    cd "$work/weston-$how"
    "${run[@]}" env WAYLAND_DEBUG=client "$app" 2>log &
    pid=$!
    platform="$(within 20 platform_of_game log)" || fail "weston, $how: the main window did not appear"
    [[ "$platform" == "$expected" ]] || fail "weston, $how: the game runs on $platform, expected $expected"
    ends_on_term "weston, $how"
    unset -n run
done <<TABLE
desktop x11
native wayland
TABLE
echo "platform choice test passed"
