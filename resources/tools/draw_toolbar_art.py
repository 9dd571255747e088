#!/usr/bin/env python3
"""Draws the toolbar pictures from simple shapes and writes them as pixel sources.

This is an authoring aid, not part of the build. It renders every picture with
8 x 8 samples per pixel (edges come out anti-aliased), once per theme from the
same shapes, reduces each theme's colours to the palette size the picture is
meant to have, and writes resources/images/<NAME>.txt. Those text files are the
sources the build reads; they can be edited by hand afterwards. Running this
script again overwrites such edits.

    python3 resources/tools/draw_toolbar_art.py [NAME...]
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.join(os.path.dirname(HERE), "images")

SS = 8          # samples per pixel edge
SIZE = 16
N = SIZE * SS
MIN_COVER = 0.12  # a pixel less covered than this stays background

THEMES = ("dark", "light")


def hexrgb(text):
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16))


# Named colours: (dark theme, light theme).
C = {name: (hexrgb(d), hexrgb(l)) for name, (d, l) in {
    "bg":          ("5F5F5F", "F0F0F0"),
    "ink":         ("FFFFFF", "181818"),
    "ink_soft":    ("FFFFFF", "4A4A4A"),
    "red":         ("F53A15", "E02E0B"),
    "red_hi":      ("FF8A66", "FF7A52"),
    "red_lo":      ("B3230A", "9E1E05"),
    "red_edge":    ("D9451F", "C22A08"),
    "green":       ("43AC02", "328200"),
    "green_hi":    ("8EE04A", "6CC22C"),
    "green_lo":    ("2B7300", "1F5400"),
    "green_edge":  ("3C9A05", "2E7A00"),
    "tray_hi":     ("A9C8EC", "8DB3E2"),
    "tray_lo":     ("5A86BC", "3A68A3"),
    "tray_in":     ("2E4A6E", "22395A"),
    "tray_in_lo":  ("1C3152", "15253E"),
    "tray_edge":   ("D5E5F7", "274A78"),
    "tray_edge_lo": ("93B2D8", "4A72A6"),
    "paper_hi":    ("FFFFFF", "FFFFFF"),
    "paper_lo":    ("D6D6D6", "E2E2E2"),
    "paper_edge":  ("ABABAB", "7C7C7C"),
    "fold":        ("B8B8B8", "C8C8C8"),
    "text":        ("8A8A8A", "9C9C9C"),
    "sign":        ("3D6FB0", "2F5E9E"),
    "blue":        ("4DA6FF", "1F6FD6"),
    "blue_lo":     ("1F6FD6", "0F4FA8"),
    "bolt_hi":     ("FFF27A", "FFE45C"),
    "bolt_lo":     ("FFC21A", "F0A800"),
    "bolt_edge":   ("E07A00", "A85F00"),
    "metal_hi":    ("F2F2F2", "9A9A9A"),
    "metal_lo":    ("A8A8A8", "505050"),
    "pencil_hi":   ("FFE07A", "FFD24A"),
    "pencil_lo":   ("F0A000", "D08400"),
    "pencil_edge": ("FFF4CC", "8A5E00"),
    "pencil_edge_lo": ("E0B040", "5E3E00"),
    "wood":        ("F5D3A8", "E8B98A"),
    "wood_lo":     ("D9A66A", "C48A52"),
    "graphite":    ("2A2A2A", "303030"),
    "ferrule_hi":  ("E6E6E6", "C4C4C4"),
    "ferrule_lo":  ("9C9C9C", "7A7A7A"),
    "eraser":      ("F59AAA", "E06C82"),
    "eraser_lo":   ("D0607A", "B04058"),
    "glass_hi":    ("DCEEFF", "E8F4FF"),
    "glass_lo":    ("7DB7EC", "A9D2F5"),
    "handle_hi":   ("D9A066", "A8703A"),
    "handle_lo":   ("8C5A2B", "5C3812"),
    "db_hi":       ("8EC0F5", "6AA2E0"),
    "db_lo":       ("3D74BA", "1F4F8F"),
    "db_top":      ("C4DEFA", "A6CBF2"),
    "db_edge":     ("E2EEFC", "173D6E"),
    "form_bar":    ("5C9BE0", "3F78C0"),
}.items()}

# Colours that must come out exactly as given, whatever the reduction merges.
PINNED = ("bg", "ink", "red", "green")

# Palette sizes (background included) per picture: dark, light.
TARGETS = {
    "IDB_TB_AUTOLOCK": (81, 78),
    "IDB_TB_EDITXREF": (41, 51),
    "IDB_TB_GETLATESTXREFS": (62, 73),
    "IDB_TB_GETXREFVER": (64, 70),
    "IDB_TB_LOCK": (73, 59),
    "IDB_TB_LOCKXREF": (88, 67),
    "IDB_TB_PROPERTIES": (86, 82),
    "IDB_TB_SETTINGS": (9, 24),
    "IDB_TB_UNLOCK": (67, 60),
    "IDB_TB_UNLOCKXREF": (86, 73),
    "IDB_TB_UPDATE": (77, 78),
    "IDB_TB_UPDATECUR": (77, 78),
    "IDB_TB_XREFMON": (39, 38),
}

CAPTIONS = {
    "IDB_TB_AUTOLOCK": "The check-out tray with its arrow, and a lightning flash.",
    "IDB_TB_EDITXREF": "A pencil, with the xref cross in the lower left corner.",
    "IDB_TB_GETLATESTXREFS": "A document with a green downward arrow, and the xref cross.",
    "IDB_TB_GETXREFVER": "A document with a green downward arrow and a number sign, and the xref cross.",
    "IDB_TB_LOCK": "A tray with a red arrow leaving it.",
    "IDB_TB_LOCKXREF": "The tray with the red arrow leaving it, and a chain link.",
    "IDB_TB_PROPERTIES": "A page with a blue check mark.",
    "IDB_TB_SETTINGS": "A gear wheel.",
    "IDB_TB_UNLOCK": "A tray with a green arrow entering it.",
    "IDB_TB_UNLOCKXREF": "The tray with the green arrow entering it, and a chain link.",
    "IDB_TB_UPDATE": "A green arrow from a database to two stacked forms.",
    "IDB_TB_UPDATECUR": "A green arrow from a database to a single form.",
    "IDB_TB_XREFMON": "A magnifying glass, with the xref cross.",
}


# ---------------------------------------------------------------- shapes
# A shape is (bbox, inside(x, y)) in pixel units, y downwards.

def poly(*pts):
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]

    def inside(x, y):
        hit = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return ((min(xs), min(ys), max(xs), max(ys)), inside)


def rect(x0, y0, x1, y1):
    return ((x0, y0, x1, y1), lambda x, y: x0 <= x <= x1 and y0 <= y <= y1)


def ellipse(cx, cy, rx, ry, angle=0.0):
    ca, sa = math.cos(angle), math.sin(angle)
    r = max(rx, ry)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u = dx * ca + dy * sa
        v = -dx * sa + dy * ca
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    return ((cx - r, cy - r, cx + r, cy + r), inside)


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def seg(x1, y1, x2, y2, w):
    h = w / 2.0
    dx, dy = x2 - x1, y2 - y1
    ll = dx * dx + dy * dy

    def inside(x, y):
        t = ((x - x1) * dx + (y - y1) * dy) / ll if ll else 0.0
        t = max(0.0, min(1.0, t))
        px, py = x1 + t * dx - x, y1 + t * dy - y
        return px * px + py * py <= h * h
    return ((min(x1, x2) - h, min(y1, y2) - h, max(x1, x2) + h, max(y1, y2) + h), inside)


def union(*shapes):
    box = (min(s[0][0] for s in shapes), min(s[0][1] for s in shapes),
           max(s[0][2] for s in shapes), max(s[0][3] for s in shapes))
    return (box, lambda x, y: any(s[1](x, y) for s in shapes))


def minus(a, b):
    return (a[0], lambda x, y: a[1](x, y) and not b[1](x, y))


def stroke(pts, w, closed=True):
    pairs = list(zip(pts, pts[1:] + (pts[:1] if closed else [])))
    return union(*[seg(p[0], p[1], q[0], q[1], w) for p, q in pairs])


def ring(cx, cy, rx, ry, w, angle=0.0):
    return minus(ellipse(cx, cy, rx, ry, angle), ellipse(cx, cy, rx - w, ry - w, angle))


# ---------------------------------------------------------------- paints
# A paint gives a colour for a sample position and a theme index.

def solid(name):
    return lambda x, y, t: C[name][t]


def grad(a, b, x0, y0, x1, y1):
    """Linear blend from colour a at (x0, y0) to colour b at (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy

    def paint(x, y, t):
        f = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        ca, cb = C[a][t], C[b][t]
        return tuple(ca[i] + (cb[i] - ca[i]) * f for i in range(3))
    return paint


class Picture:
    def __init__(self):
        self.rgb = [[None] * (N * N) for _ in THEMES]

    def fill(self, shape, paint):
        (x0, y0, x1, y1), inside = shape
        i0 = max(0, int(math.floor(x0 * SS)))
        i1 = min(N - 1, int(math.ceil(x1 * SS)))
        j0 = max(0, int(math.floor(y0 * SS)))
        j1 = min(N - 1, int(math.ceil(y1 * SS)))
        for j in range(j0, j1 + 1):
            y = (j + 0.5) / SS
            for i in range(i0, i1 + 1):
                x = (i + 0.5) / SS
                if inside(x, y):
                    for t in range(len(THEMES)):
                        self.rgb[t][j * N + i] = paint(x, y, t)

    def clear(self, shape):
        """Gives the samples inside the shape back to the background."""
        (x0, y0, x1, y1), inside = shape
        for j in range(max(0, int(y0 * SS)), min(N, int(math.ceil(y1 * SS)) + 1)):
            for i in range(max(0, int(x0 * SS)), min(N, int(math.ceil(x1 * SS)) + 1)):
                if inside((i + 0.5) / SS, (j + 0.5) / SS):
                    for t in range(len(THEMES)):
                        self.rgb[t][j * N + i] = None

    def pixels(self, t):
        """Per pixel: None for background, else (coverage, averaged colour)."""
        bg = C["bg"][t]
        out = []
        for py in range(SIZE):
            for px in range(SIZE):
                acc = [0.0, 0.0, 0.0]
                hit = 0
                for j in range(py * SS, py * SS + SS):
                    for i in range(px * SS, px * SS + SS):
                        c = self.rgb[t][j * N + i]
                        if c is None:
                            c = bg
                        else:
                            hit += 1
                        for k in range(3):
                            acc[k] += c[k]
                cover = hit / (SS * SS)
                if cover < MIN_COVER:
                    out.append(None)
                else:
                    out.append((cover, tuple(a / (SS * SS) for a in acc)))
        return out


# ---------------------------------------------------------------- motifs

def tray_back(p):
    p.fill(poly((1.2, 9.2), (14.8, 9.2), (13.2, 14.8), (2.8, 14.8)),
           grad("tray_edge", "tray_edge_lo", 1, 9, 15, 15))
    p.fill(poly((2.2, 9.9), (13.8, 9.9), (13.2, 11.6), (2.8, 11.6)),
           grad("tray_in_lo", "tray_in", 2, 0, 14, 0))


def tray_front(p):
    p.fill(poly((2.7, 11.6), (13.3, 11.6), (12.5, 14.1), (3.5, 14.1)),
           grad("tray_hi", "tray_lo", 0, 11.6, 0, 14.1))


def arrow_up(p, cx, colour, top=1.0, bottom=11.6, half=4.6):
    hi, mid, lo = colour + "_hi", colour, colour + "_lo"
    head = poly((cx, top), (cx + half, top + half), (cx - half, top + half))
    shaft = rect(cx - 1.8, top + half - 0.3, cx + 1.8, bottom)
    p.fill(union(head, shaft), grad(colour + "_edge", lo, cx - half, top, cx + half, bottom))
    inner_head = poly((cx, top + 1.2), (cx + half - 1.3, top + half - 0.6), (cx - half + 1.3, top + half - 0.6))
    inner_shaft = rect(cx - 1.0, top + half - 0.8, cx + 1.0, bottom)
    p.fill(union(inner_head, inner_shaft), grad(hi, mid, cx - 2.4, 0, cx - 0.4, 0))


def arrow_down(p, cx, colour, top=0.8, tip=11.4, half=4.6):
    hi, mid, lo = colour + "_hi", colour, colour + "_lo"
    head = poly((cx, tip), (cx + half, tip - half), (cx - half, tip - half))
    shaft = rect(cx - 1.8, top, cx + 1.8, tip - half + 0.3)
    p.fill(union(head, shaft), grad(colour + "_edge", lo, cx - half, top, cx + half, tip))
    inner_head = poly((cx, tip - 1.2), (cx + half - 1.3, tip - half + 0.6), (cx - half + 1.3, tip - half + 0.6))
    inner_shaft = rect(cx - 1.0, top + 0.7, cx + 1.0, tip - half + 0.8)
    p.fill(union(inner_head, inner_shaft), grad(hi, mid, cx - 2.4, 0, cx - 0.4, 0))


def arrow_right(p, y, x0, tip, colour, half=3.6):
    hi, mid, lo = colour + "_hi", colour, colour + "_lo"
    head = poly((tip, y), (tip - half, y - half), (tip - half, y + half))
    shaft = rect(x0, y - 1.5, tip - half + 0.3, y + 1.5)
    p.fill(union(head, shaft), grad(colour + "_edge", lo, x0, y - half, tip, y + half))
    inner_head = poly((tip - 1.2, y), (tip - half + 0.6, y - half + 1.3), (tip - half + 0.6, y + half - 1.3))
    inner_shaft = rect(x0 + 0.7, y - 0.8, tip - half + 0.8, y + 0.8)
    p.fill(union(inner_head, inner_shaft), grad(hi, mid, 0, y - 2.4, 0, y - 0.4))


def chain_link(p, cx, cy):
    a = -math.pi / 4
    d = 1.25
    links = [(cx - d, cy + d), (cx + d, cy - d)]
    for (x, y) in links:
        p.fill(ring(x, y, 2.9, 1.9, 0.95, a), grad("metal_hi", "metal_lo", x - 2, y - 2, x + 2, y + 2))
    # The lower link passes over the upper one on its right, so the two hang together.
    x, y = links[0]
    p.fill(minus(ring(x, y, 2.9, 1.9, 0.95, a), rect(0, 0, cx + 0.3, 16)),
           grad("metal_hi", "metal_lo", x - 2, y - 2, x + 2, y + 2))


def page(p, x0, y0, x1, y1, fold=2.6):
    outline = poly((x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1))
    p.fill(outline, solid("paper_edge"))
    inner = poly((x0 + 0.8, y0 + 0.8), (x1 - fold - 0.3, y0 + 0.8), (x1 - 0.8, y0 + fold + 0.3),
                 (x1 - 0.8, y1 - 0.8), (x0 + 0.8, y1 - 0.8))
    p.fill(inner, grad("paper_hi", "paper_lo", x0, y0, x1, y1))
    p.fill(poly((x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)), solid("fold"))


def text_lines(p, x0, x1, ys):
    for k, y in enumerate(ys):
        p.fill(rect(x0, y - 0.45, x1 - (k % 2) * 1.6, y + 0.45), solid("text"))


def xref_cross(p, x0=1.0, y0=9.8, s=5.0):
    halo = union(seg(x0, y0, x0 + s, y0 + s, 3.2), seg(x0 + s, y0, x0, y0 + s, 3.2))
    p.clear(halo)
    p.fill(union(seg(x0 + 0.6, y0 + 0.6, x0 + s - 0.6, y0 + s - 0.6, 1.6),
                 seg(x0 + s - 0.6, y0 + 0.6, x0 + 0.6, y0 + s - 0.6, 1.6)),
           grad("ink", "ink_soft", x0 + 1.5, y0 + 1.5, x0 + s + 2, y0 + s + 2))


def form(p, x0, y0, x1, y1):
    p.fill(rect(x0, y0, x1, y1), solid("paper_edge"))
    p.fill(rect(x0 + 0.8, y0 + 0.8, x1 - 0.8, y1 - 0.8), grad("paper_hi", "paper_lo", x0, y0, x1, y1))
    p.fill(rect(x0 + 0.8, y0 + 0.8, x1 - 0.8, y0 + 2.4), grad("form_bar", "db_lo", x0, 0, x1, 0))
    y = y0 + 3.6
    while y < y1 - 1.4:
        p.fill(rect(x0 + 1.8, y - 0.4, x1 - 1.8, y + 0.4), solid("text"))
        y += 2.0


def database(p, x0, x1, top, bottom):
    cx, rx, ry = (x0 + x1) / 2, (x1 - x0) / 2, 1.6
    body = union(rect(x0, top, x1, bottom), ellipse(cx, bottom, rx, ry), ellipse(cx, top, rx, ry))
    p.fill(body, solid("db_edge"))
    inner = union(rect(x0 + 0.7, top, x1 - 0.7, bottom), ellipse(cx, bottom, rx - 0.7, ry - 0.6))
    p.fill(inner, grad("db_hi", "db_lo", x0, 0, x1, 0))
    for y in (top + (bottom - top) / 3, top + 2 * (bottom - top) / 3):
        p.fill(minus(ellipse(cx, y, rx - 0.7, ry - 0.4), ellipse(cx, y - 0.55, rx - 0.7, ry - 0.4)),
               solid("db_edge"))
    p.fill(ellipse(cx, top + 0.2, rx - 0.3, ry + 0.1), solid("db_edge"))
    p.fill(ellipse(cx, top, rx - 0.8, ry - 0.6), grad("db_top", "db_hi", x0, top, x1, top))


# ---------------------------------------------------------------- pictures

def draw_lock(p, cx=8.0):
    tray_back(p)
    arrow_up(p, cx, "red")
    tray_front(p)


def draw_unlock(p, cx=8.0):
    tray_back(p)
    arrow_down(p, cx, "green")
    tray_front(p)


def draw_autolock(p):
    draw_lock(p, cx=6.0)
    bolt = ((12.6, 0.6), (9.4, 5.2), (11.4, 5.2), (9.6, 9.0), (14.4, 3.6), (12.2, 3.6), (14.2, 0.6))
    p.fill(stroke(bolt, 1.0), solid("bolt_edge"))
    p.fill(poly(*bolt), grad("bolt_hi", "bolt_lo", 10, 1, 13, 8))


def draw_lockxref(p):
    draw_lock(p, cx=5.8)
    chain_link(p, 11.2, 4.9)


def draw_unlockxref(p):
    draw_unlock(p, cx=5.8)
    chain_link(p, 11.2, 4.9)


def draw_document_arrow(p, sign):
    page(p, 3.2, 0.6, 12.8, 13.8)
    sign(p)
    arrow_down(p, 11.2, "green", top=5.4, tip=15.0, half=3.6)
    xref_cross(p)


def draw_getlatestxrefs(p):
    draw_document_arrow(p, lambda q: text_lines(q, 4.8, 10.4, (3.4, 5.4, 7.4, 9.4)))


def draw_getxrefver(p):
    def number_sign(q):
        s = solid("sign")
        q.fill(union(seg(6.6, 2.2, 5.8, 9.0, 1.1), seg(9.0, 2.2, 8.2, 9.0, 1.1),
                     seg(4.6, 4.4, 10.2, 4.4, 1.1), seg(4.4, 6.9, 10.0, 6.9, 1.1)), s)
    draw_document_arrow(p, number_sign)


def draw_properties(p):
    page(p, 2.6, 0.6, 12.6, 15.4)
    text_lines(p, 4.2, 10.8, (3.6, 5.6, 7.6))
    check = [(5.2, 10.6), (7.8, 13.2), (14.2, 6.4)]
    p.clear(stroke(check, 3.6, closed=False))
    p.fill(stroke(check, 2.4, closed=False), grad("blue", "blue_lo", 5, 8, 13, 13))


def draw_settings(p):
    cx, cy = 8.0, 8.0
    teeth = []
    for k in range(8):
        a = k * math.pi / 4 + math.pi / 8
        teeth.append(seg(cx + 4.0 * math.cos(a), cy + 4.0 * math.sin(a),
                         cx + 6.2 * math.cos(a), cy + 6.2 * math.sin(a), 2.5))
    gear = minus(union(circle(cx, cy, 5.0), *teeth), circle(cx, cy, 2.1))
    p.fill(gear, grad("ink", "ink_soft", cx - 2, cy - 2, cx + 8, cy + 8))


def draw_editxref(p):
    tip = (6.8, 11.6)
    d = (1 / math.sqrt(2), -1 / math.sqrt(2))
    n = (-d[1], d[0])
    w = 1.8

    def at(t, s):
        return (tip[0] + d[0] * t + n[0] * s, tip[1] + d[1] * t + n[1] * s)
    p.fill(poly(at(0, 0), at(3.0, w), at(3.0, -w)), grad("wood", "wood_lo", *at(2, w), *at(2, -w)))
    p.fill(poly(at(0, 0), at(1.6, 0.95), at(1.6, -0.95)), solid("graphite"))
    p.fill(poly(at(3.0, w), at(8.4, w), at(8.4, -w), at(3.0, -w)),
           grad("pencil_edge", "pencil_edge_lo", *at(5.7, w), *at(5.7, -w)))
    p.fill(poly(at(3.0, w - 0.7), at(8.4, w - 0.7), at(8.4, -w + 0.7), at(3.0, -w + 0.7)),
           grad("pencil_hi", "pencil_lo", *at(5.7, w), *at(5.7, -w)))
    p.fill(poly(at(3.0, 0.35), at(8.4, 0.35), at(8.4, -0.35), at(3.0, -0.35)),
           grad("pencil_hi", "pencil_lo", *at(3.0, 0), *at(8.4, 0)))
    p.fill(poly(at(8.4, w), at(9.4, w), at(9.4, -w), at(8.4, -w)),
           grad("ferrule_hi", "ferrule_lo", *at(9, w), *at(9, -w)))
    p.fill(poly(at(9.4, w), at(10.6, w), at(10.6, -w), at(9.4, -w)),
           grad("eraser", "eraser_lo", *at(10.0, w), *at(10.0, -w)))
    xref_cross(p)


def draw_update(p, forms=2):
    database(p, 0.6, 6.8, 2.9, 12.2)
    if forms == 2:
        form(p, 7.6, 0.8, 13.4, 9.6)
        form(p, 9.4, 4.2, 15.0, 14.8)
    else:
        form(p, 8.6, 2.0, 15.0, 14.6)
    arrow_right(p, 9.2, 4.0, 12.4, "green")


def draw_xrefmon(p):
    cx, cy, r = 8.2, 6.0, 4.9
    p.fill(seg(11.2, 9.0, 14.0, 11.8, 2.8), grad("handle_hi", "handle_lo", 11, 9, 14.5, 12.5))
    p.fill(circle(cx, cy, r - 1.0), grad("glass_hi", "glass_lo", cx - 3, cy - 3, cx + 3, cy + 3))
    p.fill(ring(cx, cy, r, r, 1.3), solid("ink"))
    xref_cross(p)


DRAW = {
    "IDB_TB_AUTOLOCK": draw_autolock,
    "IDB_TB_EDITXREF": draw_editxref,
    "IDB_TB_GETLATESTXREFS": draw_getlatestxrefs,
    "IDB_TB_GETXREFVER": draw_getxrefver,
    "IDB_TB_LOCK": draw_lock,
    "IDB_TB_LOCKXREF": draw_lockxref,
    "IDB_TB_PROPERTIES": draw_properties,
    "IDB_TB_SETTINGS": draw_settings,
    "IDB_TB_UNLOCK": draw_unlock,
    "IDB_TB_UNLOCKXREF": draw_unlockxref,
    "IDB_TB_UPDATE": draw_update,
    "IDB_TB_UPDATECUR": lambda p: draw_update(p, forms=1),
    "IDB_TB_XREFMON": draw_xrefmon,
}


# ---------------------------------------------------------------- colour reduction

def reduce_colours(pixels, t, target):
    """Gives every drawn pixel one of exactly target - 1 colours (the background
    is the last one). Returns per pixel a colour or None for the background."""
    bg = C["bg"][t]
    pinned = {C[name][t] for name in PINNED}
    # Start from the rounded colours; a drawn pixel never takes the background colour.
    cols = []
    for px in pixels:
        if px is None:
            cols.append(None)
            continue
        c = tuple(int(round(v)) for v in px[1])
        if c == bg:
            c = tuple(min(255, v + 1) for v in c)
        cols.append(c)
    clusters = {}
    for i, c in enumerate(cols):
        if c is not None:
            clusters.setdefault(c, []).append(i)
    # Each cluster: [centre, members, pinned]
    cl = [[c, m, c in pinned] for c, m in clusters.items()]
    want = target - 1

    def cost(a, b):
        if a[2] and b[2]:
            return float("inf")
        na, nb = len(a[1]), len(b[1])
        d = sum((a[0][k] - b[0][k]) ** 2 for k in range(3))
        return d * na * nb / (na + nb)

    while len(cl) > want:
        best = None
        for i in range(len(cl)):
            for j in range(i + 1, len(cl)):
                c = cost(cl[i], cl[j])
                if best is None or c < best[0]:
                    best = (c, i, j)
        _, i, j = best
        a, b = cl[i], cl[j]
        if a[2]:
            centre = a[0]
        elif b[2]:
            centre = b[0]
        else:
            na, nb = len(a[1]), len(b[1])
            centre = tuple((a[0][k] * na + b[0][k] * nb) / (na + nb) for k in range(3))
        cl[i] = [centre, a[1] + b[1], a[2] or b[2]]
        del cl[j]

    splits = 0
    while len(cl) < want:
        # Too few colours: the largest unpinned cluster gives its most distinct
        # half a slightly lighter shade.
        cand = [c for c in cl if not c[2] and len(c[1]) > 1] or [c for c in cl if len(c[1]) > 1]
        big = max(cand, key=lambda c: len(c[1]))
        members = sorted(big[1], key=lambda i: sum(pixels[i][1]))
        half = len(members) // 2
        big[1] = members[:half]
        shade = tuple(min(255, int(round(v)) + 6) for v in big[0])
        cl.append([shade, members[half:], False])
        splits += 1

    out = [None] * len(pixels)
    used = set()
    for centre, members, _ in cl:
        c = tuple(int(round(v)) for v in centre)
        while c in used or c == bg:
            c = (c[0], c[1], (c[2] + 1) % 256)
        used.add(c)
        for i in members:
            out[i] = c
    return out, splits


KEYS = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
        "!$%&*+-/:;<=>?@[]^_{|}~()',\"`\\")


