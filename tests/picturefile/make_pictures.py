#!/usr/bin/env python3
"""Every kind of PNG and BMP file the picture reader takes or refuses, written byte by byte.

Each fixture comes with what the reader must give: the picture as blue-green-red-alpha bytes,
worked out here from the samples written (not by any reader), or the start of the message its
refusal must have. `pillow` says whether Pillow's rendering, convert("RGBA"), must agree as well:
it is the hand check, left out only where Pillow itself differs (16-bit grey, which it clips
instead of scaling; transparent 16-bit and low-bit colours; masks and RLE cases it does not read).

    make_pictures.py FOLDER      writes the files and FOLDER/manifest.json
"""
import json
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------------
# PNG


def chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc & 0xFFFFFFFF)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def pack_row(row, depth, channels):
    """row: samples of one row, flattened."""
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in row)
    if depth == 8:
        return bytes(row)
    out = bytearray()
    per = 8 // depth
    for i in range(0, len(row), per):
        byte = 0
        group = row[i:i + per]
        for j, v in enumerate(group):
            byte |= v << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def png_bytes(width, height, color, depth, rows, palette=None, trns=None, extra=b"",
              interlace=False):
    """rows: height lists of pixels, each pixel a tuple of samples."""
    ch = CHANNELS[color]
    raw = bytearray()
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            for y in range(y0, height, dy):
                pixels = [rows[y][x] for x in range(x0, width, dx)]
                if pixels:
                    raw += b"\0" + pack_row([s for p in pixels for s in p], depth, ch)
    else:
        for r in rows:
            raw += b"\0" + pack_row([s for p in r for s in p], depth, ch)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, int(interlace)))
    out += extra
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(p) for p in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    out += chunk(b"IEND", b"")
    return out


def widen(v, depth):
    """A sample of `depth` bits as 8 bits: bits repeated below 8, the high byte of 16."""
    if depth == 16:
        return v >> 8
    return v * 255 // ((1 << depth) - 1)


def png_expected(color, depth, rows, palette=None, trns=None):
    out = bytearray()
    for r in rows:
        for p in r:
            if color == 3:
                red, green, blue = palette[p[0]]
                alpha = trns[p[0]] if trns is not None and p[0] < len(trns) else 255
            elif color in (0, 4):
                red = green = blue = widen(p[0], depth)
                alpha = widen(p[1], depth) if color == 4 else 255
                if color == 0 and trns is not None and p[0] == struct.unpack(">H", trns)[0]:
                    alpha = 0
            else:
                red, green, blue = (widen(v, depth) for v in p[:3])
                alpha = widen(p[3], depth) if color == 6 else 255
                if color == 2 and trns is not None and tuple(p) == struct.unpack(">HHH", trns):
                    alpha = 0
            out += bytes((blue, green, red, alpha))
    return bytes(out)


def pattern(width, height, ch, depth, seed=1):
    top = (1 << depth) - 1
    return [[tuple((x * 7 + y * 13 + c * 29 + seed * x * y) % (top + 1) for c in range(ch))
             for x in range(width)] for y in range(height)]


