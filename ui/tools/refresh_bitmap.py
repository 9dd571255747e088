#!/usr/bin/env python3
"""Writes the status window's refresh picture (bitmap 118): a page with two
green arrows, 13 x 15 pixels, 24 bits per pixel, uncompressed.

    python3 ui/tools/refresh_bitmap.py ui/refresh.bmp

The picture is the grid below; edit it and run the script again."""
import struct
import sys

COLOURS = {
    ".": (0xC0, 0xC0, 0xC0),  # button face
    "k": (0x00, 0x00, 0x00),  # page outline
    "w": (0xFF, 0xFF, 0xFF),  # page
    "g": (0x00, 0x80, 0x00),  # arrows
}

GRID = [
    ".............",
    ".kkkkkkkk....",
    ".kwwwwwwkk...",
    ".kwwwwgwkwk..",
    ".kwwgggggkkk.",
    ".kwgwwgwwwwk.",
    ".kwgwwwwwwwk.",
    ".kwgwwwwwgwk.",
    ".kwwwwwwwgwk.",
    ".kwwwwwwwgwk.",
    ".kwwgwwwwgwk.",
    ".kwgggggwwwk.",
    ".kwwwgwwwwwk.",
    ".kkkkkkkkkkk.",
    ".............",
]


def bitmap_bytes():
    width, height = len(GRID[0]), len(GRID)
    if any(len(row) != width for row in GRID):
        raise SystemExit("every row of the grid must be %d pixels wide" % width)
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(GRID):  # bottom-up
        line = bytearray()
        for key in row:
            red, green, blue = COLOURS[key]
            line += bytes((blue, green, red))
        line += b"\0" * (stride - len(line))
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2834, 2834, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + bytes(pixels)


def main(argv):
    if len(argv) != 2:
        raise SystemExit("usage: refresh_bitmap.py OUTPUT.bmp")
    with open(argv[1], "wb") as out:
        out.write(bitmap_bytes())


if __name__ == "__main__":
    main(sys.argv)
