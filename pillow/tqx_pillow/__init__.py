"""Pillow plugin of TQX Viewer for .tqx game textures.

``import tqx_pillow`` registers the format "TQX" (extension .tqx, MIME type image/x-tqx) with Pillow:

    from PIL import Image
    import tqx_pillow

    im = Image.open("x.tqx")          # RGB, or RGBA where the layout has alpha bits
    im.info["layout"], im.info["version"]   # "4-4-4-4", 1
    im.save("y.tqx", layout="4-4-4-4", dither=True, version=0)

A texture is known by its first bytes, whatever its name. Its picture is the one every program
handed a texture receives: a texture whose alpha bits are all 0 is opaque (its alpha all 255).
Before the pixels are loaded, ``reduce(n)``, ``draft(mode, size)`` and ``thumbnail(size)`` read the
smaller picture straight from the texture, each pixel the mean of its box of texels, as the
viewer's thumbnails are made. ``save`` writes what ``tqxconv --encode LAYOUT`` writes (``dither``
as ``--dither``, ``version=0`` as ``--version0``); the layout defaults to the image's own when it came
from a texture, else 5-6-5-0. Faults come with the texture library's text: OSError for a damaged
file, ValueError for a layout, size or version a texture cannot have.

Every pixel is decoded and encoded by the project's own library (the compiled module ``_tqx``).
"""

import math

from PIL import Image, ImageFile

from . import _tqx

FORMAT = "TQX"
MIME = "image/x-tqx"
EXTENSION = ".tqx"
DEFAULT_LAYOUT = "5-6-5-0"

# Rows decoded or encoded at a time: about this many bytes of pixels, at least one row.
_BAND_BYTES = 1 << 20


