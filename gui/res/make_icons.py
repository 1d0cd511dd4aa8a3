#!/usr/bin/env python3
"""Draws the window's nine icons as RGBA PNG files next to this script.

Each picture is a grid of characters; the palette maps a character to a colour
and "." is transparent. Run it again after changing a picture.
"""

import os
import struct
import zlib

PALETTE = {
    ".": (0, 0, 0, 0),
    "k": (0, 0, 0, 255),        # black
    "d": (64, 64, 64, 255),     # dark grey
    "g": (128, 128, 128, 255),  # grey
    "l": (200, 200, 200, 255),  # light grey
    "w": (255, 255, 255, 255),  # white
    "r": (200, 30, 30, 255),    # red
    "R": (255, 110, 110, 255),  # light red
    "c": (0, 200, 220, 255),    # cyan
    "s": (210, 235, 200, 255),  # display green
    "b": (40, 70, 160, 255),    # blue
    "o": (240, 150, 30, 255),   # orange
    "m": (170, 200, 235, 255),  # glass
}

PICTURES = {
    # A calculator: a display with digits, keys below, an orange "equals" key.
    "Vexmar16": [
        "..dddddddddddd..",
        ".dggggggggggggd.",
        ".dgssssssssssgd.",
        ".dgsskskkskkkgd.",
        ".dgssssssssssgd.",
        ".dggggggggggggd.",
        ".dgwwgwwgwwgbbd.",
        ".dgwwgwwgwwgbbd.",
        ".dggggggggggggd.",
        ".dgwwgwwgwwgbbd.",
        ".dgwwgwwgwwgbbd.",
        ".dggggggggggggd.",
        ".dgwwgwwgwwgood.",
        ".dgwwgwwgwwgood.",
        ".dggggggggggggd.",
        "..dddddddddddd..",
    ],
    # A pin lying on its side: red head on the left, needle to the right.
    "pinoff": [
        "..........",
        "..........",
        ".rr.......",
        "rRrr......",
        "rrrrddddgg",
        "rrrr......",
        ".rr.......",
        "..........",
        "..........",
        "..........",
    ],
    # A pin stuck in at a slant: head at the top right, needle down to the left.
    "pinon": [
        "......rr..",
        ".....rRrr.",
        ".....rrrr.",
        "......rr..",
        ".....d....",
        "....d.....",
        "...d......",
        "..g.......",
        ".g........",
        "kkkkkkkkkk",
    ],
    # A magnifying glass with a plus sign.
    "zoomin": [
        "..kkkk....",
        ".kmmmmk...",
        "kmmkmmmk..",
        "kmkkkmmk..",
        "kmmkmmmk..",
        ".kmmmmk...",
        "..kkkkkk..",
        "......kkk.",
        ".......kkk",
        "........kk",
    ],
    # A magnifying glass with a minus sign.
    "zoomout": [
        "..kkkk....",
        ".kmmmmk...",
        "kmmmmmmk..",
        "kmkkkmmk..",
        "kmmmmmmk..",
        ".kmmmmk...",
        "..kkkkkk..",
        "......kkk.",
        ".......kkk",
        "........kk",
    ],
    # A small black arrow on a cyan square.
    "menu": [
        "cccccccccc",
        "cccccccccc",
        "cccccccccc",
        "cckkkkkkcc",
        "ccckkkkccc",
        "cccckkcccc",
        "cccccccccc",
        "cccccccccc",
        "cccccccccc",
        "cccccccccc",
    ],
    # A black question mark.
    "help": [
        "..kkkkk...",
        ".kk...kk..",
        ".kk...kk..",
        "......kk..",
        ".....kk...",
        "....kk....",
        "....kk....",
        "..........",
        "....kk....",
        "....kk....",
    ],
    # Black triangles pointing left and right.
    "lshifter": [
        "......k..",
        ".....kk..",
        "....kkk..",
        "...kkkk..",
        "..kkkkk..",
        "...kkkk..",
        "....kkk..",
        ".....kk..",
        "......k..",
    ],
    "rshifter": [
        "..k......",
        "..kk.....",
        "..kkk....",
        "..kkkk...",
        "..kkkkk..",
        "..kkkk...",
        "..kkk....",
        "..kk.....",
        "..k......",
    ],
}


def png_bytes(rows):
    height = len(rows)
    width = len(rows[0])
    raw = bytearray()
    for row in rows:
        if len(row) != width:
            raise ValueError("ragged picture row: %r" % row)
        raw.append(0)  # filter type: none
        for ch in row:
            raw.extend(PALETTE[ch])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, rows in PICTURES.items():
        with open(os.path.join(here, name + ".png"), "wb") as f:
            f.write(png_bytes(rows))


if __name__ == "__main__":
    main()
