#!/usr/bin/env bash
# The game in GNOME's compositor (mutter) or KDE Plasma's (kwin), the one given, in the environment a
# session of that desktop gives its programs, at scale 1 and 2: its main window is pixel for pixel the
# rendering Qt draws on an X server of its own at that scale, and its About window has the desktop's own
# title bar. On GNOME the game runs through XWayland, where the X server's resources give the scale
# (Xft.dpi, as GNOME sets it); on KDE natively. A kwin that takes no screenshots (kwin 6 without a GPU)
# leaves its cases out, and the test ends skipped.
set -euo pipefail
app="$(realpath "$1")"
clients="$(realpath "$2")"
source "$(dirname "$0")/session.sh"
case "${3:-}" in
mutter | kwin) ;;
*) fail "usage: desktop_looks.sh GAME CLIENTS mutter|kwin" ;;
esac
begin_session_test

for scale in 1 2; do
    case="$3 at scale $scale"
    reference_rendering "$scale" "$work/reference-$scale.ppm"
    start_"$3" --scale "$scale"
    make_folders "scale-$scale"
    cd "$work/scale-$scale"
    if [[ "$3" == kwin ]] && ! kwin_takes_screenshots; then
        # kwin 6 takes screenshots only with a GPU's render node; the looks in Plasma 6's environment are
        # x11/desktop_looks.sh's to show.
        leave_out "$case: this kwin takes no screenshots without a GPU"
        kill_compositor
        continue
    fi
    "${env_desktop[@]}" "$app" &
    pid=$!
    shows_the_looks "$case" "$work/reference-$scale.ppm" "$work/scale-$scale/main.ppm"
    ends_on_term "$case"
    kill_compositor
done
pass_test "desktop looks test passed"
