#!/usr/bin/env bash
# The status-line hints under the real pointer, read over the accessibility bus, and the About window.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
atspi=(/usr/bin/python3 "$here/atspi.py")
status_line="Строка подсказки"

# Waits until a file has at least $2 lines (one by default); false if it does not come to that.
wait_for_lines() {
    local i
    for ((i = 0; i < 100; ++i)); do
        (($(wc -l <"$1") >= ${2:-1})) && return 0
        sleep 0.1
    done
    return 1
}

start_accessibility

# Every change of the status line's text, in order, from before the game starts.
"${atspi[@]}" watch "$status_line" >"$work/hints" 2>"$work/watch.err" &
wait_for_lines "$work/hints" || fail "the accessibility reader did not start: $(cat "$work/watch.err")"
[[ "$(head -n1 "$work/hints")" == ready ]] || fail "the accessibility reader said $(cat "$work/hints")"

(cd "$work" && exec "$app") &
pid=$!
wid="$(wait_for_main_window)" || fail "the main window did not appear"
read -r x y w h <<<"$(window_geometry "$wid")"
[[ "$w x $h" == "654 x 543" ]] || fail "main window is $w x $h"

# The game's objects, once its accessibility tree is up; every line "ROLE<TAB>NAME".
for ((i = 0; i < 100; ++i)); do
    tree="$("${atspi[@]}" tree 2>/dev/null)" && [[ "$tree" == *"$status_line"* ]] && break
    sleep 0.1
done
((i < 100)) || fail "the game did not show up on the accessibility bus"

# 1. Accessible names: the picture buttons go by their hints, the tiles by their numbers.
names=(
    $'push button\tНачать новую игру'
    $'push button\tПомощь'
    $'push button\tОчистить спсок результатов'
    $'push button\tСвернуть'
    $'push button\tВыход - оно Вам надо?'
    $'text\tСписок результатов'
    $'text\tСтрока подсказки'
    $'label\tЗорвандика'
    $'label\tСложность'
)
for t in {1..15}; do names+=($'push button\t'"$t"); done
for name in "${names[@]}"; do
    count="$(grep -cxF "$name" <<<"$tree" || true)"
    [[ "$count" == 1 ]] || fail "the accessibility tree has $count objects '${name//$'\t'/: }', expected 1"
done

# 2. The status line is empty at start, although the pointer (at the screen's centre) is over a tile.
read -r px py <<<"$(xdotool getmouselocation | sed -E 's/x:([0-9]+) y:([0-9]+).*/\1 \2/')"
((px - x >= 250 && px - x < 350 && py - y >= 250 && py - y < 350)) ||
    fail "the pointer starts at $px,$py, not over tile 11 of the window at $x,$y"
start_text="$("${atspi[@]}" text "$status_line")"
[[ -z "$start_text" ]] || fail "the status line starts with '$start_text'"

# 3. The hints. Each step moves the pointer to a point of the window's client area; the status line
#    then shows the step's hint, or keeps its text where the hint is "=". The reader's log must hold
#    exactly the changes that lead there: no other text, not even for a moment.
expected=(ready)  # the reader's log as it must be
shown=""          # the status line's text now
# step X Y HINT WHAT
step() {
    local cx="$1" cy="$2" hint="$3" what="$4"
    xdotool mousemove $((x + cx)) $((y + cy))
    [[ "$hint" == "=" ]] && return 0
    [[ -n "$shown" ]] && expected+=($'delete\t')
    expected+=($'insert\t'"$hint")
    shown="$hint"
    wait_for_lines "$work/hints" "${#expected[@]}" || true
    local log
    log="$(cat "$work/hints")"
    [[ "$log" == "$(printf '%s\n' "${expected[@]}")" ]] ||
        fail "after the pointer went to $what ($cx, $cy) the status line's changes were:
$log
expected:
$(printf '%s\n' "${expected[@]}")"
}
while IFS='|' read -r cx cy hint what; do
    step "$cx" "$cy" "$hint" "$what"
