#!/usr/bin/env python3
"""Writes the placeholder window and shortcut icon: a 512x512 RGBA PNG.

Usage: make_icon.py OUTPUT.png
A rounded square with a vertical violet gradient and a light ring, drawn
without any image library so the build needs only Python.
"""
import struct
import sys
import zlib

SIZE = 512


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def coverage(x, y):
    """Alpha of the rounded square at pixel centre (x, y), antialiased by distance."""
    radius = 96.0
    margin = 16.0
    lo, hi = margin + radius, SIZE - margin - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    return max(0.0, min(1.0, radius - d + 0.5))


def pixel(x, y):
    px, py = x + 0.5, y + 0.5
    a = coverage(px, py)
    if a <= 0.0:
        return (0, 0, 0, 0)
    t = py / SIZE
    r, g, b = 88 + 60 * t, 60 + 20 * t, 170 - 40 * t
    d = ((px - 256) ** 2 + (py - 256) ** 2) ** 0.5
    ring = max(0.0, min(1.0, 24.0 - abs(d - 150.0)))
    r, g, b = (c + (245 - c) * ring for c in (r, g, b))
    return (int(r), int(g), int(b), int(round(255 * a)))


def main():
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            rows.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
