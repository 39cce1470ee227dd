#!/usr/bin/env bash
# A whole game with the keyboard alone, followed over the accessibility bus as a screen reader follows it.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
atspi=(/usr/bin/python3 "$here/atspi.py")
start_accessibility

# Every change of an object's name or description, in order, from before the game starts.
"${atspi[@]}" changes >"$work/changes" 2>"$work/changes.err" &
for ((i = 0; i < 100; ++i)); do
    [[ -s "$work/changes" ]] && break
    sleep 0.1
done
[[ "$(head -n1 "$work/changes")" == ready ]] || fail "the accessibility reader did not start: $(cat "$work/changes.err")"

# Noon UTC exactly: the random source's seed is 43200000. Only the wall clock is fixed.
seed=43200000
(cd "$work" && TZ=UTC FAKETIME="2026-12-15 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    LD_PRELOAD="$(dpkg -L libfaketime | grep -m1 '/libfaketime.so.1$')" exec "$app") &
pid=$!
wid="$(wait_for_main_window)" || fail "the main window did not appear"
mapfile -t plan < <("$here/solve.py" "$seed")
difficulty="${plan[0]}" moves="${plan[1]}"

# The game's objects, one a line: "DEPTH<TAB>ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>STATES<TAB>ACTIONS".
objects() { "${atspi[@]}" objects; }
# The fields of the first object with this role and name: "DESCRIPTION<TAB>STATES<TAB>ACTIONS".
object() { objects | awk -F'\t' -v role="$1" -v name="$2" '$2 == role && $3 == name {print $4 "\t" $5 "\t" $6; exit}'; }
description() { object "$1" "$2" | cut -f1; }
# Waits up to 10 seconds for an object's description; false if it does not come.
wait_description() {
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ "$(description "$1" "$2")" == "$3" ]] && return 0
        sleep 0.1
    done
    return 1
}
# Waits up to 10 seconds for a line in the change log.
wait_change() {
    local i
    for ((i = 0; i < 100; ++i)); do
        grep -qxF "$1" "$work/changes" && return 0
        sleep 0.1
    done
    return 1
}

# keyboard_to WINDOW X Y: gives the window the keyboard, with the pointer at (X, Y) in it. There is no
# window manager to do it, and keys go where the pointer is.
keyboard_to() {
    local wx wy
    read -r wx wy _ _ <<<"$(window_geometry "$1")"
    xdotool mousemove $((wx + $2)) $((wy + $3))
    xdotool windowfocus --sync "$1"
}
# frame_shown LEFT TOP WIDTH HEIGHT INSET COLOUR: waits up to 10 seconds until the rectangle of the
# main window given shows a focus frame INSET pixels inside each side: the middle of each side is of
# COLOUR ("R G B"); false if it does not come.
frame_shown() {
    local left=$((wx + $1)) top=$((wy + $2)) right=$((wx + $1 + $3 - 1 - $5)) bottom=$((wy + $2 + $4 - 1 - $5)) i
    for ((i = 0; i < 10; ++i)); do
        [[ "$("$here/xshot.py" pixels $((left + $5)) $((top + $4 / 2)) "$right" $((top + $4 / 2)) \
            $((left + $3 / 2)) $((top + $5)) $((left + $3 / 2)) "$bottom" | sort -u)" == "$6" ]] && return 0
        sleep 0.5
    done
    return 1
}

read -r wx wy _ _ <<<"$(window_geometry "$wid")"

for ((i = 0; i < 100; ++i)); do
    tree="$(objects 2>/dev/null)" && [[ "$tree" == *$'\tПоле\t'* ]] && break
    sleep 0.1
done
((i < 100)) || fail "the game's board did not show up on the accessibility bus"

# 1. The main window is a frame named by the title; the board is a group of the fifteen tiles, each named
#    by its number and told its cell; no object stands for the empty cell.
[[ "$(awk -F'\t' '$1 == 1 {print $2 "\t" $3}' <<<"$tree")" == $'frame\tZorvandika' ]] ||
    fail "the windows on the accessibility bus are: $(awk -F'\t' '$1 == 1' <<<"$tree")"
