#!/usr/bin/env python3
"""Reads every fixture of make_pictures.py with the picture-file library (through dump_picture)
and compares: accepted files give exactly the expected blue-green-red-alpha bytes, and, where the
fixture says so, exactly Pillow's rendering; refused files fail with their message and print
nothing. Every PNG fixture is also read through libpng alone (dump_picture --libpng): the two PNG
readers must give the same rows and the same verdict.

    check_pictures.py DUMP_PICTURE
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def pillow_bgra(path):
    from PIL import Image
    with Image.open(path) as image:
        rgba = image.convert("RGBA").tobytes()
    out = bytearray(rgba)
    out[0::4], out[2::4] = rgba[2::4], rgba[0::4]
    return bytes(out)


def main():
    dump = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, os.path.join(HERE, "make_pictures.py"), folder], check=True)
        with open(os.path.join(folder, "manifest.json")) as f:
            manifest = json.load(f)
        for case in manifest:
            path = os.path.join(folder, case["name"])
            run = subprocess.run([dump, path], capture_output=True)
            err = run.stderr.decode(errors="replace").strip()
            if case["name"].endswith(".png"):
                other = subprocess.run([dump, "--libpng", path], capture_output=True)
                if (other.returncode, other.stdout) != (run.returncode, run.stdout):
                    failures.append(f"{case['name']}: libpng gives exit {other.returncode} "
                                    f"('{other.stderr.decode(errors='replace').strip()}'), "
                                    f"our reader exit {run.returncode} ('{err}')"
                                    + (", other rows" if other.returncode == run.returncode else ""))
            if "error" in case:
                if run.returncode != 1 or not err.startswith(case["error"]) or run.stdout:
                    failures.append(f"{case['name']}: exit {run.returncode}, '{err}', wanted '{case['error']}...'")
                continue
            if run.returncode != 0:
                failures.append(f"{case['name']}: refused: {err}")
                continue
            head, _, pixels = run.stdout.partition(b"\n")
            width, height, _ = (int(v) for v in head.split())
            with open(path + ".bgra", "rb") as f:
                expected = f.read()
            if (width, height) != (case["width"], case["height"]):
                failures.append(f"{case['name']}: {width} x {height}")
            elif pixels != expected:
                at = next(i for i in range(min(len(pixels), len(expected))) if pixels[i] != expected[i]) \
                    if len(pixels) == len(expected) else -1
                failures.append(f"{case['name']}: pixels differ at byte {at}")
            if case["pillow"]:
                try:
                    if pillow_bgra(path) != expected:
                        failures.append(f"{case['name']}: Pillow renders it otherwise")
                except Exception as e:  # Pillow refusing a case it should read is a fault too
                    failures.append(f"{case['name']}: Pillow: {e}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(manifest)} fixtures, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
