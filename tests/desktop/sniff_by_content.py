#!/usr/bin/env python3
"""Programs that know a picture by its bytes alone, not by its name: GIO's type guess, and
gdk-pixbuf given data with no type named (PixbufLoader, Pixbuf.new_from_stream), as image viewers
that read from streams do. The MIME database is built from the package's definition alone, in a
folder of its own, ahead of the system's.

    sniff_by_content.py     (paths from the environment, see CMakeLists.txt)
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

WORK = tempfile.mkdtemp(prefix="tqx-sniff-")
SAMPLES = os.environ["TQX_SAMPLES"]
os.makedirs(os.path.join(WORK, "data", "mime", "packages"))
shutil.copy(os.environ["TQX_MIME_XML"], os.path.join(WORK, "data", "mime", "packages"))
subprocess.run(["update-mime-database", os.path.join(WORK, "data", "mime")], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.environ["XDG_DATA_HOME"] = os.path.join(WORK, "data")
os.environ["XDG_DATA_DIRS"] = "/usr/share"

import gi  # noqa: E402  (after the environment that GIO reads once)
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402
from PIL import Image  # noqa: E402

# Every sample: version 1, version 0, and version 0 with the extra block (known by its flag alone,
# since no magic finds the descriptor after the block).
TEXTURES = ["gradient-565.tqx", "grid-5551.tqx", "rings-4444.tqx", "v0-plain-565.tqx", "v0-extra-565.tqx"]


def head(name, size=4096):
    with open(os.path.join(SAMPLES, name), "rb") as f:
        return f.read(size)


def guess(data):
    content_type, _ = Gio.content_type_guess(None, data)
    return content_type


class ContentTypeGuess(unittest.TestCase):
    def test_textures_are_known_by_their_header(self):
        for name in TEXTURES:
            with self.subTest(name=name):
                self.assertEqual(guess(head(name)), "image/x-tqx")
        # The header and the descriptor are all the rule reads.
        self.assertEqual(guess(head("gradient-565.tqx", 28)), "image/x-tqx")

    def test_other_bytes_are_not_textures(self):
        png = io.BytesIO()
        Image.new("RGB", (4, 4)).save(png, "PNG")
        gradient = bytearray(head("gradient-565.tqx"))
        bad_version = bytes([2]) + gradient[1:]
        bad_count = gradient[:12] + bytes([0x40]) + gradient[13:]
        wide = gradient[:6] + bytes([1]) + gradient[7:] # width 65536 + 160
        cases = [(png.getvalue(), "image/png"), (head("reference-24.bmp"), "image/bmp")]
        for data, want in cases:
            with self.subTest(want=want):
                self.assertEqual(guess(data), want)
        for label, data in (("version 2", bad_version), ("red count 64", bad_count),
                            ("width above 65535", wide), ("text", b"Hello, textures!\n" * 8),
                            ("zeros", bytes(4096))):
            with self.subTest(label=label):
                self.assertNotEqual(guess(bytes(data)), "image/x-tqx")


class GdkPixbufWithoutAName(unittest.TestCase):
    def test_loader_fed_bytes_with_no_type(self):
        for name in ("gradient-565.tqx", "rings-4444.tqx"):
            with self.subTest(name=name):
                with open(os.path.join(SAMPLES, name), "rb") as f:
                    data = f.read()
                loader = GdkPixbuf.PixbufLoader()
                for start in range(0, len(data), 1000):
                    loader.write(data[start:start + 1000])
                loader.close()
                pixbuf = loader.get_pixbuf()
                self.assertEqual(loader.get_format().get_name(), "tqx")
                self.assertEqual((pixbuf.get_width(), pixbuf.get_height()),
                                 {"gradient-565.tqx": (160, 96), "rings-4444.tqx": (128, 96)}[name])

    def test_pixbuf_from_a_stream(self):
        with open(os.path.join(SAMPLES, "gradient-565.tqx"), "rb") as f:
            stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(f.read()))
        pixbuf = GdkPixbuf.Pixbuf.new_from_stream(stream, None)
        self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (160, 96))


if __name__ == "__main__":
    try:
        unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
