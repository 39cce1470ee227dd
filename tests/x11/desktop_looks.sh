#!/usr/bin/env bash
# The game looks the same in a desktop session's environment as bare: the main window, the name dialog
# and the About window, pixel for pixel, under a style named in QT_STYLE_OVERRIDE, in GNOME's and KDE's
# session environments with their settings giving other colours, fonts and styles (and GTK's platform
# theme installed), and with qt6ct (set to another palette and style) or GTK named as the platform
# theme; the sessions also at scale 2 as GNOME sets it on X (Xft.dpi 192).
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
for package in qt6-gtk-platformtheme qt6ct; do
    [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" == "install ok installed" ]] ||
        fail "$package is not installed: its environment would show nothing"
done
compare=("$tests_root/wayland/ppm.py" compare)
# No session bus: none of these settings come over it, and nothing is to start one.
export DBUS_SESSION_BUS_ADDRESS=disabled:

# The desktops' own settings, each far from the game's looks; every run has them, bare ones included.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0" "$XDG_CONFIG_HOME/qt6ct"
cat >"$XDG_CONFIG_HOME/kdeglobals" <<'INI'
[General]
font=DejaVu Serif,14,-1,5,50,0,0,0,0,0
[KDE]
widgetStyle=fusion
[Colors:Window]
BackgroundNormal=40,80,40
ForegroundNormal=250,250,0
[Colors:Button]
BackgroundNormal=120,30,30
ForegroundNormal=0,250,250
[Colors:View]
BackgroundNormal=20,20,90
ForegroundNormal=255,200,200
[Colors:Selection]
BackgroundNormal=255,0,255
ForegroundNormal=0,255,0
INI
cat >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini" <<'INI'
[Settings]
gtk-font-name=DejaVu Serif 14
gtk-application-prefer-dark-theme=true
gtk-cursor-blink=false
INI
cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<'INI'
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
[Fonts]
general="DejaVu Serif,14,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
fixed="DejaVu Sans Mono,14,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
INI

# The helpers click at the main window's corner (mx, my) plus offsets of the window at scale 1: at a
# larger scale the offsets grow with it.
scale=1
click_at() { xdotool mousemove $((mx + ($1 - mx) * scale)) $((my + ($2 - my) * scale)) click 1; }

# Saves the screen region of a window as PPM; with SECONDS, the brightest picture over that time (the one
# with the name field's text cursor off, where it lies on the selection).
shot() {
    local wx wy ww wh
    read -r wx wy ww wh <<<"$(window_geometry "$1")"
    "$here/xshot.py" ppm "$2" "$wx" "$wy" "$ww" "$wh" ${3:+"$3"}
}

# Runs the game once in the environment given (assignments for env, none for bare), at the deal of
# noon, and saves in the folder given its main window as it starts (main.ppm), the name dialog after a
# win (dialog.ppm), the main window with the win in its list (won.ppm), and the About window
# (about.ppm).
pictures() {
    local into="$1" wid
    shift
    mkdir -p "$into"
    cd "$into"
    python3 -c 'import zlib
open("Zorvandika.result", "wb").write(zlib.compress(b"Ann\r\nAnn 10 20\r\n", 9))'
    xdotool mousemove 0 0
    start_at_noon env "$@" "$app" 2>stderr
    wid="$(wait_for_main_window)" || fail "$into: the main window did not appear"
    read -r mx my _ _ <<<"$(window_geometry "$wid")"
    sleep 0.5
    shot "$wid" main.ppm
    play_noon_deal "$wid"
    read -r dx dy _ _ <<<"$(window_geometry "$dialog")"
    xdotool mousemove $((dx + 20)) $((dy + 10))  # keyboard focus follows the pointer
    sleep 0.5
    shot "$dialog" dialog.ppm 1.2
    xdotool key Return
    wait_named_window_gone '^Form2$' || fail "$into: the name dialog did not close"
    sleep 0.5
    shot "$wid" won.ppm
    click_at $((mx + 305)) $((my + 489))
    about="$(wait_for_named_window About)" || fail "$into: no About window after a click on the help button"
    sleep 0.5
    shot "$about" about.ppm
    kill -s TERM "$pid"
    wait_for_exit "$pid"
    [[ "$status" == 0 ]] || fail "$into: the game ended with status $status: $(cat stderr)"
    pid=""
}

failures=()
pictures "$work/1/bare"
while read -r scale name assignments; do
    if [[ ! -d "$work/$scale/bare" ]]; then
        start_xvfb 2560x2048x24
        xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER $'Xft.dpi:\t192\n'
        pictures "$work/$scale/bare"
    fi
    # shellcheck disable=SC2086  # the assignments are separate words
    pictures "$work/$scale/$name" $assignments
    for picture in main dialog won about; do
        difference="$("${compare[@]}" "$work/$scale/bare/$picture.ppm" "$work/$scale/$name/$picture.ppm")" ||
            failures+=("scale $scale, $name, $picture: $difference")
    done
done <<'TABLE'
1 fusion QT_STYLE_OVERRIDE=fusion
1 windows QT_STYLE_OVERRIDE=windows
1 GNOME XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11
1 KDE XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 KDE_FULL_SESSION=true XDG_SESSION_TYPE=x11
1 qt6ct QT_QPA_PLATFORMTHEME=qt6ct
1 gtk3 QT_QPA_PLATFORMTHEME=gtk3
2 GNOME XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11
2 KDE XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 KDE_FULL_SESSION=true XDG_SESSION_TYPE=x11
TABLE
((${#failures[@]} == 0)) || fail "pictures unlike the bare ones:$(printf '\n  %s' "${failures[@]}")"
echo "desktop looks test passed"
