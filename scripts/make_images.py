#!/usr/bin/env python3
"""Draws the two PNG images of the interface: the splash logo and the title-bar logo (also
the notification-area icon). Both show the same invented mark, a prism splitting a beam. The
program's square icons for the desktop's icon theme, 64 and 128 pixels, are the splash logo
made smaller.

Run from anywhere: python3 scripts/make_images.py [image folder, default qml/image]
[icon folder, default app/install/icons]. Only the standard library is used; the output is the
same on every run.
"""
import math
import os
import struct
import sys
import zlib

RED = (0xff, 0x0d, 0x58)
WHITE = (0xff, 0xff, 0xff)
DARK = (0x23, 0x23, 0x26)


def inside_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1 = side((px, py), a, b)
    d2 = side((px, py), b, c)
    d3 = side((px, py), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def near_segment(px, py, a, b, half_width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy) <= half_width


def mark(u, v):
    """Colour of the mark at (u, v) in unit coordinates (0..1), or None for transparent."""
    outer = ((0.5, 0.08), (0.94, 0.86), (0.06, 0.86))
    inner = ((0.5, 0.30), (0.77, 0.76), (0.23, 0.76))
    # The beam enters from the left, the spectrum leaves to the right.
    if near_segment(u, v, (0.0, 0.60), (0.40, 0.50), 0.028) and not inside_triangle(u, v, *inner):
        return WHITE
    if inside_triangle(u, v, *outer) and not inside_triangle(u, v, *inner):
        return RED
    if inside_triangle(u, v, *inner):
        if near_segment(u, v, (0.40, 0.50), (0.62, 0.58), 0.022):
            return WHITE
        return DARK
    for end, width in (((1.0, 0.52), 0.02), ((1.0, 0.64), 0.02), ((1.0, 0.76), 0.02)):
        if u > 0.70 and near_segment(u, v, (0.66, 0.60), end, width):
            return RED if end[1] != 0.64 else WHITE
    return None


def render(width, height, samples=4):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / width
                    v = (y + (sy + 0.5) / samples) / height
                    c = mark(u, v)
                    if c:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = samples * samples
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def downscaled(rows, size, target):
    """A square RGBA picture of size pixels (rows of bytes) at target pixels, each new pixel the
    average of the area it covers, the colours weighted by their opacity."""
    scale = size / target
    out = []
    for ty in range(target):
        row = bytearray()
        y0, y1 = ty * scale, (ty + 1) * scale
        for tx in range(target):
            x0, x1 = tx * scale, (tx + 1) * scale
            r = g = b = a = 0.0
            for y in range(int(y0), min(size, math.ceil(y1))):
                wy = min(y1, y + 1) - max(y0, y)
                src = rows[y]
                for x in range(int(x0), min(size, math.ceil(x1))):
                    w = wy * (min(x1, x + 1) - max(x0, x))
                    alpha = src[4 * x + 3] * w
                    r += src[4 * x] * alpha
                    g += src[4 * x + 1] * alpha
                    b += src[4 * x + 2] * alpha
                    a += alpha
            area = scale * scale
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a / area)))
            else:
                row += bytes(4)
        out.append(bytes(row))
    return out


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "qml", "image")
    os.makedirs(out, exist_ok=True)
    # Twice the shown size (100 x 100 and 15 x 14), so they stay sharp on scaled screens;
    # the title-bar logo also serves as the tray icon, where 64 pixels are asked for.
    for name, w, h in (("splashscreen_logo.png", 200, 200), ("tittlebar_torviklogo.png", 64, 60)):
        write_png(os.path.join(out, name), w, h, render(w, h))
    icons = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "app", "install", "icons")
    os.makedirs(icons, exist_ok=True)
    art = render(200, 200)
    for size in (64, 128):
        write_png(os.path.join(icons, "prismlane-%d.png" % size), size, size, downscaled(art, 200, size))


if __name__ == "__main__":
    main()
