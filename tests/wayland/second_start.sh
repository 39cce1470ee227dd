#!/usr/bin/env bash
# A second start in the folder of a running game, launched with an activation token while another window
# has the focus, natively and in the session's default environment (XDG_ACTIVATION_TOKEN, asked of the
# compositor as a launcher does, from its own window with the focus) and through XWayland
# (DESKTOP_STARTUP_ID): it hands over and ends with status 0, and the running game's main window takes
# the focus. In sway (the default), set to grant activation, or in kwin (third argument kwin).
set -euo pipefail
app="$(realpath "$1")"
clients="$(realpath "$2")"
source "$(dirname "$0")/session.sh"
case "${3:-sway}" in
sway) begin_wayland_test --activation focus ;;
kwin) begin_session_test && start_kwin ;;
*) fail "usage: second_start.sh GAME CLIENTS [sway|kwin]" ;;
esac

# Starts the game in the folder given of `work`, in the environment of the case; sets game to its process
# and window to its main window's id.
start_game() {
    (cd "$work/$1" && exec "${run[@]}" "$app") &
    game=$!
    window="$(wait_for_window Zorvandika "$game")" || fail "$how: the game in $1 did not show its window"
}

while read -r how token; do
    declare -n run="env_$how"
    make_folders "$how" "$how-other"
    start_game "$how"
    first=$game main=$window
    start_game "$how-other"
    other=$game
    within 5 is_focused "$window" || fail "$how: the game in the other folder does not have the focus"

    if [[ "$token" == XDG_ACTIVATION_TOKEN ]]; then
        value="$("${as_player[@]}" "$clients/token")" || fail "$how: $desktop gave no activation token"
    else
        value="launcher-$$_TIME0"  # a launcher's startup id, ended by the X server time it started at
    fi
    (cd "$work/$how" && exec "${run[@]}" env "$token=$value" "$app") &
    second=$!
    wait_for_exit "$second"
    [[ "$status" == 0 ]] || fail "$how: the second start ended with status $status"
    within 5 is_focused "$main" ||
        fail "$how: after a second start with $token the running game does not have the focus; windows: $(windows)"

    for game in "$first" "$other"; do
        kill -s TERM "$game"
        wait_for_exit "$game"
        [[ "$status" == 0 ]] || fail "$how: a game ended with status $status on SIGTERM"
    done
    unset -n run
done <<TABLE
native XDG_ACTIVATION_TOKEN
desktop XDG_ACTIVATION_TOKEN
xwayland DESKTOP_STARTUP_ID
TABLE
echo "second start test passed"
