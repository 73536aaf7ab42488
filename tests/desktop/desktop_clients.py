#!/usr/bin/env python3
"""Programs we did not write opening textures through our plugin, loader and thumbnailer.

    desktop_clients.py CLASS      (PyQt6Reader, GdkPixbufLoader, GdkPixbufThumbnailer, Thumbnailer)

The build's paths come from the environment (see CMakeLists.txt). Every sample must come out as the
pixels tqxconv writes, with the alpha its layout's top bits give; every known-bad texture must fail
cleanly.
"""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

TQXCONV = os.environ["TQXCONV"]
SAMPLES = os.environ["TQX_SAMPLES"]
KNOWN_BAD = os.environ["TQX_KNOWN_BAD"]
WORK = tempfile.mkdtemp(prefix="tqx-desktop-")

# gdk-pixbuf picks its loader by MIME type, from the MIME database: one of our own, with the
# package's definition of image/x-tqx, ahead of the system's.
os.makedirs(os.path.join(WORK, "data", "mime", "packages"))
shutil.copy(os.environ["TQX_MIME_XML"], os.path.join(WORK, "data", "mime", "packages"))
subprocess.run(["update-mime-database", os.path.join(WORK, "data", "mime")], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.environ["XDG_DATA_DIRS"] = os.path.join(WORK, "data") + ":/usr/share"

# The expected alpha of a pixel word, written out per layout.
ALPHA = {
    "5-6-5-0": lambda word: 255,
    "5-5-5-1": lambda word: 255 if word & 0x8000 else 0,
    "4-4-4-4": lambda word: (word >> 12) * 17,
}


def samples():
    return sorted(os.path.join(SAMPLES, n) for n in os.listdir(SAMPLES) if n.endswith(".tqx"))


def known_bad():
    return sorted(os.path.join(KNOWN_BAD, n) for n in os.listdir(KNOWN_BAD))


def expected(path):
    """(width, height, layout, [(r, g, b, a), ...]) of a sample, from tqxconv and its pixel words."""
    info = subprocess.run([TQXCONV, "--info", path], check=True, capture_output=True, text=True).stdout
    w, h, layout = re.search(r": (\d+) x (\d+), 16-bit \(([-0-9]+)\)", info).groups()
    w, h = int(w), int(h)
    bmp = os.path.join(WORK, os.path.basename(path) + ".bmp")
    subprocess.run([TQXCONV, "-q", "-y", "-o", bmp, path], check=True)
    rgb = list(Image.open(bmp).convert("RGB").getdata())
    with open(path, "rb") as f:
        data = f.read()
    words = struct.unpack("<%dH" % (w * h), data[len(data) - 2 * w * h:]) # the samples end with them
    return w, h, layout, [c + (ALPHA[layout](word),) for c, word in zip(rgb, words)]


def rgba_of(data, width, height, channels, stride):
    """Pixels of packed rows as (r, g, b, a) tuples."""
    out = []
    for y in range(height):
        row = data[y * stride:y * stride + width * channels]
        for x in range(width):
            p = tuple(row[x * channels:(x + 1) * channels])
            out.append(p if channels == 4 else p + (255,))
    return out


class PyQt6Reader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from PyQt6.QtGui import QGuiApplication
        cls.app = QGuiApplication.instance() or QGuiApplication(["desktop_clients"])

    def read(self, path):
        from PyQt6.QtGui import QImage, QImageReader
        reader = QImageReader(path)
        image = reader.read()
        return reader, image.convertToFormat(QImage.Format.Format_RGBA8888) if not image.isNull() else image

    def test_every_sample(self):
        for path in samples():
            with self.subTest(path=path):
                w, h, layout, pixels = expected(path)
                reader, image = self.read(path)
                self.assertFalse(image.isNull(), reader.errorString())
                self.assertEqual((image.width(), image.height()), (w, h))
                self.assertEqual(bytes(reader.subType()).decode(), layout)
                data = bytes(image.constBits().asstring(image.sizeInBytes()))
                self.assertEqual(rgba_of(data, w, h, 4, image.bytesPerLine()), pixels)

    def test_writes_what_tqxconv_reads(self):
        from PyQt6.QtGui import QColor, QImage, QImageWriter
        image = QImage(5, 4, QImage.Format.Format_ARGB32)
        for y in range(4):
            for x in range(5):
                image.setPixelColor(x, y, QColor(x * 60, y * 80, 200, 255 if (x + y) % 2 else 0))
        path = os.path.join(WORK, "pyqt-written.tqx")
        writer = QImageWriter(path, b"tqx")
        writer.setSubType(b"4-4-4-4")
        self.assertTrue(writer.write(image), writer.errorString())
        w, h, layout, pixels = expected(path)
        self.assertEqual((w, h, layout), (5, 4, "4-4-4-4"))
        want = [((x * 60) & 0xF0, (y * 80) & 0xF0, 200 & 0xF0, 255 if (x + y) % 2 else 0)
                for y in range(4) for x in range(5)]
        self.assertEqual(pixels, want)

    def test_bad_textures_fail(self):
        for path in known_bad():
            with self.subTest(path=path):
                reader, image = self.read(path)
                self.assertTrue(image.isNull())


class GdkPixbufLoader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf, GLib
        cls.GdkPixbuf, cls.GLib = GdkPixbuf, GLib
        names = [f.get_name() for f in GdkPixbuf.Pixbuf.get_formats()]
        assert "tqx" in names, names

    def pixels(self, pixbuf):
        channels = 4 if pixbuf.get_has_alpha() else 3
        return rgba_of(pixbuf.get_pixels(), pixbuf.get_width(), pixbuf.get_height(), channels,
                       pixbuf.get_rowstride())

    def feed(self, data, sizes):
        loader = self.GdkPixbuf.PixbufLoader.new_with_mime_type("image/x-tqx")
        at = 0
        while at < len(data):
            n = next(sizes)
            loader.write(data[at:at + n])
            at += n
        loader.close()
        return loader.get_pixbuf()

    def test_every_sample(self):
        for path in samples():
            with self.subTest(path=path):
                w, h, layout, pixels = expected(path)
                pixbuf = self.GdkPixbuf.Pixbuf.new_from_file(path)
                self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (w, h))
                self.assertEqual(pixbuf.get_has_alpha(), not layout.endswith("-0"))
                self.assertEqual(self.pixels(pixbuf), pixels)
                small = self.GdkPixbuf.Pixbuf.new_from_file_at_size(path, 32, 32)
                self.assertEqual(max(small.get_width(), small.get_height()), 32)

    def test_pieces_of_any_size(self):
        rng = random.Random(15)
        for path in samples():
            with open(path, "rb") as f:
                data = f.read()
            _, _, _, pixels = expected(path)
            for label, sizes in (("one byte at a time", iter(lambda: 1, None)),
                                 ("random pieces", iter(lambda: rng.randint(1, 40), None))):
                with self.subTest(path=path, pieces=label):
                    self.assertEqual(self.pixels(self.feed(data, sizes)), pixels)

    def test_bad_textures_fail(self):
        for path in known_bad():
            name = os.path.basename(path)
            if name.startswith("counts-"):
                continue
            with open(path, "rb") as f:
                data = f.read()
            with self.subTest(path=path):
                with self.assertRaises(self.GLib.Error):
                    self.GdkPixbuf.Pixbuf.new_from_file(path)
                with self.assertRaises(self.GLib.Error):
                    self.feed(data, iter(lambda: 1, None))


