#!/usr/bin/env python3
# Writes the results-file fuzzer's seed corpus into tests/fuzz/corpus/: whole, cut, damaged and odd results files.
"""Seed corpus for results_fuzz.

Each seed is a results file (a zlib stream of Windows-1251 text) built here from fixed text, so
running this again gives the same bytes with the same zlib. Each seed's name says what it is; the
script checks with zlib that every seed really ends the way its name says (complete, cut short or
damaged) before writing it. Files in the folder that this script does not make (fixtures from
fuzzing findings) are left alone.

    tests/fuzz/make_corpus.py            # (re)writes the seeds
    tests/fuzz/make_corpus.py --check    # exit 1 if a committed seed differs from what it would write
"""

import argparse
import sys
import zlib
from pathlib import Path

CORPUS = Path(__file__).resolve().parent / "corpus"

# The fuzzing build's loader (ZORVANDIKA_TINY_BLOCKS in results/core/ResultsFile.h) hands zlib an output
# block of this many bytes, so its text arrives in pieces of it, and takes at most CAP bytes of text.
LOADER_BLOCK = 61
CAP = 4096
# libFuzzer takes its longest input from the longest seed (4096 at least); seeds stay below it.
MAX_SEED = 4096

COMPLETE, CUT_SHORT, DAMAGED = "complete", "cut short", "damaged"


def cp1251(text):
    return text.encode("cp1251")


HEADER = cp1251("Имя   сложность ход")


def results_text(name, lines, brk=b"\r\n", final_break=True):
    """The name line, the header and the result lines, joined by brk."""
    all_lines = [cp1251(name) if isinstance(name, str) else name, HEADER]
    all_lines += [cp1251(line) if isinstance(line, str) else line for line in lines]
    return brk.join(all_lines) + (brk if final_break else b"")


def zlib9(data):
    return zlib.compress(data, 9)


GAMES = ["Петя 24 31", "Маша 40 77", "Иван 12 18", "Player 30 45", "Ёлка 8 9"]
VALID_TEXT = results_text("Петя", GAMES)
VALID = zlib9(VALID_TEXT)


def long_list():
    names = ["Петя", "Маша", "Иван", "Оля", "Дима", "Юля", "Щука", "Эмма", "Player", "Женя"]
    lines = []
    for i in range(60):
        name = names[i % len(names)]
        lines.append(f"{name} {(i * 37) % 61 + 4} {(i * 53) % 199 + 10}".encode("cp1251"))
    return results_text("Маша", lines)


def flushed_then(first_text, tail):
    """first_text compressed and flushed to a byte boundary, then raw bytes in place of the rest."""
    compressor = zlib.compressobj(9)
    return compressor.compress(first_text) + compressor.flush(zlib.Z_FULL_FLUSH) + tail


def at_loader_block(before, at_end, after):
    """Text whose byte at_end[0] is the last of the loader's first output block."""
    fill = LOADER_BLOCK - len(before) - 1
    assert fill > 0
    return before + b"x" * fill + at_end + after


def with_dictionary(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY, zdict=b"Player 24 31\r\n")
    return compressor.compress(data) + compressor.flush()


