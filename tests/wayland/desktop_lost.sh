#!/usr/bin/env bash
# GNOME's compositor (mutter) or KDE Plasma's (kwin), the one given, killed under a game just won, in the
# environment a session of that desktop gives its programs: the game saves the win before it ends, both
# after the player confirmed the name dialog and with the dialog still open, which a lost display
# confirms as a signal does. On GNOME the game runs through XWayland, and natively where asked; on KDE
# natively.
set -euo pipefail
app="$(realpath "$1")"
clients="$(realpath "$2")"
source "$(dirname "$0")/session.sh"
case "${3:-}" in
mutter) ways=(desktop native) ;;
kwin) ways=(desktop) ;;
*) fail "usage: desktop_lost.sh GAME CLIENTS mutter|kwin" ;;
esac
begin_session_test

# The results file of a first win, the name offered confirmed, as Python's repr.
expected() {
    python3 -c 'import sys
text = "Player\r\nИмя   сложность ход\r\nPlayer %s %s\r\n" % tuple(sys.argv[1:])
print(repr(text.encode("cp1251")))' "$difficulty" "$moves"
}

dialog_gone() { ! game_shows Form2 log; }

for how in "${ways[@]}"; do
    for dialog in confirmed open; do
        case="$3, $how, the name dialog $dialog"
        start_"$3"
        declare -n run="env_$how"
        make_folders "$how-$dialog"
        cd "$work/$how-$dialog"
        start_at_noon "${run[@]}" env WAYLAND_DEBUG=client "$app" 2>log
        within 20 game_shows Zorvandika log || fail "$case: the main window did not appear"
        play_deal_with_keys "$noon_seed"
        within 20 game_shows Form2 log || fail "$case: no name dialog after the last move"
        if [[ "$dialog" == confirmed ]]; then
            press_keys Return
            within 10 dialog_gone || fail "$case: Return did not confirm the name"
        fi
        kill_compositor
        wait_for_exit "$pid"
        [[ "$status" != running ]] || fail "$case: the game outlived its compositor"
        ((status != 0)) || fail "$case: the game ended with status 0 without its compositor"
        [[ "$(results_text Zorvandika.result)" == "$(expected)" ]] ||
            fail "$case: with its compositor gone the game left $(results_text Zorvandika.result)," \
                "not $(expected); it said: $(grep -v '^\[' log | tail -n 3)"
        unset -n run
    done
done
echo "desktop lost test passed"