board_tiles="$(awk -F'\t' '$1 == 2 && $3 == "Поле" {inside = 1; next} $1 <= 2 {inside = 0}
                           inside && $1 == 3 {print $2 "\t" $3 "\t" $4}' <<<"$tree")"
expected_tiles="$(for t in {1..15}; do
    printf 'push button\t%s\tряд %s, столбец %s\n' "$t" $(((t - 1) / 4 + 1)) $(((t - 1) % 4 + 1))
done)"
[[ "$board_tiles" == "$expected_tiles" ]] || fail "the board group holds:
$board_tiles"
[[ "$(awk -F'\t' '$3 == "Поле" {print $1 "\t" $2}' <<<"$tree")" == $'2\tpanel' ]] || fail "no board group in the window"
focusable="$(awk -F'\t' '$5 ~ /focusable/ {print $3}' <<<"$tree" | sort | xargs)"
[[ "$focusable" == "$(printf '%s\n' {1..15} "Список результатов" "Строка подсказки" | sort | xargs)" ]] ||
    fail "the focusable objects are: $focusable"
[[ "$tree" != *"Пустая клетка"* ]] || fail "an object stands for the empty cell"
echo "accessibility tree passed"

# 2. The keys, with the pointer over the background left of the new-game button.
keyboard_to "$wid" 20 480
xdotool key F1
about="$(timeout 20 xdotool search --sync --onlyvisible --name '^About$' | head -n1)" || fail "F1 did not open the About window"
keyboard_to "$about" 150 30
xdotool key Return
wait_named_window_gone '^About$' || fail "Enter did not hide the About window"
keyboard_to "$wid" 20 480

xdotool key F2
wait_description panel Поле "Сложность $difficulty, ходов 0" ||
    fail "after F2 the board says '$(description panel Поле)', expected the deal of difficulty $difficulty"
wait_change $'description\tpanel\tПоле\t'"Сложность $difficulty, ходов 0" || fail "the deal sent no description change"
echo "F1 and F2 passed"

# 3. The game, from the tiles' cells as the screen reader tells them: Tab to the tile to move, Space.
declare -A tile_at  # "ROW COLUMN" -> tile number
tree="$(objects)"
while IFS=$'\t' read -r tile row column; do
    tile_at["$row $column"]="$tile"
done < <(awk -F'\t' '$1 == 3 && $2 == "push button" && $4 ~ /^ряд / {
    split($4, f, /[ ,]+/); print $3 "\t" f[2] "\t" f[4]}' <<<"$tree")
