#!/usr/bin/python3
"""Drives the real GIMP 2.10 in batch mode through the file-tqx plug-in.

    check_gimp.py PLUGIN TQXCONV TQX_THUMBNAILER SAMPLES_DIR

PLUGIN is the plug-in program, copied into the plug-ins folder of a private GIMP profile (GIMP2_DIRECTORY,
HOME and the XDG folders all inside a temporary folder). One GIMP session then
  - loads every texture of SAMPLES_DIR, by its extension, and copies of some without it (found by the
    head alone), and exports each as PNG: the colour must be what `tqxconv --format png` writes, the
    alpha the alpha rule's (worked out here from the stored words; a texture whose alpha bits are all 0
    is opaque), RGBA exactly where the layout has alpha; an all-clear 5-5-5-1 texture made here too;
  - saves images with GIMP's generic gimp-file-save (five parameters): a loaded texture in its own
    layout and version, other images in the last options used or the defaults (own_options);
  - makes thumbnails with file-tqx-load-thumb: tqx-thumbnailer's pixels at each size (thumbnails);
  - exports pictures made here, opaque and with alpha, in several layouts, with and without
    dithering, as versions 1 and 0: each texture must have the bytes of `tqxconv --encode`;
  - exports again with the last values: an image keeps its own options, a new image takes the last
    ones used;
  - refuses a bad layout, a bad version, a picture too wide for a texture, a truncated texture and one
    without pixels with their messages.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image

LAYOUTS = ["5-6-5-0", "5-5-5-1", "4-4-4-4", "3-5-5-3"]
# Files loaded by their head alone: a name GIMP knows no extension of.
# (GIMP takes a plug-in that claims the extension without a magic first: file-raw has .data, .raw.)
BY_HEAD = {"rings-4444.tqx": "rings-4444.texture", "v0-extra-565.tqx": "v0-extra-565.texture0"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message, file=sys.stderr)


def texture_words(path):
    """(r, g, b, a) counts, width, height and the stored words of a texture."""
    data = path.read_bytes()
    version, width, height = struct.unpack_from("<Iii", data, 0)
    at = 12
    if version == 0:
        (extra,) = struct.unpack_from("<I", data, at)
        at += 4
        if extra:
            at += width * height + 1024
    bits = struct.unpack_from("<iiii", data, at)
    at += 16
    words = struct.unpack_from("<%dH" % (width * height), data, at)
    return bits, width, height, words


def alpha_bits(bits):
    """The alpha rule's field: the AlphaBits just above the colour bits, as many as fit in a word."""
    red, green, blue, alpha = bits
    shift = red + green + blue
    return shift, max(0, min(alpha, 16 - shift))


