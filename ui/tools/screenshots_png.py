#!/usr/bin/env python3
"""Turns the 24-bit BMP screenshots written by ui_screenshots.exe into PNG
files:

    python3 ui/tools/screenshots_png.py BMP_FOLDER PNG_FOLDER NAME...

reads BMP_FOLDER/NAME.bmp and writes PNG_FOLDER/NAME.png for each NAME."""
import os
import struct
import sys
import zlib


def read_bmp(path):
    with open(path, "rb") as source:
        data = source.read()
    if data[:2] != b"BM":
        raise SystemExit("%s: not a BMP file" % path)
    offset = struct.unpack_from("<I", data, 10)[0]
    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if bits != 24 or compression != 0:
        raise SystemExit("%s: expected an uncompressed 24-bit bitmap" % path)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        line = data[start:start + width * 3]
        rgb = bytearray(len(line))
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::3], line[1::3], line[0::3]
        rows.append(bytes(rgb))
    if height > 0:  # bottom-up
        rows.reverse()
    return width, abs(height), rows


def png_bytes(width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 4:
        raise SystemExit("usage: screenshots_png.py BMP_FOLDER PNG_FOLDER NAME...")
    for name in argv[3:]:
        width, height, rows = read_bmp(os.path.join(argv[1], name + ".bmp"))
        with open(os.path.join(argv[2], name + ".png"), "wb") as out:
            out.write(png_bytes(width, height, rows))


if __name__ == "__main__":
    main(sys.argv)
