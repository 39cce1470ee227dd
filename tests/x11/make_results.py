#!/usr/bin/env python3
"""Writes a results file of many lines for the save tests, and the text its next save must hold.

    make_results.py LINES FILE EXPECTED   (FILE: the compressed results file, LF breaks, level 1;
                                           EXPECTED: the decompressed text a save of it writes)
"""
import random
import sys
import zlib

NAMES = ["Оля", "Пётр", "Ann", "Игорь", "Bob", "Ёжик", "Зоя", "Max"]


def main():
    lines, path, expected_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    rng = random.Random(1)
    body = ["Оля", "Имя   сложность ход"]
    body += ["%s %d %d" % (rng.choice(NAMES), 2 * rng.randrange(33), rng.randrange(2000)) for _ in range(lines)]
    # LF breaks, so that the next save, which writes CR LF, is told apart from the old file.
    with open(path, "wb") as f:
        f.write(zlib.compress("\n".join(body).encode("cp1251") + b"\n", 1))
    with open(expected_path, "wb") as f:
        f.write("\r\n".join(body).encode("cp1251") + b"\r\n")


if __name__ == "__main__":
    main()
