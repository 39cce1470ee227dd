#!/usr/bin/env bash
# One game per results file when the per-user runtime folder cannot take the lock (full, read-only): of
# starts at the same moment one game comes up, the others end with status 0, and its wins are all saved.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
mounts=()
# The mounts go once the game has ended.
before_cleanup() {
    local m
    for m in "${mounts[@]}"; do umount "$m"; done
}

for kind in full read-only; do
    runtime="$work/runtime-$kind"
    mkdir -m 700 "$runtime"
    if ! mount -t tmpfs -o size=64k,mode=700 tmpfs "$runtime" 2>/dev/null; then
        leave_out "the $kind runtime folder: a small file system cannot be mounted here"
        continue
    fi
    mounts+=("$runtime")
    if [[ "$kind" == full ]]; then
        head -c 1M /dev/zero >"$runtime/filler" 2>/dev/null || true
    else
        mount -o remount,ro "$runtime"
    fi
    export XDG_RUNTIME_DIR="$runtime"
    mkdir "$work/game-$kind"
    cd "$work/game-$kind"

    # Five starts at once, the clock fixed: one game, four ends with status 0.
    starts=()
    for _ in 1 2 3 4 5; do
        start_at_noon "$app" 2>/dev/null
        starts+=("$pid")
    done
    wid="$(wait_for_main_window)" || fail "$kind: no game came up"
    running=()
    for ((i = 0; i < 100; ++i)); do
        running=()
        for start in "${starts[@]}"; do
            kill -0 "$start" 2>/dev/null && running+=("$start")
        done
        ((${#running[@]} <= 1)) && break
        sleep 0.1
    done
    ((${#running[@]} == 1)) || fail "$kind: ${#running[@]} starts are still running"
    [[ "$(main_windows | wc -l)" == 1 ]] || fail "$kind: $(main_windows | wc -l) games came up"
    game="${running[0]}"
    for start in "${starts[@]}"; do
        [[ "$start" == "$game" ]] && continue
        wait_for_exit "$start"
        [[ "$status" == 0 ]] || fail "$kind: a second start ended with status $status"
    done
    pid="$game"

    # Two wins in that game, and a start between them that ends too; the exit saves both.
    line1="$(play_to_win "$wid" "$noon_seed" First)"
    "$app" 2>/dev/null &
    late=$!
    wait_for_exit "$late"
    [[ "$status" == 0 ]] || fail "$kind: a start during the game ended with status $status"
    line2="$(play_to_win "$wid" "$(next_seed "$noon_seed")" Second)"
    click_exit "$wid"
    wait_for_exit "$game"
    [[ "$status" == 0 ]] || fail "$kind: the game ended with status $status"
    pid=""
    python3 - "$line1" "$line2" <<'PY' || fail "$kind: the results file does not hold both wins"
import os, sys, zlib
text = zlib.decompress(open("Zorvandika.result", "rb").read())
expected = ("Second\r\nИмя   сложность ход\r\n%s\r\n%s\r\n" % (sys.argv[1], sys.argv[2])).encode("cp1251")
if text != expected:
    sys.exit("file holds %r, expected %r" % (text, expected))
if os.listdir(".") != ["Zorvandika.result"]:
    sys.exit("the folder holds %s" % os.listdir("."))
PY
done
pass_test "broken runtime folder test passed"
