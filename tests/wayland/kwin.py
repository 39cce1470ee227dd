#!/usr/bin/python3
"""What the tests ask of kwin over its D-Bus interfaces, as the session's user on its bus. kwin must run
with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, and with its scripts' output in its log
(QT_LOGGING_RULES=kwin_scripting.debug=true).

    kwin.py windows LOG     ->  one line per window, bottom of the stacking order first, in the columns of
                                windows.py: "ID PID X Y WIDTH HEIGHT FOCUSED URGENT BORDER SHELL XID NAME";
                                X Y WIDTH HEIGHT the window's own area (kwin's frame left out), BORDER normal
                                where kwin draws the title bar and none otherwise, NAME the title without
                                the number kwin adds to a title taken; LOG is kwin's log
    kwin.py shot ID FILE    ->  the window's own area at the output's own pixels, in binary PPM
    kwin.py can-shoot       ->  exits 0 where kwin takes screenshots (kwin 6 does only with a GPU), 1 otherwise

kwin lists its windows only to its scripts: `windows` has kwin run one, which prints them into its log.
"""
import os
import sys
import tempfile
import threading
import time
import uuid

from gi.repository import Gio, GLib

# kwin 5 lists its windows with clientList, kwin 6 with windowList.
SCRIPT = """
const listed = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of listed.sort((a, b) => a.stackingOrder - b.stackingOrder)) {
    if (!w.normalWindow && !w.dialog)
        continue;
    const frame = w.frameGeometry, inner = w.clientGeometry || w.bufferGeometry;
    print("%(marker)s", w.internalId, w.pid, inner.x, inner.y, inner.width, inner.height, w.active ? 1 : 0,
          w.demandsAttention ? 1 : 0, w.noBorder ? "none" : "normal", w.windowId ? "xwayland" : "xdg_shell",
          w.windowId || 0, w.caption.replace(/ <[0-9]+>\u200e?$/, ""));
}
print("%(marker)s end");
"""
# Qt's ARGB32 (QImage::Format_ARGB32), the one format kwin gives its screenshots in here: each pixel
# a 32-bit word 0xAARRGGBB, so B, G, R, A in the memory of a little-endian machine.
ARGB32 = 5
# The window's or area's own pixels at the output's own pixels, without the title bar or the cursor.
SHOT_OPTIONS = {"include-decoration": GLib.Variant("b", False), "include-cursor": GLib.Variant("b", False),
                "native-resolution": GLib.Variant("b", True)}


def call(bus, path, interface, method, arguments=None, fds=None, timeout=-1):
    """The reply's values; timeout in milliseconds, -1 for D-Bus's default."""
    if fds is None:
        return bus.call_sync("org.kde.KWin", path, interface, method, arguments, None, Gio.DBusCallFlags.NONE,
                             timeout, None).unpack()
    reply, _ = bus.call_with_unix_fd_list_sync("org.kde.KWin", path, interface, method, arguments, None,
                                               Gio.DBusCallFlags.NONE, timeout, fds, None)
    return reply.unpack()


def windows(bus, log):
    marker = "windows-" + uuid.uuid4().hex
    with tempfile.NamedTemporaryFile("w", suffix=".js", dir=os.environ.get("XDG_RUNTIME_DIR")) as script:
        script.write(SCRIPT % {"marker": marker})
        script.flush()
        call(bus, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
             GLib.Variant("(ss)", (script.name, marker)))
        try:
            call(bus, "/Scripting", "org.kde.kwin.Scripting", "start")
            deadline = time.monotonic() + 10
            while True:
                with open(log, encoding="utf-8", errors="replace") as text:
                    lines = [line.split(marker, 1)[1].strip() for line in text if marker in line]
                if lines and lines[-1] == "end":
                    break
                if time.monotonic() > deadline:
                    raise SystemExit("kwin did not run the script listing its windows")
                time.sleep(0.05)
        finally:
            call(bus, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", GLib.Variant("(s)", (marker,)))
    for line in lines[:-1]:
        print(line)


def capture(bus, method, signature, values, timeout=-1):
    """A screenshot by ScreenShot2's method given, with the values of the signature given before its
    options and the pipe it writes the pixels into: the screenshot's description and its bytes."""
    read, write = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(write)
    os.close(write)
    data = bytearray()

    def drain():
        while chunk := os.read(read, 1 << 20):
            data.extend(chunk)

    # A daemon: after a failed call kwin may hold the pipe open for good, and the reader with it.
    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    (image,) = call(bus, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", method,
                    GLib.Variant("(%sa{sv}h)" % signature, values + (SHOT_OPTIONS, 0)), fds, timeout)
    del fds  # the last copy of the pipe's writing end: the reader sees its end once kwin has written
    reader.join()
    os.close(read)
    return image, data


def shot(bus, window, path):
    image, data = capture(bus, "CaptureWindow", "s", (window,))
    if image.get("type") != "raw" or image.get("format") != ARGB32:
        raise SystemExit("kwin's screenshot is not raw ARGB32: %r" % image)
    width, height, stride = image["width"], image["height"], image["stride"]
    packed = b"".join(data[y * stride:y * stride + 4 * width] for y in range(height))
    pixels = bytearray(3 * width * height)
    for colour, byte in enumerate((2, 1, 0)):  # R, G, B from B, G, R, A
        pixels[colour::3] = packed[byte::4]
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)


def can_shoot(bus):
    """Whether kwin takes a screenshot of a corner of the screen within seconds. kwin 6.3 without a GPU
    offers no screenshots at all; kwin 6.7 without one offers them and takes none."""
    try:
        capture(bus, "CaptureArea", "iiuu", (0, 0, 1, 1), timeout=10000)
    except GLib.Error:  # no such interface, a failed capture or no answer in time
        return False
    return True


def main(argv):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    if len(argv) == 3 and argv[1] == "windows":
        windows(bus, argv[2])
    elif len(argv) == 4 and argv[1] == "shot":
        shot(bus, argv[2], argv[3])
    elif len(argv) == 2 and argv[1] == "can-shoot":
        sys.exit(0 if can_shoot(bus) else 1)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
