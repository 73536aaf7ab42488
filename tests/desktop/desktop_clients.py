#!/usr/bin/env python3
"""Programs we did not write opening textures through our plugin, loader and thumbnailer.

    desktop_clients.py CLASS      (PyQt6Reader, GdkPixbufLoader, GdkPixbufThumbnailer, Thumbnailer)

The build's paths come from the environment (see CMakeLists.txt). Every sample must come out as the
pixels tqxconv writes, with the viewer's alpha of each word (also for layouts whose counts do not
add up to 16); every known-bad texture must fail cleanly.
"""
import io
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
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


def viewer_alpha(word, red, green, blue, alpha):
    """The viewer's alpha of a word: the `alpha` bits just above the colour bits, as many as fit in
    16, scaled to 0..255; 255 when there are none or a count is not one of a 16-bit word."""
    colour = red + green + blue
    if any(n < 0 or n > 16 for n in (red, green, blue, alpha)) or colour > 16:
        return 255
    bits = min(alpha, 16 - colour)
    if bits <= 0:
        return 255
    top = (1 << bits) - 1
    return (((word >> colour) & top) * 255 + top // 2) // top


def has_alpha(layout):
    return any(viewer_alpha(word, *layout) != 255 for word in (0, 0x5555, 0xAAAA))


INT_MAX, INT_MIN = 2 ** 31 - 1, -2 ** 31
# Layouts whose counts do not add up to 16, or are no layout at all, as the viewer reads them.
ODD_LAYOUTS = [(4, 4, 4, 2), (3, 3, 2, 4), (5, 5, 5, 4), (0, 0, 0, 16), (5, 6, 5, 1), (8, 8, 8, 8),
               (INT_MAX, INT_MAX, INT_MAX, INT_MIN)]


def write_texture(path, width, height, layout, words):
    with open(path, "wb") as f:
        f.write(struct.pack("<3I4i", 1, width, height, *layout))
        f.write(struct.pack("<%dH" % len(words), *words))


def odd_textures():
    """(path, layout) of a 16 x 16 texture of scattered words in each odd layout."""
    words = [(i * 40503 + 12345) & 0xFFFF for i in range(256)]
    for layout in ODD_LAYOUTS:
        path = os.path.join(WORK, "odd-%s.tqx" % "_".join(map(str, layout)))
        write_texture(path, 16, 16, layout, words)
        yield path, layout


def weighting_texture():
    """A 2 x 1 texture in 4-4-4-2 whose 1 x 1 picture is (0, 0, 240) with alpha 128 by the viewer's
    alpha: red transparent although its top bits are set, blue opaque although they are clear."""
    path = os.path.join(WORK, "weighting.tqx")
    write_texture(path, 2, 1, (4, 4, 4, 2), [0xCF00, 0x300F])
    return path


def samples():
    return sorted(os.path.join(SAMPLES, n) for n in os.listdir(SAMPLES) if n.endswith(".tqx"))


def known_bad():
    return sorted(os.path.join(KNOWN_BAD, n) for n in os.listdir(KNOWN_BAD))


def expected(path):
    """(width, height, layout, [(r, g, b, a), ...]) of a sample, from tqxconv and its pixel words."""
    info = subprocess.run([TQXCONV, "--info", path], check=True, capture_output=True, text=True).stdout
    match = re.search(r": (\d+) x (\d+), 16-bit \((-?\d+)-(-?\d+)-(-?\d+)-(-?\d+)\)", info)
    w, h = int(match.group(1)), int(match.group(2))
    counts = tuple(int(match.group(i)) for i in range(3, 7))
    layout = "-".join(match.group(i) for i in range(3, 7))
    bmp = os.path.join(WORK, os.path.basename(path) + ".bmp")
    subprocess.run([TQXCONV, "-q", "-y", "-o", bmp, path], check=True)
    rgb = list(Image.open(bmp).convert("RGB").getdata())
    with open(path, "rb") as f:
        data = f.read()
    words = struct.unpack("<%dH" % (w * h), data[len(data) - 2 * w * h:]) # the samples end with them
    return w, h, layout, [c + (viewer_alpha(word, *counts),) for c, word in zip(rgb, words)]


MIB = 1024 * 1024
# In a sanitizer build the preloaded runtime's shadow memory and quarantine make peak figures say
# nothing, as in tests/memory.
UNDER_SANITIZER = "asan" in os.environ.get("LD_PRELOAD", "")


def peak_of(command):
    """(exit status, peak resident bytes) of a command, as GNU time reports the child's ru_maxrss."""
    done = subprocess.run(["/usr/bin/time", "-f", "peak-kib=%M"] + command, capture_output=True, text=True)
    lines = [l for l in done.stderr.splitlines() if l.startswith("peak-kib=")]
    return done.returncode, int(lines[-1].split("=")[1]) * 1024


def memory_textures():
    """The textures the memory checks read: {name: (path, width, height)}. A tiny one for the
    baseline, a large valid one, a huge size claimed by a tiny file and a huge file cut short."""
    made = {}
    for name, side, keep in (("tiny", 16, None), ("large", 4096, None), ("claim", 65535, 0),
                             ("truncated", 8192, 16 * MIB)):
        path = os.path.join(WORK, "memory-%s.tqx" % name)
        with open(path, "wb") as f:
            f.write(struct.pack("<3I4i", 1, side, side, 5, 6, 5, 0))
            row = struct.pack("<%dH" % side, *((x * 2654435761 >> 7) & 0xFFFF for x in range(side)))
            written = 0
            for _ in range(side):
                if keep is not None and written + len(row) > keep:
                    f.write(row[:keep - written])
                    break
                f.write(row)
                written += len(row)
        made[name] = (path, side, side)
    return made


class MemoryChecks:
    """Peak memory of a client program reading through our code, less the same program's peak on a
    tiny texture: a hostile header or a small picture costs next to nothing, and a full-size picture
    about the picture itself (not the file, nor a second copy)."""
    SMALL = 8 * MIB   # anything but a full-size picture
    SLACK = 8 * MIB   # over the picture's own bytes
    FULL_SIZE = True  # whether the client can be asked for the texture's own size

    def child(self, path, size):
        raise NotImplementedError

    def check_memory(self, picture_bytes):
        textures = memory_textures()
        code, baseline = peak_of(self.child(textures["tiny"][0], None if self.FULL_SIZE else 256))
        self.assertEqual(code, 0)
        path, w, h = textures["large"]
        if self.FULL_SIZE:
            code, peak = peak_of(self.child(path, None))
            self.assertEqual(code, 0)
            print("%s: %d x %d picture, %.1f MiB over the baseline of %.1f MiB (picture %.1f MiB)"
                  % (type(self).__name__, w, h, (peak - baseline) / MIB, baseline / MIB,
                     picture_bytes(w, h) / MIB))
            self.assertGreater(peak - baseline, 0.9 * picture_bytes(w, h), "the picture was not made")
            self.assertLess(peak - baseline, picture_bytes(w, h) + self.SLACK, "more than the picture")
        cases = [("large", 256, True), ("claim", 256, False), ("truncated", 256, False)]
        if self.FULL_SIZE:
            cases += [("claim", None, False), ("truncated", None, False)]
        for name, size, ok in cases:
            with self.subTest(texture=name, size=size):
                code, peak = peak_of(self.child(textures[name][0], size))
                self.assertEqual(code == 0, ok)
                self.assertLess(peak - baseline, self.SMALL, "%.1f MiB over the baseline" % ((peak - baseline) / MIB))
        for path, _, _ in textures.values():
            os.remove(path)


def rgba_of(data, width, height, channels, stride):
    """Pixels of packed rows as (r, g, b, a) tuples."""
    out = []
    for y in range(height):
        row = data[y * stride:y * stride + width * channels]
        for x in range(width):
            p = tuple(row[x * channels:(x + 1) * channels])
            out.append(p if channels == 4 else p + (255,))
    return out


# A client of the Qt plugin: PyQt6's QImageReader, at the texture's size or scaled to fit SIZE.
QT_CHILD = """
import sys
from PyQt6.QtCore import QSize
from PyQt6.QtGui import QGuiApplication, QImageReader
app = QGuiApplication(["memory"])
reader = QImageReader(sys.argv[1])
if len(sys.argv) > 2:
    reader.setScaledSize(QSize(int(sys.argv[2]), int(sys.argv[2])))
sys.exit(3 if reader.read().isNull() else 0)
"""

# A client of the gdk-pixbuf loader: Python GObject's GdkPixbuf, likewise.
PIXBUF_CHILD = """
import sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib
try:
    if len(sys.argv) > 2:
        GdkPixbuf.Pixbuf.new_from_file_at_size(sys.argv[1], int(sys.argv[2]), int(sys.argv[2]))
    else:
        GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
except GLib.Error:
    sys.exit(3)
"""

# Opens a file through gdk-pixbuf as a GTK program does, whole or at a size, and says what came.
PIXBUF_OPEN_CHILD = """
import sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib
try:
    if sys.argv[2] == "whole":
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
    else:
        pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(sys.argv[1], 2, 2)
    print("picture %d x %d" % (pixbuf.get_width(), pixbuf.get_height()))
except GLib.Error as e:
    print("error: " + e.message)
"""


# Feeds gdk-pixbuf's loader a head that claims a 16384 x 16384 picture, with the address space held
# to a little more than the interpreter has by then, so the picture's memory cannot be had; prints the
# error's code and message.
PIXBUF_NO_MEMORY_CHILD = """
import resource
import struct
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib
loader = GdkPixbuf.PixbufLoader.new_with_mime_type("image/x-tqx")
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (size + 256 * 1024 * 1024,) * 2)
try:
    loader.write(struct.pack("<3I4i", 1, 16384, 16384, 5, 6, 5, 0))
    print("no error")
except GLib.Error as e:
    print("%s %s" % (GdkPixbuf.PixbufError(e.code).value_nick, e.message))
"""


class EndlessWriter(threading.Thread):
    """Writes `start` and then bytes without end into the FIFO at `path`, until its reader goes."""

    def __init__(self, path, start):
        super().__init__(daemon=True)
        self.path, self.start_bytes = path, start

    def run(self):
        try:
            with open(self.path, "wb", buffering=0) as fifo:
                fifo.write(self.start_bytes)
                block = b"\x5a" * 65536
                while True:
                    fifo.write(block)
        except (BrokenPipeError, OSError):
            pass

    def stop(self):
        # A writer still waiting for a reader is let go by one that reads nothing.
        if self.is_alive():
            fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
            os.close(fd)
        self.join(10)


class PyQt6Reader(unittest.TestCase, MemoryChecks):
    @classmethod
    def setUpClass(cls):
        from PyQt6.QtGui import QGuiApplication
        cls.app = QGuiApplication.instance() or QGuiApplication(["desktop_clients"])

    def read(self, path, fmt=None):
        from PyQt6.QtGui import QImage, QImageReader
        reader = QImageReader(path, fmt) if fmt else QImageReader(path)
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

    def test_odd_layouts_as_the_viewer_reads_them(self):
        from PyQt6.QtCore import QSize
        from PyQt6.QtGui import QImageReader
        for path, layout in odd_textures():
            with self.subTest(layout=layout):
                w, h, _, pixels = expected(path)
                # The format named: read whatever the counts (by the suffix alone, Qt asks canRead).
                reader, image = self.read(path, b"tqx")
                self.assertFalse(image.isNull(), reader.errorString())
                self.assertEqual(QImageReader(path, b"tqx").read().hasAlphaChannel(), has_alpha(layout))
                data = bytes(image.constBits().asstring(image.sizeInBytes()))
                self.assertEqual(rgba_of(data, w, h, 4, image.bytesPerLine()), pixels)
        reader = QImageReader(weighting_texture())
        reader.setScaledSize(QSize(1, 1))
        self.assertEqual(reader.read().pixelColor(0, 0).getRgb(), (0, 0, 240, 128))

    def child(self, path, size):
        return [sys.executable, "-c", QT_CHILD, path] + ([str(size)] if size else [])

    @unittest.skipIf(UNDER_SANITIZER, "no memory figures under the sanitizers")
    def test_memory_is_bounded_by_the_picture(self):
        self.check_memory(lambda w, h: 4 * w * h) # RGBX8888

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
            if os.path.basename(path).startswith("counts-"): # read as the viewer reads it
                continue
            with self.subTest(path=path):
                reader, image = self.read(path)
                self.assertTrue(image.isNull())


class GdkPixbufLoader(unittest.TestCase, MemoryChecks):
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

    def test_odd_layouts_as_the_viewer_reads_them(self):
        for path, layout in odd_textures():
            with self.subTest(layout=layout):
                _, _, _, pixels = expected(path)
                pixbuf = self.GdkPixbuf.Pixbuf.new_from_file(path)
                self.assertEqual(pixbuf.get_has_alpha(), has_alpha(layout))
                self.assertEqual(self.pixels(pixbuf), pixels)
        one = self.GdkPixbuf.Pixbuf.new_from_file_at_scale(weighting_texture(), 1, 1, False)
        self.assertEqual(self.pixels(one), [(0, 0, 240, 128)])

    def child(self, path, size):
        return [sys.executable, "-c", PIXBUF_CHILD, path] + ([str(size)] if size else [])

    @unittest.skipIf(UNDER_SANITIZER, "no memory figures under the sanitizers")
    def test_memory_is_bounded_by_the_picture(self):
        self.check_memory(lambda w, h: 3 * w * h) # 8-bit RGB, no alpha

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

    def test_picture_is_whole_when_the_texture_is_in(self):
        """The picture is there once the head and the descriptor are in, and each band of rows is
        told (area-updated) as it is made, so a caller has the whole picture when the texture's bytes
        are in, even when what follows them ends the load with an error."""
        GdkPixbuf, GLib = self.GdkPixbuf, self.GLib
        scattered = [(i * 40503 + 12345) & 0xFFFF for i in range(256)]
        # (layout, words, size asked for, alpha bits all 0), each a 16 x 16 texture.
        cases = [((5, 6, 5, 0), scattered, None, False),
                 ((5, 5, 5, 1), [w & 0x7FFF for w in scattered], None, True),
                 ((4, 4, 4, 4), scattered, (5, 3), False)]
        for layout, words, size, all_clear in cases:
            with self.subTest(layout=layout, size=size):
                path = os.path.join(WORK, "then-more-%s.tqx" % "_".join(map(str, layout)))
                write_texture(path, 16, 16, layout, words)
                with open(path, "rb") as f:
                    data = f.read()
                if size is None:
                    width, height, _, want = expected(path)
                    if all_clear: # opaque, as the alpha rule makes it
                        want = [p[:3] + (255,) for p in want]
                else:
                    width, height = size
                    want = self.pixels(GdkPixbuf.Pixbuf.new_from_file_at_scale(path, width, height, False))
                loader = GdkPixbuf.PixbufLoader.new_with_mime_type("image/x-tqx")
                if size is not None:
                    loader.set_size(width, height)
                shown = {} # what a caller that copies each updated area holds
                def updated(loader, x, y, w, h):
                    pixels = self.pixels(loader.get_pixbuf())
                    for row in range(y, y + h):
                        for column in range(x, x + w):
                            shown[row, column] = pixels[row * width + column]
                loader.connect("area-updated", updated)
                loader.write(data[:28]) # the head and the descriptor
                self.assertIsNotNone(loader.get_pixbuf(), "no picture once the head is in")
                for at in range(28, len(data), 100):
                    loader.write(data[at:at + 100])
                self.assertEqual([shown.get((y, x)) for y in range(height) for x in range(width)], want,
                                 "the picture as area-updated told it")
                # Then more than any file has after a texture, a piece at a time, until the load ends.
                piece = bytes(64 * 1024)
                with self.assertRaises(GLib.Error) as raised:
                    for _ in range(64):
                        loader.write(piece)
                self.assertTrue(raised.exception.matches(GdkPixbuf.pixbuf_error_quark(),
                                                         GdkPixbuf.PixbufError.CORRUPT_IMAGE))
                self.assertIn("More data follows the texture", raised.exception.message)
                pixbuf = loader.get_pixbuf()
                self.assertIsNotNone(pixbuf, "no picture after the error")
                self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (width, height))
                self.assertEqual(self.pixels(pixbuf), want)

    def test_each_fault_has_its_error_code(self):
        GdkPixbuf, GLib = self.GdkPixbuf, self.GLib
        Code = GdkPixbuf.PixbufError
        def head(version, width, height):
            return struct.pack("<3I4i", version, width, height, 5, 6, 5, 0)
        both = ("pieces", "file")
        cases = [("version 2", head(2, 4, 4), Code.UNKNOWN_TYPE, "Unsuported format or version!", both),
                 ("too wide", head(1, 70000, 4), Code.CORRUPT_IMAGE, "Picture size 70000 x 4 is not supported",
                  both),
                 ("no pixels", head(1, 0, 5), Code.CORRUPT_IMAGE, "Picture size 0 x 5 has no pixels", both),
                 # A file's length is known: it is shorter than the head says before the size matters.
                 ("too large held whole", head(1, 65535, 65535), Code.CORRUPT_IMAGE,
                  "Picture size 65535 x 65535 is too large for a picture held whole", ("pieces",)),
                 ("truncated", head(1, 4, 4) + bytes(20), Code.CORRUPT_IMAGE, "Stream read error", both)]
        for label, data, code, message, doors in cases:
            path = os.path.join(WORK, "fault-%s.tqx" % label.replace(" ", "-"))
            with open(path, "wb") as f:
                f.write(data)
            for door in doors:
                with self.subTest(label, door=door):
                    with self.assertRaises(GLib.Error) as raised:
                        if door == "file":
                            GdkPixbuf.Pixbuf.new_from_file(path)
                        else:
                            loader = GdkPixbuf.PixbufLoader.new_with_mime_type("image/x-tqx")
                            for at in range(0, len(data), 7):
                                loader.write(data[at:at + 7])
                            loader.close()
                    # gdk-pixbuf names the file ahead of the loader's message.
                    self.assertEqual(raised.exception.message.rpartition("\u201d: ")[2], message)
                    self.assertTrue(raised.exception.matches(GdkPixbuf.pixbuf_error_quark(), code),
                                    Code(raised.exception.code).value_nick)

    @unittest.skipIf(UNDER_SANITIZER, "the sanitizers' runtime needs more address space than is left")
    def test_no_memory_for_the_picture(self):
        done = subprocess.run([sys.executable, "-c", PIXBUF_NO_MEMORY_CHILD], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(),
                         "insufficient-memory Not enough memory for a picture of 16384 x 16384 pixels")

    def open_in_child(self, path, how, tmp):
        env = dict(os.environ, TMPDIR=tmp)
        done = subprocess.run([sys.executable, "-c", PIXBUF_OPEN_CHILD, path, how], env=env,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(os.listdir(tmp), [], "files left in TMPDIR")
        return done.stdout.strip()

    def test_endless_files_end_and_write_nothing(self):
        """A file named .tqx that never ends (a device, a FIFO) is read no further than its head says,
        whole or at a size, and nothing is written anywhere."""
        tmp = tempfile.mkdtemp(dir=WORK)
        for device, want in (("/dev/zero", "Picture size 0 x 0 has no pixels"), ("/dev/urandom", "error: ")):
            link = os.path.join(WORK, "endless-%s.tqx" % os.path.basename(device))
            os.symlink(device, link)
            for how in ("whole", "at-size"):
                with self.subTest(device=device, how=how):
                    self.assertIn(want, self.open_in_child(link, how, tmp))
        # A valid head and pixels, then bytes for ever. Read whole, gdk-pixbuf has taken the first
        # bytes of the FIFO to choose a loader, so only the end matters; at a size the loader sees
        # the head and ends the stream soon after the texture.
        texture = struct.pack("<3I4i", 1, 4, 4, 5, 6, 5, 0) + struct.pack("<16H", *range(16))
        for how, want in (("whole", ""), ("at-size", "More data follows the texture")):
            with self.subTest(fifo=how):
                fifo = os.path.join(WORK, "endless-fifo-%s.tqx" % how)
                os.mkfifo(fifo)
                writer = EndlessWriter(fifo, texture)
                writer.start()
                try:
                    self.assertIn(want, self.open_in_child(fifo, how, tmp))
                finally:
                    writer.stop()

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


class GdkPixbufThumbnailer(unittest.TestCase, MemoryChecks):
    FULL_SIZE = False # it enlarges small pictures to the size asked for, so only thumbnails compare

    def child(self, path, size):
        return ["gdk-pixbuf-thumbnailer", "-s", str(size), path, os.path.join(WORK, "memory.png")]

    @unittest.skipIf(UNDER_SANITIZER, "no memory figures under the sanitizers")
    def test_thumbnail_memory_is_small(self):
        self.check_memory(None)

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

    def assert_viewers_picture(self, path):
        """The thumbnail of the texture at `path`, at its own size, is the viewer's picture under the
        one alpha rule: RGBA with the viewer's alpha when the texture carries alpha (its layout has
        alpha bits and some word has one set), else RGB."""
        w, h, layout, pixels = expected(path)
        counts = [int(n) for n in re.fullmatch(r"(-?\d+)-(-?\d+)-(-?\d+)-(-?\d+)", layout).groups()]
        colour = sum(counts[:3])
        bits = min(counts[3], 16 - colour) if all(0 <= n <= 16 for n in counts) and colour <= 16 else 0
        with open(path, "rb") as f:
            data = f.read()
        words = struct.unpack("<%dH" % (w * h), data[len(data) - 2 * w * h:])
        carries = bits > 0 and any((word >> colour) & ((1 << bits) - 1) for word in words)
        code, out = run_thumbnailer(self.command, path, max(w, h))
        self.assertEqual(code, 0)
        with Image.open(out) as png:
            self.assertEqual(png.mode, "RGBA" if carries else "RGB")
            self.assertEqual(list(png.getdata()), pixels if carries else [p[:3] for p in pixels])
        return carries

    def test_full_size_is_the_viewers_picture(self):
        for path in samples():
            with self.subTest(path=path):
                self.assert_viewers_picture(path)

    def test_odd_layouts_as_the_viewer_reads_them(self):
        for path, layout in odd_textures():
            with self.subTest(layout=layout):
                self.assert_viewers_picture(path)
        # Alpha bits all 0 are opaque: RGB; all 1 are alpha still: RGBA.
        for name, words, carries in (("all-clear", [0x7FFF & (i * 40503) for i in range(256)], False),
                                     ("all-set", [0x8000 | (i * 40503) for i in range(256)], True)):
            with self.subTest(alpha=name):
                path = os.path.join(WORK, "%s-5551.tqx" % name)
                write_texture(path, 16, 16, (5, 5, 5, 1), [w & 0xFFFF for w in words])
                self.assertEqual(self.assert_viewers_picture(path), carries)
        code, out = run_thumbnailer(self.command, weighting_texture(), 1)
        self.assertEqual(code, 0)
        with Image.open(out) as png:
            self.assertEqual(png.convert("RGB").getpixel((0, 0)), (0, 0, 240))

    def test_writes_into_the_output_it_is_given(self):
        # As a thumbnail service that creates the output, keeps it open and reads the result
        # through its own descriptor: the same file, truncated and rewritten, not a new one.
        gradient = os.path.join(SAMPLES, "gradient-565.tqx")
        for old in (b"", b"stale bytes" * 10000):
            with self.subTest(old_size=len(old)):
                out = os.path.join(WORK, "held-open.png")
                with open(out, "wb") as f:
                    f.write(old)
                with open(out, "rb") as held:
                    inode = os.fstat(held.fileno()).st_ino
                    done = subprocess.run(self.command + ["-s", "64", gradient, out], capture_output=True)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(os.stat(out).st_ino, inode)
                    data = held.read()
                self.assertTrue(data.endswith(b"IEND\xaeB`\x82"), "the PNG is not all the file holds")
                with Image.open(io.BytesIO(data)) as png:
                    self.assertEqual(png.size, (64, 38))
        # A texture that cannot be read leaves the output it was given as it was.
        with open(out, "wb") as f:
            f.write(b"kept")
        done = subprocess.run(self.command + [os.path.join(KNOWN_BAD, "truncated-pixels.tqx"), out],
                              capture_output=True)
        self.assertEqual(done.returncode, 1)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"kept")

    def test_refuses_a_link_at_the_output(self):
        # A link planted where the service's output goes: the file it points to is not written.
        victim = os.path.join(WORK, "victim.txt")
        with open(victim, "wb") as f:
            f.write(b"the user's own words")
        for target in (victim, os.path.join(WORK, "dangling.png")):
            with self.subTest(target=os.path.basename(target)):
                link = os.path.join(WORK, "link.png")
                if os.path.lexists(link):
                    os.remove(link)
                os.symlink(target, link)
                done = subprocess.run(self.command + [os.path.join(SAMPLES, "gradient-565.tqx"), link],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 1)
                self.assertIn("Cannot create file %s: It is a symbolic link" % link, done.stderr)
                self.assertTrue(os.path.islink(link))
                self.assertFalse(os.path.exists(os.path.join(WORK, "dangling.png")))
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"the user's own words")

    def test_no_room_keeps_the_old_thumbnail(self):
        """Where the new PNG does not fit, past a file size limit (any user) or on a file system too
        small for it (a 64 KiB tmpfs, where the test may mount one), an old thumbnail at the output
        stays whole and no new output is left; the message gives the system's reason."""
        noisy = os.path.join(WORK, "noisy.tqx") # its 256-pixel PNG is about 130 KB
        words = random.Random(7).choices(range(65536), k=256 * 256)
        write_texture(noisy, 256, 256, (5, 6, 5, 0), words)

        def plain_folder():
            return tempfile.mkdtemp(dir=WORK)

        def small_file_system():
            if os.geteuid() != 0:
                self.skipTest("mounting a tmpfs needs root")
            folder = tempfile.mkdtemp(dir=WORK)
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                              capture_output=True).returncode != 0:
                self.skipTest("no tmpfs may be mounted here")
            self.addCleanup(subprocess.run, ["umount", folder], check=True)
            return folder

        def size_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (8192, 8192))

        for name, make_folder, limit, reason in (("file size limit", plain_folder, size_limit, "File too large"),
                                                 ("small file system", small_file_system, None,
                                                  "No space left on device")):
            with self.subTest(name):
                folder = make_folder()
                old, new = os.path.join(folder, "old.png"), os.path.join(folder, "new.png")
                self.assertEqual(subprocess.run(self.command + ["-s", "16", noisy, old]).returncode, 0)
                with open(old, "rb") as f:
                    before = f.read()
                for output in (old, new):
                    done = subprocess.run(self.command + ["-s", "256", noisy, output], capture_output=True,
                                          text=True, preexec_fn=limit)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn("Cannot write file %s: %s" % (output, reason), done.stderr)
                with open(old, "rb") as f:
                    self.assertEqual(f.read(), before, "the old thumbnail is whole")
                self.assertFalse(os.path.exists(new), "no new output is left")

    @unittest.skipIf(UNDER_SANITIZER, "the sanitizers' runtime wants more address space than the limit")
    def test_size_is_capped_at_the_largest_flavour(self):
        # -s 65535 of a 16384 x 16384 texture (a sparse file of zeros), in 512 MiB of address space:
        # a picture of the size asked for would need 1 GiB. The thumbnail is 1024 pixels.
        huge = os.path.join(WORK, "sparse.tqx")
        with open(huge, "wb") as f:
            f.write(struct.pack("<7i", 1, 16384, 16384, 5, 6, 5, 0))
            f.truncate(28 + 16384 * 16384 * 2)
        out = os.path.join(WORK, "sparse.png")

        def little_memory():
            resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))

        for size in ("65535", "1025", "99999999999999999999"):
            with self.subTest(size=size):
                done = subprocess.run(self.command + ["-s", size, huge, out], capture_output=True, text=True,
                                      preexec_fn=little_memory)
                self.assertNotIn("bad_alloc", done.stderr)
                self.assertEqual(done.returncode, 0, done.stderr)
                with Image.open(out) as png:
                    self.assertEqual(png.size, (1024, 1024))
        os.remove(huge)
        shown = subprocess.run(self.command + ["--help"], capture_output=True, text=True)
        self.assertEqual(shown.returncode, 0)
        self.assertIn("at most 1024", shown.stdout)

    @unittest.skipIf(UNDER_SANITIZER, "the sanitizers' runtime wants more address space than the limits")
    def test_memory_running_out_is_told_in_our_words(self):
        # A 1024-pixel thumbnail of a 4096 x 4096 texture under limits of address space from where
        # the program can start up to where its 4 MiB picture fits: the allocator's own text
        # ("std::bad_alloc") never reaches the user; the picture's size does.
        texture = os.path.join(WORK, "sparse-4096.tqx")
        with open(texture, "wb") as f:
            f.write(struct.pack("<7i", 1, 4096, 4096, 5, 6, 5, 0))
            f.truncate(28 + 4096 * 4096 * 2)
        told = 0
        for mib in range(4, 17):
            def limit(mib=mib):
                resource.setrlimit(resource.RLIMIT_AS, (mib << 20, mib << 20))
            done = subprocess.run(self.command + ["-s", "1024", texture, os.path.join(WORK, "limited.png")],
                                  capture_output=True, text=True, preexec_fn=limit)
            if done.returncode == 127:
                continue # too little for the dynamic loader to start the program
            if done.returncode == -signal.SIGABRT and "terminate called without an active exception" in done.stderr:
                # Too little for the C++ runtime to make an exception at all (its emergency pool,
                # taken at start-up, did not fit either): no program can say anything then.
                continue
            with self.subTest(mib=mib):
                self.assertNotIn("bad_alloc", done.stderr)
                self.assertIn(done.returncode, (0, 1), done.stderr)
                told += "Not enough memory for a picture of 1024 x 1024 pixels" in done.stderr
        self.assertGreater(told, 0, "no limit was too small for the picture")
        os.remove(texture)

    def test_wrong_arguments(self):
        gradient = os.path.join(SAMPLES, "gradient-565.tqx")
        for args in ([gradient], ["-s", "0", gradient, "x.png"], ["-s", "big", gradient, "x.png"],
                     ["-s", "-5", gradient, "x.png"], ["-s", "", gradient, "x.png"]):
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
