#!/usr/bin/env bash
# One running game per results file: a second start in the same folder brings the first game forward and
# ends, and both starts' wins end up in the file; a game in another folder is a game of its own; the lock
# of a killed game does not block the next start.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
mkdir "$work/game" "$work/other" "$work/stale"
ln -s "$work/game" "$work/link"

# 1. The first game, with the clock fixed, wins once.
cd "$work/game"
start_at_noon "$app"
first=$pid
wid="$(wait_for_main_window)" || fail "the first game's window did not appear"
read -r x y _ _ <<<"$(window_geometry "$wid")"
line1="$(play_to_win "$wid" "$noon_seed" First)"

# 2. Another window over the game; a second start in the same folder, reached through a link, brings
#    the game to the front and ends with status 0, having made nothing in the folder. It was launched with
#    an X startup id, which the game names on its window as it asks the window manager for the focus as of
#    the launch's time, and whose launch feedback it ends: both messages go to the root window.
cover_game "$wid"
xev -root -event substructure -event property >"$work/root-events" 2>/dev/null &
watcher=$!
sleep 0.5
(cd "$work/link" && DESKTOP_STARTUP_ID="launcher-1_TIME4242" exec "$app") &
second=$!
wait_for_exit "$second"
[[ "$status" == 0 ]] || fail "the second start ended with status $status"
expect_forward "$wid" "a second start through a link"
startup_id="$(xprop -id "$wid" _NET_STARTUP_ID)"
[[ "$startup_id" == '_NET_STARTUP_ID(UTF8_STRING) = "launcher-1_TIME4242"' ]] ||
    fail "the second start's startup id is not on the game's window: $startup_id"
kill "$watcher"
for message in _NET_ACTIVE_WINDOW _NET_STARTUP_INFO_BEGIN; do
    grep -q "($message)" "$work/root-events" || fail "the root window got no $message message"
done
[[ "$(main_windows | wc -l)" == 1 ]] || fail "a second main window is shown"
[[ -z "$(ls -A "$work/game")" ]] || fail "the second start made in the folder: $(ls -A "$work/game")"

# 3. A start in another folder is a game of its own.
(cd "$work/other" && exec "$app") &
other=$!
for ((i = 0; i < 200; ++i)); do
    (($(main_windows | wc -l) == 2)) && break
    sleep 0.1
done
(($(main_windows | wc -l) == 2)) || fail "a start in another folder did not show its own window"
kill -s TERM "$other"
wait_for_exit "$other"
[[ "$status" == 0 ]] || fail "the game in the other folder ended with status $status"
[[ -f "$work/other/Zorvandika.result" ]] || fail "the game in the other folder did not save there"

# 4. The second win in the window that was brought forward; the exit saves both.
line2="$(play_to_win "$wid" "$(next_seed "$noon_seed")" Second)"
xdotool mousemove $((x + 617)) $((y + 489)) click 1
wait_for_exit "$first"
[[ "$status" == 0 ]] || fail "the first game ended with status $status"
python3 - "$work/game/Zorvandika.result" "$line1" "$line2" <<'PY' || fail "the results file does not hold both wins"
import sys, zlib
text = zlib.decompress(open(sys.argv[1], "rb").read())
expected = ("Second\r\nИмя   сложность ход\r\n%s\r\n%s\r\n" % (sys.argv[2], sys.argv[3])).encode("cp1251")
if text != expected:
    sys.exit("file holds %r, expected %r" % (text, expected))
PY

# 5. A game killed with SIGKILL leaves its lock and its socket behind; the next start in that folder is
#    not blocked.
(cd "$work/stale" && exec "$app") &
killed=$!
wait_for_main_window >/dev/null || fail "the game in the third folder did not appear"
kill -s KILL "$killed"
{ wait "$killed" || true; } 2>/dev/null
lock=("$XDG_RUNTIME_DIR"/zorvandika-*.lock)
[[ -f "${lock[0]}" && -S "${lock[0]%.lock}" ]] || fail "the killed game left no lock and socket behind"
(cd "$work/stale" && exec "$app") &
next=$!
wait_for_main_window >/dev/null || fail "the stale lock blocked the next start"
# That game listens where the killed one did: a start after it hands over.
(cd "$work/stale" && exec "$app") &
third=$!
wait_for_exit "$third"
[[ "$status" == 0 ]] || fail "a start after the game that took over the stale lock ended with status $status"
kill -s TERM "$next"
wait_for_exit "$next"
[[ "$status" == 0 ]] || fail "the start after the killed game ended with status $status"
echo "single instance test passed"