def alpha_of(word, bits):
    """The alpha rule: the field's value scaled to 0..255, rounded; 255 without alpha bits."""
    shift, count = alpha_bits(bits)
    if count == 0:
        return 255
    top = (1 << count) - 1
    return ((word >> shift & top) * 255 + top // 2) // top


def make_pictures(folder):
    opaque = Image.new("RGB", (70, 45))
    opaque.putdata([((x * 255) // 69, (y * 255) // 44, ((x * 7 + y * 13) * 37) % 256)
                    for y in range(45) for x in range(70)])
    opaque.save(folder / "opaque.png")
    alpha = Image.new("RGBA", (53, 37))
    pixels = []
    for y in range(37):
        for x in range(53):
            a = (x * y * 11 + x * 5) % 256
            if x < 3:
                a = 0  # transparent pixels keep their colour
            elif x > 49:
                a = 255
            pixels.append(((x * 251) // 52, (y * 97) % 256, (x * y * 3) % 256, a))
    alpha.putdata(pixels)
    alpha.save(folder / "alpha.png")
    return ["opaque", "alpha"]


def scheme_string(path):
    text = str(path)
    assert '"' not in text and "\\" not in text
    return '"' + text + '"'


def main():
    plugin, tqxconv, thumbnailer, samples = map(Path, sys.argv[1:5])
    work = Path(tempfile.mkdtemp(prefix="tqx-gimp-"))
    try:
        run(plugin, tqxconv, thumbnailer, samples, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failures" % len(failures), file=sys.stderr)
        return 1
    print("check_gimp.py: every load and export matched")
    return 0


def private_gimp(work, plugin):
    """The environment of a GIMP whose profile, home and XDG folders lie in `work`, with the plug-in
    in the profile's plug-ins folder, and no display."""
    profile = work / "profile"
    home = work / "home"
    for folder in (profile / "plug-ins" / "file-tqx", home):
        folder.mkdir(parents=True)
    shutil.copy(plugin, profile / "plug-ins" / "file-tqx" / "file-tqx")
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=str(home), GIMP2_DIRECTORY=str(profile), XDG_CONFIG_HOME=str(home / ".config"),
               XDG_CACHE_HOME=str(home / ".cache"), XDG_DATA_HOME=str(home / ".local" / "share"))
    return env


# No fonts and no brushes, patterns or gradients: none is needed, and a new profile would scan them.
GIMP_BATCH = ["gimp", "-i", "--no-fonts", "--no-data"]


def texture_version(path):
    return struct.unpack_from("<I", path.read_bytes(), 0)[0]


def encode_png(tqxconv, png, layout, version, out, dither=0):
    """`out`, written by `tqxconv --encode` from `png`."""
    command = [str(tqxconv), "-q", "-y", "--encode", layout, "-o", str(out)]
    command += ["--dither"] if dither else []
    command += ["--version0"] if version == 0 else []
    subprocess.run(command + [str(png)], check=True)
    return out


def own_options(script, checks, tqxconv, samples, inputs, got, want, all_clear):
    """GIMP's generic save, gimp-file-save, which gives the five standard parameters alone. First, an
    image of no texture with nothing exported yet: the defaults (5-6-5-0, version 1). Then textures
    loaded in every layout and both versions: each is saved in its own layout and version, undithered,
    as tqxconv encodes its picture. One of a layout no export writes (5-6-5-1) carries no options of
    its own and takes the last used: the texture's before it; so does a new image of no texture.
    Returns the textures."""
    script.append('(define (generic-save img out) (gimp-file-save RUN-NONINTERACTIVE img'
                  ' (car (gimp-image-get-active-drawable img)) out out))')
    script.append('(define (tqx-resave in out) (let ((img (car (gimp-file-load RUN-NONINTERACTIVE in in))))'
                  ' (generic-save img out) (gimp-image-delete img)))')
    plain_png = inputs / "opaque.png"
    script.append("(define plain (png-image %s))" % scheme_string(plain_png))
    out = got / "generic-defaults.tqx"
    script.append("(catch #f (generic-save plain %s))" % scheme_string(out))
    checks.append((out, encode_png(tqxconv, plain_png, "5-6-5-0", 1, want / "generic-defaults.tqx")))

    textures = sorted(samples.glob("*.tqx")) + [all_clear]
    for layout in LAYOUTS:
        for version in (1, 0):
            made = encode_png(tqxconv, inputs / "alpha.png", layout, version,
                              inputs / ("made-%s-v%d.tqx" % (layout, version)))
            textures.append(made)
    odd = inputs / "odd-5651.tqx"
    odd.write_bytes(struct.pack("<3I4i", 1, 4, 2, 5, 6, 5, 1) + struct.pack("<8H", *range(0, 64000, 8000)))
    textures.append(odd)
    last = None  # (layout, version) of the save before
    for texture in textures:
        bits, _, _, _ = texture_words(texture)
        own = ("-".join(map(str, bits)), texture_version(texture))
        options = last if texture == odd else own
        png = want / (texture.stem + "-picture.png")
        subprocess.run([str(tqxconv), "-q", "-y", "--format", "png", "-o", str(png), str(texture)], check=True)
        out = got / ("generic-" + texture.name)
        script.append("(catch #f (tqx-resave %s %s))" % (scheme_string(texture), scheme_string(out)))
        checks.append((out, encode_png(tqxconv, png, *options, want / ("generic-" + texture.name))))
        last = options
    out = got / "generic-last.tqx"
    script.append("(define other (png-image %s))" % scheme_string(plain_png))
    script.append("(catch #f (generic-save other %s))" % scheme_string(out))
    checks.append((out, encode_png(tqxconv, plain_png, *last, want / "generic-last.tqx")))
    script.append("(gimp-image-delete plain)")
    script.append("(gimp-image-delete other)")
    return textures


# Thumbnail sizes asked for: GIMP's two, a small one, one of a single pixel, and one larger than
# every texture here (its own size).
THUMB_SIZES = [256, 128, 48, 1, 300]


def thumbnails(script, thumbnailer, textures, got, want):
    """The Open dialog's preview, file-tqx-load-thumb: each texture at each of THUMB_SIZES, saved as
    PNG with what the procedure says of the full image. Returns (texture, size, PNG GIMP writes, what
    it says, PNG tqx-thumbnailer writes)."""
    script.append('(define (tqx-thumb in size out info)'
                  ' (let* ((thumb (file-tqx-load-thumb in size)) (img (car thumb)))'
                  '  (file-png-save2 RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img)) out out'
                  '   0 9 0 0 0 0 0 0 1)'
                  '  (call-with-output-file info (lambda (port) (write (cdr thumb) port)))'
                  '  (gimp-image-delete img)))')
    thumbs = []
    for texture in textures:
        for size in THUMB_SIZES:
            stem = "thumb-%s-%d" % (texture.name, size)
            out, info, expected = got / (stem + ".png"), got / (stem + ".txt"), want / (stem + ".png")
            subprocess.run([str(thumbnailer), "-s", str(size), str(texture), str(expected)], check=True)
            script.append("(catch #f (tqx-thumb %s %d %s %s))"
                          % (scheme_string(texture), size, scheme_string(out), scheme_string(info)))
            thumbs.append((texture, size, out, info, expected))
    return thumbs


def check_thumbnail(texture, size, out, info, expected):
    """The thumbnail has tqx-thumbnailer's pixels, RGBA exactly when its PNG is, and the procedure
    gives the full image's width, height, type (RGBA-IMAGE where the layout has alpha) and one layer."""
    name = "%s at %d" % (texture.name, size)
    if not out.exists() or not info.exists():
        fail("no thumbnail of %s" % name)
        return
    bits, width, height, _ = texture_words(texture)
    said = info.read_text()
    wanted = "(%d %d %d 1)" % (width, height, 1 if alpha_bits(bits)[1] > 0 else 0)
    if said != wanted:
        fail("the thumbnail of %s says %s, not %s" % (name, said, wanted))
    image, thumb = Image.open(out), Image.open(expected)
    if (image.mode, image.size) != (thumb.mode, thumb.size):
        fail("the thumbnail of %s is %s of %s, tqx-thumbnailer's %s of %s"
             % (name, image.mode, image.size, thumb.mode, thumb.size))
    elif image.tobytes() != thumb.tobytes():
        fail("the thumbnail of %s differs from tqx-thumbnailer's" % name)


def run(plugin, tqxconv, thumbnailer, samples, work):
    env = private_gimp(work, plugin)
    inputs = work / "in"
    got = work / "got"
    want = work / "want"
    for folder in (inputs, got, want):
        folder.mkdir(parents=True)

    script = ['(define (tqx-png in out)'
              ' (let* ((img (car (gimp-file-load RUN-NONINTERACTIVE in in)))'
              '        (drw (car (gimp-image-get-active-drawable img))))'
              '  (file-png-save2 RUN-NONINTERACTIVE img drw out out 0 9 0 0 0 0 0 0 1)'
              '  (gimp-image-delete img)))',
              '(define (png-image in) (car (file-png-load RUN-NONINTERACTIVE in in)))',
              '(define (tqx-save mode img out layout dither version)'
              ' (file-tqx-save mode img (car (gimp-image-get-active-drawable img)) out out layout dither version))']

    # Loading: every sample, by its extension and (some) by the head alone.
    loads = []  # (texture, PNG GIMP writes, PNG tqxconv writes)
    # A 5-5-5-1 texture whose every alpha bit is 0: opaque by the alpha rule, not invisible.
    all_clear = inputs / "allclear-5551.tqx"
    all_clear.write_bytes(struct.pack("<3I4i", 1, 16, 8, 5, 5, 5, 1) +
                          b"".join(struct.pack("<H", (i * 0x0777) & 0x7FFF) for i in range(128)))
    for sample in sorted(samples.glob("*.tqx")) + [all_clear]:
        expected = want / (sample.stem + ".png")
        subprocess.run([str(tqxconv), "-q", "--format", "png", "-o", str(expected), str(sample)], check=True)
        loads.append((sample, got / (sample.stem + ".png"), expected))
        if sample.name in BY_HEAD:
            renamed = inputs / BY_HEAD[sample.name]
            shutil.copy(sample, renamed)
            loads.append((renamed, got / (renamed.name + ".png"), expected))
    for texture, out, _ in loads:
        script.append("(catch #f (tqx-png %s %s))" % (scheme_string(texture), scheme_string(out)))

    # Exporting: each picture in each layout, with and without dithering, version 1; a few as version 0.
    pictures = make_pictures(inputs)
    exports = []  # (picture, layout, dither, version)
    for picture in pictures:
        for layout in LAYOUTS:
            for dither in (0, 1):
                exports.append((picture, layout, dither, 1))
        exports.append((picture, "5-6-5-0", 0, 0))
    exports.append(("alpha", "4-4-4-4", 1, 0))

    def name(picture, layout, dither, version):
        return "%s-%s-d%d-v%d.tqx" % (picture, layout, dither, version)

    def encode(picture, layout, dither, version):
        out = want / name(picture, layout, dither, version)
        if not out.exists():
            command = [str(tqxconv), "-q", "--encode", layout, "-o", str(out)]
            command += ["--dither"] if dither else []
            command += ["--version0"] if version == 0 else []
            subprocess.run(command + [str(inputs / (picture + ".png"))], check=True)
        return out

    checks = []  # (texture GIMP writes, texture tqxconv writes)
    textures = own_options(script, checks, tqxconv, samples, inputs, got, want, all_clear)
    thumbs = thumbnails(script, thumbnailer, textures, got, want)
    for picture in pictures:
        script.append("(define %s (png-image %s))" % (picture, scheme_string(inputs / (picture + ".png"))))
    for export in exports:
        picture, layout, dither, version = export
        out = got / name(*export)
        script.append('(catch #f (tqx-save RUN-NONINTERACTIVE %s %s "%s" %d %d))'
                      % (picture, scheme_string(out), layout, dither, version))
        checks.append((out, encode(*export)))

    # The options remembered: "opaque" is exported once more, as 3-5-5-3 dithered, version 0; a new
    # image of the same picture is made and "alpha" exported as 5-5-5-1, version 1. With the last
    # values the newer image takes the last ones used and "opaque" keeps its own; the parameters
    # given (4-4-4-4 dithered, version 0) are not used.
    script.append("(define fresh (png-image %s))" % scheme_string(inputs / "opaque.png"))
    for image, picture, options in (("opaque", "opaque", ("3-5-5-3", 1, 0)), ("alpha", "alpha", ("5-5-5-1", 0, 1))):
        out = got / ("own-" + image + ".tqx")
        script.append('(catch #f (tqx-save RUN-NONINTERACTIVE %s %s "%s" %d %d))'
                      % ((image, scheme_string(out)) + options))
        checks.append((out, encode(picture, *options)))
    for image, picture, options in (("fresh", "opaque", ("5-5-5-1", 0, 1)), ("opaque", "opaque", ("3-5-5-3", 1, 0))):
        out = got / ("last-" + image + ".tqx")
        script.append('(catch #f (tqx-save RUN-WITH-LAST-VALS %s %s "4-4-4-4" 1 0))' % (image, scheme_string(out)))
        checks.append((out, encode(picture, *options)))

    # Refusals: each leaves no file and says why.
    refusals = []  # (file that must not appear, message GIMP must print)
    for layout, version, message in (("5-6-5", 1, "Unsupported layout '5-6-5'"),
                                     ("5-6-5-0", 2, "The version must be 0 or 1, not 2")):
        out = got / ("refused-%s-v%d.tqx" % (layout, version))
        script.append('(catch #f (tqx-save RUN-NONINTERACTIVE opaque %s "%s" 0 %d))'
                      % (scheme_string(out), layout, version))
        refusals.append((out, message))
    # A picture wider than any texture: refused for its size, before a file is made.
    script.append('(define wide (car (gimp-image-new 70000 1 RGB)))')
    script.append('(gimp-image-insert-layer wide (car (gimp-layer-new wide 70000 1 RGB-IMAGE "wide" 100'
                  ' LAYER-MODE-NORMAL)) 0 0)')
    out = got / "refused-70000x1.tqx"
    script.append('(catch #f (tqx-save RUN-NONINTERACTIVE wide %s "5-6-5-0" 0 1))' % scheme_string(out))
    refusals.append((out, "Picture size 70000 x 1 is not supported"))
    truncated = inputs / "truncated.tqx"
    truncated.write_bytes((samples / "gradient-565.tqx").read_bytes()[:100])
    script.append("(catch #f (tqx-png %s %s))" % (scheme_string(truncated), scheme_string(got / "truncated.png")))
    refusals.append((got / "truncated.png", "Stream read error"))
    empty = inputs / "empty.tqx"
    empty.write_bytes(struct.pack("<3I4i", 1, 0, 96, 5, 6, 5, 0))
    script.append("(catch #f (tqx-png %s %s))" % (scheme_string(empty), scheme_string(got / "empty.png")))
    refusals.append((got / "empty.png", "Picture size 0 x 96 has no pixels"))

    (work / "check.scm").write_text("\n".join(script) + "\n")
    gimp = subprocess.run(GIMP_BATCH + ["-b", "(load %s)" % scheme_string(work / "check.scm"), "-b", "(gimp-quit 0)"],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
    output = gimp.stdout
    if gimp.returncode != 0:
        fail("gimp exited with %d" % gimp.returncode)
    if "Plug-in crashed" in output:
        fail("the plug-in crashed")

    for texture, out, expected in loads:
        check_load(texture, out, expected)
    for thumb in thumbs:
        check_thumbnail(*thumb)
    for out, expected in checks:
        if not out.exists():
            fail("%s was not written" % out.name)
        elif out.read_bytes() != expected.read_bytes():
            fail("%s differs from tqxconv's %s" % (out.name, expected.name))
    for out, message in refusals:
        if out.exists():
            fail("%s was written" % out.name)
        if message not in output:
            fail("GIMP did not report '%s'" % message)
    if "Cannot write file" in output:
        fail("a refusal was reported as a write error")
    if failures:
        print(output, file=sys.stderr)


def check_load(texture, out, expected):
    if not out.exists():
        fail("%s was not loaded" % texture.name)
        return
    bits, width, height, words = texture_words(texture)
    has_alpha = alpha_bits(bits)[1] > 0
    image = Image.open(out)
    wanted_mode = "RGBA" if has_alpha else "RGB"
    if image.mode != wanted_mode or image.size != (width, height):
        fail("%s: GIMP made a %s picture of %s, not %s of %s"
             % (texture.name, image.mode, image.size, wanted_mode, (width, height)))
        return
    colour = Image.open(expected).convert("RGB")
    got_colour = image.convert("RGB") if has_alpha else image
    if got_colour.tobytes() != colour.tobytes():
        fail("%s: the colour differs from tqxconv's" % texture.name)
    if has_alpha:
        got_alpha = image.getchannel("A").tobytes()
        want_alpha = bytes(alpha_of(word, bits) for word in words)
        shift, count = alpha_bits(bits)
        if not any(word >> shift & ((1 << count) - 1) for word in words):  # every alpha bit 0: opaque
            want_alpha = bytes([255]) * len(words)
        if got_alpha != want_alpha:
            wrong = sum(1 for a, b in zip(got_alpha, want_alpha) if a != b)
            fail("%s: alpha differs at %d of %d pixels" % (texture.name, wrong, len(words)))


if __name__ == "__main__":
    sys.exit(main())
