#!/usr/bin/env python3
"""Checks a BMP written by tqxconv against the pixels it should hold.

usage: check_bmp.py BMP EXPECTED WIDTH HEIGHT

EXPECTED holds WIDTH * HEIGHT pixels as red-green-blue bytes, top row first. The file must be a
24-bit uncompressed BMP with a 40-byte info header, and Pillow must read back exactly those pixels.
Prints what differs and exits 1 on any difference.
"""
import struct
import sys

from PIL import Image

from pixels import compare


def main():
    bmp, expected_path, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    with open(bmp, "rb") as f:
        raw = f.read()
    problems = []
    if raw[:2] != b"BM":
        problems.append("no BM signature")
    info_size, w, h, planes, bpp, compression = struct.unpack_from("<IiiHHI", raw, 14)
    row = (width * 3 + 3) & ~3
    if (info_size, w, h, planes, bpp, compression) != (40, width, height, 1, 24, 0):
        problems.append(f"header {info_size, w, h, planes, bpp, compression}, "
                        f"wanted {(40, width, height, 1, 24, 0)}")
    if len(raw) != 54 + row * height or struct.unpack_from("<I", raw, 2)[0] != len(raw):
        problems.append(f"file is {len(raw)} bytes, wanted {54 + row * height}")
    if problems:
        print(f"{bmp}: " + "; ".join(problems))
        return 1

    with Image.open(bmp) as image:
        if image.format != "BMP" or image.size != (width, height):
            print(f"{bmp}: Pillow sees {image.format} {image.size}")
            return 1
        got = image.convert("RGB").tobytes()
    with open(expected_path, "rb") as f:
        want = f.read()
    return compare(bmp, got, want, width)


if __name__ == "__main__":
    sys.exit(main())
