#!/usr/bin/env bash
# Another program writes the results file while the game runs (a file that appears, one renamed over it,
# a link's target that appears): the exit keeps that file whole beside the game's own.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
start_accessibility

# Writes a results file of another program's at the path given, through a new file renamed into place.
write_theirs() {
    python3 -c 'import sys, zlib
open(sys.argv[1] + ".tmp", "wb").write(zlib.compress(b"Eve\r\nEve 9 99\r\n", 9))' "$1"
    mv "$1.tmp" "$1"
}

for case in appeared replaced link; do
    mkdir "$work/$case"
    cd "$work/$case"
    target=Zorvandika.result expected=""
    case "$case" in
    replaced) python3 -c 'import zlib; open("Zorvandika.result", "wb").write(zlib.compress(b"Ann\r\nAnn 10 20\r\n", 9))' ;;
    link) mkdir kept && ln -s kept/real Zorvandika.result && target=kept/real expected="Cannot open file Zorvandika.result." ;;
    esac
    "$app" &
    pid=$!
    if [[ -n "$expected" ]]; then
        box="$(wait_for_error_box)" || fail "$case: no error box at start-up"
        [[ "$(error_box_text)" == "$expected" ]] || fail "$case: the box says '$(error_box_text)'"
        dismiss_error_box "$box"
    fi
    wid="$(wait_for_main_window)" || fail "$case: the main window did not appear"
    write_theirs "$target"
    cp "$target" "$work/theirs"
    click_exit "$wid"
    wait_for_exit "$pid"
    [[ "$status" == 0 ]] || fail "$case: the exit ended with status $status"
    pid=""
    python3 - "$target" "$work/theirs" <<'PY' || fail "$case: see above"
import glob, os, sys, zlib
target, theirs = sys.argv[1], open(sys.argv[2], "rb").read()
text = zlib.decompress(open(target, "rb").read())
if text.startswith(b"Eve"):
    sys.exit("the other program's file is still in place")
copies = glob.glob(target + ".changed-*")
if len(copies) != 1 or open(copies[0], "rb").read() != theirs:
    sys.exit("kept aside: %s" % copies)
PY
done
echo "changed-meanwhile test passed"