((${#tile_at[@]} == 15)) || fail "the tiles' cells could not be read: $(declare -p tile_at)"
for row in 1 2 3 4; do
    for column in 1 2 3 4; do
        [[ -n "${tile_at["$row $column"]:-}" ]] || empty="$row $column"
    done
done

# Focus runs round Button1 … Button15, the results list, the status line (the hidden blank is skipped).
chain=({1..15} "Список результатов" "Строка подсказки")
focused="$(awk -F'\t' '$1 == 2 && $5 ~ /focused/ {print $3}' <<<"$tree")"
at=-1
for i in "${!chain[@]}"; do [[ "${chain[$i]}" == "$focused" ]] && at=$i; done
((at >= 0)) || fail "the keyboard focus is on '$focused' after the deal"

# press TILE: moves the focus to the tile by the shorter way round and presses Space.
press() {
    local target=$(($1 - 1)) keys=() n
    n=$(((target - at + ${#chain[@]}) % ${#chain[@]}))
    if ((n <= ${#chain[@]} / 2)); then
        for ((; n > 0; --n)); do keys+=(Tab); done
    else
        for ((n = ${#chain[@]} - n; n > 0; --n)); do keys+=(shift+Tab); done
    fi
    xdotool key --delay 20 "${keys[@]}" space
    at=$target
}

move=0
for click in "${plan[@]:2}"; do
    read -r cx cy <<<"$click"
    cell="$((cy / 100)) $((cx / 100))"
    tile="${tile_at[$cell]}"
    if ((move == 0)); then
        [[ "$(description "push button" "$tile")" == "ряд ${cell% *}, столбец ${cell#* }, можно сдвинуть" ]] ||
            fail "before the first move tile $tile says '$(description "push button" "$tile")'"
    fi
    press "$tile"
    tile_at["$empty"]="$tile"
    unset 'tile_at[$cell]'
    moved_to="$empty" empty="$cell"
    ((++move))
    if ((move == 1)); then
        # The tile tells its new cell (it can slide back), the board the move; both are announced.
        after="ряд ${moved_to% *}, столбец ${moved_to#* }, можно сдвинуть"
        wait_description "push button" "$tile" "$after" ||
            fail "after the first move tile $tile says '$(description "push button" "$tile")', expected '$after'"
        wait_change $'description\tpush button\t'"$tile"$'\t'"$after" || fail "the move of tile $tile sent no description change"
        wait_change $'description\tpanel\tПоле\t'"Сложность $difficulty, ходов 1" || fail "the move sent no board change"
        [[ "$(object "push button" "$tile" | cut -f2)" == *focused* ]] || fail "the moved tile lost the focus"
        # The tile Tab reached carries a solid frame in the number's colour inside its bevel.
        frame_shown $((100 * ${moved_to#* } - 50)) $((100 * ${moved_to% *} - 50)) 100 100 6 "0 0 0" ||
            fail "tile $tile, which Tab reached, shows no focus frame"
    fi
done
echo "played $move moves with the keyboard"

# 4. The win: the name dialog says it, and the keys of the main window do nothing while it is open.
dialog="$(timeout 20 xdotool search --sync --onlyvisible --name '^Form2$' | head -n1)" ||
    fail "no name dialog after the last move; the board says '$(description panel Поле)'"
won="Победа! Сложность $difficulty, ходов $moves. Введите имя."
wait_description dialog Form2 "$won" || fail "the name dialog says '$(description dialog Form2)', expected '$won'"
[[ "$(objects | awk -F'\t' '$1 == 2 && $2 == "text" {print $3}' | grep -cxF 'Имя игрока')" == 1 ]] ||
    fail "the name field is not named"

keyboard_to "$wid" 20 480
xdotool key F2 F1 ctrl+q
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "Ctrl+Q ended the game under the name dialog"
xdotool search --onlyvisible --name '^Form2$' >/dev/null || fail "the name dialog went away"
! xdotool search --onlyvisible --name '^About$' >/dev/null || fail "F1 opened the About window under the name dialog"
[[ "$(description panel Поле)" == "Сложность $difficulty, ходов $moves" ]] || fail "F2 dealt under the name dialog"

keyboard_to "$dialog" 120 18
xdotool key Return
wait_named_window_gone '^Form2$' || fail "Enter did not confirm the name"
echo "win passed"

# The results list holds the focus once the tiles are frozen; Tab goes round to it again, and its
# frame shows, in the text's colour.
keyboard_to "$wid" 20 480
xdotool key --delay 50 Tab Tab
[[ "$(objects | awk -F'\t' '$3 == "Список результатов" {print $5}')" == *focused* ]] ||
    fail "two Tabs after the win left the focus off the results list"
frame_shown 466 50 165 397 1 "0 0 255" || fail "the results list, which Tab reached, shows no focus frame"
echo "focus frames passed"

# 5. Ctrl+Q closes the game as the exit button does, saving the results.
keyboard_to "$wid" 20 480
xdotool key ctrl+q
status=0
timeout 20 tail --pid="$pid" -f /dev/null || fail "Ctrl+Q did not end the game"
wait "$pid" || status=$?
pid=""
((status == 0)) || fail "the game exited with status $status"

python3 - "$work/Zorvandika.result" "$difficulty" "$moves" <<'PY' || fail "the results file does not hold the game"
import sys, zlib
text = zlib.decompress(open(sys.argv[1], "rb").read())
expected = ("Player\r\nИмя   сложность ход\r\nPlayer %s %s\r\n" % (sys.argv[2], sys.argv[3])).encode("cp1251")
if text != expected:
    sys.exit("file holds %r, expected %r" % (text, expected))
PY
echo "keyboard test passed: difficulty $difficulty in $moves moves"