done <<'TABLE'
20|480|Зорвандики|the background left of the new-game button
81|489|Начать новую игру|the new-game button
150|150|=|tile 6, disabled
305|489|Помощь|the help button
100|25|=|the logo
561|489|Очистить спсок результатов|the clear button
550|250|Список результатов|the results list
455|30|Зорвандики|the background right of the difficulty label
361|489|Свернуть|the minimise button
300|530|=|the status line
617|489|Выход - оно Вам надо?|the exit button
327|272|=|tile 11, disabled
290|25|Сложность игры|the difficulty label
TABLE
echo "status-line hints passed"

# 4. The About window opens beside the game, which still takes clicks.
difficulty_label() {
    "${atspi[@]}" tree | awk -F'\t' '$1 == "label" && $2 ~ /^Сложность/ {print $2}'
}
visible_about() {
    xdotool search --onlyvisible --name '^About$' 2>/dev/null || true
}
map_state() {
    xwininfo -id "$1" | awk '/Map State:/ {print $NF}'
}
wait_map_state() {
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ "$(map_state "$1")" == "$2" ]] && return 0
        sleep 0.1
    done
    return 1
}

step 305 489 "Помощь" "the help button"
xdotool click 1
about="$(timeout 20 xdotool search --sync --onlyvisible --name '^About$' | head -n1)" ||
    fail "no About window after a click on the help button"
read -r ax ay aw ah <<<"$(window_geometry "$about")"
[[ "$aw x $ah" == "298 x 241" ]] || fail "the About window is $aw x $ah, expected 298 x 241"
[[ "$(visible_about)" == "$about" ]] || fail "more than one About window: $(visible_about | xargs)"

[[ "$(difficulty_label)" == "Сложность" ]] || fail "the difficulty label shows '$(difficulty_label)' before a deal"
step 81 489 "Начать новую игру" "the new-game button"
xdotool click 1
for ((i = 0; i < 100; ++i)); do
    [[ "$(difficulty_label)" =~ ^Сложность\ [0-9]+\ балов$ ]] && break
    sleep 0.1
done
((i < 100)) || fail "with the About window open the new-game button did not deal: the label shows '$(difficulty_label)'"

# A second click on the help button brings the same window forward rather than opening another.
step 305 489 "Помощь" "the help button"
xdotool click 1
step 617 489 "Выход - оно Вам надо?" "the exit button"  # the click before it has been handled by now
[[ "$(visible_about)" == "$about" ]] || fail "after a second click on help the About windows are: $(visible_about | xargs)"
[[ "$(xdotool search --name '^About$' | wc -l)" == 1 ]] || fail "a second About window was made"
about_dialogs="$("${atspi[@]}" tree | grep -cxF $'dialog\tAbout' || true)"
[[ "$about_dialogs" == 1 ]] || fail "the accessibility tree has $about_dialogs About windows"

# 5. Its OK button hides it, and so does Enter.
xdotool mousemove $((ax + 119 + 37)) $((ay + 212 + 12)) click 1
wait_map_state "$about" IsUnMapped || fail "the OK button did not hide the About window"

step 305 489 "Помощь" "the help button"
xdotool click 1
wait_map_state "$about" IsViewable || fail "the help button did not show the About window again"
[[ "$(visible_about)" == "$about" ]] || fail "the About window came back as $(visible_about | xargs), not $about"
xdotool mousemove $((ax + 150)) $((ay + 30))  # keyboard focus follows the pointer without a window manager
sleep 0.2
xdotool key Return
wait_map_state "$about" IsUnMapped || fail "Enter did not hide the About window"

kill -0 "$pid" 2>/dev/null || fail "the game ended"
[[ "$(map_state "$wid")" == IsViewable ]] || fail "the main window is no longer shown"
echo "About window passed"
echo "shell test passed"