def gzip_wrapped(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    return compressor.compress(data) + compressor.flush()


def raw_deflate(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def zlib_header(cmf):
    """A two-byte zlib header starting with cmf whose check bits are right."""
    return bytes([cmf, (31 - (cmf * 256) % 31) % 31])


def fixed_block_far_distance():
    """A final fixed-Huffman block whose first code copies from 97 bytes back."""
    bits = []

    def code(value, length):  # Huffman codes go most significant bit first
        bits.extend((value >> (length - 1 - i)) & 1 for i in range(length))

    def plain(value, length):  # block headers and extra bits go least significant bit first
        bits.extend((value >> i) & 1 for i in range(length))

    plain(1, 1)        # BFINAL
    plain(1, 2)        # BTYPE 01: fixed codes
    code(0b0000001, 7) # length code 257: three bytes
    code(13, 5)        # distance code 13: 97 bytes back and more
    plain(0, 6)        # its extra bits: exactly 97
    code(0b0000000, 7) # end of block
    bits.extend([0] * (-len(bits) % 8))
    return bytes(sum(bit << i for i, bit in enumerate(bits[at:at + 8])) for at in range(0, len(bits), 8))


def flip(data, index, mask=0xFF):
    out = bytearray(data)
    out[index] ^= mask
    return bytes(out)


NAME_LINE = cp1251("Петя") + b"\r\n"
BIG_DAMAGED_TEXT = NAME_LINE + cp1251("Маша 40 77\r\n") * 300

# name: (file bytes, how zlib finds the stream ending)
SEEDS = {
    # Whole files as the game writes them.
    "valid_crlf_cyrillic": (VALID, COMPLETE),
    "valid_long_list": (zlib9(long_list()), COMPLETE),
    "valid_header_only": (zlib9(results_text("Player", [])), COMPLETE),
    "valid_empty_name": (zlib9(results_text("", GAMES)), COMPLETE),
    "valid_name_longer_than_8": (zlib9(results_text("Александра Петровна", GAMES)), COMPLETE),
    "valid_level0_stored": (zlib.compress(VALID_TEXT, 0), COMPLETE),
    "valid_level1": (zlib.compress(VALID_TEXT, 1), COMPLETE),
    "valid_control_bytes": (zlib9(results_text(b"a\x00b\tc\x7f\xff", [b"\x01\x02 3 4", b"\x98 5 6"])), COMPLETE),
    # Breaks other than CR LF, or none at the end.
    "lf_only": (zlib9(results_text("Петя", GAMES, b"\n")), COMPLETE),
    "lone_cr": (zlib9(results_text("Петя", GAMES, b"\r")), COMPLETE),
    "mixed_breaks": (zlib9(NAME_LINE + b"a 1 2\nb 3 4\rc 5 6\r\r\nd 7 8\n\re 9 9\r\n\r\n\n\r"), COMPLETE),
    "no_final_break": (zlib9(results_text("Петя", GAMES, final_break=False)), COMPLETE),
    "name_line_cr_only": (zlib9(cp1251("Петя\r")), COMPLETE),
    # Files with little or nothing in them.
    "empty_file": (b"", CUT_SHORT),
    "empty_stream": (zlib9(b""), COMPLETE),
    "only_break": (zlib9(b"\r\n"), COMPLETE),
    "only_name_line": (zlib9(NAME_LINE), COMPLETE),
    "only_name_no_break": (zlib9(cp1251("Петя")), COMPLETE),
    # Cut short: used as far as it goes.
    "truncated_half": (VALID[: len(VALID) // 2], CUT_SHORT),
    "truncated_header_byte": (VALID[:1], CUT_SHORT),
    "truncated_before_adler32": (VALID[:-4], CUT_SHORT),
    "truncated_in_adler32": (VALID[:-2], CUT_SHORT),
    # Damaged: what came before the damage is kept, the name is not taken.
    "damaged_block_type": (flushed_then(VALID_TEXT, b"\x07\x00\x00"), DAMAGED),
    "damaged_distance_too_far": (flushed_then(NAME_LINE, fixed_block_far_distance()), DAMAGED),
    "damaged_long_text": (flushed_then(BIG_DAMAGED_TEXT, b"\x07"), DAMAGED),
    "wrong_adler32": (flip(VALID, len(VALID) - 1), DAMAGED),
    "bad_header_check": (flip(VALID, 1, 0x01), DAMAGED),
    "bad_header_method": (zlib_header(0x77) + VALID[2:], DAMAGED),
    "bad_header_window": (zlib_header(0x88) + VALID[2:], DAMAGED),
    "preset_dictionary": (with_dictionary(VALID_TEXT), DAMAGED),
    "gzip_wrapper": (gzip_wrapped(VALID_TEXT), DAMAGED),
    "raw_deflate": (raw_deflate(VALID_TEXT), DAMAGED),
    "not_zlib_text": (VALID_TEXT, DAMAGED),
    # Nothing to decompress from a file near libFuzzer's longest input: the room the loader makes
    # for the text before it knows the stream is no good is all that the list is left with.
    "not_zlib_zeros": (bytes(4000), DAMAGED),
    # Bytes after the end of the stream are ignored.
    "trailing_garbage": (VALID + b"garbage\x00\xff\r\n", COMPLETE),
    "two_streams": (VALID + zlib9(results_text("Маша", GAMES[:2])), COMPLETE),
    # Breaks that fall where the loader's output blocks meet.
    "crlf_split_at_block": (zlib9(at_loader_block(NAME_LINE, b"\r", cp1251("\nМаша 40 77\r\n"))), COMPLETE),
    "lone_cr_at_block_end": (zlib9(at_loader_block(NAME_LINE, b"\r", b"tail 1 2\r\n")), COMPLETE),
    "lone_lf_at_block_start": (zlib9(at_loader_block(NAME_LINE, b"x", b"\ntail 1 2\r\n")), COMPLETE),
    "cr_at_block_end_then_cr": (zlib9(at_loader_block(NAME_LINE, b"\r", b"\r\ntail 1 2\r\n")), COMPLETE),
    "name_across_block": (zlib9(b"n" * (LOADER_BLOCK + 10) + b"\r\n" + HEADER + b"\r\n"), COMPLETE),
    # Much text from a small file: memory has to follow the text, not run ahead of it.
    "many_lf": (zlib9(b"\n" * (CAP - 1)), COMPLETE),
    "many_crlf": (zlib9(b"\r\n" * (CAP // 2)), COMPLETE),
    "one_long_line": (zlib9(b"z" * (CAP - 100) + b"\r\n"), COMPLETE),
    # Text that reaches the cap, and text that goes on past it, which counts as damage.
    "text_at_cap": (zlib9(NAME_LINE + b"y" * (CAP - len(NAME_LINE))), COMPLETE),
    "text_over_cap": (zlib9(NAME_LINE + b"y" * (CAP + 1 - len(NAME_LINE))), COMPLETE),
    "crlf_split_at_cap": (zlib9(NAME_LINE + b"y" * (CAP - 1 - len(NAME_LINE)) + b"\r\ny\r\n"), COMPLETE),
    "lf_bomb": (zlib9(b"\n" * (1 << 20)), COMPLETE),
}


def ending(data):
    """How zlib finds the stream: complete, cut short or damaged."""
    decompressor = zlib.decompressobj()
    try:
        decompressor.decompress(data)
    except zlib.error:
        return DAMAGED
    return COMPLETE if decompressor.eof else CUT_SHORT


def main(argv):
    parser = argparse.ArgumentParser(description="Writes the seed corpus of results_fuzz.")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit 1 if a committed seed is missing or differs")
    args = parser.parse_args(argv)
    CORPUS.mkdir(exist_ok=True)
    stale = []
    for name, (data, expected) in SEEDS.items():
        found = ending(data)
        if found != expected:
            sys.exit(f"make_corpus: seed {name} is {found}, meant to be {expected}")
        if len(data) >= MAX_SEED:
            sys.exit(f"make_corpus: seed {name} has {len(data)} bytes, more than libFuzzer's {MAX_SEED}")
        path = CORPUS / name
        if args.check:
            if not path.is_file() or path.read_bytes() != data:
                stale.append(name)
        else:
            path.write_bytes(data)
    if stale:
        sys.exit("make_corpus: seeds differ from the generator: " + ", ".join(stale))
    if not args.check:
        print(f"make_corpus: {len(SEEDS)} seeds in {CORPUS}")


if __name__ == "__main__":
    main(sys.argv[1:])
