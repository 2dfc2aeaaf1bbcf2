#!/usr/bin/env python3
"""Writes the tiny TrueType fonts the font tests load: one square glyph for "A", an invented
family name and a style. map/ stands for the system's font folders; the other is loaded by
URL. Run from this folder: python3 makefont.py"""
import struct


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def name_table(family, style):
    full = family if style == "Regular" else family + " " + style
    ps = (family + "-" + style).replace(" ", "")
    names = [(1, family), (2, style), (3, ps + ";1.0"), (4, full), (6, ps)]
    records, strings = [], b""
    for plat, enc, lang, coder in ((1, 0, 0, "latin-1"), (3, 1, 0x409, "utf-16-be")):
        for nid, text in names:
            raw = text.encode(coder)
            records.append(struct.pack(">6H", plat, enc, lang, nid, len(raw), len(strings)))
            strings += raw
    header = struct.pack(">3H", 0, len(records), 6 + 12 * len(records))
    return header + b"".join(records) + strings


def cmap_table():
    # Format 4: "A" (0x41) to glyph 1, then the closing 0xFFFF segment.
    ends, starts, deltas = [0x41, 0xFFFF], [0x41, 0xFFFF], [(1 - 0x41) & 0xFFFF, 1]
    seg = len(ends)
    body = struct.pack(">4H", seg * 2, 4, 1, 0)  # segCountX2, searchRange, entrySelector, rangeShift
    body += struct.pack(">%dH" % seg, *ends) + b"\0\0"
    body += struct.pack(">%dH" % seg, *starts) + struct.pack(">%dH" % seg, *deltas)
    body += struct.pack(">%dH" % seg, *([0] * seg))
    sub = struct.pack(">3H", 4, 6 + len(body), 0) + body
    return struct.pack(">2H", 0, 1) + struct.pack(">2HI", 3, 1, 12) + sub


def font(family, style, bold):
    glyph = struct.pack(">h4h", 1, 100, 0, 400, 600)  # one contour and its box
    glyph += struct.pack(">H", 3) + struct.pack(">H", 0) + bytes([1, 1, 1, 1])
    glyph += struct.pack(">4h", 100, 0, 300, 0) + struct.pack(">4h", 0, 600, 0, -600)
    glyph += b"\0" * (-len(glyph) % 4)
    tables = {
        b"cmap": cmap_table(),
        b"glyf": glyph,
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 3, 1000, 0, 0,
                             0, 0, 400, 600, 1 if bold else 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">I3hH3h3h4hhH", 0x10000, 800, -200, 0, 500, 0, 100, 400, 1, 0, 0,
                             0, 0, 0, 0, 0, 2),
        b"hmtx": struct.pack(">4h", 500, 0, 500, 100),
        b"loca": struct.pack(">3H", 0, 0, len(glyph) // 2),
        b"maxp": struct.pack(">I14H", 0x10000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b"name": name_table(family, style),
        b"OS/2": struct.pack(">HhHHH11h10B4I4sHHHhhhHH2IhhHHH", 3, 500, 700 if bold else 400,
                             5, 0, 650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0,
                             2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, b"XTST",
                             0x20 if bold else 0x40, 0x41, 0x41, 800, -200, 0, 800, 200, 1, 0,
                             500, 600, 0, 0x41, 0),
        b"post": struct.pack(">IIhhIIIII", 0x30000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    tags = sorted(tables)
    n = len(tags)
    power = 1 << (n.bit_length() - 1)
    out = struct.pack(">IHHHH", 0x10000, n, power * 16, power.bit_length() - 1, n * 16 - power * 16)
    offset = 12 + 16 * n
    directory, data = b"", b""
    for tag in tags:
        body = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(body), offset + len(data), len(body))
        data += body + b"\0" * (-len(body) % 4)
    whole = bytearray(out + directory + data)
    head = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[: tags.index(b"head")])
    struct.pack_into(">I", whole, head + 8, (0xB1B0AFBA - checksum(bytes(whole))) & 0xFFFFFFFF)
    return bytes(whole)


if __name__ == "__main__":
    for name, family, style, bold in (("map/xtestsans.ttf", "Xtest Sans", "Regular", False),
                                      ("map/xtestsans-bold.ttf", "Xtest Sans", "Bold", True),
                                      ("xtestserif.ttf", "Xtest Serif", "Regular", False)):
        with open(name, "wb") as f:
            f.write(font(family, style, bold))
