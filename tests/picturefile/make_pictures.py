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


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    """The row's bytes under filter `kind` (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth; others, which do
    not exist, leave the bytes as they are)."""
    out = bytearray()
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        predictor = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind] if kind <= 4 else 0
        out.append((v - predictor) & 0xFF)
    return bytes(out)


def png_bytes(width, height, color, depth, rows, palette=None, trns=None, extra=b"",
              interlace=False, filters=(0,), idat_pieces=1, after_idat=b""):
    """rows: height lists of pixels, each pixel a tuple of samples. Row y is stored under filter
    filters[y % len(filters)]; the compressed data is cut into `idat_pieces` IDAT chunks (an empty
    one among them when there are more than two); `after_idat` goes between the last IDAT and IEND."""
    ch = CHANNELS[color]
    bpp = max(1, ch * depth // 8)
    raw = bytearray()

    def add_rows(packed):
        prev = bytes(len(packed[0])) if packed else b""
        for y, row in enumerate(packed):
            kind = filters[y % len(filters)]
            raw.extend(bytes([kind]) + filter_row(kind, row, prev, bpp))
            prev = row

    if interlace:
        for x0, y0, dx, dy in ADAM7:
            packed = []
            for y in range(y0, height, dy):
                pixels = [rows[y][x] for x in range(x0, width, dx)]
                if pixels:
                    packed.append(pack_row([s for p in pixels for s in p], depth, ch))
            add_rows(packed)
    else:
        add_rows([pack_row([s for p in r for s in p], depth, ch) for r in rows])
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, int(interlace)))
    out += extra
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(p) for p in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    data = zlib.compress(bytes(raw), 9)
    cuts = [len(data) * i // idat_pieces for i in range(idat_pieces + 1)]
    pieces = [data[cuts[i]:cuts[i + 1]] for i in range(idat_pieces)]
    if idat_pieces > 2:
        pieces.insert(1, b"")
    out += b"".join(chunk(b"IDAT", piece) for piece in pieces)
    out += after_idat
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
                # An index past the palette is opaque black.
                red, green, blue = palette[p[0]] if p[0] < len(palette) else (0, 0, 0)
                alpha = trns[p[0]] if trns is not None and p[0] < len(trns) else 255
            elif color in (0, 4):
                red = green = blue = widen(p[0], depth)
                alpha = widen(p[1], depth) if color == 4 else 255
                # A transparent grey is taken to the bit depth, as libpng takes it.
                if color == 0 and trns is not None and p[0] == struct.unpack(">H", trns)[0] & ((1 << depth) - 1):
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
            interlace=False, pillow=True, trns_ignored=False, **layout):
        if rows is None:
            rows = pattern(width, height, CHANNELS[color], depth)
        data = png_bytes(width, height, color, depth, rows, palette, trns, extra, interlace, **layout)
        expected = png_expected(color, depth, rows, palette, None if trns_ignored else trns)
        good.append(dict(name=name, data=data, expected=expected,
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
    # Every filter on every pixel size (rows cycle through None, Sub, Up, Average, Paeth, and Paeth
    # again so that it also meets a Paeth row above), samples that make Paeth choose each neighbour.
    every = (0, 1, 2, 3, 4, 4, 3, 1)
    for name, color, depth in (("grey-1", 0, 1), ("grey-4", 0, 4), ("grey-8", 0, 8), ("grey-alpha-8", 4, 8),
                               ("rgb-8", 2, 8), ("rgba-8", 6, 8), ("rgb-16", 2, 16), ("rgba-16", 6, 16)):
        add(f"{name}-filters.png", 9, 16, color, depth,
            rows=pattern(9, 16, CHANNELS[color], depth, seed=977), filters=every,
            pillow=depth != 16 and not (color == 0 and depth == 16))
    add("palette-4-filters.png", 9, 8, 3, 4, rows=[[((x * 3 + y * 5) % 11,) for x in range(9)] for y in range(8)],
        palette=[(i * 23, 255 - i * 20, (i * 91) % 256) for i in range(11)], filters=every)
    # The compressed data cut into many IDAT chunks, an empty one among them.
    add("rgb-8-idat-pieces.png", 11, 6, 2, 8, idat_pieces=7, filters=every)
    # Ancillary chunks before and after the image data, one of them with a wrong CRC (libpng
    # warns and ignores it), IDAT chunks after other chunks past the image's rows (a warning too).
    text = chunk(b"tEXt", b"Comment\0made by hand") + chunk(b"prVt", b"\1\2\3", crc=0x12345678)
    # An unknown critical chunk after the image data is checked (CRC) and passed over, as libpng does.
    add("ancillary.png", 5, 4, 2, 8, extra=text, after_idat=text + chunk(b"IDAT", b"")
        + chunk(b"IDAT", b"more") + chunk(b"CRIT", b"x"), pillow=False)
    # Palette indexes past the palette: opaque black.
    add("palette-8-past.png", 4, 2, 3, 8, rows=[[(0,), (1,), (2,), (200,)]] * 2, palette=[(10, 20, 30), (40, 50, 60)],
        trns=b"\x80", pillow=False)
    # A transparent grey wider than the samples: taken to the bit depth (0x010A becomes 0x0A).
    add("grey-8-trns-wide.png", 9, 2, 0, 8, rows=[[(v,) for v in range(y * 9, y * 9 + 9)] for y in range(2)],
        trns=struct.pack(">H", 0x010A), pillow=False)
    # tRNS chunks libpng ignores: before PLTE, too long, with a wrong CRC, in a file with alpha.
    pal2 = [(1, 2, 3), (4, 5, 6)]
    two = [[((x + y) % 2,) for x in range(4)] for y in range(2)]
    # (Pillow takes the first two.)
    add("trns-before-plte.png", 4, 2, 3, 8, rows=two, palette=pal2, extra=chunk(b"tRNS", b"\0"), pillow=False)
    add("trns-too-long.png", 4, 2, 3, 8, rows=two, palette=pal2, trns=b"\0\0\0", trns_ignored=True,
        pillow=False)
    add("grey-8-trns-bad-crc.png", 3, 1, 0, 8, rows=[[(1,), (2,), (3,)]],
        extra=chunk(b"tRNS", b"\0\2", crc=1), pillow=False)
    add("rgba-8-trns.png", 2, 1, 6, 8, rows=[[(1, 2, 3, 4), (5, 6, 7, 8)]], extra=chunk(b"tRNS", bytes(6)))
    # A palette in a grey file: ignored.
    add("grey-8-plte.png", 3, 1, 0, 8, rows=[[(1,), (2,), (3,)]], extra=chunk(b"PLTE", bytes(6)))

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
    rows8 = pattern(8, 8, 3, 8)
    bad.append(("filter-5.png", png_bytes(8, 8, 2, 8, rows8, filters=(0, 0, 5))))
    bad.append(("critical-before-idat.png", png_bytes(8, 8, 2, 8, rows8, extra=chunk(b"CRIT", b"x"))))
    bad.append(("critical-after-idat-bad-crc.png", png_bytes(8, 8, 2, 8, rows8, after_idat=chunk(b"CRIT", b"x", crc=7))))
    bad.append(("text-before-ihdr.png", base[:8] + chunk(b"tEXt", b"a\0b") + base[8:]))
    bad.append(("chunk-name-digit.png", png_bytes(8, 8, 2, 8, rows8, extra=chunk(b"te5t", b""))))
    bad.append(("ihdr-twice.png", base[:ihdr_end] + base[8:ihdr_end] + base[ihdr_end:]))
    bad.append(("bad-crc-iend.png", base[:-1] + bytes([base[-1] ^ 1])))

    def ihdr(width=8, height=8, depth=8, color=2, method=0, filt=0, interlace=0, length=13):
        data = struct.pack(">IIBBBBB", width, height, depth, color, method, filt, interlace)[:length]
        return base[:8] + chunk(b"IHDR", data) + base[ihdr_end:]

    bad.append(("ihdr-zero-width.png", ihdr(width=0)))
    bad.append(("ihdr-rgb-4.png", ihdr(depth=4)))
    bad.append(("ihdr-colour-5.png", ihdr(color=5)))
    bad.append(("ihdr-method.png", ihdr(method=1)))
    bad.append(("ihdr-filter.png", ihdr(filt=1)))
    bad.append(("ihdr-short.png", ihdr(length=12)))
    bad.append(("palette-without-plte.png", png_bytes(4, 4, 3, 8, [[(0,)] * 4] * 4)))
    bad.append(("plte-4-bytes.png", png_bytes(4, 4, 3, 8, [[(0,)] * 4] * 4, extra=chunk(b"PLTE", b"\1\2\3\4"))))
    bad.append(("plte-empty.png", png_bytes(4, 4, 3, 8, [[(0,)] * 4] * 4, extra=chunk(b"PLTE", b""))))
    bad.append(("plte-twice.png", png_bytes(4, 4, 3, 8, [[(0,)] * 4] * 4, palette=[(1, 2, 3)],
                                            extra=chunk(b"PLTE", b"\1\2\3"))))
    bad.append(("plte-bad-crc.png", png_bytes(4, 4, 3, 8, [[(0,)] * 4] * 4,
                                              extra=chunk(b"PLTE", b"\1\2\3", crc=5))))
    raw = zlib.decompress(base[idat + 8:iend - 4])
    deflated = zlib.compress(raw, 9)
    broken = bytearray(deflated)
    broken[2] |= 0x06  # the first block's type: 3, which does not exist
    bad.append(("deflate-bad-block.png", base[:idat] + chunk(b"IDAT", bytes(broken)) + base[iend:]))
    bad.append(("zlib-bad-header.png", base[:idat] + chunk(b"IDAT", b"\x78\x00" + deflated[2:]) + base[iend:]))
    # The stream holds every row but ends early (no checksum): libpng refuses it.
    bad.append(("zlib-no-checksum.png", base[:idat] + chunk(b"IDAT", deflated[:-4]) + base[iend:]))
    bad.append(("zlib-bad-checksum.png", base[:idat] + chunk(b"IDAT", deflated[:-1] + bytes([deflated[-1] ^ 1]))
                + base[iend:]))
    # Only worth a warning to libpng, once every row is there: bytes after the stream's end, more
    # rows than the picture has (then the checksum is never reached).
    expected = png_expected(2, 8, rows8)
    extra_rows = bytearray(zlib.compress(raw + raw[:25], 9))
    extra_rows[-1] ^= 1
    for name, data in (("idat-trailing-bytes", deflated + b"junk"),
                       ("idat-extra-rows-bad-checksum", bytes(extra_rows)),
                       ("idat-extra-rows", zlib.compress(raw + raw[:25], 9))):
        good.append(dict(name=f"{name}.png", data=base[:idat] + chunk(b"IDAT", data) + base[iend:],
                         expected=expected, size=(8, 8), pillow=False))
    bad.append(("empty.png", b""))
    bad.append(("signature-only.png", base[:8]))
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

# ---------------------------------------------------------------------------------------------
# BMP


def bmp_bytes(width, height, bits, pixels, compression=0, header_size=40, masks=(), palette=None,
              colors_used=0, top_down=False, planes=1, extra_masks=None, tail=b"", offset_delta=0,
              profile=b""):
    """pixels: the pixel data as stored. palette: (r, g, b) entries. masks: r, g, b[, a], placed
    in the header (52 bytes and more) or after a 40-byte one."""
    h = -height if top_down else height
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, planes, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, width, h, planes, bits, compression,
                           len(pixels), 2835, 2835, colors_used, 0)
        if header_size > 40:
            info += b"".join(struct.pack("<I", m) for m in masks)
        info = (info + bytes(max(0, header_size - len(info))))[:header_size]
    after = b""
    if header_size == 40 and masks:
        after = b"".join(struct.pack("<I", m) for m in masks)
    entry = 3 if header_size == 12 else 4
    pal = b"".join(bytes((b, g, r) + ((0,) if entry == 4 else ())) for r, g, b in (palette or []))
    offset = 14 + len(info) + len(after) + len(pal)
    data = info + after + pal
    if profile:
        # A V5 header's profile, after the pixels, at an offset from the header's start.
        at = len(data) + len(pixels) + len(tail)
        data = data[:108] + struct.pack("<IIII", 0x4D424544, at, len(profile), 0) + data[124:]
    body = data + pixels + tail + profile
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset + offset_delta) + body


