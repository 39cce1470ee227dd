#!/usr/bin/env bash
# The X server killed under the running game (a logout that ends by killing the display): the game saves
# before it ends, into the results file, or into a rescue file when the folder cannot take it. A win
# waiting in the name dialog is saved with the name in its field, as an exit signal confirms it. The same
# holds in a GNOME session's environment with GTK's platform theme installed (Debian's default), and with
# that theme named in QT_QPA_PLATFORMTHEME: where Qt loads it, GTK's own connection to the display ends
# the process before the game can save.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
server=$!
[[ "$(dpkg-query -W -f='${Status}' qt6-gtk-platformtheme 2>/dev/null)" == "install ok installed" ]] ||
    fail "qt6-gtk-platformtheme is not installed: the GNOME and gtk3 cases would not load GTK"
# A session bus, as a desktop session has one, and the accessibility bus that the name field is read
# over; both outlive each case's X server.
start_accessibility
field_name="Имя игрока"

# Waits up to 20 seconds until the name field holds the text given; false if it does not come to that.
wait_for_field() {
    local until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        [[ "$(/usr/bin/python3 "$here/atspi.py" text "$field_name" 2>/dev/null)" == "$1" ]] && return 0
        sleep 0.1
    done
    return 1
}

# For each case: the game on an X server of its own, in the desktop's environment given, started on a
# file with LF line breaks (a save writes CR LF) and at a deal the test knows, and the X server killed
# with the main window up, with "Yan" typed over the name offered after a win and the name dialog open,
# or with that name confirmed.
first=yes
while read -r desktop at blocked; do
    what="$desktop, $at, blocked: $blocked"
    if [[ "$first" == no ]]; then
        start_xvfb
        server=$!
    fi
    first=no
    folder="$work/$desktop-$at-$blocked"
    mkdir -p "$folder"
    cd "$folder"
    export XDG_DATA_HOME="$folder/data"  # each case's rescue files apart
    python3 -c 'import zlib
open("Zorvandika.result", "wb").write(zlib.compress(b"Ann\nAnn 10 20\n", 9))'
    case "$desktop" in
    bare) environment=() ;;
    GNOME) environment=(env XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11) ;;
    gtk3) environment=(env QT_QPA_PLATFORMTHEME=gtk3) ;;
    esac
    start_at_noon "${environment[@]}" "$app" 2>stderr
    wid="$(wait_for_main_window)" || fail "$what: the main window did not appear"
    expected="b'Ann\\r\\nAnn 10 20\\r\\n'"
    if [[ "$at" != main ]]; then
        play_noon_deal "$wid"
        if [[ "$at" == confirmed ]]; then
            confirm_name Yan
        else
            read -r dx dy _ _ <<<"$(window_geometry "$dialog")"
            xdotool mousemove $((dx + 120)) $((dy + 18))  # keyboard focus follows the pointer
            sleep 0.2
            xdotool type --delay 30 Yan
            wait_for_field Yan || fail "$what: the name field does not show the name typed"
        fi
        expected="b'Yan\\r\\nAnn 10 20\\r\\nYan $difficulty $moves\\r\\n'"
    fi
    if [[ "$blocked" == yes ]]; then
        mv Zorvandika.result old.result
        mkdir Zorvandika.result
    fi
    kill -s KILL "$server"
    wait "$server" 2>/dev/null || true
    wait_for_exit "$pid"
    [[ "$status" != running ]] || fail "$what: the game outlived its X server"
    ((status != 0)) || fail "$what: the game ended with status 0 without its display"
    pid=""
    if [[ "$blocked" == no ]]; then
        [[ "$(results_text Zorvandika.result)" == "$expected" ]] ||
            fail "$what: with its display gone the game saved $(results_text Zorvandika.result)," \
                "not $expected, and said: $(cat stderr)"
    else
        rescued=("$XDG_DATA_HOME"/zorvandika/Zorvandika.result.*)
        [[ -f "${rescued[0]}" && ${#rescued[@]} == 1 ]] || fail "$what: rescue files: ${rescued[*]}"
        [[ "$(results_text "${rescued[0]}")" == "$expected" ]] ||
            fail "$what: with its display gone and the folder blocked the game rescued" \
                "$(results_text "${rescued[0]}"), not $expected"
        grep -qF "${rescued[0]}" stderr || fail "$what: stderr does not name the rescue file: $(cat stderr)"
    fi
done <<'TABLE'
bare main no
bare main yes
bare dialog no
bare dialog yes
GNOME main no
GNOME confirmed no
GNOME dialog no
gtk3 dialog no
TABLE
echo "display lost test passed"
