#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_bmp into corpus/bmp/: small BMP files of every bit count the
headers can state (1, 2, 4, 8, 16, 24, 32, 64), compressed and not (RLE with deltas, cut-off
streams), bottom-up and top-down, with the header sizes in use (OS/2 ones too), masks of every
width, and a few damaged or refused ones. Each file is written field by field."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "bmp")


def pixel_rows(width, height, bits, value):
    row_bytes = (width * bits + 31) // 32 * 4
    rows = b""
    for y in range(height):
        row = bytearray(row_bytes)
        for i in range((width * bits + 7) // 8):
            row[i] = value(i, y) & 0xFF
        rows += bytes(row)
    return rows


def palette_of(count):
    return b"".join(struct.pack("<BBBB", i * 37 & 0xFF, i * 71 & 0xFF, i * 13 & 0xFF, 0)
                    for i in range(count))


def bmp(width, height, bits, compression=0, header_size=40, masks=(), palette=None, rows=None,
        top_down=False):
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1,
                           bits, compression, 0, 2835, 2835, 0, 0)
        info += b"".join(struct.pack("<I", m) for m in masks[:(header_size - 40) // 4])
        info = (info + bytes(max(0, header_size - len(info))))[:header_size]
    extra = b""
    if header_size == 40:
        extra = b"".join(struct.pack("<I", m) for m in masks)
    if palette is None and bits <= 8:
        palette = b"".join(struct.pack("<BBBB", i * 37 & 0xFF, i * 71 & 0xFF, i * 13 & 0xFF, 0)
                           for i in range(1 << bits))
    extra += palette or b""
    if rows is None:
        rows = pixel_rows(width, height, bits, lambda i, y: i * 29 + y * 53)
    offset = 14 + len(info) + len(extra)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + extra + rows


def main():
    os.makedirs(OUT, exist_ok=True)
    # Runs, end of line, an absolute run (padded to a word), end of bitmap.
    rle8 = bytes([3, 1, 2, 5, 0, 0, 0, 3, 7, 8, 9, 0, 2, 4, 0, 1])
    rle4 = bytes([4, 0x12, 0, 0, 4, 0x34, 0, 1])
    # A delta over a row and along one, then a stream cut off in a literal run.
    rle8_delta = bytes([2, 9, 0, 2, 1, 1, 3, 4, 0, 0, 0, 5, 1, 2])
    rle4_odd = bytes([0, 5, 0x12, 0x34, 0x50, 0, 2, 0x67, 0, 0, 7, 0x89, 0, 1])
    files = {
        "1bit-5x3.bmp": bmp(5, 3, 1),
        "4bit-5x3.bmp": bmp(5, 3, 4),
        "4bit-rle-4x2.bmp": bmp(4, 2, 4, compression=2, rows=rle4),
        "8bit-5x3.bmp": bmp(5, 3, 8),
        "8bit-rle-5x2.bmp": bmp(5, 2, 8, compression=1, rows=rle8),
        "16bit-555-5x3.bmp": bmp(5, 3, 16),
        "16bit-565-bitfields-5x3.bmp": bmp(5, 3, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F)),
        "24bit-5x3.bmp": bmp(5, 3, 24),
        "24bit-top-down-5x3.bmp": bmp(5, 3, 24, top_down=True),
        "24bit-os2-core-3x2.bmp": bmp(3, 2, 24, header_size=12),
        "32bit-bgrx-4x3.bmp": bmp(4, 3, 32),
        "32bit-bitfields-4x3.bmp": bmp(4, 3, 32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF)),
        "32bit-alphabitfields-4x2.bmp": bmp(4, 2, 32, compression=6,
                                            masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
        "32bit-v5-rgba-top-down-3x3.bmp": bmp(3, 3, 32, compression=3, header_size=124,
                                              masks=(0xFF, 0xFF00, 0xFF0000, 0xFF000000),
                                              top_down=True),
        "32bit-v4-10bit-masks-2x2.bmp": bmp(2, 2, 32, compression=3, header_size=108,
                                            masks=(0x3FF00000, 0xFFC00, 0x3FF, 0)),
        "2bit-7x3.bmp": bmp(7, 3, 2),
        "8bit-short-palette-5x3.bmp": bmp(5, 3, 8, palette=palette_of(5)),
        "8bit-os2-64-5x3.bmp": bmp(5, 3, 8, header_size=64),
        "24bit-os2-16-3x2.bmp": bmp(3, 2, 24, header_size=16),
        "8bit-rle-delta-cut-6x4.bmp": bmp(6, 4, 8, compression=1, rows=rle8_delta),
        "4bit-rle-odd-literal-7x2.bmp": bmp(7, 2, 4, compression=2, rows=rle4_odd),
        "16bit-v5-4444-4x2.bmp": bmp(4, 2, 16, compression=3, header_size=124,
                                     masks=(0xF00, 0xF0, 0xF, 0xF000)),
        "32bit-v3-101010-2-3x2.bmp": bmp(3, 2, 32, compression=3, header_size=56,
                                         masks=(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)),
        "1bit-os2-huffman-8x2.bmp": bmp(8, 2, 1, compression=3, header_size=64),
        "64bit-2x2.bmp": bmp(2, 2, 64),
        "png-inside-2x2.bmp": bmp(2, 2, 32, compression=5),
        "24bit-truncated-5x3.bmp": bmp(5, 3, 24)[:-7],
        "24bit-claims-65535x65535.bmp": bmp(5, 3, 24)[:18] + struct.pack("<ii", 65535, 65535) +
                                        bmp(5, 3, 24)[26:],
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
