#!/usr/bin/python3
"""Lists the windows of sway's tree (`swaymsg -t get_tree` on stdin), bottom of the stacking order first.

    windows.py  ->  one line per window:
                    "ID PID X Y WIDTH HEIGHT FOCUSED URGENT BORDER SHELL XID NAME"

X Y WIDTH HEIGHT are the window's own area in layout coordinates, without the compositor's border and
title bar; FOCUSED and URGENT are 1 or 0; BORDER is sway's (none, pixel, normal, csd); SHELL is
xdg_shell or xwayland, XID the X window's id (0 for a native window); NAME is the title, last since it
may hold spaces. A workspace's tiled windows come before its floating ones, which sway keeps in their
stacking order.
"""
import json
import sys


def windows(node):
    if node.get("pid"):
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from windows(child)


def main():
    for window in windows(json.load(sys.stdin)):
        rect, own = window["rect"], window["window_rect"]
        print(window["id"], window["pid"], rect["x"] + own["x"], rect["y"] + own["y"], own["width"],
              own["height"], int(window["focused"]), int(window["urgent"]), window["border"], window["shell"],
              window.get("window") or 0, window["name"])


if __name__ == "__main__":
    main()