def _band_rows(width, height):
    return max(1, min(height, _BAND_BYTES // max(1, width * 4)))


def _accept(prefix):
    return _tqx.head_matches(prefix)


def _draft_size(own, wanted):
    """The box picture's size for draft(): the aspect kept (one side as asked, the other rounded
    to the nearest), no side below the one asked (as Pillow's own drafts), the smaller of the two
    such sizes; the texture's own when one side asked is not smaller than it."""
    width, height = own
    want_w, want_h = max(1, int(wanted[0])), max(1, int(wanted[1]))
    if want_w >= width or want_h >= height:
        return own
    by_width = (want_w, (2 * height * want_w + width) // (2 * width))
    by_height = ((2 * width * want_h + height) // (2 * height), want_h)
    covering = [size for size in (by_width, by_height) if size[0] >= want_w and size[1] >= want_h]
    w, h = min(covering)
    return min(w, width), min(h, height)


def _thumbnail_size(own, size):
    """The size Image.thumbnail(size) gives a picture of size `own` (Pillow's rule: within `size`,
    the aspect kept, each side the nearer of the two roundings by aspect)."""
    width, height = own
    x, y = (math.floor(side) for side in size)
    if x >= width and y >= height:
        return own

    def round_aspect(number, key):
        return max(min(math.floor(number), math.ceil(number), key=key), 1)

    aspect = width / height
    if x / y >= aspect:
        x = round_aspect(y * aspect, key=lambda n: abs(aspect - n / y))
    else:
        y = round_aspect(x / aspect, key=lambda n: 0 if n == 0 else abs(aspect - x / n))
    return x, y


class TqxDecoder(ImageFile.PyDecoder):
    """Fills one tile: rows of the texture at its own size, or the whole box picture."""

    _pulls_fd = True

    def decode(self, buffer):
        texture, scaled = self.args
        state = self.state
        if scaled:
            data = _tqx.read_scaled(texture, state.xsize, state.ysize)
        else:
            data = _tqx.read_rows(texture, state.yoff, state.ysize)
        self.set_as_raw(data)
        return -1, 0


class TqxImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "TQX game texture"

    def _open(self):
        if not _tqx.is_texture(self.fp):
            raise SyntaxError("not a TQX texture")
        self._texture = _tqx.open(self.fp)
        width, height, layout, version, has_alpha = _tqx.facts(self._texture)
        self._set_mode("RGBA" if has_alpha else "RGB")
        self._own_size = (width, height)
        self.info["layout"] = layout
        self.info["version"] = version
        self._scale_to(self._own_size)

    def _set_mode(self, mode):
        # Pillow 10.1 made `mode` a property over `_mode`.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = mode
        else:
            self.mode = mode

    def _scale_to(self, size):
        """The picture to be loaded: the texture's own rows a band at a time, or the box picture of
        `size`."""
        self._size = size
        if size == self._own_size:
            width, height = size
            rows = _band_rows(width, height)
            self.tile = [("tqx", (0, top, width, min(height, top + rows)), 0, (self._texture, False))
                         for top in range(0, height, rows)]
        else:
            self.tile = [("tqx", (0, 0) + size, 0, (self._texture, True))]

    def _unloaded(self):
        return bool(self.tile) and getattr(self, "_texture", None) is not None

    def load(self):
        pixels = super().load()
        if not self.tile:
            self._texture = None
        return pixels

    def draft(self, mode, size):
        """Makes the picture, before it is loaded, the box picture of about `size` (the aspect kept,
        no side smaller than asked); the mode stays. Returns (mode, box) as Pillow's drafts do, or
        None when nothing changes."""
        if size is None or not self._unloaded():
            return None
        scaled = _draft_size(self._own_size, size)
        self._scale_to(scaled)
        if scaled == self._own_size:
            return None
        return self.mode, (0, 0) + scaled

    def reduce(self, factor, box=None):
        """Before the pixels are loaded, the box picture of Pillow's reduced size (each side divided
        by its factor, rounded up); otherwise Pillow's own reduce."""
        fx, fy = factor if isinstance(factor, (list, tuple)) else (factor, factor)
        whole = box is None or tuple(box) == (0, 0) + self._own_size
        if not (self._unloaded() and whole and self.size == self._own_size) or (fx, fy) == (1, 1):
            return super().reduce(factor, box)
        width, height = self._own_size
        size = ((width + fx - 1) // fx, (height + fy - 1) // fy)
        reduced = Image.frombytes(self.mode, size, _tqx.read_scaled(self._texture, *size))
        reduced.info = self.info.copy()
        return reduced

    def thumbnail(self, size, resample=Image.Resampling.BICUBIC, reducing_gap=2.0):
        """Before the pixels are loaded (and unless reducing_gap is None, which asks for Pillow's
        resampling of the whole picture), the box picture of the thumbnail's size."""
        if reducing_gap is not None and self._unloaded():
            self._scale_to(_thumbnail_size(self._own_size, size))
        super().thumbnail(size, resample, reducing_gap)


def _save(im, fp, filename):
    options = im.encoderinfo
    # The image's own layout and version when it came from a texture (other formats use
    # info["version"] for other things).
    own = im.info if isinstance(im.info.get("layout"), str) else {}
    layout = options.get("layout") or own.get("layout") or DEFAULT_LAYOUT
    version = options.get("version", own.get("version", 1))
    dither = bool(options.get("dither", False))
    writer = _tqx.create(fp, im.width, im.height, layout, int(version), dither)
    # Opaque pictures go as alpha 255, as tqxconv reads them.
    rows = _band_rows(im.width, im.height)
    for top in range(0, im.height, rows):
        count = min(rows, im.height - top)
        band = im.crop((0, top, im.width, top + count))
        if band.mode != "RGBA":
            band = band.convert("RGBA")
        _tqx.write_rows(writer, band.tobytes(), count)
    _tqx.commit(writer)


Image.register_decoder("tqx", TqxDecoder)
Image.register_open(FORMAT, TqxImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extension(FORMAT, EXTENSION)
Image.register_mime(FORMAT, MIME)
