#!/usr/bin/python3
"""Reads the game's accessibility tree over AT-SPI: its objects, one object's text, or that text's changes.

    atspi.py tree        ->  one line per object of the game, depth first: "ROLE<TAB>NAME"
    atspi.py text NAME   ->  the text of the game's object whose accessible name is NAME
    atspi.py box         ->  the message of the game's error box on screen (fails while there is none)
    atspi.py objects     ->  one line per object of the game, depth first:
                             "DEPTH<TAB>ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>STATES<TAB>ACTIONS", DEPTH counting
                             from 1 for the windows, STATES the ones of focusable, focused, enabled and
                             showing it has, ACTIONS its action names (both comma-separated)
    atspi.py changes     ->  runs until killed; prints "ready" once listening, then one line per change of
                             an object's name or description: "name|description<TAB>ROLE<TAB>NAME<TAB>VALUE"
    atspi.py extents NAME -> "X Y WIDTH HEIGHT" on the screen of the game's object whose accessible name
                             is NAME
    atspi.py watch NAME  ->  runs until killed; prints "ready" once listening, then one line per change
                             of that object's text: "insert<TAB>TEXT" or "delete<TAB>TEXT", TEXT being
                             the whole text after the change

The watch rebuilds the text from the changes themselves (offset, length, inserted text), starting
from the empty text, so every intermediate value is seen in order, however late this reader runs.
Start it before the game: the game's accessibility bridge then knows from the start that somebody
listens. Needs the system Python with gi and the Atspi typelib (gir1.2-atspi-2.0).
"""
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP_NAMES = ("zorvandika", "Zorvandika")


def game():
    """The game's application object on the accessibility bus, or exits when there is none."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() in APP_NAMES:
            return app
    raise SystemExit("the game is not on the accessibility bus")


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def role(node):
    """The object's role by the name AT-SPI gave it up to 2.46: a push button is a "button" from 2.56
    on, in its name and in the names of its enumeration alike; only the role's number stays."""
    found = node.get_role()
    return "push button" if found == Atspi.Role.PUSH_BUTTON else Atspi.role_get_name(found)


def one_line(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n")


def print_tree():
    app = game()
    for node in walk(app):
        if node is not app:
            print("%s\t%s" % (role(node), one_line(node.get_name())))


STATES = (
    ("focusable", Atspi.StateType.FOCUSABLE),
    ("focused", Atspi.StateType.FOCUSED),
    ("enabled", Atspi.StateType.ENABLED),
    ("showing", Atspi.StateType.SHOWING),
)


def print_objects():
    app = game()

    def visit(node, depth):
        states = node.get_state_set()
        flags = [name for name, state in STATES if states.contains(state)]
        actions = []
        if "Action" in node.get_interfaces():
            with warnings.catch_warnings():  # deprecated for a successor this library does not have yet
                warnings.simplefilter("ignore", DeprecationWarning)
                actions = [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]
        print("\t".join([str(depth), role(node), one_line(node.get_name()),
                         one_line(node.get_description()), ",".join(flags), ",".join(actions)]))
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                visit(child, depth + 1)

    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None:
            visit(window, 1)


def changes():
    def changed(event):
        try:
            source = event.source
            if source.get_application().get_name() not in APP_NAMES:
                return
            kind = event.type.rsplit("accessible-", 1)[-1]
            value = event.any_data if isinstance(event.any_data, str) else (
                source.get_name() if kind == "name" else source.get_description())
            print("%s\t%s\t%s\t%s" % (kind, role(source), one_line(source.get_name()),
                                       one_line(value)), flush=True)
        except GLib.Error:
            return  # the object is already gone

    listener = Atspi.EventListener.new(changed)
    listener.register("object:property-change:accessible-name")
    listener.register("object:property-change:accessible-description")
    print("ready", flush=True)
    Atspi.event_main()


def print_text(name):
    for node in walk(game()):
        if node.get_name() == name:
            print(one_line(Atspi.Text.get_text(node, 0, -1)))
            return
    raise SystemExit("no object named %r" % name)


def print_extents(name):
    for node in walk(game()):
        if node.get_name() == name:
            box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
            print(box.x, box.y, box.width, box.height)
            return
    raise SystemExit("no object named %r" % name)


def print_box():
    """The error box is an alert whose message is one of its labels; the other holds the stop icon."""
    for node in walk(game()):
        if role(node) == "alert":
            texts = [n.get_name() for n in walk(node) if role(n) == "label" and n.get_name()]
            if texts:
                print(one_line(texts[0]))
                return
    raise SystemExit("no error box")


def watch(name):
    text = ""

    def changed(event):
        nonlocal text
        try:
            source = event.source
            if source.get_name() != name or source.get_application().get_name() not in APP_NAMES:
                return
        except GLib.Error:
            return  # the object is already gone
        offset, length = event.detail1, event.detail2
        if event.type.endswith(":insert"):
            inserted = event.any_data if isinstance(event.any_data, str) else ""
            text = text[:offset] + inserted + text[offset:]
            kind = "insert"
        else:
            text = text[:offset] + text[offset + length:]
            kind = "delete"
        print("%s\t%s" % (kind, one_line(text)), flush=True)

    listener = Atspi.EventListener.new(changed)
    listener.register("object:text-changed:insert")
    listener.register("object:text-changed:delete")
    print("ready", flush=True)
    Atspi.event_main()


def main(argv):
    if argv[1:] == ["tree"]:
        print_tree()
    elif argv[1:] == ["objects"]:
        print_objects()
    elif argv[1:] == ["changes"]:
        changes()
    elif argv[1:] == ["box"]:
        print_box()
    elif len(argv) == 3 and argv[1] == "extents":
        print_extents(argv[2])
    elif len(argv) == 3 and argv[1] == "text":
        print_text(argv[2])
    elif len(argv) == 3 and argv[1] == "watch":
        watch(argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
