#!/usr/bin/env python3
"""Draws Tesmira's application icon and writes it as a Windows .ico file.

    scripts/make-icon.py OUT.ico [--png DIR]

The icon is a calendar leaf: a white page with a red band at the top, two
binder rings, and the letter "Я" on the page. Every size is rendered from the
same shapes (signed distances in a unit square, supersampled), so the
output is the same on every run and every machine; nothing but the standard
library is used.

Sizes 16, 20, 24, 32 and 48 are stored as 32-bit DIBs (every Windows reads
those), 256 as PNG (Windows Vista and later; it keeps the file small).
--png DIR also saves each size as a PNG, for looking at.
"""

import math
import os
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 48, 256)
SUPERSAMPLE_SMALL = 4  # samples per pixel side up to 48 px
SUPERSAMPLE_LARGE = 2  # at 256 px a pixel is small enough

PAPER = (250, 250, 247)
EDGE = (70, 70, 76)
BAND = (206, 43, 40)
RING = (60, 60, 66)
INK = (40, 40, 48)


# --- shapes: each returns a signed distance (negative inside) -------------------------

def rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    outside = math.hypot(x - cx, y - cy) - radius
    return outside


def segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - half_width


def left_half_ring(x, y, cx, cy, radius, half_width):
    if x > cx:  # the open side continues as the bars' ends
        return min(math.hypot(x - cx, y - (cy - radius)), math.hypot(x - cx, y - (cy + radius))) - half_width
    return abs(math.hypot(x - cx, y - cy) - radius) - half_width


# Page corners and the "Я": stem on the right, bowl top left, leg to the bottom left.
PAGE = (0.10, 0.13, 0.90, 0.93, 0.09)
BAND_BOTTOM = 0.37
STROKE = 0.045
STEM_X = 0.66
GLYPH_TOP, GLYPH_BOTTOM = 0.47, 0.84
BOWL_CX, BOWL_RADIUS = 0.50, 0.085
BOWL_CY = GLYPH_TOP + BOWL_RADIUS


def glyph(x, y):
    waist = GLYPH_TOP + 2 * BOWL_RADIUS
    return min(
        segment(x, y, STEM_X, GLYPH_TOP, STEM_X, GLYPH_BOTTOM, STROKE),
        segment(x, y, BOWL_CX, GLYPH_TOP, STEM_X, GLYPH_TOP, STROKE),
        segment(x, y, BOWL_CX, waist, STEM_X, waist, STROKE),
        left_half_ring(x, y, BOWL_CX, BOWL_CY, BOWL_RADIUS, STROKE),
        segment(x, y, BOWL_CX + 0.02, waist, 0.36, GLYPH_BOTTOM, STROKE),
    )


def ring(x, y):
    return min(segment(x, y, rx, 0.06, rx, 0.21, 0.035) for rx in (0.33, 0.67))


def colour_at(x, y, pixel):
    """Colour and coverage of one sample; `pixel` is one pixel in unit lengths."""
    layers = []  # (colour, distance), painted in order
    page = rounded_rect(x, y, *PAGE)
    edge_width = max(0.03, pixel)  # at least one pixel of frame at 16 px
    layers.append((EDGE, page))
    layers.append((BAND if y < BAND_BOTTOM else PAPER, page + edge_width))
    layers.append((INK, glyph(x, y) if pixel < 0.05 else strokes_small(x, y, pixel)))
    layers.append((RING, ring(x, y)))
    colour, alpha = (0, 0, 0), 0.0
    for layer_colour, distance in layers:
        if distance <= 0:
            colour, alpha = layer_colour, 1.0
    return colour, alpha


def strokes_small(x, y, pixel):
    """At 16 and 20 px a letter turns into a blot: draw two lines of "text"."""
    half = max(STROKE, pixel * 0.6)
    return min(segment(x, y, 0.26, 0.55, 0.74, 0.55, half), segment(x, y, 0.26, 0.74, 0.60, 0.74, half))


def render(size):
    """Rows of (r, g, b, a) tuples, top row first."""
    pixel = 1.0 / size
    samples_per_side = SUPERSAMPLE_SMALL if size <= 48 else SUPERSAMPLE_LARGE
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(samples_per_side):
                for sx in range(samples_per_side):
                    x = (px + (sx + 0.5) / samples_per_side) * pixel
                    y = (py + (sy + 0.5) / samples_per_side) * pixel
                    (cr, cg, cb), ca = colour_at(x, y, pixel)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            samples = samples_per_side * samples_per_side
            if a > 0:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / samples)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


# --- file formats -------------------------------------------------------------------

def png(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(rows):
    """BITMAPINFOHEADER, BGRA rows bottom-up, then an all-clear AND mask."""
    height, width = len(rows), len(rows[0])
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((width + 31) // 32) * 4
    return header + pixels + b"\x00" * (mask_stride * height)


def ico(images):
    """images: list of (size, bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return directory + entries + blobs


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--png"):
        sys.stderr.write("usage: make-icon.py OUT.ico [--png DIR]\n")
        return 2
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(rows) if size >= 256 else dib(rows)))
        if len(argv) == 4:
            os.makedirs(argv[3], exist_ok=True)
            with open(os.path.join(argv[3], "tesmira-%d.png" % size), "wb") as f:
                f.write(png(rows))
    with open(argv[1], "wb") as f:
        f.write(ico(images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
