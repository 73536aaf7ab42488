#!/usr/bin/env python3
"""Peak resident memory of tqxconv: a valid 8192 x 8192 texture converts, and a valid 8192 x 8192
PNG encodes, in bounded memory, and hostile headers fail in constant memory, as GNU time reports the peak resident size.

    peak_memory.py TQXCONV
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

MIB = 1024 * 1024
# What tqxconv may hold besides its code and libraries: it streams in bands, so neither the
# input nor the output picture counts.
STREAMING_LIMIT = 32 * MIB
HOSTILE_LIMIT = 8 * MIB


def peak_of(cmd):
    """Runs cmd and returns (exit status, its peak RSS in bytes, its standard error)."""
    # GNU time reports the child's ru_maxrss; a Python parent would lend the forked child its
    # own resident pages before the exec and spoil the figure.
    out = subprocess.run(["/usr/bin/time", "-f", "peak-kib=%M"] + cmd, capture_output=True, text=True)
    lines = [l for l in out.stderr.strip().splitlines() if not l.startswith("Command exited with")]
    kib = int(lines[-1].split("=")[1])
    return out.returncode, kib * 1024, "\n".join(lines[:-1])


def texture(path, width, height, pixels=b"", version=1):
    with open(path, "wb") as f:
        f.write(struct.pack("<Iii", version, width, height))
        if version == 0:
            f.write(struct.pack("<I", 1))
        f.write(struct.pack("<iiii", 5, 6, 5, 0))
        f.write(pixels)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def big_png(path, side):
    """A non-interlaced 8-bit RGB PNG, written a row at a time."""
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
        squeeze = zlib.compressobj(1)
        row = b"\0" + bytes(range(256)) * (side * 3 // 256)
        for y in range(side):
            data = squeeze.compress(row)
            if data:
                f.write(png_chunk(b"IDAT", data))
        f.write(png_chunk(b"IDAT", squeeze.flush()) + png_chunk(b"IEND", b""))


def main():
    tqxconv = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "big.tqx")
        side = 8192
        row = bytes(range(256)) * (side * 2 // 256)
        with open(big, "wb") as f:
            f.write(struct.pack("<Iii", 1, side, side))
            f.write(struct.pack("<iiii", 5, 6, 5, 0))
            for _ in range(side):
                f.write(row)
        code, peak, err = peak_of([tqxconv, "-q", "-y", big])
        print(f"8192 x 8192 conversion: exit {code}, peak {peak / MIB:.1f} MiB")
        if code != 0:
            failures.append(f"conversion failed: {err}")
        if peak > STREAMING_LIMIT:
            failures.append(f"conversion peak {peak / MIB:.1f} MiB > {STREAMING_LIMIT / MIB:.0f} MiB")
        expected = 54 + side * side * 3
        if os.path.getsize(os.path.join(tmp, "big.bmp")) != expected:
            failures.append("the BMP has the wrong size")
        os.remove(os.path.join(tmp, "big.bmp"))
        os.remove(big)

        png = os.path.join(tmp, "big.png")
        big_png(png, side)
        code, peak, err = peak_of([tqxconv, "-q", "-y", "--encode", "5-6-5-0", png])
        print(f"8192 x 8192 PNG encoding: exit {code}, peak {peak / MIB:.1f} MiB")
        if code != 0:
            failures.append(f"PNG encoding failed: {err}")
        if peak > STREAMING_LIMIT:
            failures.append(f"PNG encoding peak {peak / MIB:.1f} MiB > {STREAMING_LIMIT / MIB:.0f} MiB")
        if os.path.getsize(os.path.join(tmp, "big.tqx")) < side * side * 2:
            failures.append("the texture encoded from the PNG is too short")
        os.remove(os.path.join(tmp, "big.tqx"))
        os.remove(png)

        hostile = {
            "claims-65535-square.tqx": dict(width=65535, height=65535),
            "claims-int-max.tqx": dict(width=0x7FFFFFFF, height=0x7FFFFFFF),
            "claims-negative.tqx": dict(width=-1, height=-1),
            "v0-extra-past-end.tqx": dict(width=65535, height=65535, version=0),
        }
        for name, args in hostile.items():
            path = os.path.join(tmp, name)
            texture(path, **args)
            code, peak, err = peak_of([tqxconv, "-q", "-y", path])
            print(f"{name}: exit {code}, peak {peak / MIB:.1f} MiB, {err.strip()}")
            if code != 1:
                failures.append(f"{name}: exit {code}, expected 1")
            if peak > HOSTILE_LIMIT:
                failures.append(f"{name}: peak {peak / MIB:.1f} MiB > {HOSTILE_LIMIT / MIB:.0f} MiB")
            if os.path.exists(path[:-4] + ".bmp"):
                failures.append(f"{name}: an output was written")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