def packed_rows(rows, bits):
    """rows as stored, bottom row first given top first; each row padded to 4 bytes."""
    out = b""
    for r in rows:
        if bits <= 8:
            row = pack_row(r, bits, 1)
        else:
            row = b"".join(v.to_bytes(bits // 8, "little") for v in r)
        out += row + bytes(-len(row) % 4)
    return out


def from_palette(indices, palette):
    out = bytearray()
    for r in indices:
        for i in r:
            red, green, blue = palette[i] if i < len(palette) else (0, 0, 0)
            out += bytes((blue, green, red, 255))
    return bytes(out)


def channel(v, mask):
    if mask == 0:
        return 0
    shift = (mask & -mask).bit_length() - 1
    bits = bin(mask).count("1")
    v = (v & mask) >> shift
    if bits > 8:
        return v >> (bits - 8)
    top = (1 << bits) - 1
    return (v * 255 + top // 2) // top


def from_masks(values, masks):
    r, g, b = masks[:3]
    a = masks[3] if len(masks) > 3 else 0
    out = bytearray()
    for row in values:
        for v in row:
            out += bytes((channel(v, b), channel(v, g), channel(v, r), channel(v, a) if a else 255))
    return bytes(out)


def paint_rle(width, height, commands, palette):
    """The picture an RLE stream paints, from its commands; unreached pixels black."""
    canvas = [[None] * width for _ in range(height)]  # file rows, the bottom first
    x = y = 0
    for c in commands:
        if c[0] == "run":
            for k in range(c[1]):
                canvas[y][x] = c[2][k % len(c[2])]
                x += 1
        elif c[0] == "lit":
            for i in c[1]:
                canvas[y][x] = i
                x += 1
        elif c[0] == "eol":
            x, y = 0, y + 1
        elif c[0] == "delta":
            x, y = x + c[1], y + c[2]
        elif c[0] == "eob":
            break
    out = bytearray()
    for row in reversed(canvas):
        for i in row:
            red, green, blue = palette[i] if i is not None and i < len(palette) else (0, 0, 0)
            out += bytes((blue, green, red, 255))
    return bytes(out)


def encode_rle(commands, four):
    out = bytearray()
    for c in commands:
        if c[0] == "run":
            out += bytes((c[1], (c[2][0] << 4 | c[2][1]) if four else c[2][0]))
        elif c[0] == "lit":
            n = len(c[1])
            if four:
                data = pack_row(list(c[1]) + [0] * (n % 2), 4, 1)
            else:
                data = bytes(c[1])
            out += bytes((0, n)) + data + bytes(len(data) % 2)
        elif c[0] == "eol":
            out += b"\0\0"
        elif c[0] == "delta":
            out += bytes((0, 2, c[1], c[2]))
        elif c[0] == "eob":
            out += b"\0\1"
    return bytes(out)


def bmp_fixtures():
    good = []

    def add(name, width, height, data, expected, pillow=True):
        good.append(dict(name=name, data=data, expected=expected, size=(width, height), pillow=pillow))

    def grid(width, height, top):
        return [[(x * 5 + y * 3 + x * y) % (top + 1) for x in range(width)] for y in range(height)]

    palette = [((i * 53) % 256, (i * 101 + 7) % 256, (255 - i * 31) % 256) for i in range(256)]
    for bits in (1, 2, 4, 8):
        w, h = 13, 5
        idx = grid(w, h, (1 << bits) - 1)
        pal = palette[: 1 << bits]
        add(f"pal-{bits}.bmp", w, h, bmp_bytes(w, h, bits, packed_rows(idx[::-1], bits), palette=pal),
            from_palette(idx, pal), pillow=bits != 2)  # Pillow reads no 2-bit BMP
    # A palette shorter than the bit count allows, stated, and indices past it (black).
    idx = grid(9, 4, 15)
    add("pal-4-short.bmp", 9, 4, bmp_bytes(9, 4, 4, packed_rows(idx[::-1], 4), palette=palette[:6],
                                            colors_used=6), from_palette(idx, palette[:6]),
        pillow=False)  # Pillow shows indices past the palette as greys
    idx = grid(9, 4, 5)
    add("pal-4-short-in-range.bmp", 9, 4, bmp_bytes(9, 4, 4, packed_rows(idx[::-1], 4), palette=palette[:6],
                                                     colors_used=6), from_palette(idx, palette[:6]))
    # Not stated: as many entries as fit before the pixels.
    idx = grid(7, 3, 2)
    add("pal-8-implied.bmp", 7, 3, bmp_bytes(7, 3, 8, packed_rows(idx[::-1], 8), palette=palette[:3]),
        from_palette(idx, palette[:3]), pillow=False)  # Pillow reads 256 entries into the pixels
    idx = grid(6, 5, 255)
    add("pal-8-top-down.bmp", 6, 5, bmp_bytes(6, 5, 8, packed_rows(idx, 8), palette=palette,
                                               top_down=True), from_palette(idx, palette))
    idx = grid(5, 3, 255)
    add("core-8.bmp", 5, 3, bmp_bytes(5, 3, 8, packed_rows(idx[::-1], 8), header_size=12,
                                      palette=palette), from_palette(idx, palette))
    idx = grid(11, 2, 1)
    add("core-1.bmp", 11, 2, bmp_bytes(11, 2, 1, packed_rows(idx[::-1], 1), header_size=12,
                                       palette=[(0, 0, 0), (255, 255, 255)]),
        from_palette(idx, [(0, 0, 0), (255, 255, 255)]))
    rgb = [[(x * 40 + y, y * 60, 255 - x * 9) for x in range(5)] for y in range(3)]
    raw24 = b"".join(bytes(b for p in r for b in (p[2], p[1], p[0])) + bytes(-15 % 4) for r in rgb[::-1])
    want24 = b"".join(bytes((p[2], p[1], p[0], 255)) for r in rgb for p in r)
    for size in (16, 40, 52, 64, 108, 124):
        add(f"rgb24-header-{size}.bmp", 5, 3, bmp_bytes(5, 3, 24, raw24, header_size=size), want24,
            pillow=size in (40, 64, 108, 124))  # Pillow reads no 16- or 52-byte header
    idx = grid(6, 2, 255)
    add("os2-64-pal-8.bmp", 6, 2, bmp_bytes(6, 2, 8, packed_rows(idx[::-1], 8), header_size=64,
                                            palette=palette), from_palette(idx, palette))
    add("v5-profile.bmp", 5, 3, bmp_bytes(5, 3, 24, raw24, header_size=124, profile=b"profile bytes"),
        want24)

    def masked(name, w, h, bits, masks, compression=3, header_size=40, pillow=False, top_down=False):
        top = (1 << bits) - 1
        values = [[(x * 2654435761 + y * 40503 + x * y * 977) & top for x in range(w)] for y in range(h)]
        stored = values if top_down else values[::-1]
        data = bmp_bytes(w, h, bits, packed_rows(stored, bits), compression=compression,
                         header_size=header_size, masks=masks, top_down=top_down)
        add(name, w, h, data, from_masks(values, masks if compression else
                                         ((0x7C00, 0x3E0, 0x1F) if bits == 16 else (0xFF0000, 0xFF00, 0xFF))),
            pillow=pillow)

    masked("rgb16-555.bmp", 7, 3, 16, (), compression=0, pillow=False)
    masked("rgb16-565.bmp", 7, 3, 16, (0xF800, 0x7E0, 0x1F), pillow=False)
    masked("rgb16-565-top-down.bmp", 7, 3, 16, (0xF800, 0x7E0, 0x1F), top_down=True)
    masked("argb16-4444-v5.bmp", 6, 2, 16, (0xF00, 0xF0, 0xF, 0xF000), header_size=124)
    masked("argb16-1555-alphabitfields.bmp", 6, 2, 16, (0x7C00, 0x3E0, 0x1F, 0x8000), compression=6)
    masked("rgb16-664-v4.bmp", 5, 2, 16, (0xFC00, 0x3F0, 0xF), header_size=108)
    masked("rgb32-101010-2.bmp", 4, 3, 32, (0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000), header_size=56)
    masked("bgra32-v5.bmp", 4, 3, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), header_size=124, pillow=True)
    masked("bgrx32.bmp", 4, 3, 32, (), compression=0, pillow=True)
    masked("rgba32-52.bmp", 4, 3, 32, (0xFF, 0xFF00, 0xFF0000), header_size=52)
    masked("rgb32-masks-narrow.bmp", 4, 3, 32, (0x1F << 20, 0x7 << 10, 0x1), header_size=40)

    pal = palette[:16]
    rle_cases = {
        "rle8.bmp": (8, 10, 4, [("run", 3, (5,)), ("lit", (1, 2, 3)), ("run", 4, (9,)), ("eol",),
                                ("lit", (7, 8, 9, 10, 11)), ("delta", 2, 1), ("run", 3, (200,)), ("eol",),
                                ("run", 10, (4,)), ("eob",)]),
        "rle8-plain.bmp": (8, 7, 3, [("run", 3, (5,)), ("lit", (1, 2, 3)), ("eol",), ("lit", (9, 8, 7)),
                                     ("run", 4, (17,)), ("eol",), ("run", 7, (250,)), ("eob",)]),
        "rle4-plain.bmp": (4, 7, 2, [("lit", (1, 2, 3, 4)), ("run", 3, (6, 7)), ("eol",), ("run", 7, (8, 9)),
                                     ("eob",)]),
        "rle8-cut.bmp": (8, 6, 3, [("run", 6, (3,)), ("eol",), ("run", 2, (1,))]),  # no end
        "rle4.bmp": (4, 9, 3, [("run", 5, (1, 2)), ("lit", (3, 4, 5)), ("eol",), ("delta", 4, 0),
                               ("lit", (6, 7, 8, 9)), ("eol",), ("run", 9, (15, 0)), ("eob",)]),
        "rle4-delta-rows.bmp": (4, 5, 5, [("run", 2, (1, 1)), ("delta", 1, 3), ("run", 2, (2, 3)),
                                          ("eob",)]),
    }
    for name, (bits, w, h, commands) in rle_cases.items():
        data = bmp_bytes(w, h, bits, encode_rle(commands, bits == 4), compression=1 if bits == 8 else 2,
                         palette=pal if bits == 4 else palette)
        # Pillow paints unreached pixels with palette entry 0 (not black here), moves by deltas
        # otherwise, reads odd RLE4 literals short and refuses a cut-off stream; the plain streams
        # are checked against it below.
        add(name, w, h, data, paint_rle(w, h, commands, pal if bits == 4 else palette), pillow=False)
    black0 = [(0, 0, 0)] + palette[1:]
    for name in ("rle8-plain.bmp", "rle4-plain.bmp"):
        bits, w, h, commands = rle_cases[name]
        data = bmp_bytes(w, h, bits, encode_rle(commands, bits == 4), compression=1 if bits == 8 else 2,
                         palette=black0[:16] if bits == 4 else black0)
        add("black0-" + name, w, h, data, paint_rle(w, h, commands, black0), pillow=True)

    bad = []
    ok = bmp_bytes(4, 2, 24, bytes(32))

    def refuse(name, data, error="Bitmap image is not valid"):
        bad.append(dict(name=name, data=data, error=error))

    def rle(commands, bits=8, **kw):
        return bmp_bytes(6, 3, bits, encode_rle(commands, bits == 4), compression=1 if bits == 8 else 2,
                         palette=palette[: 1 << bits], **kw)

    refuse("rle-run-past-row.bmp", rle([("run", 7, (1,)), ("eob",)]))
    refuse("rle-literal-past-row.bmp", rle([("run", 4, (1, 1)), ("lit", (1, 2, 3)), ("eob",)], bits=4))
    refuse("rle-delta-past-top.bmp", rle([("delta", 0, 3), ("eob",)]))
    refuse("rle-past-last-row.bmp", rle([("eol",), ("eol",), ("eol",), ("run", 1, (1,))]))
    refuse("rle-top-down.bmp", rle([("eob",)], top_down=True))
    refuse("rle8-4-bit.bmp", bmp_bytes(2, 2, 4, b"\0\1", compression=1, palette=palette[:16]))
    refuse("planes-2.bmp", bmp_bytes(4, 2, 24, bytes(32), planes=2))
    refuse("bits-7.bmp", bmp_bytes(4, 2, 7, bytes(32)))
    refuse("header-13.bmp", ok[:14] + struct.pack("<I", 13) + ok[18:])
    refuse("header-200.bmp", ok[:14] + struct.pack("<I", 200) + ok[18:])
    refuse("colors-300.bmp", bmp_bytes(2, 2, 8, bytes(8), palette=palette, colors_used=300))
    refuse("palette-past-pixels.bmp", bmp_bytes(2, 2, 8, bytes(8), palette=palette[:4], colors_used=9))
    refuse("offset-past-end.bmp", bmp_bytes(4, 2, 24, bytes(32), offset_delta=100))
    refuse("rows-cut.bmp", bmp_bytes(4, 2, 24, bytes(20)))
    refuse("claims-65535.bmp", ok[:18] + struct.pack("<ii", 65535, 65535) + ok[26:])
    refuse("too-wide.bmp", ok[:18] + struct.pack("<ii", 70000, 1) + ok[26:],
           "Picture size 70000 x 1 is not supported")
    refuse("overlapping-masks.bmp", bmp_bytes(2, 2, 16, bytes(8), compression=3, masks=(0xFF00, 0x0FF0, 0xF)))
    refuse("mask-past-16-bits.bmp", bmp_bytes(2, 2, 16, bytes(8), compression=3, masks=(0x10000, 0xF0, 0xF)))
    refuse("bitfields-24.bmp", bmp_bytes(2, 2, 24, bytes(16), compression=3, masks=(0xFF0000, 0xFF00, 0xFF)))
    tail = "; it cannot be encoded"
    refuse("jpeg.bmp", bmp_bytes(2, 2, 24, bytes(16), compression=4), "Bitmap image holds JPEG data" + tail)
    refuse("png.bmp", bmp_bytes(2, 2, 32, bytes(16), compression=5), "Bitmap image holds PNG data" + tail)
    refuse("64-bit.bmp", bmp_bytes(2, 2, 64, bytes(32)), "Bitmap image is 64-bit" + tail)
    refuse("huffman.bmp", bmp_bytes(8, 2, 1, bytes(8), compression=3, header_size=64, palette=palette[:2]),
           "Bitmap image is Huffman-compressed 1-bit (OS/2)" + tail)
    refuse("rle24.bmp", bmp_bytes(2, 2, 24, bytes(16), compression=4, header_size=64),
           "Bitmap image is RLE24-compressed (OS/2)" + tail)
    refuse("cmyk.bmp", bmp_bytes(2, 2, 32, bytes(16), compression=11), "Bitmap image uses compression 11" + tail)
    refuse("split-mask.bmp", bmp_bytes(2, 2, 16, bytes(8), compression=3, masks=(0xF00F, 0xF0, 0xF00)),
           "Bitmap image has channel masks that are not one run of bits each" + tail)
    refuse("text.bmp", b"just some words")
    return good, bad


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    good, bad = png_fixtures()
    bmp_good, bmp_bad = bmp_fixtures()
    good += bmp_good
    bad += bmp_bad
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
