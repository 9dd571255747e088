#!/usr/bin/env python3
"""Turns the toolbar picture sources (resources/images/*.txt) into bitmaps.

    toolbar_bitmaps.py bmp --theme dark|light --out-dir DIR SOURCE...
        writes DIR/<NAME>.bmp for every source, in the theme's colours
    toolbar_bitmaps.py preview --out FILE.png [--check] SOURCE...
        writes one PNG sheet: a row per theme, every picture enlarged; with
        --check, writes nothing and fails if FILE.png shows other pixels

Source format (one picture per file, the file named after the picture):

    # comment lines start with '#'
    name IDB_TB_EXAMPLE
    palette
        .    5F5F5F  F0F0F0      key, dark-theme colour, light-theme colour
        a    FFFFFF  181818
    pixels
        ................         16 rows of 16 keys, top row first
        ...

Every key is one printable character other than '#'. The bitmap's palette holds
each theme's distinct colours in the order the keys list them, so keys that share
a colour in one theme share a palette entry there. Every key must be used.
"""

import argparse
import os
import re
import struct
import sys
import zlib

SIZE = 16
THEMES = ("dark", "light")
PIXELS_PER_METRE = 2834
TRAILER = 2  # zero bytes after the pixel rows; counted in the image size


class SourceError(Exception):
    pass


class Picture:
    def __init__(self, name, keys, colours, rows):
        self.name = name
        self.keys = keys          # keys in palette order
        self.colours = colours    # key -> (dark rgb, light rgb)
        self.rows = rows          # SIZE strings, top row first

    def indexed(self, theme):
        """The theme's palette (rgb tuples) and the palette index of every pixel,
        top row first."""
        t = THEMES.index(theme)
        palette = []
        index_of = {}
        for key in self.keys:
            rgb = self.colours[key][t]
            if rgb not in index_of:
                index_of[rgb] = len(palette)
                palette.append(rgb)
        pixels = [[index_of[self.colours[k][t]] for k in row] for row in self.rows]
        return palette, pixels


def parse_colour(text, where):
    if not re.fullmatch(r"[0-9A-Fa-f]{6}", text):
        raise SourceError("%s: '%s' is not a colour RRGGBB" % (where, text))
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16))


def parse(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    name = None
    keys, colours, rows = [], {}, []
    section = None
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (path, number)
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("name "):
            name = line[5:].strip()
            section = None
        elif line in ("palette", "pixels"):
            section = line
        elif section == "palette":
            parts = line.split()
            if len(parts) != 3 or len(parts[0]) != 1:
                raise SourceError("%s: expected 'key dark light'" % where)
            key = parts[0]
            if key in colours:
                raise SourceError("%s: key '%s' defined twice" % (where, key))
            keys.append(key)
            colours[key] = (parse_colour(parts[1], where), parse_colour(parts[2], where))
        elif section == "pixels":
            if len(line) != SIZE:
                raise SourceError("%s: a row needs %d keys, found %d" % (where, SIZE, len(line)))
            for key in line:
                if key not in colours:
                    raise SourceError("%s: key '%s' is not in the palette" % (where, key))
            rows.append(line)
        else:
            raise SourceError("%s: unexpected line" % where)
    if name != stem:
        raise SourceError("%s: name '%s' does not match the file name" % (path, name))
    if not re.fullmatch(r"[A-Z][A-Z0-9_]*", name):
        raise SourceError("%s: '%s' is not an upper-case resource name" % (path, name))
    if len(rows) != SIZE:
        raise SourceError("%s: %d pixel rows, expected %d" % (path, len(rows), SIZE))
    unused = set(keys) - set("".join(rows))
    if unused:
        raise SourceError("%s: keys not used: %s" % (path, " ".join(sorted(unused))))
    return Picture(name, keys, colours, rows)


def bmp_bytes(picture, theme):
    """A .bmp file: file header, then a packed 8-bit bottom-up DIB."""
    palette, pixels = picture.indexed(theme)
    image_size = SIZE * SIZE + TRAILER
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 8, 0, image_size,
                       PIXELS_PER_METRE, PIXELS_PER_METRE, len(palette), len(palette))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    bits = b"".join(bytes(row) for row in reversed(pixels)) + bytes(TRAILER)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return header + info + table + bits


def png_pixels(data):
    """Header and decompressed image data of a PNG, for comparing two sheets
    whatever compressor wrote them."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    at, header, idat = 8, None, b""
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    try:
        return header, zlib.decompress(idat)
    except zlib.error:
        return None


def png_bytes(width, height, rgb_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def preview(pictures, scale=8, gap=8, frame=(0x30, 0x30, 0x30)):
    """One row per theme, the pictures side by side, each pixel scale x scale."""
    tile = SIZE * scale
    width = gap + len(pictures) * (tile + gap)
    height = gap + len(THEMES) * (tile + gap)
    canvas = [[frame] * width for _ in range(height)]
    for r, theme in enumerate(THEMES):
        for c, picture in enumerate(pictures):
            palette, pixels = picture.indexed(theme)
            x0 = gap + c * (tile + gap)
            y0 = gap + r * (tile + gap)
            for y in range(tile):
                line = canvas[y0 + y]
                src = pixels[y // scale]
                for x in range(tile):
                    line[x0 + x] = palette[src[x // scale]]
    rows = [bytes(v for px in line for v in px) for line in canvas]
    return png_bytes(width, height, rows)


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="command", required=True)
    b = sub.add_parser("bmp")
    b.add_argument("--theme", choices=THEMES, required=True)
    b.add_argument("--out-dir", required=True)
    b.add_argument("sources", nargs="+")
    p = sub.add_parser("preview")
    p.add_argument("--out", required=True)
    p.add_argument("--check", action="store_true")
    p.add_argument("sources", nargs="+")
    args = ap.parse_args(argv)
    try:
        pictures = sorted((parse(s) for s in args.sources), key=lambda pic: pic.name)
    except (SourceError, OSError) as e:
        print("toolbar_bitmaps: %s" % e, file=sys.stderr)
        return 1
    if args.command == "bmp":
        os.makedirs(args.out_dir, exist_ok=True)
        for picture in pictures:
            with open(os.path.join(args.out_dir, picture.name + ".bmp"), "wb") as f:
                f.write(bmp_bytes(picture, args.theme))
    elif args.check:
        try:
            with open(args.out, "rb") as f:
                current = png_pixels(f.read())
        except OSError:
            current = None
        if current != png_pixels(preview(pictures)):
            print("toolbar_bitmaps: %s does not show the current pictures; regenerate it" % args.out,
                  file=sys.stderr)
            return 1
    else:
        write_if_changed(args.out, preview(pictures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
