# Starts an X server of the test's own and stops it when the test ends. Sourced by the real-display tests.

# The folder of these scripts and their helpers.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../display.sh"

# The common start of a test: a fresh folder in `work` and an X server of its own (arguments as for
# start_xvfb). The game's per-user folders (runtime: its locks; data: its rescue files) are in `work`
# too. end_display_test ends the test.
begin_display_test() {
    work="$(mktemp -d)"
    trap end_display_test EXIT
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
    # The game's session bus is the test's own (start_accessibility) or none: one that D-Bus would start
    # for the game by itself (dbus-launch, where dbus-x11 is installed) outlives the test, and keeps strace
    # waiting for it where a test traces the game.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
    start_xvfb "$@"
}

# Sets DISPLAY to a fresh Xvfb (1280 × 1024, 24 bits, or the screen given as WIDTHxHEIGHTxDEPTH); the
# caller ends it with its other background jobs. The server does not reset when its last client
# leaves, so a test can start the program again and again.
start_xvfb() {
    local fdfile screen="${1:-1280x1024x24}"
    fdfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ -s "$fdfile" ]] && break
        sleep 0.05
    done
    [[ -s "$fdfile" ]] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    export QT_QPA_PLATFORM=xcb
    # xdotool types a key's first level with the modifiers of the first entry of the key type's map that
    # leads there, as if such an entry were needed. Newer keyboard data (xkb-data 2.48, Debian testing's)
    # lists Alt and Control as leading to the function keys' first level, so xdotool typed F1 as Alt+F1.
    # Every entry that leads to level one goes, with the modifiers it keeps for the program: no modifiers
    # lead to level one all the same.
    xkbcomp -w 0 "$DISPLAY" - | awk '
        /^ *type "/ { split("", gone) }
        /^ *map\[[^]]*\]= *Level1;$/ { mods = $0; sub(/^ *map\[/, "", mods); sub(/\].*/, "", mods); gone[mods] = 1; next }
        /^ *preserve\[/ { mods = $0; sub(/^ *preserve\[/, "", mods); sub(/\].*/, "", mods); if (mods in gone) next }
        { print }' | xkbcomp -w 0 - "$DISPLAY" ||
        { echo "the X server's keymap could not be replaced" >&2; return 1; }
}

# The main window and the error box both carry the application title; the main window is the one
# whose size is the board's 654 × 543 (times the scale factor).
is_main_window() {
    local w h
    read -r w h <<<"$(xdotool getwindowgeometry --shell "$1" 2>/dev/null |
        awk -F= '/^WIDTH/ {w=$2} /^HEIGHT/ {h=$2} END {print w, h}')"
    [[ -n "$w" && -n "$h" ]] && ((w * 543 == h * 654))
}

# Prints the visible windows of the game's main-window size; one id a line.
main_windows() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Zorvandika$' 2>/dev/null); do
        is_main_window "$id" && echo "$id"
    done
}

# Prints the id of the game's visible window of the given kind (main or box) if there is one now.
game_window_now() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Zorvandika$' 2>/dev/null); do
        if is_main_window "$id"; then
            [[ "$1" == main ]] && { echo "$id"; return 0; }
        else
            [[ "$1" == box ]] && { echo "$id"; return 0; }
        fi
    done
    return 1
}

# Waits up to 20 seconds for a window of the given kind and prints its id; false if none came.
wait_for_game_window() {
    local i
    for ((i = 0; i < 400; ++i)); do
        game_window_now "$1" && return 0
        sleep 0.05
    done
    return 1
}

# Prints the window id of the game's main window once it is visible.
wait_for_main_window() { wait_for_game_window main; }

# Prints the window id of the error box once it is visible.
wait_for_error_box() { wait_for_game_window box; }

# Waits up to 5 seconds for the error box to go.
wait_box_gone() {
    local i
    for ((i = 0; i < 50; ++i)); do
        game_window_now box >/dev/null || return 0
        sleep 0.1
    done
}

