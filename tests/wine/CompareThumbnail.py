#!/usr/bin/env python3
"""Compares the thumbnail handler's picture with tqx-thumbnailer's PNG of the same texture, for the
Wine check (.ci/wine-wic.sh):

    CompareThumbnail.py READ.pam THUMBNAIL.png ALPHATYPE

READ.pam: thumb_read.exe's picture (RGB_ALPHA, straight alpha). THUMBNAIL.png: tqx-thumbnailer's
PNG at the same size. ALPHATYPE: the handler's answer, argb or rgb, which must be argb exactly when
the PNG is RGBA. Every pixel's red, green, blue and alpha must be the PNG's (255 for an RGB PNG).
Prints one line and exits 0 only when all are equal.
"""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ComparePictures import read_pam  # noqa: E402


def main():
    pam, png, alpha_type = sys.argv[1:4]
    width, height, rgba = read_pam(pam)
    with Image.open(png) as picture:
        mode = picture.mode
        size = picture.size
        expected = picture.convert("RGBA").tobytes()
    if size != (width, height):
        print(f"FAIL {pam}: {width} x {height}, the PNG {size[0]} x {size[1]}")
        return 1
    if (mode == "RGBA") != (alpha_type == "argb"):
        print(f"FAIL {pam}: alpha type {alpha_type} for a PNG in mode {mode}")
        return 1
    differ = sum(rgba[i:i + 4] != expected[i:i + 4] for i in range(0, len(rgba), 4))
    if differ:
        print(f"FAIL {pam}: {differ} of {width * height} pixels differ from the PNG's")
        return 1
    print(f"ok   {pam}: {width} x {height} {alpha_type}, the PNG's pixels")
    return 0


if __name__ == "__main__":
    sys.exit(main())
