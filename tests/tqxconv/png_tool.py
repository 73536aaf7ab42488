#!/usr/bin/env python3
"""PNG fixtures and checks for the tqxconv tests, through Pillow.

usage: png_tool.py write PNG MODE WIDTH HEIGHT RAW   make a PNG of raw MODE pixels (RGB, RGBA, L)
       png_tool.py claim PNG WIDTH HEIGHT            a tiny PNG whose header claims that size
       png_tool.py interlaced PNG WIDTH HEIGHT       an interlaced 2-bit grey PNG, all black, made
                                                     a pass at a time (no picture held)
       png_tool.py check PNG EXPECTED WIDTH HEIGHT [MODE]
                                                     the PNG must be an 8-bit RGB (or MODE: RGBA)
                                                     picture of exactly EXPECTED's bytes
Prints what is wrong and exits 1 on any difference.
"""
import struct
import sys
import zlib

from PIL import Image

from pixels import compare


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write(png, mode, width, height, raw):
    with open(raw, "rb") as f:
        Image.frombytes(mode, (int(width), int(height)), f.read()).save(png, "PNG")
    return 0


def claim(png, width, height):
    header = struct.pack(">IIBBBBB", int(width), int(height), 8, 2, 0, 0, 0)
    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
    return 0


def interlaced(png, width, height):
    width, height = int(width), int(height)
    # Adam7's passes: first column and row, column and row steps.
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    deflate = zlib.compressobj(9)
    data = []
    for x0, y0, dx, dy in passes:
        columns = max(0, (width - x0 + dx - 1) // dx)
        rows = max(0, (height - y0 + dy - 1) // dy)
        if columns and rows:
            data.append(deflate.compress(bytes(1 + (2 * columns + 7) // 8) * rows))
    data.append(deflate.flush())
    header = struct.pack(">IIBBBBB", width, height, 2, 0, 0, 0, 1)
    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"".join(data)) +
                chunk(b"IEND", b""))
    return 0


def check(png, expected_path, width, height, mode="RGB"):
    width, height = int(width), int(height)
    with Image.open(png) as image:
        if image.format != "PNG" or image.mode != mode or image.size != (width, height):
            print(f"{png}: Pillow sees {image.format} {image.mode} {image.size}, "
                  f"wanted PNG {mode} {(width, height)}")
            return 1
        got = image.tobytes()
    with open(expected_path, "rb") as f:
        want = f.read()
    return compare(png, got, want, width, len(mode))


if __name__ == "__main__":
    commands = {"write": write, "claim": claim, "interlaced": interlaced, "check": check}
    sys.exit(commands[sys.argv[1]](*sys.argv[2:]))
