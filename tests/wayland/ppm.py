#!/usr/bin/python3
"""Compares two screenshots in binary PPM (what `grim -t ppm` writes), or counts a screenshot's colours.

    ppm.py compare A B  ->  nothing and status 0 when their pixels are equal; otherwise one line saying
                            how they differ (their sizes, or how many pixels and the first one) and status 1
    ppm.py colours A    ->  the number of different colours in A
"""
import sys


def read(path):
    """The width, the height and the RGB bytes of a P6 picture with 8-bit channels."""
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum, each followed by one whitespace
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise SystemExit("%s: not a binary PPM with 8-bit channels" % path)
    return int(fields[1]), int(fields[2]), data[at + 1:]


def main(argv):
    if len(argv) == 3 and argv[1] == "colours":
        data = read(argv[2])[2]
        print(len({data[i:i + 3] for i in range(0, len(data), 3)}))
        return
    if len(argv) != 4 or argv[1] != "compare":
        raise SystemExit(__doc__)
    (wa, ha, a), (wb, hb, b) = read(argv[2]), read(argv[3])
    if (wa, ha) != (wb, hb):
        print("%dx%d against %dx%d pixels" % (wa, ha, wb, hb))
        sys.exit(1)
    if a == b:
        return
    differ = [i // 3 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]]
    print("%d of %d pixels differ, the first at %d,%d" % (len(differ), wa * ha, differ[0] % wa, differ[0] // wa))
    sys.exit(1)


if __name__ == "__main__":
    main(sys.argv)
