#!/usr/bin/env bash
# Kills the real program with SIGKILL at many moments of a large save: the file is always whole, old or new,
# and where the kill came between naming the new file and putting it in place, the next start takes it.
# Usage: kill_save.sh PROGRAM [KILLS [SECONDS]]: at most KILLS kills (60), spent within about SECONDS (90).
set -euo pipefail
app="$(realpath "$1")"
runs="${2:-60}"
budget="${3:-90}"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
# What the program said, shown when the test ends.
before_cleanup() { grep -v XDG_RUNTIME "$work/stderr.txt" >&2; }
"$here/make_results.py" 100000 "$work/old.result" "$work/new.txt"
mkdir "$work/run"
cd "$work/run"

# Starts the game on a fresh copy of the old file (on what is there with "as-left") and sets pid once its
# window is up.
start_game() {
    [[ "${1:-}" == as-left ]] || cp "$work/old.result" Zorvandika.result
    "$app" >/dev/null 2>>"$work/stderr.txt" &
    pid=$!
    local i
    for ((i = 0; i < 400; ++i)); do
        game_window_now main >/dev/null && return 0
        sleep 0.025
    done
    fail "the game's window did not come up"
}

# Sleeps the number of nanoseconds given.
sleep_ns() {
    sleep "$(($1 / 1000000000)).$(printf '%09d' $(($1 % 1000000000)))"
}

# The place of the kill numbered by the argument in the span of the kills, in millionths: the van der
# Corput sequence (0, 1/2, 1/4, 3/4, 1/8 …), so that however few kills the time allows, they spread
# over the whole span, every new one halving a gap.
place() {
    local i="$1" sum=0 part=500000
    while ((i > 0)); do
        ((i & 1)) && sum=$((sum + part))
        i=$((i >> 1)) part=$((part / 2))
    done
    echo "$sum"
}

# "old", "new", "old, new left" (the old file at the name, the whole new one under its temporary name)
# or a description of what is wrong with the directory's results file.
file_state() {
    python3 - "$work/old.result" "$work/new.txt" <<'PY'
import os, re, sys, zlib
old, new = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
others = sorted(set(os.listdir(".")) - {"Zorvandika.result"})
if (len(others) == 1 and re.fullmatch(r"Zorvandika\.result\.new-\d+", others[0])
        and open("Zorvandika.result", "rb").read() == old
        and zlib.decompress(open(others[0], "rb").read()) == new):
    print("old, new left")
elif others:
    print("left behind: %s" % others)
elif not os.path.exists("Zorvandika.result"):
    print("no file")
else:
    data = open("Zorvandika.result", "rb").read()
    if data == old:
        print("old")
    else:
        try:
            text = zlib.decompress(data)
        except zlib.error as e:
            text = "torn (%s, %d bytes)" % (e, len(data))
        print("new" if text == new and data[:2] == b"\x78\xda" else "torn or wrong: %r" % text[:60])
PY
}

# How long a whole save takes here, to spread the kills across it (not a check of speed).
start_game
start=$(date +%s%N)
kill -s TERM "$pid"
wait "$pid" || fail "the game did not exit cleanly on SIGTERM"
save_ns=$(($(date +%s%N) - start))
[[ "$(file_state)" == new ]] || fail "an undisturbed save wrote: $(file_state)"
echo "an undisturbed close took $((save_ns / 1000000)) ms"

# The kills go from right after the close request to a little past the end of the save. A loaded
# machine runs fewer of them in the time given, spread over the whole save all the same; sixteen, a
# kill in every sixteenth of it, are the least that count.
declare -A seen=()
deadline=$((SECONDS + budget))
for ((run = 0; run < runs && SECONDS < deadline; ++run)); do
    start_game
    delay_ns=$((save_ns * 12 / 10 * $(place "$run") / 1000000))
    kill -s TERM "$pid"
    sleep_ns "$delay_ns"
    kill -s KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    state="$(file_state)"
    echo "kill $((run + 1)): $((delay_ns / 1000000)) ms into the save: $state"
    if [[ "$state" == "old, new left" ]]; then
        # The next start takes the new file, and its exit puts it in place.
        start_game as-left
        kill -s TERM "$pid"
        wait "$pid" || fail "kill $((run + 1)): the next start did not exit cleanly"
        [[ "$(file_state)" == new ]] || fail "kill $((run + 1)): the next start left $(file_state)"
    fi
    [[ "$state" == old || "$state" == new || "$state" == "old, new left" ]] ||
        fail "kill $((run + 1)), $((delay_ns / 1000000)) ms into the save: $state"
    seen[$state]=$((${seen[$state]:-0} + 1))
done
((run >= 16 || run == runs)) || fail "only $run kills in $budget s"

# A kill between naming the new file and putting it in place, made certain: the rename waits under strace
# until the game is killed. The next start takes the new file.
cp "$work/old.result" Zorvandika.result
strace -f -qq -o /dev/null -e trace=renameat,renameat2 -e inject=renameat:delay_enter=20000000 \
    "$app" >/dev/null 2>>"$work/stderr.txt" &
tracer=$!
wait_for_main_window >/dev/null || fail "the game under strace did not come up"
pid="$(pgrep -P "$tracer" | head -n1)"
kill -s TERM "$pid"
for ((i = 0; i < 400; ++i)); do
    compgen -G 'Zorvandika.result.new-*' >/dev/null && break
    sleep 0.05
done
kill -s KILL "$pid"
wait "$tracer" 2>/dev/null || true
[[ "$(file_state)" == "old, new left" ]] || fail "a kill before the rename left $(file_state)"
start_game as-left
kill -s TERM "$pid"
wait "$pid" || fail "the start after a kill before the rename did not exit cleanly"
[[ "$(file_state)" == new ]] || fail "the start after a kill before the rename left $(file_state)"
echo "a kill before the rename: the next start put the new file in place"
echo "kill test passed: $run kills, ${seen[old]:-0} left the old file, ${seen[new]:-0} the new one"