def pair_up(dark, light):
    """Joins the two themes' colours per pixel into palette keys, merging rare
    pairs into close ones while there are more pairs than keys."""
    pairs = list(zip(dark, light))
    while True:
        counts = {}
        for pr in pairs:
            if pr[0] is not None:
                counts[pr] = counts.get(pr, 0) + 1
        if len(counts) <= len(KEYS):
            return pairs
        dark_use, light_use = {}, {}
        for (d, l), n in counts.items():
            dark_use[d] = dark_use.get(d, 0) + n
            light_use[l] = light_use.get(l, 0) + n
        best = None
        for (d, l), n in counts.items():
            for (d2, l2) in counts:
                if (d2, l2) == (d, l):
                    continue
                if d2 == d and light_use[l] > n:
                    cost = sum((l[k] - l2[k]) ** 2 for k in range(3)) * n
                elif l2 == l and dark_use[d] > n:
                    cost = sum((d[k] - d2[k]) ** 2 for k in range(3)) * n
                else:
                    continue
                if best is None or cost < best[0]:
                    best = (cost, (d, l), (d2, l2))
        if best is None:
            raise SystemExit("cannot fit the palette into %d keys" % len(KEYS))
        _, old, new = best
        pairs = [new if pr == old else pr for pr in pairs]


