#!/usr/bin/env python3
"""Draws the window's icons as RGBA PNG files next to this script.

Each small picture is a grid of characters; the palette maps a character to a
colour and "." is transparent. The application icon has a hand-drawn grid for
16 x 16 and is drawn from shapes at the larger sizes that desktops ask for.
Run it again after changing a picture.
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


# The application icon at the larger sizes: rounded rectangles (colour, left, top,
# right, bottom, corner radius) on the 16 x 16 grid of "Vexmar16", painted in order.
APP_SIZES = (32, 48, 64, 128, 256)
APP_SHAPES = (
    ("d", 1, 0, 15, 16, 1.5),         # case
    ("g", 2, 1, 14, 15, 0.75),        # face
    ("s", 3, 2, 13, 5, 0.25),         # display
    ("k", 5, 3, 6, 4, 0),             # digits
    ("k", 7, 3, 9, 4, 0),
    ("k", 10, 3, 13, 4, 0),
) + tuple(
    (colour, x, y, x + 2, y + 2, 0.3)  # keys, the last column blue and orange "equals"
    for y in (6, 9, 12)
    for x, colour in ((3, "w"), (3 + 8 / 3.0, "w"), (3 + 16 / 3.0, "w"), (11, "o" if y == 12 else "b"))
)
SAMPLES = 4  # per pixel and direction


def covers(shape, x, y):
    _, left, top, right, bottom, radius = shape
    if not (left <= x < right and top <= y < bottom):
        return False
    # Inside the rectangle; in a corner square only within the quarter circle.
    dx = max(left + radius - x, x - (right - radius), 0)
    dy = max(top + radius - y, y - (bottom - radius), 0)
    return dx * dx + dy * dy <= radius * radius


def draw_shapes(shapes, size):
    """Paints the shapes, antialiased, on a transparent size x size picture; returns its pixels."""
    unit = 16.0 / size  # grid units per pixel
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]  # premultiplied RGBA
    for shape in shapes:
        r, g, b, _ = PALETTE[shape[0]]
        _, left, top, right, bottom, _ = shape
        for py in range(int(top / unit), min(size, int(bottom / unit) + 1)):
            for px in range(int(left / unit), min(size, int(right / unit) + 1)):
                hits = sum(covers(shape, (px + (i + 0.5) / SAMPLES) * unit, (py + (j + 0.5) / SAMPLES) * unit)
                           for i in range(SAMPLES) for j in range(SAMPLES))
                if hits:
                    c = hits / float(SAMPLES * SAMPLES)
                    pr, pg, pb, pa = pixels[py][px]
                    pixels[py][px] = (r * c + pr * (1 - c), g * c + pg * (1 - c), b * c + pb * (1 - c),
                                      255 * c + pa * (1 - c))
    return [[straight(p) for p in row] for row in pixels]


def straight(p):
    r, g, b, a = p
    if a == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(v * 255.0 / a)) for v in (r, g, b)) + (int(round(a)),)


def grid_pixels(rows):
    width = len(rows[0])
    for row in rows:
        if len(row) != width:
            raise ValueError("ragged picture row: %r" % row)
    return [[PALETTE[ch] for ch in row] for row in rows]


def png_bytes(pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type: none
        for rgba in row:
            raw.extend(rgba)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = {name: grid_pixels(rows) for name, rows in PICTURES.items()}
    for size in APP_SIZES:
        pictures["Vexmar%d" % size] = draw_shapes(APP_SHAPES, size)
    for name, pixels in pictures.items():
        with open(os.path.join(here, name + ".png"), "wb") as f:
            f.write(png_bytes(pixels))


if __name__ == "__main__":
    main()