def run_thumbnailer(command, source, size):
    out = os.path.join(WORK, "thumb-%s-%d.png" % (os.path.basename(source), size))
    if os.path.exists(out):
        os.remove(out)
    done = subprocess.run(command + ["-s", str(size), source, out], capture_output=True)
    return done.returncode, out


class GdkPixbufThumbnailer(unittest.TestCase):
    def test_samples_and_bad_textures(self):
        for path in samples():
            with self.subTest(path=path):
                w, h, _, _ = expected(path)
                code, out = run_thumbnailer(["gdk-pixbuf-thumbnailer"], path, 48)
                self.assertEqual(code, 0)
                with Image.open(out) as png:
                    self.assertEqual(max(png.size), 48)
        for path in known_bad():
            if not os.path.basename(path).startswith("counts-"):
                with self.subTest(path=path):
                    code, out = run_thumbnailer(["gdk-pixbuf-thumbnailer"], path, 48)
                    self.assertNotEqual(code, 0)
                    self.assertFalse(os.path.exists(out))


class Thumbnailer(unittest.TestCase):
    command = [os.environ["TQX_THUMBNAILER"]]

    def test_sizes(self):
        gradient = os.path.join(SAMPLES, "gradient-565.tqx") # 160 x 96
        for size, want in ((64, (64, 38)), (160, (160, 96)), (500, (160, 96)), (1, (1, 1))):
            with self.subTest(size=size):
                code, out = run_thumbnailer(self.command, gradient, size)
                self.assertEqual(code, 0)
                with Image.open(out) as png:
                    self.assertEqual(png.size, want)

    def test_full_size_is_the_viewers_picture(self):
        for path in samples():
            with self.subTest(path=path):
                w, h, _, pixels = expected(path)
                code, out = run_thumbnailer(self.command, path, max(w, h))
                self.assertEqual(code, 0)
                with Image.open(out) as png:
                    self.assertEqual(list(png.convert("RGB").getdata()), [p[:3] for p in pixels])

    def test_wrong_arguments(self):
        gradient = os.path.join(SAMPLES, "gradient-565.tqx")
        for args in ([gradient], ["-s", "0", gradient, "x.png"], ["-s", "big", gradient, "x.png"]):
            with self.subTest(args=args):
                self.assertEqual(subprocess.run(self.command + args, capture_output=True).returncode, 2)

    def test_bad_textures_fail_without_output(self):
        for path in known_bad() + [os.path.join(WORK, "missing.tqx"), WORK]:
            with self.subTest(path=path):
                code, out = run_thumbnailer(self.command, path, 64)
                if os.path.basename(path).startswith("counts-"):
                    continue
                self.assertEqual(code, 1)
                self.assertFalse(os.path.exists(out))

    def test_huge_texture_in_little_memory(self):
        # 4096 x 4096, 5-6-5-0: a 32 MiB file of stripes.
        path = os.path.join(WORK, "huge.tqx")
        with open(path, "wb") as f:
            f.write(struct.pack("<7i", 1, 4096, 4096, 5, 6, 5, 0))
            row = struct.pack("<4096H", *((0xF800 if x % 8 < 4 else 0x001F) for x in range(4096)))
            f.write(row * 4096)
        out = os.path.join(WORK, "huge.png")
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + self.command + ["-s", "256", path, out],
                              capture_output=True, text=True, check=True)
        peak_kib = int(done.stderr.strip().splitlines()[-1])
        self.assertLess(peak_kib, 16 * 1024, "peak memory of a 256-pixel thumbnail of a 32 MiB texture")
        with Image.open(out) as png:
            self.assertEqual(png.size, (256, 256))
            # Each output pixel covers 16 columns, half red and half blue: a box filter mixes them.
            r, g, b = png.convert("RGB").getpixel((100, 100))
            self.assertTrue(abs(r - 124) <= 1 and g == 0 and abs(b - 124) <= 1, (r, g, b))
        os.remove(path)


if __name__ == "__main__":
    try:
        unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