def png_fixtures():
    good = []

    def add(name, width, height, color, depth, rows=None, palette=None, trns=None, extra=b"",
            interlace=False, pillow=True):
        if rows is None:
            rows = pattern(width, height, CHANNELS[color], depth)
        data = png_bytes(width, height, color, depth, rows, palette, trns, extra, interlace)
        good.append(dict(name=name, data=data, expected=png_expected(color, depth, rows, palette, trns),
                         size=(width, height), pillow=pillow))

    for depth in (1, 2, 4, 8):
        add(f"grey-{depth}.png", 13, 5, 0, depth)
    add("grey-16.png", 9, 4, 0, 16, pillow=False)  # Pillow clips I;16 to 255
    add("grey-8-trns.png", 9, 4, 0, 8, rows=[[(v,) for v in range(y * 9, y * 9 + 9)] for y in range(4)],
        trns=struct.pack(">H", 10))
    # Pillow compares a low-bit transparent grey with the widened samples, so never matches it.
    add("grey-4-trns.png", 9, 4, 0, 4, trns=struct.pack(">H", 3), pillow=False)
    add("grey-16-trns.png", 3, 2, 0, 16, rows=[[(0x1234,), (0x12FF,), (0xFFFF,)], [(0x1234,)] * 3],
        trns=struct.pack(">H", 0x1234), pillow=False)
    add("rgb-8.png", 11, 6, 2, 8)
    # High bytes that rounding to 8 bits would change: 0x80FF rounds to 0x81.
    deep = [[(0x80FF, 0x00FF, 0xFF7F), (0x0180, 0x7F80, 0xFFFF), (0, 1, 0xFE80)]] * 2
    add("rgb-16.png", 3, 2, 2, 16, rows=deep)
    add("rgb-8-trns.png", 4, 2, 2, 8, rows=[[(1, 2, 3), (1, 2, 4), (1, 2, 3), (9, 9, 9)]] * 2,
        trns=struct.pack(">HHH", 1, 2, 3))
    add("rgb-16-trns.png", 2, 1, 2, 16, rows=[[(0x0102, 3, 4), (0x0103, 3, 4)]],
        trns=struct.pack(">HHH", 0x0102, 3, 4), pillow=False)
    for depth in (1, 2, 4, 8):
        count = min(1 << depth, 7 if depth > 1 else 2)  # palettes shorter than the depth allows
        palette = [((i * 53) % 256, (i * 101 + 7) % 256, (255 - i * 31) % 256) for i in range(count)]
        rows = [[((x + y) % count,) for x in range(10)] for y in range(3)]
        add(f"palette-{depth}.png", 10, 3, 3, depth, rows=rows, palette=palette)
        add(f"palette-{depth}-trns.png", 10, 3, 3, depth, rows=rows, palette=palette,
            trns=bytes([0, 128][: count - 1]))  # tRNS shorter than the palette
    add("grey-alpha-8.png", 7, 3, 4, 8)
    add("grey-alpha-16.png", 7, 3, 4, 16, rows=pattern(7, 3, 2, 16, seed=40503))
    add("rgba-8.png", 7, 5, 6, 8)
    add("rgba-16.png", 5, 3, 6, 16, rows=pattern(5, 3, 4, 16, seed=40503))
    # Colour-space chunks change nothing: gAMA 1.0, cHRM, sRGB, iCCP.
    greys = [[(127, 127, 127), (1, 1, 1), (200, 100, 50)]]
    add("gamma-1.png", 3, 1, 2, 8, rows=greys, extra=chunk(b"gAMA", struct.pack(">I", 100000)))
    add("chrm-gamma.png", 3, 1, 2, 8, rows=greys,
        extra=chunk(b"gAMA", struct.pack(">I", 25000)) +
        chunk(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)))
    add("srgb.png", 3, 1, 2, 8, rows=greys, extra=chunk(b"sRGB", b"\0"))
    add("rgb-8-interlaced.png", 13, 11, 2, 8, interlace=True)
    add("rgba-16-interlaced.png", 9, 10, 6, 16, rows=pattern(9, 10, 4, 16, seed=40503), interlace=True)
    add("palette-2-interlaced.png", 11, 9, 3, 2, rows=[[((x * y) % 4,) for x in range(11)] for y in range(9)],
        palette=[(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)], trns=b"\x40", interlace=True)
    add("grey-1-interlaced.png", 3, 3, 0, 1, interlace=True)  # some passes are empty

    bad = []
    base = png_bytes(8, 8, 2, 8, pattern(8, 8, 3, 8))
    ihdr_end = 8 + 25
    idat = base.index(b"IDAT") - 4
    iend = base.index(b"IEND") - 4

    def flip(data, at):
        return data[:at] + bytes([data[at] ^ 0x01]) + data[at + 1:]

    bad.append(("bad-crc-ihdr.png", flip(base, ihdr_end - 1)))
    bad.append(("bad-crc-idat.png", flip(base, iend - 1)))
    bad.append(("idat-before-ihdr.png", base[:8] + base[idat:iend] + base[8:idat] + base[iend:]))
    bad.append(("no-idat.png", base[:idat] + base[iend:]))
    bad.append(("no-iend.png", base[:iend]))
    bad.append(("cut-in-idat.png", base[:idat + 30]))
    pal = png_bytes(4, 4, 3, 8, [[(0,)] * 4] * 4, palette=[(1, 2, 3)])
    p_at = pal.index(b"PLTE") - 4
    p_end = p_at + 12 + 3
    i_at = pal.index(b"IDAT") - 4
    i_end = pal.index(b"IEND") - 4
    bad.append(("plte-after-idat.png", pal[:p_at] + pal[i_at:i_end] + pal[p_at:p_end] + pal[i_end:]))
    bad.append(("short-data.png", cut_idat(base)))
    bad = [dict(name=n, data=d, error="PNG image is not valid: ") for n, d in bad]
    # An interlaced file is held whole, so its size is bounded even when its length could hold it.
    huge = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 20000, 20000, 1, 0, 0, 0, 1))
    huge += chunk(b"IDAT", bytes(60000)) + chunk(b"IEND", b"")
    bad.append(dict(name="interlaced-huge.png", data=huge,
                    error="Picture size 20000 x 20000 is too large for PNG"))
    return good, bad


def cut_idat(base):
    """The IDAT chunk holding fewer rows than the header claims (CRCs correct)."""
    raw = zlib.decompress(base[base.index(b"IDAT") + 4:base.index(b"IEND") - 8])
    data = zlib.compress(raw[: len(raw) // 2], 9)
    idat = base.index(b"IDAT") - 4
    return base[:idat] + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    good, bad = png_fixtures()
    manifest = []
    for f in good:
        with open(os.path.join(folder, f["name"]), "wb") as out:
            out.write(f["data"])
        with open(os.path.join(folder, f["name"] + ".bgra"), "wb") as out:
            out.write(f["expected"])
        manifest.append(dict(name=f["name"], width=f["size"][0], height=f["size"][1],
                             pillow=f["pillow"]))
    for f in bad:
        with open(os.path.join(folder, f["name"]), "wb") as out:
            out.write(f["data"])
        manifest.append(dict(name=f["name"], error=f["error"]))
    with open(os.path.join(folder, "manifest.json"), "w") as out:
        json.dump(manifest, out, indent=1)


if __name__ == "__main__":
    main()
