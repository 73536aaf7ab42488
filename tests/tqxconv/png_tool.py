#!/usr/bin/env python3
"""PNG fixtures and checks for the tqxconv tests, through Pillow.

usage: png_tool.py write PNG MODE WIDTH HEIGHT RAW   make a PNG of raw MODE pixels (RGB, RGBA, L)
       png_tool.py claim PNG WIDTH HEIGHT            a tiny PNG whose header claims that size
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
    commands = {"write": write, "claim": claim, "check": check}
    sys.exit(commands[sys.argv[1]](*sys.argv[2:]))
