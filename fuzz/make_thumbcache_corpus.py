#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_thumbcache into corpus/thumbcache/: cached PNG thumbnails of the
texture the target places at /tmp/tqx-fuzz-thumbcache/p.tqx (modified at 1000000000 s), each after
the byte that picks its folder (0: the thumbnails', 1: the failures'). Some match the texture
(Thumb::URI and Thumb::MTime), some do not, some are damaged. Each file is written chunk by chunk."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "thumbcache")
URI = b"file:///tmp/tqx-fuzz-thumbcache/p.tqx"
MTIME = b"1000000000"


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, texts, color_type=6, depth=8, cut=None):
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[color_type]
    row_bytes = (width * channels * depth + 7) // 8
    raw = b"".join(b"\0" + bytes((x * 7 + y * 13) & 0xFF for x in range(row_bytes)) for y in range(height))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0))
    for key, value in texts:
        data += chunk(b"tEXt", key + b"\0" + value)
    data += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    return data[:cut] if cut else data


def main():
    os.makedirs(OUT, exist_ok=True)
    match = [(b"Thumb::URI", URI), (b"Thumb::MTime", MTIME), (b"Software", b"TQX Viewer")]
    seeds = {
        "normal-match-100x50": b"\0" + png(100, 50, match),
        "normal-match-128x128-scaled": b"\0" + png(128, 128, match),
        "normal-match-256x3-gray": b"\0" + png(256, 3, match, color_type=0),
        "normal-match-16bit-rgb": b"\0" + png(20, 10, match, color_type=2, depth=16),
        "normal-other-uri": b"\0" + png(8, 8, [(b"Thumb::URI", b"file:///elsewhere.tqx"), (b"Thumb::MTime", MTIME)]),
        "normal-other-mtime": b"\0" + png(8, 8, [(b"Thumb::URI", URI), (b"Thumb::MTime", b"999")]),
        "normal-no-texts": b"\0" + png(8, 8, []),
        "normal-match-cut": b"\0" + png(64, 64, match, cut=150),
        "fail-match-error": b"\1" + png(1, 1, match + [(b"X-TQX-Error", b"Stream read error")]),
        "fail-match-no-error": b"\1" + png(1, 1, match),
        "fail-other-mtime": b"\1" + png(1, 1, [(b"Thumb::URI", URI), (b"Thumb::MTime", b"1")]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
