#!/usr/bin/env python3
"""Finds a picture, pixel for pixel, inside a screenshot.

    find-picture.py <screenshot> <picture> [x y]

Prints "x y", the screen position of the picture's top-left pixel, and exits 0 when every pixel of
the picture that fits on the screen is there unchanged; with x y, only that position counts. Exits 1
when the picture is not there."""
import sys

from PIL import Image


def main():
    shot = Image.open(sys.argv[1]).convert("RGB")
    pic = Image.open(sys.argv[2]).convert("RGB")
    sw, sh = shot.size
    pw, ph = pic.size
    srows = [shot.crop((0, y, sw, y + 1)).tobytes() for y in range(sh)]
    prows = [pic.crop((0, y, pw, y + 1)).tobytes() for y in range(ph)]
    wanted = None
    if len(sys.argv) == 5:
        wanted = (int(sys.argv[3]), int(sys.argv[4]))
    for y in range(sh):
        start = 0
        while True:
            i = srows[y].find(prows[0], start)
            if i < 0:
                break
            start = i + 1
            if i % 3:
                continue
            x = i // 3
            if wanted and (x, y) != wanted:
                continue
            rows = min(ph, sh - y)
            if all(srows[y + r][3 * x:3 * (x + pw)] == prows[r] for r in range(rows)):
                print(x, y)
                return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
