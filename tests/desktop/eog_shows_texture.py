#!/usr/bin/env python3
"""Eye of GNOME, under a virtual X server, shows a texture through our gdk-pixbuf loader exactly:
the screen holds the picture tqxconv writes, pixel for pixel.

    eog_shows_texture.py TEXTURE [SCREENSHOT.png]

Needs eog, xvfb-run, dbus-run-session and ImageMagick's import; the loader and tqxconv come from the
environment as in desktop_clients.py. With SCREENSHOT, the screen is kept there, cut to the window.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

TIMEOUT = 20


def loaders_cache(path):
    """gdk-pixbuf's own loaders (eog's icons need the SVG one) and ours."""
    query = "/usr/lib/%s/gdk-pixbuf-2.0/gdk-pixbuf-query-loaders" % subprocess.run(
        ["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True, text=True).stdout.strip()
    ours = [l.strip('"\n') for l in open(os.environ["GDK_PIXBUF_MODULE_FILE"]) if l.startswith('"/')][0]
    system = os.path.join(os.path.dirname(query), "2.10.0", "loaders")
    modules = sorted(os.path.join(system, n) for n in os.listdir(system) if n.endswith(".so"))
    with open(path, "w") as out:
        subprocess.run([query] + modules + [ours], stdout=out, stderr=subprocess.DEVNULL, check=True)


def find(screen, picture):
    """Top-left corner of `picture` in `screen`, or None."""
    sw, sh = screen.size
    pw, ph = picture.size
    s = screen.load()
    first_row = [picture.getpixel((x, 0)) for x in range(pw)]
    rows = [[picture.getpixel((x, y)) for x in range(pw)] for y in range(ph)]
    for y in range(sh - ph + 1):
        for x in range(sw - pw + 1):
            if s[x, y] != first_row[0]:
                continue
            if all(s[x + i, y] == first_row[i] for i in range(pw)) and \
               all(s[x + i, y + j] == rows[j][i] for j in range(1, ph) for i in range(pw)):
                return x, y
    return None


def inner(texture, screenshot, work):
    bmp = os.path.join(work, "expected.bmp")
    subprocess.run([os.environ["TQXCONV"], "-q", "-o", bmp, texture], check=True)
    picture = Image.open(bmp).convert("RGB")
    eog = subprocess.Popen(["eog", "--new-instance", texture], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        shot = os.path.join(work, "screen.png")
        found = None
        deadline = time.monotonic() + TIMEOUT
        while found is None and time.monotonic() < deadline:
            time.sleep(1)
            subprocess.run(["import", "-window", "root", shot], check=True)
            found = find(Image.open(shot).convert("RGB"), picture)
        if found is None:
            print("eog did not show the texture's pixels within %d s" % TIMEOUT)
            return 1
        print("eog shows %s exactly at %s" % (os.path.basename(texture), found))
        if screenshot:
            subprocess.run(["convert", shot, "-trim", "+repage", screenshot], check=True)
        return 0
    finally:
        eog.terminate()
        eog.wait()


def main():
    texture = os.path.abspath(sys.argv[1])
    screenshot = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""
    if os.environ.get("TQX_EOG_INNER"):
        return inner(texture, screenshot, os.environ["TQX_EOG_INNER"])
    work = tempfile.mkdtemp(prefix="tqx-eog-")
    try:
        os.makedirs(os.path.join(work, "data", "mime", "packages"))
        shutil.copy(os.environ["TQX_MIME_XML"], os.path.join(work, "data", "mime", "packages"))
        subprocess.run(["update-mime-database", os.path.join(work, "data", "mime")], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cache = os.path.join(work, "loaders.cache")
        loaders_cache(cache)
        env = dict(os.environ, TQX_EOG_INNER=work, HOME=os.path.join(work, "home"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_CACHE_HOME=os.path.join(work, "cache"),
                   XDG_DATA_DIRS=os.path.join(work, "data") + ":/usr/share", GDK_PIXBUF_MODULE_FILE=cache,
                   GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1")
        return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "dbus-run-session", "--",
                               sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                              env=env, timeout=120).returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
