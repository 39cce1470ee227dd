#!/usr/bin/env bash
# A save onto a full filesystem: the error box shows, the old file stays whole, the window stays open.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
start_accessibility
disk="$work/disk"
mkdir "$disk"
# The small filesystem goes once the game, which holds it open, has ended.
before_cleanup() { mountpoint -q "$disk" && umount "$disk"; }
"$here/make_results.py" 10000 "$work/old.result" "$work/new.txt"

# A real small filesystem where the sandbox allows mounting one; otherwise a file-size limit makes
# the program's writes fail the same way (EFBIG instead of ENOSPC).
if mount -t tmpfs -o size=512k tmpfs "$disk" 2>/dev/null; then
    limit=unlimited
    cp "$work/old.result" "$disk/Zorvandika.result"
    dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true  # fills every free block
else
    echo "cannot mount a tmpfs here: limiting the file size instead"
    limit=16  # KiB; the old file is read, a new one of this list cannot be written
    cp "$work/old.result" "$disk/Zorvandika.result"
fi
cd "$disk"
(ulimit -f "$limit" && trap '' XFSZ && exec "$app") >/dev/null 2>&1 &
pid=$!
wid="$(wait_for_main_window)" || fail "the main window did not appear"
read -r x y _ _ <<<"$(window_geometry "$wid")"

xdotool mousemove $((x + 617)) $((y + 489)) click 1
box="$(wait_for_error_box)" ||
    fail "no error box for a save onto a full filesystem"
[[ "$(error_box_text)" == "Stream write error." ]] || fail "the full filesystem's box says '$(error_box_text)'"
kill -0 "$pid" 2>/dev/null || fail "the program ended although its save failed"
game_window_now main >/dev/null || fail "the main window closed"
cmp -s "$work/old.result" Zorvandika.result || fail "the old results file changed"
extra="$(ls -A | grep -vx -e Zorvandika.result -e filler || true)"
[[ -z "$extra" ]] || fail "the failed save left behind: $extra"

# Dismiss the box; with room again, the next close saves and ends the program.
dismiss_error_box "$box"
if [[ "$limit" == unlimited ]]; then
    rm -f filler
    xdotool mousemove $((x + 617)) $((y + 489)) click 1
    for ((i = 0; i < 100; ++i)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the close after the disk was freed did not end the program"
    python3 -c 'import sys, zlib
sys.exit(zlib.decompress(open("Zorvandika.result", "rb").read()) != open(sys.argv[1], "rb").read())' \
        "$work/new.txt" || fail "the save after the disk was freed wrote the wrong text"
fi
echo "full filesystem test passed"
