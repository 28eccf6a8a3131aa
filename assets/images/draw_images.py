#!/usr/bin/python3
"""Draws the program's window icon and logo as PNG files.

Usage: draw_images.py build/assets/fonts/DMSans-Bold.ttf assets/images

icon.png: 512 x 512, an ember sun rising behind snowy hills in a rounded
square. logo.png: the same emblem beside the word "Talvenmor" set in DM Sans
Bold, on a transparent canvas with a margin (the program trims it). Only the
standard library and fontTools (for the glyph outlines) are used; the output
is committed, so this runs only when the artwork changes.
"""
import math
import os
import struct
import sys
import zlib

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

BG_TOP = (0x4A, 0x1E, 0x12)
BG_BOTTOM = (0x1C, 0x0F, 0x0C)
EMBER = (0x96, 0x28, 0x14)
ACCENT = (0xF0, 0x6E, 0x04)
GOLD = (0xF7, 0xBE, 0x28)
HILL_FAR = (0x42, 0x27, 0x1F)
HILL_NEAR = (0x26, 0x15, 0x11)
SNOW = (0xFF, 0xF6, 0xEE)
TEXT = (0xFF, 0xF6, 0xEE)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def over(dst, color, alpha):
    """Composites a colour with coverage alpha over an RGBA float pixel."""
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    k = a * (1 - alpha)
    return tuple((c * alpha + d * k) / out_a for c, d in zip(color, (r, g, b))) + (out_a,)


def rounded_square_distance(x, y, size, margin, radius):
    lo, hi = margin + radius, size - margin - radius
    dx = max(lo - x, 0.0, x - hi)
    dy = max(lo - y, 0.0, y - hi)
    if dx > 0 or dy > 0:
        return math.hypot(dx, dy) - radius
    return max(lo - x, x - hi, lo - y, y - hi) - radius


def convex_distance(x, y, points):
    """Signed distance (approximate outside corners) to a convex polygon given clockwise in y-down space."""
    d = -1e9
    n = len(points)
    for i in range(n):
        x0, y0 = points[i]
        x1, y1 = points[(i + 1) % n]
        ex, ey = x1 - x0, y1 - y0
        length = math.hypot(ex, ey)
        # Outward normal for clockwise order with y pointing down.
        d = max(d, ((x - x0) * ey - (y - y0) * ex) / length)
    return d


def emblem_pixel(u, v, s):
    """Colour of the emblem at (u, v) in a 512-unit square, s = pixels per unit (for antialiasing)."""
    aa = 1.0 / s
    cover = clamp(0.5 - rounded_square_distance(u, v, 512, 16, 104) / aa)
    if cover <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    t = clamp((v - 16) / 480)
    px = mix(BG_TOP, BG_BOTTOM, t) + (1.0,)
    # Glow behind the sun.
    d = math.hypot(u - 256, v - 250)
    glow = clamp(1 - d / 230) ** 2 * 0.85
    px = over(px, EMBER, glow)
    # The sun: gold at the top fading to accent orange.
    sun = clamp(0.5 - (d - 128) / aa)
    if sun > 0:
        px = over(px, mix(GOLD, ACCENT, clamp((v - 130) / 240)), sun)
    # Hills: a far one on the left, a near one on the right, each with a snowcap.
    hills = [
        ([(60, 500), (200, 250), (350, 500)], HILL_FAR, 300),
        ([(180, 500), (340, 215), (500, 500)], HILL_NEAR, 272),
    ]
    for points, color, snow_line in hills:
        hill = clamp(0.5 - convex_distance(u, v, points) / aa)
        if hill <= 0:
            continue
        # Snowcap: the hill above a zig-zag snow line.
        wave = 11 * abs(((u / 34) % 1.0) * 2 - 1)
        cap = clamp(0.5 - (v - snow_line - wave) / aa)
        px = over(px, mix(color, SNOW, cap), hill)
    r, g, b, a = px
    return (r, g, b, a * cover)