# Prints the position of a window in the stacking order, 0 for the top-most.
stacking_place() {
    xwininfo -root -children | awk -v id="$(printf '0x%x' "$1")" '$1 ~ /^0x/ {if ($1 == id) {print n + 0; exit} n++}'
}

# Puts a window over the whole screen, above the game's main window whose id is given; sets cover to its
# process and cover_window to its id.
cover_game() {
    xmessage -geometry 1280x1024+0+0 cover 2>/dev/null &
    cover=$!
    cover_window="$(timeout 10 xdotool search --sync --onlyvisible --name '^xmessage$' | head -n1)" ||
        fail "the covering window did not appear"
    (($(stacking_place "$1") > $(stacking_place "$cover_window"))) || fail "the cover is not over the game"
}

# Waits up to 5 seconds for the game's main window whose id is given to come above the cover with the
# focus (the game does so once it has read the hand-over, which may be after the second start ended),
# fails naming the case given if it does not, and ends the cover.
expect_forward() {
    local i
    for ((i = 0; i < 50; ++i)); do
        (($(stacking_place "$1") < $(stacking_place "$cover_window"))) &&
            [[ "$(xdotool getwindowfocus)" == "$1" ]] && break
        sleep 0.1
    done
    (($(stacking_place "$1") < $(stacking_place "$cover_window"))) || fail "$2: the game did not come to the front"
    [[ "$(xdotool getwindowfocus)" == "$1" ]] || fail "$2: the game's window does not have the focus"
    kill "$cover"
}

# Presses Return in the error box whose window id is given, the pointer over it (without a window
# manager the keyboard focus follows the pointer).
dismiss_error_box() {
    local bx by bw bh
    read -r bx by bw bh <<<"$(window_geometry "$1")"
    xdotool mousemove $((bx + bw / 2)) $((by + bh / 2))
    sleep 0.2
    xdotool key Return
}

# Clicks the exit button of the main window whose id is given.
click_exit() {
    local x y
    read -r x y _ _ <<<"$(window_geometry "$1")"
    xdotool mousemove $((x + 617)) $((y + 489)) click 1
}

# Plays the deal of the seed given to the win in the main window given, confirms the name given,
# and prints the result line the game adds: the name, the difficulty and the number of moves.
play_to_win() {
    play_deal "$1" "$2"
    confirm_name "$3"
    echo "$3 $difficulty $moves"
}

# Waits up to 10 seconds until no window of the name given (a pattern) is visible; false if one stays.
wait_named_window_gone() {
    local i
    for ((i = 0; i < 100; ++i)); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Confirms the name dialog (its window id in dialog) with Return, after typing the text given if
# any over the name offered, and waits for the dialog to close.
confirm_name() {
    local dx dy
    read -r dx dy _ _ <<<"$(window_geometry "$dialog")"
    xdotool mousemove $((dx + 120)) $((dy + 18))  # keyboard focus follows the pointer without a window manager
    sleep 0.2
    [[ -n "${1:-}" ]] && xdotool type --delay 30 "$1"
    xdotool key Return
    wait_named_window_gone '^Form2$' || fail "the name dialog did not close"
}

# Prints "X Y WIDTH HEIGHT" of a window, in root coordinates.
window_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF}
        END {print x, y, w, h}'
}

# Clicks the left button at a point of the screen.
click_at() { xdotool mousemove "$1" "$2" click 1; }

# Waits up to 20 seconds for a visible window of the name given and prints its id.
wait_for_named_window() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1; }

# Prints the message of the error box on screen, read over the accessibility bus (start_accessibility
# first); waits up to 10 seconds for the box to show up there.
error_box_text() {
    local i
    for ((i = 0; i < 100; ++i)); do
        # The reader gets its script on stdin: the player may not reach this folder.
        "${as_player[@]}" /usr/bin/python3 - box <"$here/atspi.py" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
