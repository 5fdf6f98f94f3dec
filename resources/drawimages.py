#!/usr/bin/env python3
"""Draws the four embedded images into resources/images/.

Only the standard library (zlib, struct): the machine has no imaging package. The
output is deterministic, so running it again leaves the committed files unchanged.
Usage: drawimages.py [output folder]
"""

import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples with 0..255 channels."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type None
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


def clamp(value):
    return max(0, min(255, int(round(value))))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def over(dst, src, alpha):
    """Source-over of an opaque colour with coverage alpha onto premultiplied-free RGBA."""
    dr, dg, db, da = dst
    sa = alpha
    oa = sa + da * (1 - sa)
    if oa <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mixc = [(s * sa + d * da * (1 - sa)) / oa for s, d in zip(src, (dr, dg, db))]
    return (mixc[0], mixc[1], mixc[2], oa)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def inside_triangle(px, py, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0])

    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def coverage(test, x, y, samples=6):
    """Share of the pixel (x, y) for which test(px, py) holds."""
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if test(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def draw_icon(width, height, layers):
    """layers: (colour, test) pairs painted in order on a transparent canvas."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            pixel = (0.0, 0.0, 0.0, 0.0)
            for colour, test in layers:
                cover = coverage(test, x, y)
                if cover > 0:
                    pixel = over(pixel, colour, cover)
            row.append((clamp(pixel[0]), clamp(pixel[1]), clamp(pixel[2]), clamp(pixel[3] * 255)))
        rows.append(row)
    return rows


def stroke(points, half_width):
    def test(px, py):
        return any(segment_distance(px, py, *points[i], *points[i + 1]) <= half_width
                   for i in range(len(points) - 1))
    return test


def red_cross():
    red = (204, 40, 40)
    return draw_icon(12, 12, [
        (red, stroke([(2.5, 2.5), (9.5, 9.5)], 1.45)),
        (red, stroke([(9.5, 2.5), (2.5, 9.5)], 1.45)),
    ])


def green_tick():
    green = (40, 150, 60)
    return draw_icon(12, 12, [(green, stroke([(1.8, 6.6), (4.6, 9.4), (10.2, 2.6)], 1.4))])


def warning_sign():
    top, left, right = (6.0, 0.2), (0.2, 10.8), (11.8, 10.8)
    inner = ((6.0, 1.6), (1.4, 10.0), (10.6, 10.0))
    ink = (35, 25, 5)
    return draw_icon(12, 11, [
        ((196, 128, 0), lambda px, py: inside_triangle(px, py, top, left, right)),
        ((255, 198, 40), lambda px, py: inside_triangle(px, py, *inner)),
        (ink, stroke([(6.0, 4.4), (6.0, 6.6)], 0.8)),
        (ink, lambda px, py: math.hypot(px - 6.0, py - 8.6) <= 0.85),
    ])


def background():
    """A quiet blue-grey wash: light enough that dark text stays readable anywhere."""
    width, height = 620, 420
    top, bottom = (214, 226, 238), (244, 247, 250)
    wave = (198, 214, 230)
    rows = []
    for y in range(height):
        base = mix(top, bottom, (y / (height - 1)) ** 0.8)
        row = []
        for x in range(width):
            colour = base
            # Two soft swells along the bottom, fading out towards the right.
            crest = 360 + 22 * math.sin(x / 95.0) - 0.05 * x
            if y > crest:
                depth = min(1.0, (y - crest) / 60.0)
                colour = mix(colour, wave, 0.55 * depth * (1 - x / (width * 1.4)))
            crest2 = 385 + 14 * math.sin(x / 70.0 + 1.3)
            if y > crest2:
                colour = mix(colour, bottom, 0.5 * min(1.0, (y - crest2) / 30.0))
            # A faint glow behind the step column.
            glow = math.exp(-(((x - 70) / 120.0) ** 2 + ((y - 150) / 160.0) ** 2))
            colour = mix(colour, (250, 252, 254), 0.35 * glow)
            row.append((clamp(colour[0]), clamp(colour[1]), clamp(colour[2]), 255))
        rows.append(row)
    return width, height, rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "images")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "RedCross_12.png"), 12, 12, red_cross())
    write_png(os.path.join(folder, "GreenTick_12.png"), 12, 12, green_tick())
    write_png(os.path.join(folder, "Warning_12.png"), 12, 11, warning_sign())
    width, height, rows = background()
    write_png(os.path.join(folder, "BKSBackground.png"), width, height, rows)


if __name__ == "__main__":
    main()
