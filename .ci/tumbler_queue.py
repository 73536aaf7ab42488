#!/usr/bin/env python3
"""Asks Xfce's thumbnail service (tumbler, over D-Bus, as Thunar does) for thumbnails of every
texture in a folder, waits until it is done and checks that each is in the thumbnail cache.

    tumbler_queue.py FOLDER      (inside a D-Bus session: dbus-run-session -- tumbler_queue.py ...)

The cache is $XDG_CACHE_HOME/thumbnails/normal/ (128 pixels); each thumbnail must be a PNG no
larger than that, whose longer side is the texture's or 128, naming its texture's URI.
"""
import glob
import hashlib
import os
import sys

import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib

folder = os.path.abspath(sys.argv[1])
textures = sorted(glob.glob(os.path.join(folder, "*.tqx")))
uris = [Gio.File.new_for_path(path).get_uri() for path in textures]
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
loop = GLib.MainLoop()
errors = []
handle = None


def on_signal(_connection, _sender, _path, _interface, name, parameters):
    values = parameters.unpack()
    if values[0] != handle:
        return
    if name == "Error":
        errors.append("%s: %s (code %d)" % (", ".join(values[1]), values[3], values[2]))
    elif name == "Finished":
        loop.quit()


bus.signal_subscribe("org.freedesktop.thumbnails.Thumbnailer1", "org.freedesktop.thumbnails.Thumbnailer1",
                     None, "/org/freedesktop/thumbnails/Thumbnailer1", None, Gio.DBusSignalFlags.NONE,
                     on_signal)
handle = bus.call_sync("org.freedesktop.thumbnails.Thumbnailer1", "/org/freedesktop/thumbnails/Thumbnailer1",
                       "org.freedesktop.thumbnails.Thumbnailer1", "Queue",
                       GLib.Variant("(asasssu)", (uris, ["image/x-tqx"] * len(uris), "normal", "default", 0)),
                       GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 60000, None).unpack()[0]
GLib.timeout_add_seconds(120, lambda: (errors.append("no Finished signal in 120 s"), loop.quit()))
loop.run()

cache = os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "thumbnails", "normal")
for path, uri in zip(textures, uris):
    thumb = os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")
    if not os.path.exists(thumb):
        errors.append("%s: no thumbnail in %s" % (path, cache))
        continue
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(thumb)
    if pixbuf.get_option("tEXt::Thumb::URI") != uri or max(pixbuf.get_width(), pixbuf.get_height()) > 128:
        errors.append("%s: thumbnail %d x %d for %s" % (path, pixbuf.get_width(), pixbuf.get_height(),
                                                        pixbuf.get_option("tEXt::Thumb::URI")))
        continue
    print("%s: %d x %d" % (os.path.basename(path), pixbuf.get_width(), pixbuf.get_height()))
if errors:
    print("tumbler:\n  " + "\n  ".join(errors), file=sys.stderr)
    sys.exit(1)
