#!/usr/bin/env bash
# The game's dialogs under sway, natively, in the session's default environment and through XWayland:
# both are the main window's transients; after a click on the board buries the modal name dialog, the
# game asks for the dialog's activation, which sway grants as far as its policy goes (the focus, or only
# an urgent mark), and Return confirms the name once the dialog has the keyboard; the help button asks
# the same for a buried About window. sway 1.7 raises a floating window that is clicked, never one that
# asks to be activated, and under its default policy leaves the keyboard with the window clicked: the
# player then gives it to the dialog through the compositor.
set -euo pipefail
app="$(realpath "$1")"
clients="$(realpath "$2")"
source "$(dirname "$0")/session.sh"
begin_wayland_test

# Prints the name of the window the dialog given (its name second) was made a transient of: on XWayland
# from its WM_TRANSIENT_FOR, natively from what the game asked of the compositor (its log, given third).
parent_of() {
    local xid parent
    xid="$(x_window_of "$1")"
    if [[ "$xid" == 0 ]]; then
        "$wayland_tests/requests.py" toplevels "$3" | awk -F '\t' -v title="$2" '$1 == title { parent = $2 } END { print parent }'
        return
    fi
    parent="$("${as_player[@]}" xprop -id "$xid" WM_TRANSIENT_FOR | awk '/window id #/ { print $NF }')"
    [[ -n "$parent" ]] || { echo none; return; }
    windows | awk -v xid="$((parent))" '$11 == xid { print $12 }'
}

# True when the window given has been brought forward as sway's policy given says: marked urgent
# (urgent) or given the focus (focus).
activated() { if [[ "$2" == focus ]]; then is_focused "$1"; else is_urgent "$1"; fi; }

while read -r how policy; do
    case="$how, sway's activation policy $policy"
    declare -n run="env_$how"
    sway_ipc focus_on_window_activation "$policy" >/dev/null
    make_folders "$how-$policy"
    cd "$work/$how-$policy"
    start_at_noon "${run[@]}" env WAYLAND_DEBUG=client "$app" 2>log
    main="$(wait_for_window Zorvandika "$pid")" || fail "$case: the main window did not appear"

    # The name dialog, buried by a click on the board, then Return.
    play_noon_deal "$main"
    [[ "$(parent_of "$dialog" Form2 log)" == Zorvandika ]] ||
        fail "$case: the name dialog is a transient of '$(parent_of "$dialog" Form2 log)', not of the main window"
    click_in "$main" 100 100
    within 5 activated "$dialog" "$policy" ||
        fail "$case: after a click on the board the name dialog is not brought forward; windows:" \
            "$(windows)"
    [[ "$policy" == focus ]] || sway_ipc "[con_id=$dialog] focus" >/dev/null
    press_keys Return
    wait_window_gone "$dialog" || fail "$case: Return after a click on the board did not confirm the name"

    # The About window, buried by a click on the main window's background, then the help button again.
    click_in "$main" 305 489
    about="$(wait_for_window About "$pid")" || fail "$case: the help button did not open the About window"
    [[ "$(parent_of "$about" About log)" == Zorvandika ]] ||
        fail "$case: the About window is a transient of '$(parent_of "$about" About log)', not of the main window"
    click_in "$main" 20 250
    click_in "$main" 305 489
    within 5 activated "$about" "$policy" ||
        fail "$case: the help button did not bring the buried About window forward; windows: $(windows)"

    # The exit saves the win.
    click_in "$main" 617 489
    wait_for_exit "$pid"
    [[ "$status" == 0 ]] ||
        fail "$case: after a click on the exit button the game ended with status $status; windows:" \
            "$(windows); the game said: $(grep -v '^\[' log | tail -n 5)"
    expected="$(python3 -c 'import sys
print(repr(("Player\r\nИмя   сложность ход\r\n%s\r\n" % sys.argv[1]).encode("cp1251")))' "Player $difficulty $moves")"
    [[ "$(results_text Zorvandika.result)" == "$expected" ]] ||
        fail "$case: the results file holds $(results_text Zorvandika.result), expected $expected"
    unset -n run
done <<TABLE
native urgent
native focus
desktop urgent
desktop focus
xwayland urgent
xwayland focus
TABLE
echo "dialogs test passed"
