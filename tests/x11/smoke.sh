#!/usr/bin/env bash
# Starts the built game on an X server of its own, presses the new-game button and checks the window.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
(cd "$work" && exec "$app") &

wid="$(wait_for_main_window)" || fail "the main window did not appear"
read -r x y w h <<<"$(window_geometry "$wid")"
[[ "$w x $h" == "654 x 543" ]] || fail "window is $w x $h, expected 654 x 543"
# Centred on the 1280 × 1024 screen.
[[ "$x,$y" == "313,240" || "$x,$y" == "313,241" ]] || fail "window at $x,$y, expected centred at 313,240"

sleep 0.5  # let the first drawing settle
board_before="$("$here/xshot.py" digest $((x + 50)) $((y + 50)) 400 400)"
label_before="$("$here/xshot.py" digest $((x + 264)) $((y + 16)) 190 20)"
xdotool mousemove $((x + 81)) $((y + 489)) click 1
sleep 0.5
board_after="$("$here/xshot.py" digest $((x + 50)) $((y + 50)) 400 400)"
label_after="$("$here/xshot.py" digest $((x + 264)) $((y + 16)) 190 20)"
[[ "$board_before" != "$board_after" ]] || fail "the new-game button did not deal the tiles"
[[ "$label_before" != "$label_after" ]] || fail "the difficulty label did not change"

# The exit button closes the game.
xdotool mousemove $((x + 617)) $((y + 489)) click 1
for ((i = 0; i < 50; ++i)); do
    game_window_now main >/dev/null || break
    sleep 0.1
done
game_window_now main >/dev/null && fail "the exit button did not close the window"
echo "smoke test passed"
