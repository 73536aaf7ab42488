#!/usr/bin/env python3
"""Compares what a WIC client read with what the texture's own tools make of the same file, for the
Wine check of the WIC decoder (.ci/wine-wic.sh):

    ComparePictures.py READ.pam CONVERTED.bmp ALPHA

READ.pam: the client's picture (RGB_ALPHA). CONVERTED.bmp: tqxconv's 24-bit BMP of the texture.
ALPHA: alpha_plane's bytes, one a pixel from the top row. Every pixel's red, green and blue must
be the BMP's and its alpha the plane's. Prints one line and exits 0 only when all are equal.
"""
import struct
import sys


def read_pam(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = {}
    for line in data[:end].decode("ascii").splitlines()[1:-1]:
        key, _, value = line.partition(" ")
        fields[key] = value
    width, height = int(fields["WIDTH"]), int(fields["HEIGHT"])
    if fields.get("DEPTH") != "4" or fields.get("MAXVAL") != "255":
        raise ValueError(f"{path}: not an 8-bit RGB_ALPHA picture")
    pixels = data[end:]
    if len(pixels) != width * height * 4:
        raise ValueError(f"{path}: {len(pixels)} bytes of pixels for {width} x {height}")
    return width, height, pixels


def read_bmp24(path):
    """Width, height and the rows from the top as RGB bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        raise ValueError(f"{path}: {bits} bits a pixel, not 24")
    stride = (width * 3 + 3) & ~3
    rows = range(height - 1, -1, -1) if height > 0 else range(-height)
    height = abs(height)
    rgb = bytearray()
    for row in rows:
        start = offset + row * stride
        line = data[start:start + width * 3]
        for x in range(width):
            b, g, r = line[3 * x:3 * x + 3]
            rgb += bytes((r, g, b))
    return width, height, bytes(rgb)


def main():
    pam, bmp, alpha_path = sys.argv[1:4]
    width, height, rgba = read_pam(pam)
    bwidth, bheight, rgb = read_bmp24(bmp)
    with open(alpha_path, "rb") as f:
        alpha = f.read()
    if (width, height) != (bwidth, bheight):
        print(f"FAIL {pam}: {width} x {height}, the BMP {bwidth} x {bheight}")
        return 1
    if len(alpha) != width * height:
        print(f"FAIL {pam}: {len(alpha)} alpha bytes for {width} x {height}")
        return 1
    colour = sum(rgba[4 * i:4 * i + 3] != rgb[3 * i:3 * i + 3] for i in range(width * height))
    alphas = sum(rgba[4 * i + 3] != alpha[i] for i in range(width * height))
    if colour or alphas:
        print(f"FAIL {pam}: {colour} pixels of other colour, {alphas} of other alpha, of {width * height}")
        return 1
    print(f"ok   {pam}: {width} x {height}, colour and alpha identical")
    return 0


if __name__ == "__main__":
    sys.exit(main())