class FlattenPen(BasePen):
    """Collects glyph outlines as closed polygons, curves split into lines."""

    def __init__(self, glyph_set, transform):
        super().__init__(glyph_set)
        self.transform = transform
        self.polygons = []
        self.current = []

    def _moveTo(self, p):
        self.current = [self.transform(p)]

    def _lineTo(self, p):
        self.current.append(self.transform(p))

    def _curveToOne(self, p1, p2, p3):
        p0 = self._getCurrentPoint()
        for i in range(1, 13):
            t = i / 12
            mt = 1 - t
            x = mt ** 3 * p0[0] + 3 * mt * mt * t * p1[0] + 3 * mt * t * t * p2[0] + t ** 3 * p3[0]
            y = mt ** 3 * p0[1] + 3 * mt * mt * t * p1[1] + 3 * mt * t * t * p2[1] + t ** 3 * p3[1]
            self.current.append(self.transform((x, y)))

    def _qCurveToOne(self, p1, p2):
        p0 = self._getCurrentPoint()
        for i in range(1, 11):
            t = i / 10
            mt = 1 - t
            x = mt * mt * p0[0] + 2 * mt * t * p1[0] + t * t * p2[0]
            y = mt * mt * p0[1] + 2 * mt * t * p1[1] + t * t * p2[1]
            self.current.append(self.transform((x, y)))

    def _closePath(self):
        if len(self.current) > 2:
            self.polygons.append(self.current)
        self.current = []

    _endPath = _closePath


def text_polygons(font_path, text, x, baseline, cap_height_px):
    font = TTFont(font_path)
    glyph_set = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = cap_height_px / font["OS/2"].sCapHeight
    polygons = []
    pen_x = x
    for ch in text:
        name = cmap[ord(ch)]
        origin = pen_x
        pen = FlattenPen(glyph_set, lambda p, o=origin: (o + p[0] * scale, baseline - p[1] * scale))
        glyph_set[name].draw(pen)
        polygons += pen.polygons
        pen_x += glyph_set[name].width * scale
    return polygons, pen_x


def rasterize(polygons, width, height, sub=5):
    """Nonzero-winding coverage per pixel, sub x sub samples."""
    edges = []
    for poly in polygons:
        for i in range(len(poly)):
            (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % len(poly)]
            if y0 != y1:
                edges.append((x0, y0, x1, y1))
    coverage = [0.0] * (width * height)
    weight = 1.0 / (sub * sub)
    for py in range(height):
        for sy in range(sub):
            y = py + (sy + 0.5) / sub
            crossings = []
            for x0, y0, x1, y1 in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    crossings.append((x0 + (y - y0) * (x1 - x0) / (y1 - y0), 1 if y1 > y0 else -1))
            if not crossings:
                continue
            crossings.sort()
            winding = 0
            for (xa, wa), (xb, _) in zip(crossings, crossings[1:]):
                winding += wa
                if winding == 0:
                    continue
                for sx in range(sub):
                    off = (sx + 0.5) / sub
                    start = max(0, math.ceil(xa - off))
                    end = min(width - 1, math.floor(xb - off - 1e-9))
                    row = py * width
                    for px in range(start, end + 1):
                        coverage[row + px] += weight
    return coverage


def write_png(path, width, height, pixels):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r, g, b, a = pixels[y * width + x]
            rows += bytes((int(round(clamp(r / 255) * 255)), int(round(clamp(g / 255) * 255)),
                           int(round(clamp(b / 255) * 255)), int(round(clamp(a) * 255))))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def draw_emblem(pixels, width, left, top, size):
    s = size / 512
    for y in range(size):
        for x in range(size):
            px = emblem_pixel((x + 0.5) / s, (y + 0.5) / s, s)
            if px[3] > 0:
                pixels[(top + y) * width + left + x] = px


def main():
    font_path, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)

    size = 512
    icon = [(0.0, 0.0, 0.0, 0.0)] * (size * size)
    draw_emblem(icon, size, 0, 0, size)
    write_png(os.path.join(out_dir, "icon.png"), size, size, icon)

    # Logo: emblem 300 px tall, wordmark with a 150 px cap height, 40 px transparent margin.
    margin, emblem = 40, 300
    height = emblem + 2 * margin
    baseline = margin + emblem // 2 + 75
    probe, end = text_polygons(font_path, "Talvenmor", 0, baseline, 150)
    text_left = margin + emblem + 56
    polygons, end = text_polygons(font_path, "Talvenmor", text_left, baseline, 150)
    width = int(math.ceil(end)) + margin
    logo = [(0.0, 0.0, 0.0, 0.0)] * (width * height)
    draw_emblem(logo, width, margin, margin, emblem)
    cover = rasterize(polygons, width, height)
    for i, c in enumerate(cover):
        if c > 0:
            logo[i] = over(logo[i], TEXT, clamp(c))
    write_png(os.path.join(out_dir, "logo.png"), width, height, logo)


if __name__ == "__main__":
    main()
