#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_bmp into corpus/bmp/: small BMP files of every bit count the
headers can state (1, 4, 8, 16, 24, 32), compressed and not, bottom-up and top-down, with the
header sizes in use, and a few damaged ones. Each file is written field by field."""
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


def bmp(width, height, bits, compression=0, header_size=40, masks=(), palette=None, rows=None,
        top_down=False):
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1,
                           bits, compression, 0, 2835, 2835, 0, 0)
        info += b"".join(struct.pack("<I", m) for m in masks[:(header_size - 40) // 4])
        info += bytes(header_size - len(info))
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
        "24bit-truncated-5x3.bmp": bmp(5, 3, 24)[:-7],
        "24bit-claims-65535x65535.bmp": bmp(5, 3, 24)[:18] + struct.pack("<ii", 65535, 65535) +
                                        bmp(5, 3, 24)[26:],
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
