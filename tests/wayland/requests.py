#!/usr/bin/python3
"""Reads what a Wayland client asked of the compositor, from its own log (WAYLAND_DEBUG=client on stderr).

    requests.py toplevels LOG  ->  one line per toplevel window the client made, in the order made:
                                   "TITLE<TAB>PARENT", PARENT the title of the toplevel it last set as
                                   that window's parent (xdg_toplevel.set_parent), or "none"
    requests.py shown LOG      ->  the title of each toplevel window the client has now (made and not
                                   destroyed: Qt destroys a window's toplevel when it hides it), one a line
"""
import re
import sys

# An object is "interface@number" in the logs of libwayland up to 1.22 and "interface#number" from 1.23 on.
REQUEST = re.compile(r"-> xdg_(surface|toplevel)[@#](\d+)\.(\w+)\((.*)\)\s*$")
TOPLEVEL = re.compile(r"xdg_toplevel[@#](\d+)")


class Toplevel:
    def __init__(self):
        self.title = None
        self.parent = None
        self.destroyed = False


def toplevels(lines):
    """Every toplevel the log makes, in order, with its title, its parent as last set and whether it is
    still there."""
    made, living = [], {}
    for line in lines:
        match = REQUEST.search(line)
        if not match:
            continue
        kind, number, request, arguments = match.groups()
        if kind == "surface":
            if request == "get_toplevel":
                new = TOPLEVEL.search(arguments)
                living[new.group(1)] = Toplevel()
                made.append(living[new.group(1)])
            continue
        toplevel = living.get(number)
        if toplevel is None:
            continue
        if request == "set_title":
            toplevel.title = arguments.strip('"')
        elif request == "set_parent":
            parent = TOPLEVEL.search(arguments)
            toplevel.parent = living.get(parent.group(1)) if parent else None
        elif request == "destroy":
            living.pop(number).destroyed = True
    return made


def main(argv):
    if len(argv) != 3 or argv[1] not in ("toplevels", "shown"):
        raise SystemExit(__doc__)
    with open(argv[2], encoding="utf-8", errors="replace") as log:
        for toplevel in toplevels(log):
            if argv[1] == "shown":
                if not toplevel.destroyed:
                    print(toplevel.title)
            else:
                print("%s\t%s" % (toplevel.title, toplevel.parent.title if toplevel.parent else "none"))


if __name__ == "__main__":
    main(sys.argv)
