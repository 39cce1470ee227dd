#!/usr/bin/env bash
# One game per folder whichever call of the first game's locks fails: the first game runs under strace
# with one call failed on purpose, once, and a second start in its folder ends with status 0 beside one
# main window. An interrupted call ends as a clean run does: the second start hands over, the game
# comes forward, and neither says anything on stderr. A failed listen leaves no socket file behind, and
# every game leaves the runtime folder empty as it ends.
# Usage: single_instance_faults.sh PROGRAM [CASE...]: only the cases named, all by default.
set -euo pipefail
app="$(realpath "$1")"
shift
source "$(dirname "$0")/xvfb.sh"
begin_display_test
# strace runs in a folder of its own, where "." names nothing the game touches: only the game's stat of
# its current folder by that name is failed then, not the calls on the folder's descriptor that the
# results file's load makes.
mkdir "$work/elsewhere"
message="Zorvandika: a game is running on this folder's results file already"

# The case's name, the call failed, its error, which calls of it count (those on the runtime lock file,
# on ".", or all of the call's), and what the second start meets:
#   handed-over  the game listens: the second start hands over, and the game comes forward;
#   folder-lock  the game has no runtime lock, only the folder's: the second start says so and ends;
#   no-answer    the game holds the runtime lock but does not listen: the second start says so and ends.
cases=(
    "lock-open-eio     openat     EIO        lock  folder-lock"
    "lock-open-eacces  openat     EACCES     lock  folder-lock"
    "stat-eio          newfstatat EIO        dot   folder-lock"
    "stat-eacces       newfstatat EACCES     dot   folder-lock"
    "stat-eintr        newfstatat EINTR      dot   handed-over"
    "flock-eintr       flock      EINTR      lock  handed-over"
    "bind-eintr        bind       EINTR      all   handed-over"
    "listen-eintr      listen     EINTR      all   handed-over"
    "listen-eaddrinuse listen     EADDRINUSE all   no-answer"
)

# Lines of what the process said on stderr in the file given, strace's own left out.
said() { grep -v '^strace: ' "$1" || true; }

for entry in "${cases[@]}"; do
    read -r name call error where outcome <<<"$entry"
    if (($#)) && [[ " $* " != *" $name "* ]]; then
        continue
    fi
    folder="$work/$name"
    mkdir "$folder"
    socket="$XDG_RUNTIME_DIR/zorvandika-$(stat -c %d-%i "$folder")"
    case "$where" in
    lock) only=(-P "$socket.lock") ;;
    dot) only=(-P .) ;;
    all) only=() ;;
    esac

    # 1. The first game, its call failed once.
    (cd "$work/elsewhere" && exec strace -f -qq -o /dev/null "${only[@]}" -e trace="$call" \
        -e inject="$call:error=$error:when=1" env --chdir="$folder" "$app") 2>"$folder.first" &
    pid=$!
    wid="$(wait_for_main_window)" || fail "$name: the first game's window did not appear"
    if [[ "$outcome" == no-answer ]]; then
        [[ -e "$socket.lock" && ! -e "$socket" ]] ||
            fail "$name: the runtime folder holds $(ls -A "$XDG_RUNTIME_DIR")"
    fi

    # 2. A second start in the same folder.
    [[ "$outcome" == handed-over ]] && cover_game "$wid"
    (cd "$folder" && exec "$app") 2>"$folder.second" &
    second=$!
    wait_for_exit "$second"
    [[ "$status" == 0 ]] || fail "$name: the second start ended with status $status"
    [[ "$(main_windows | wc -l)" == 1 ]] || fail "$name: $(main_windows | wc -l) main windows are shown"
    if [[ "$outcome" == handed-over ]]; then
        expect_forward "$wid" "$name"
        [[ -z "$(said "$folder.second")" ]] || fail "$name: the second start said: $(said "$folder.second")"
    else
        [[ "$(said "$folder.second")" == "$message" ]] ||
            fail "$name: the second start said: $(said "$folder.second")"
    fi

    # 3. The first game ends as it would have without the failed call.
    click_exit "$wid"
    wait_for_exit "$pid"
    [[ "$status" == 0 ]] || fail "$name: the first game ended with status $status"
    pid=""
    [[ -z "$(said "$folder.first")" ]] || fail "$name: the first game said: $(said "$folder.first")"
    [[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ]] || fail "$name: left in the runtime folder: $(ls -A "$XDG_RUNTIME_DIR")"
    [[ "$(ls -A "$folder")" == Zorvandika.result ]] || fail "$name: the game's folder holds $(ls -A "$folder")"
done
echo "single instance faults test passed"
