#!/usr/bin/env python3
"""Reads the X screen: a region's digest or a PNG or PPM screenshot of it, or the colours of pixels.

    xshot.py digest X Y W H
    xshot.py png FILE X Y W H [SECONDS]
    xshot.py ppm FILE X Y W H [SECONDS]
    xshot.py pixels X Y [X Y …]  ->  "R G B" (each 0 … 255) for each point, a line each

One XGetImage on the root window returns the screen as it is shown (`xwd -root` reads each
top-level window apart and shows a Qt window that overlaps another one as black). Needs only
libX11, through ctypes. With SECONDS the region is grabbed again and again for that long and the
brightest picture kept, the one with a blinking text cursor lit, so that it does not depend on the
moment.
"""
import ctypes
import hashlib
import os
import struct
import sys
import time
import zlib

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class Screen:
    """A connection to the X display, reading regions of its root window."""

    def __init__(self):
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XGetImage.restype = ctypes.POINTER(XImage)
        xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xlib = xlib
        self.display = xlib.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("cannot open the display %r" % os.environ.get("DISPLAY"))
        self.root = xlib.XDefaultRootWindow(self.display)

    def close(self):
        self.xlib.XCloseDisplay(self.display)

    def grab(self, x, y, w, h):
        """Rows of (r, g, b) byte strings of the screen region at (x, y), w × h pixels."""
        image_pointer = self.xlib.XGetImage(self.display, self.root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
        if not image_pointer:
            raise SystemExit("XGetImage failed for %dx%d at %d,%d" % (w, h, x, y))
        try:
            image = image_pointer.contents
            layout = (image.bits_per_pixel, image.red_mask, image.green_mask, image.blue_mask)
            if layout != (32, 0xFF0000, 0xFF00, 0xFF):
                raise SystemExit("expected 32-bit pixels with 8-bit red, green, blue; got %r" % (layout,))
            # Each pixel is one 32-bit word 0x00RRGGBB in the image's byte order.
            r, g, b = (2, 1, 0) if image.byte_order == 0 else (1, 2, 3)
            data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
            rows = []
            for row in range(image.height):
                line = data[row * image.bytes_per_line:row * image.bytes_per_line + 4 * image.width]
                rgb = bytearray(3 * image.width)
                rgb[0::3], rgb[1::3], rgb[2::3] = line[r::4], line[g::4], line[b::4]
                rows.append(bytes(rgb))
            return rows
        finally:
            self.xlib.XDestroyImage(image_pointer)


def brightness(rows):
    return sum(sum(row) for row in rows)


def write_png(path, rows):
    height, width = len(rows), len(rows[0]) // 3
    body = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(body, 9)))
        f.write(chunk(b"IEND", b""))


def write_ppm(path, rows):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (len(rows[0]) // 3, len(rows)))
        f.write(b"".join(rows))


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "pixels" and len(argv) >= 4 and len(argv) % 2 == 0:
        screen = Screen()
        try:
            for x, y in zip(argv[2::2], argv[3::2]):
                print(*screen.grab(int(x), int(y), 1, 1)[0])
        finally:
            screen.close()
        return
    if command == "digest" and len(argv) == 6:
        region, path, seconds = argv[2:6], None, None
    elif command in ("png", "ppm") and len(argv) in (7, 8):
        region, path, seconds = argv[3:7], argv[2], (float(argv[7]) if len(argv) == 8 else None)
    else:
        raise SystemExit(__doc__)
    x, y, w, h = (int(a) for a in region)
    screen = Screen()
    try:
        rows = screen.grab(x, y, w, h)
        if seconds is not None:
            best = brightness(rows)
            until = time.monotonic() + seconds
            while time.monotonic() < until:
                again = screen.grab(x, y, w, h)
                if brightness(again) > best:
                    rows, best = again, brightness(again)
    finally:
        screen.close()
    if command == "ppm":
        write_ppm(path, rows)
    elif path:
        write_png(path, rows)
    else:
        print(hashlib.sha1(b"".join(rows)).hexdigest())


if __name__ == "__main__":
    main(sys.argv)
