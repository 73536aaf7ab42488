#!/usr/bin/env python3
"""Writes the sample textures of this folder (and one BMP) with recognisable pictures.

    python3 samples/generate.py [OUTDIR]

Layouts: 5-6-5-0, 5-5-5-1, 4-4-4-4; version 1, and version 0 with and without the extra block.
Only the standard library is used, so the samples can be rebuilt anywhere.
"""
import os
import struct
import sys

# A 5 x 7 font for the marks drawn on the samples.
FONT = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def text_mask(text, width, height, x0, y0, scale):
    """Set of (x, y) covered by `text` drawn at (x0, y0), each font dot scale x scale pixels."""
    dots = set()
    for i, ch in enumerate(text):
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, c in enumerate(row):
                if c != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        x = x0 + (i * 6 + gx) * scale + dx
                        y = y0 + gy * scale + dy
                        if 0 <= x < width and 0 <= y < height:
                            dots.add((x, y))
    return dots


def pack(r, g, b, a, bits):
    """Packs 8-bit channels into a word with counts bits = (R, G, B, A): blue lowest."""
    rb, gb, bb, ab = bits
    word = b >> (8 - bb)
    word |= (g >> (8 - gb)) << bb
    word |= (r >> (8 - rb)) << (bb + gb)
    if ab:
        word |= (a >> (8 - ab)) << (bb + gb + rb)
    return word


def picture(kind, width, height, label):
    """Rows of (r, g, b, a) for one of the sample pictures."""
    marks = text_mask(label, width, height, 6, 6, 2)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if kind == "gradient":
                r = x * 255 // max(1, width - 1)
                g = y * 255 // max(1, height - 1)
                b = 255 - (x + y) * 255 // max(1, width + height - 2)
                a = 255
            elif kind == "grid":
                on_line = x % 16 == 0 or y % 16 == 0
                cell = (x // 16 + y // 16) % 2
                r, g, b = (255, 255, 255) if on_line else ((40, 90, 200) if cell else (230, 160, 30))
                a = 0 if (x // 32 + y // 32) % 2 else 255
            else:  # rings
                cx, cy = width / 2, height / 2
                d = int(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5)
                band = (d // 8) % 3
                r, g, b = [(220, 40, 40), (40, 200, 60), (50, 80, 230)][band]
                a = min(255, d * 4)
            if (x, y) in marks:
                r, g, b, a = 0, 0, 0, 255
            row.append((r, g, b, a))
        rows.append(row)
    return rows


def texture_bytes(rows, bits, version, extra):
    height = len(rows)
    width = len(rows[0]) if rows else 0
    out = bytearray(struct.pack("<Iii", version, width, height))
    if version == 0:
        out += struct.pack("<I", 1 if extra else 0)
        if extra:
            out += bytes((i * 7) & 0xFF for i in range(width * height + 1024))
    out += struct.pack("<iiii", *bits)
    for row in rows:
        for r, g, b, a in row:
            out += struct.pack("<H", pack(r, g, b, a, bits))
    return bytes(out)


def bmp_bytes(rows):
    height = len(rows)
    width = len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b, _ in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


SAMPLES = [
    # name, picture, width, height, (R, G, B, A), version, extra block, label
    ("gradient-565.tqx", "gradient", 160, 96, (5, 6, 5, 0), 1, False, "TQX 565"),
    ("grid-5551.tqx", "grid", 128, 128, (5, 5, 5, 1), 1, False, "5-5-5-1"),
    ("rings-4444.tqx", "rings", 128, 96, (4, 4, 4, 4), 1, False, "4444"),
    ("v0-plain-565.tqx", "grid", 96, 64, (5, 6, 5, 0), 0, False, "V0"),
    ("v0-extra-565.tqx", "rings", 96, 64, (5, 6, 5, 0), 0, True, "V0 X"),
]


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(outdir, exist_ok=True)
    for name, kind, width, height, bits, version, extra, label in SAMPLES:
        data = texture_bytes(picture(kind, width, height, label), bits, version, extra)
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
    with open(os.path.join(outdir, "reference-24.bmp"), "wb") as f:
        f.write(bmp_bytes(picture("gradient", 160, 96, "TQX 565")))


if __name__ == "__main__":
    main()
