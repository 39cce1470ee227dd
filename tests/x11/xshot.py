#!/usr/bin/env python3
"""Reads the X screen through xwd: a region's digest, a pixel's colour, or a PNG screenshot."""
import hashlib
import struct
import subprocess
import sys
import zlib


def grab():
    """Returns (width, height, rows of (r, g, b) byte strings) of the whole root window."""
    raw = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    fields = struct.unpack(">25I", raw[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel not in (24, 32):
        raise SystemExit("expected a true-colour screen, got %d bits per pixel" % bits_per_pixel)
    step = bits_per_pixel // 8
    data = raw[header_size + 12 * ncolors:]
    rows = []
    for y in range(height):
        line = data[y * bytes_per_line:y * bytes_per_line + step * width]
        if byte_order == 0:  # least significant byte first: B G R (X)
            red, green, blue = line[2::step], line[1::step], line[0::step]
        else:  # (X) R G B
            red, green, blue = line[step - 3::step], line[step - 2::step], line[step - 1::step]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = red, green, blue
        rows.append(bytes(rgb))
    return width, height, rows


def crop(rows, x, y, w, h):
    return [row[3 * x:3 * (x + w)] for row in rows[y:y + h]]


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


def main(argv):
    command, args = argv[1], [int(a) for a in argv[2:] if a.lstrip("-").isdigit()]
    _, _, rows = grab()
    if command == "digest":  # digest X Y W H
        print(hashlib.sha1(b"".join(crop(rows, *args))).hexdigest())
    elif command == "pixel":  # pixel X Y
        x, y = args
        print("%02x%02x%02x" % tuple(rows[y][3 * x:3 * x + 3]))
    elif command == "png":  # png FILE [X Y W H]
        write_png(argv[2], crop(rows, *args) if args else rows)
    else:
        raise SystemExit("usage: xshot.py digest X Y W H | pixel X Y | png FILE [X Y W H]")


if __name__ == "__main__":
    main(sys.argv)
