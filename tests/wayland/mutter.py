#!/usr/bin/python3
"""What the tests ask of a headless mutter over its D-Bus interfaces, as the session's user on its bus.

    mutter.py hold          keeps a remote-desktop session, and with it a keyboard of the seat, until mutter
                            goes; prints "ready" once the session has sent its first key (Shift)
    mutter.py keys KEY...   presses and releases each key in turn through a remote-desktop session of its
                            own: F1, F2, Tab, space or Return, each optionally after shift+
    mutter.py scale N       gives the one monitor the scale N, for as long as mutter runs

mutter's remote desktop has no pointer that moves to a point without a screen cast, and a device that
comes with a session may miss the first keys sent while the seat takes it in: `hold` keeps one there for
the whole test, so that the seat's keyboard never comes and goes.
"""
import sys
import time

from gi.repository import Gio, GLib

KEYSYMS = {"F1": 0xFFBE, "F2": 0xFFBF, "Tab": 0xFF09, "space": 0x20, "Return": 0xFF0D}
SHIFT = 0xFFE1
REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig"


def call(bus, service, path, interface, method, arguments=None):
    return bus.call_sync(service, path, interface, method, arguments, None, Gio.DBusCallFlags.NONE, -1,
                         None).unpack()


def start_session(bus):
    """A started remote-desktop session: its path."""
    (path,) = call(bus, REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop", REMOTE_DESKTOP, "CreateSession")
    call(bus, REMOTE_DESKTOP, path, REMOTE_DESKTOP + ".Session", "Start")
    return path


def keysym(bus, session, sym, pressed):
    call(bus, REMOTE_DESKTOP, session, REMOTE_DESKTOP + ".Session", "NotifyKeyboardKeysym",
         GLib.Variant("(ub)", (sym, pressed)))


def press(bus, session, name):
    shifted = name.startswith("shift+")
    sym = KEYSYMS.get(name[len("shift+"):] if shifted else name)
    if sym is None:
        raise SystemExit("unknown key %r; known: %s, each optionally after shift+"
                         % (name, " ".join(KEYSYMS)))
    if shifted:
        keysym(bus, session, SHIFT, True)
    keysym(bus, session, sym, True)
    keysym(bus, session, sym, False)
    if shifted:
        keysym(bus, session, SHIFT, False)


def hold(bus):
    session = start_session(bus)
    keysym(bus, session, SHIFT, True)
    keysym(bus, session, SHIFT, False)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    Gio.bus_watch_name_on_connection(bus, REMOTE_DESKTOP, Gio.BusNameWatcherFlags.NONE, None,
                                     lambda *_: loop.quit())
    loop.run()


def keys(bus, names):
    session = start_session(bus)
    for name in names:
        press(bus, session, name)
    # The session's device goes with it: the last keys are handled before it does.
    time.sleep(0.2)
    call(bus, REMOTE_DESKTOP, session, REMOTE_DESKTOP + ".Session", "Stop")


def scale(bus, factor):
    """Applies the current monitor's current mode at the scale given, as the only logical monitor."""
    serial, monitors, _, _ = call(bus, DISPLAY_CONFIG, "/org/gnome/Mutter/DisplayConfig", DISPLAY_CONFIG,
                                  "GetCurrentState")
    (connector, _, _, _), modes, _ = monitors[0]
    mode = next(mode[0] for mode in modes if mode[6].get("is-current"))
    temporary = 1
    call(bus, DISPLAY_CONFIG, "/org/gnome/Mutter/DisplayConfig", DISPLAY_CONFIG, "ApplyMonitorsConfig",
         GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})",
                      (serial, temporary, [(0, 0, factor, 0, True, [(connector, mode, {})])], {})))


def main(argv):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    if argv[1:] == ["hold"]:
        hold(bus)
    elif len(argv) > 2 and argv[1] == "keys":
        keys(bus, argv[2:])
    elif len(argv) == 3 and argv[1] == "scale":
        scale(bus, float(argv[2]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
