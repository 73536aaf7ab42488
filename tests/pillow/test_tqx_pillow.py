"""The Pillow plugin tqx_pillow against the project's own programs.

    test_tqx_pillow.py TQXCONV TQX-THUMBNAILER SAMPLES-DIR

Every sample (and two all-clear textures made here) decodes into tqxconv's PNG pixels; pictures
encode into tqxconv --encode's bytes per layout, dithering and version; reduce, draft and
thumbnail give tqx-thumbnailer's box pictures; bad files and refused options raise with the
texts tqxconv prints.
"""

import io
import itertools
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image, UnidentifiedImageError

import tqx_pillow

TQXCONV, THUMBNAILER, SAMPLES = sys.argv[1:4]
del sys.argv[1:4]

LAYOUTS = ["5-6-5-0", "5-5-5-1", "4-4-4-4", "8-8-0-0", "6-5-5-0", "2-4-4-6"]


def run(*args, check=True):
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{args} failed: {done.stderr}")
    return done


def pixels(im):
    """The picture as RGBA numbers (an RGB picture opaque)."""
    return np.asarray(im.convert("RGBA"))


class PillowPluginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.textures = sorted(os.path.join(SAMPLES, n) for n in os.listdir(SAMPLES) if n.endswith(".tqx"))
        # All-clear textures: layouts with alpha bits, every one of them 0, made by tqxconv from a
        # picture whose alpha is 0 everywhere.
        clear = Image.new("RGBA", (37, 23))
        clear.putdata([(x * 7 % 256, y * 11 % 256, (x + y) * 5 % 256, 0) for y in range(23) for x in range(37)])
        clear_png = os.path.join(cls.dir, "clear.png")
        clear.save(clear_png)
        for layout in ("4-4-4-4", "5-5-5-1"):
            out = os.path.join(cls.dir, f"clear-{layout}.tqx")
            run(TQXCONV, "-q", "--encode", layout, "-o", out, clear_png)
            cls.textures.append(out)
        cls.all_clear = cls.textures[-2:]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_registered_with_pillow(self):
        self.assertEqual(Image.registered_extensions()[".tqx"], "TQX")
        self.assertEqual(Image.MIME["TQX"], "image/x-tqx")
        self.assertIn("TQX", Image.SAVE)

    def test_every_texture_decodes_into_tqxconvs_png(self):
        for texture in self.textures:
            with self.subTest(texture=os.path.basename(texture)):
                png = self.path(os.path.basename(texture) + ".png")
                run(TQXCONV, "-q", "-y", "--format", "png", "-o", png, texture)
                info = run(TQXCONV, "--info", texture).stdout
                with Image.open(texture) as im:
                    self.assertEqual(im.format, "TQX")
                    layout = im.info["layout"]
                    self.assertIn(f"({layout}), version {im.info['version']}", info)
                    # RGBA exactly when the layout has alpha bits.
                    self.assertEqual(im.mode, "RGB" if layout.endswith("-0") else "RGBA")
                    decoded = pixels(im)
                with Image.open(png) as expected:
                    self.assertEqual(expected.size, (decoded.shape[1], decoded.shape[0]))
                    np.testing.assert_array_equal(decoded, pixels(expected))
                # Any file object gives the same picture.
                with open(texture, "rb") as f:
                    copy = io.BytesIO(f.read())
                with Image.open(copy) as im:
                    np.testing.assert_array_equal(pixels(im), decoded)

    def test_all_clear_texture_is_opaque_rgba(self):
        for texture in self.all_clear:
            with self.subTest(texture=os.path.basename(texture)), Image.open(texture) as im:
                self.assertEqual(im.mode, "RGBA")
                self.assertTrue((pixels(im)[..., 3] == 255).all())
        # A texture with alpha set keeps it.
        with Image.open(os.path.join(SAMPLES, "rings-4444.tqx")) as im:
            self.assertLess(pixels(im)[..., 3].min(), 255)

    def test_save_writes_tqxconvs_bytes(self):
        # The samples' pictures (RGB and RGBA) and a grey one, as PNG files for tqxconv.
        sources = []
        for texture in self.textures[:5]:
            with Image.open(texture) as im:
                png = self.path("src-" + os.path.basename(texture) + ".png")
                im.save(png)
                sources.append(png)
        with Image.open(self.textures[0]) as im:
            grey = self.path("src-grey.png")
            im.convert("L").save(grey)
            sources.append(grey)
        for layout, dither, version in itertools.product(LAYOUTS, (False, True), (1, 0)):
            flags = (["--dither"] if dither else []) + (["--version0"] if version == 0 else [])
            out = self.path(f"tqxconv-{layout}-{dither}-{version}")
            run(TQXCONV, "-q", "-y", "--encode", layout, *flags, "-d", out, *sources)
            for source in sources:
                with self.subTest(layout=layout, dither=dither, version=version, source=os.path.basename(source)):
                    written = io.BytesIO()
                    with Image.open(source) as im:
                        im.save(written, "TQX", layout=layout, dither=dither, version=version)
                    name = os.path.splitext(os.path.basename(source))[0] + ".tqx"
                    with open(os.path.join(out, name), "rb") as f:
                        self.assertEqual(written.getvalue(), f.read())

    def test_save_defaults_to_the_textures_own_layout_and_version(self):
        cases = [(os.path.join(SAMPLES, "rings-4444.tqx"), "4-4-4-4", []),
                 (os.path.join(SAMPLES, "v0-plain-565.tqx"), "5-6-5-0", ["--version0"]),
                 (os.path.join(SAMPLES, "reference-24.bmp"), "5-6-5-0", [])]
        for source, layout, flags in cases:
            with self.subTest(source=os.path.basename(source)):
                with Image.open(source) as im:
                    im.save(self.path("default.tqx"))  # by its extension
                png = self.path("default-src.png")
                with Image.open(source) as im:
                    im.save(png)
                run(TQXCONV, "-q", "-y", "--encode", layout, *flags, "-o", self.path("default-want.tqx"), png)
                with open(self.path("default.tqx"), "rb") as got, open(self.path("default-want.tqx"), "rb") as want:
                    self.assertEqual(got.read(), want.read())

    def thumbnailer_picture(self, texture, longest):
        out = self.path("thumb.png")
        run(THUMBNAILER, "-s", longest, texture, out)
        with Image.open(out) as im:
            return im.size, pixels(im)

    def test_reduce_draft_and_thumbnail_give_the_box_picture(self):
        for texture in self.textures:
            with Image.open(texture) as im:
                width, height = im.size
            for n in (2, 4, 8):
                with self.subTest(texture=os.path.basename(texture), reduce=n):
                    with Image.open(texture) as im:
                        reduced = im.reduce(n)
                        self.assertEqual(reduced.mode, im.mode)
                    size = (-(-width // n), -(-height // n))
                    self.assertEqual(reduced.size, size)
                    want_size, want = self.thumbnailer_picture(texture, max(size))
                    self.assertEqual(want_size, size)
                    np.testing.assert_array_equal(pixels(reduced), want)
            for box in (100, 50, 17):
                with self.subTest(texture=os.path.basename(texture), thumbnail=box):
                    with Image.open(texture) as im:
                        im.thumbnail((box, box))
                        got = pixels(im)
                        got_size = im.size
                    want_size, want = self.thumbnailer_picture(texture, box)
                    self.assertEqual(got_size, want_size)
                    np.testing.assert_array_equal(got, want)
            with self.subTest(texture=os.path.basename(texture), draft=True):
                want_size, want = self.thumbnailer_picture(texture, max(width, height) // 4)
                with Image.open(texture) as im:
                    mode, box = im.draft("RGB", want_size)
                    self.assertEqual((mode, box, im.size), (im.mode, (0, 0) + want_size, want_size))
                    np.testing.assert_array_equal(pixels(im), want)
                # A size of another aspect: the aspect kept, no side below the one asked.
                asked = (max(1, width // 3), max(1, height // 6))
                with Image.open(texture) as im:
                    im.draft(None, asked)
                    self.assertEqual(im.size[0] * height // width, asked[0] * height // width)
                    self.assertTrue(im.size[0] >= asked[0] and im.size[1] >= asked[1], im.size)
                    want_size, want = self.thumbnailer_picture(texture, max(im.size))
                    self.assertEqual(im.size, want_size)
                    np.testing.assert_array_equal(pixels(im), want)

    def test_bad_files_raise_the_librarys_text(self):
        with open(os.path.join(SAMPLES, "gradient-565.tqx"), "rb") as f:
            whole = f.read()
        no_pixels = (1).to_bytes(4, "little") + (0).to_bytes(4, "little") + (5).to_bytes(4, "little") + \
            b"".join(n.to_bytes(4, "little") for n in (5, 6, 5, 0))
        cases = [("truncated.tqx", whole[:1000], "Stream read error"),
                 ("no-pixels.tqx", no_pixels, "Picture size 0 x 5 has no pixels")]
        for name, data, text in cases:
            with self.subTest(name=name):
                path = self.path(name)
                with open(path, "wb") as f:
                    f.write(data)
                with self.assertRaises(OSError) as caught:
                    Image.open(path)
                self.assertEqual(str(caught.exception), text)
                self.assertIn(text, run(TQXCONV, "-q", "-o", self.path("bad.bmp"), path, check=False).stderr)
        # A file the recognition rule refuses is no texture for Pillow.
        for data in (b"\x02" + whole[1:], b"BM" + bytes(40)):
            with self.subTest(head=data[:2]), self.assertRaises(UnidentifiedImageError):
                Image.open(io.BytesIO(data), formats=["TQX"])

    def test_refused_saves_raise_the_librarys_text_and_leave_no_file(self):
        picture = Image.new("RGB", (4, 4))
        cases = [(picture, {"layout": "5-6-5-1"}, ["--encode", "5-6-5-1"]),
                 (picture, {"layout": "8-0-0-8"}, ["--encode", "8-0-0-8"]),
                 (picture, {"version": 2}, None),
                 (Image.new("RGB", (70000, 1)), {}, None)]
        texts = ["Unsupported layout '5-6-5-1'", "Unsupported layout '8-0-0-8'", "Unsuported format or version!",
                 "Picture size 70000 x 1 is not supported"]
        for (im, options, tqxconv_args), text in zip(cases, texts):
            with self.subTest(options=options, size=im.size):
                target = self.path("refused.tqx")
                with self.assertRaises(ValueError) as caught:
                    im.save(target, **options)
                self.assertTrue(str(caught.exception).startswith(text), str(caught.exception))
                self.assertFalse(os.path.exists(target))
                if tqxconv_args:
                    src = self.path("refused-src.png")
                    im.save(src)
                    stderr = run(TQXCONV, *tqxconv_args, "-o", target, src, check=False).stderr
                    self.assertIn(str(caught.exception), stderr)


if __name__ == "__main__":
    unittest.main()