def hx(c):
    return "%02X%02X%02X" % c


def render(name):
    p = Picture()
    DRAW[name](p)
    themed = []
    for t, target in enumerate(TARGETS[name]):
        cols, splits = reduce_colours(p.pixels(t), t, target)
        if splits:
            print("%s: %s theme needed %d extra shades" % (name, THEMES[t], splits), file=sys.stderr)
        themed.append(cols)
    pairs = pair_up(*themed)
    keys = {}
    order = []
    for pr in pairs:
        if pr[0] is not None and pr not in keys:
            keys[pr] = KEYS[len(keys)]
            order.append(pr)
    lines = ["# " + CAPTIONS[name], "name " + name, "",
             "#   key  dark    light", "palette",
             "    .    %s  %s" % (hx(C["bg"][0]), hx(C["bg"][1]))]
    for pr in order:
        lines.append("    %s    %s  %s" % (keys[pr], hx(pr[0]), hx(pr[1])))
    lines += ["", "pixels"]
    for y in range(SIZE):
        lines.append("    " + "".join("." if pairs[y * SIZE + x][0] is None else keys[pairs[y * SIZE + x]]
                                      for x in range(SIZE)))
    path = os.path.join(IMAGES, name + ".txt")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %s (%d keys)" % (path, len(order) + 1))


def main(argv):
    names = argv or sorted(DRAW)
    os.makedirs(IMAGES, exist_ok=True)
    for name in names:
        render(name)


if __name__ == "__main__":
    main(sys.argv[1:])
