#!/usr/bin/env python3
"""The viewer driven as a user drives it: real X events from xdotool (keys as a US keyboard types
them, clicks, drags, the wheel) and a drop from another program, each result checked on the screen
(pixels of a screenshot) or in what other programs see (the clipboard, the window list).

    real_input.py TQXVIEWER SAMPLES_FOLDER      (inside an X server, e.g. under xvfb-run)

Every shortcut and mouse action the README documents has a check here. The viewer runs as a copy
with settings of its own, on a copy of the samples in a folder of their own.
"""
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageChops

VIEWER, SAMPLES = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="tqx-real-input-")
FOLDER = os.path.join(WORK, "Textures")
# The window's layout at its first size (698 x 440), in window coordinates: the picture pane right
# of the folder tree, the toolbar under it, then the file list and the status bar.
PANE = (181, 1, 697, 254)         # left, top, right, bottom (exclusive)
LIST = (181, 290, 697, 420)
HEADER = (181, 290, 697, 306)     # the details view's column headers, at the list's top
STATUS = (0, 421, 698, 440)
ROWS = {name: 316 + 18 * i for i, name in enumerate(
    ["gradient-565.tqx", "grid-5551.tqx", "reference-24.bmp", "rings-4444.tqx", "v0-extra-565.tqx",
     "v0-plain-565.tqx"])}
SCROLL_RIGHT = (675, 248)         # the picture pane's horizontal scroll bar's right arrow
SLIDER = (531, 267)               # the thumbnail size's handle, in the thumbnail view (whose list
                                  # takes its share of the window: the toolbar higher up)
BUTTONS = {"Save": (213, 274), "Config": (290, 274), "About": (357, 274), "Thumbnails": (440, 274),
           "Compare": (499, 274), "R": (528, 274), "G": (552, 274), "B": (575, 274), "A": (598, 274),
           "Fit": (627, 274)}
AWAY = (80, 20)                   # on the folder tree: neither the picture nor the list
GRADIENT_SIZE = (160, 96)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True).stdout


def screen():
    png = subprocess.run(["import", "-window", "root", "png:-"], check=True,
                         capture_output=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def wait_for(condition, what, timeout=8.0):
    """Polls `condition` until it gives a true value, which it returns."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            if os.environ.get("TQX_REAL_INPUT_SHOTS"):
                name = "".join(c if c.isalnum() else "-" for c in what)[:60] + ".png"
                screen().save(os.path.join(os.environ["TQX_REAL_INPUT_SHOTS"], name))
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def settle():
    """Waits until two screenshots a moment apart are the same: the window has drawn."""
    last = screen()
    for _ in range(50):
        time.sleep(0.15)
        now = screen()
        if now.tobytes() == last.tobytes():
            return now
        last = now
    return last


def visible_windows():
    """The mapped windows that have a name or a class (dialogs, menus)."""
    found = set()
    for by in ("--name", "--class"):
        found.update(subprocess.run(["xdotool", "search", "--onlyvisible", by, "."],
                                    capture_output=True, text=True).stdout.split())
    return found


class Viewer:
    """One run of the viewer on a file, its window moved to the screen's top left corner."""

    def __init__(self, path):
        self.home = tempfile.mkdtemp(prefix="viewer-", dir=WORK)
        os.makedirs(os.path.join(self.home, "bin"))
        os.makedirs(os.path.join(self.home, "data"))
        exe = os.path.join(self.home, "bin", "tqxviewer")
        shutil.copy(VIEWER, exe)
        # Settings, thumbnails and the trash of its own.
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"))
        self.process = subprocess.Popen([exe, path], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name", "TQX Viewer"],
            capture_output=True, text=True).stdout.split(), "the viewer's window", 40)[0]
        # What a window manager does with a new window: it gets the keyboard focus.
        xdotool("windowfocus", "--sync", self.window)
        xdotool("windowmove", self.window, 0, 0)
        wait_for(lambda: "X=0\nY=0" in xdotool("getwindowgeometry", "--shell", self.window),
                 "the window at 0, 0")
        settle()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    # Input, in window coordinates (the window is at 0, 0).
    def move(self, x, y):
        xdotool("mousemove", x, y)

    def click(self, x, y, button=1):
        xdotool("mousemove", x, y, "click", button)

    def key(self, *keys):
        xdotool("key", "--delay", 60, *keys)

    def focus_picture(self):
        # A click on the picture gives it the focus; the mouse then leaves it, so the inspector's
        # panel goes away again.
        self.click(PANE[0] + 5, PANE[1] + 5)
        self.move(*AWAY)

    def show(self, name):
        self.click(LIST[0] + 60, ROWS[name])
        self.move(*AWAY)
        return settle()


def crop(shot, box):
    return shot.crop(box)


def fingerprint(shot, box):
    return hashlib.sha256(crop(shot, box).tobytes()).hexdigest()


def picture_extent(shot):
    """Width and height of the picture drawn from the pane's top left corner: the box of pixels
    that differ from the pane's background (its bottom right pixel)."""
    pane = crop(shot, PANE)
    background = Image.new("RGB", pane.size, pane.getpixel((pane.width - 1, pane.height - 1)))
    box = ImageChops.difference(pane, background).getbbox()
    return (0, 0) if box is None else (box[2], box[3])


class RealInput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(FOLDER)
        for name in ROWS:
            shutil.copy(os.path.join(SAMPLES, name), FOLDER)

    def setUp(self):
        self.viewer = Viewer(os.path.join(FOLDER, "gradient-565.tqx"))

    def tearDown(self):
        self.viewer.close()

    def wait_extent(self, want, what):
        wait_for(lambda: picture_extent(screen()) == want, "%s: extent %s" % (what, want))

    def test_plus_typed_as_shift_equal_zooms_in(self):
        # '+' as a US keyboard types it: Shift and '='.
        v = self.viewer
        self.assertEqual(picture_extent(screen()), GRADIENT_SIZE)
        v.focus_picture()
        v.key("plus")
        self.wait_extent((320, 192), "+ (Shift+=) doubles the zoom")
        v.key("shift+equal")
        # 640 x 384 now: more than the pane shows, so it fills the pane beyond the first doubling.
        wait_for(lambda: (lambda e: e if e[0] > 320 and e[1] > 192 else None)(picture_extent(screen())),
                 "Shift+= doubles it again")

    def test_zoom_keys(self):
        v = self.viewer
        self.assertEqual(picture_extent(screen()), GRADIENT_SIZE)
        v.focus_picture()
        v.key("equal")
        self.wait_extent((320, 192), "= doubles the zoom")
        v.key("0")
        self.wait_extent(GRADIENT_SIZE, "0 goes back to 1:1")
        v.key("minus")
        self.wait_extent((80, 48), "- below 1:1")
        v.key("f")
        pane_w, pane_h = PANE[2] - PANE[0], PANE[3] - PANE[1]
        fitted = wait_for(lambda: (lambda e: e if e[0] > 320 else None)(picture_extent(screen())),
                          "F fits the picture")
        # Fitted: one side fills the pane, the other keeps the aspect.
        self.assertTrue(abs(fitted[1] - pane_h) <= 3 or abs(fitted[0] - pane_w) <= 3, fitted)
        self.assertAlmostEqual(fitted[0] / fitted[1], 160 / 96, delta=0.05)

    def test_ctrl_wheel_zooms_around_the_mouse(self):
        v = self.viewer
        v.move(PANE[0] + 20, PANE[1] + 20)
        xdotool("keydown", "ctrl", "click", 4, "keyup", "ctrl")
        v.move(*AWAY)
        wait_for(lambda: picture_extent(screen())[0] > GRADIENT_SIZE[0], "Ctrl+wheel up zooms in")
        v.move(PANE[0] + 20, PANE[1] + 20)
        xdotool("keydown", "ctrl", "click", 5, "keyup", "ctrl")
        v.move(*AWAY)
        self.wait_extent(GRADIENT_SIZE, "Ctrl+wheel down zooms out again")

    def test_drag_pans_the_zoomed_picture(self):
        v = self.viewer
        v.focus_picture()
        v.key("equal", "equal", "equal")  # 8 times: 1280 x 768, larger than the pane
        wait_for(lambda: picture_extent(screen()) == (PANE[2] - PANE[0], PANE[3] - PANE[1]),
                 "the zoomed picture fills the pane")
        before = crop(settle(), PANE)
        xdotool("mousemove", PANE[0] + 300, PANE[1] + 150, "mousedown", 1,
                "mousemove", PANE[0] + 250, PANE[1] + 125, "mousemove", PANE[0] + 200, PANE[1] + 100,
                "mouseup", 1)
        v.move(*AWAY)
        after = crop(settle(), PANE)
        # Dragged 100 left and 50 up: what was at (100, 50) is now at the corner.
        self.assertEqual(after.crop((0, 0, 300, 150)).tobytes(), before.crop((100, 50, 400, 200)).tobytes())
        # The horizontal scroll bar's right arrow: the picture moves left, and only left.
        for _ in range(3):
            v.click(*SCROLL_RIGHT)
        v.move(*AWAY)
        scrolled = crop(settle(), PANE)
        part = scrolled.crop((0, 0, 300, 150)).tobytes()
        shift = next((dx for dx in range(1, 200)
                      if after.crop((dx, 0, dx + 300, 150)).tobytes() == part), None)
        self.assertIsNotNone(shift, "the scroll bar did not move the picture to the left")

    def test_channel_keys_and_buttons(self):
        v = self.viewer
        x, y = PANE[0] + 150, PANE[1] + 90 # a yellowish corner of the gradient
        shown = lambda: screen().getpixel((x, y))
        r, g, b = shown()
        self.assertTrue(r > 150 and g > 150, (r, g, b))
        v.focus_picture()
        for key, channel in (("1", 0), ("2", 1), ("3", 2)):
            with self.subTest(key=key):
                before = shown()
                v.key(key)
                wait_for(lambda: shown()[channel] == 0 and shown() != before, "key %s turns a channel off" % key)
                v.key(key)
                wait_for(lambda: shown() == before, "key %s turns it on again" % key)
        # Colour off and alpha on: the alpha alone, as grey; the gradient is opaque: white.
        v.key("1", "2", "3", "4")
        wait_for(lambda: shown() == (255, 255, 255), "the alpha view of an opaque picture")
        v.key("1", "2", "3", "4")
        wait_for(lambda: shown() == (r, g, b), "the colour view again")
        for button, channel in (("R", 0), ("G", 1), ("B", 2)):
            with self.subTest(button=button):
                v.click(*BUTTONS[button])
                v.move(*AWAY)
                wait_for(lambda: shown()[channel] == 0, "button %s turns a channel off" % button)
                v.click(*BUTTONS[button])
                v.move(*AWAY)
                wait_for(lambda: shown() == (r, g, b), "button %s turns it on again" % button)

    def test_list_clicks_arrows_and_keyboard_browsing(self):
        v = self.viewer
        pictures = {name: fingerprint(v.show(name), PANE) for name in
                    ("grid-5551.tqx", "reference-24.bmp", "gradient-565.tqx")}
        self.assertEqual(len(set(pictures.values())), 3, "clicking a row shows its file")
        now = lambda: fingerprint(screen(), PANE)
        # In the list, the arrow keys.
        v.key("Down")
        wait_for(lambda: now() == pictures["grid-5551.tqx"], "Down in the list")
        v.key("Down")
        wait_for(lambda: now() == pictures["reference-24.bmp"], "Down again")
        v.key("Up", "Up")
        wait_for(lambda: now() == pictures["gradient-565.tqx"], "Up twice")
        # On the picture: Page Down, Space, Page Up, Backspace.
        v.focus_picture()
        for key, want in (("Next", "grid-5551.tqx"), ("space", "reference-24.bmp"),
                          ("Prior", "grid-5551.tqx"), ("BackSpace", "gradient-565.tqx")):
            with self.subTest(key=key):
                v.key(key)
                wait_for(lambda: now() == pictures[want], "%s shows %s" % (key, want))

    def test_arrows_full_screen_and_fit(self):
        v = self.viewer
        pictures = {name: fingerprint(v.show(name), PANE) for name in ("grid-5551.tqx", "gradient-565.tqx")}
        now = lambda: fingerprint(screen(), PANE)
        # Right and Left browse on the picture; a click beside the small picture gives it the focus.
        v.click(PANE[2] - 20, PANE[3] - 20)
        v.move(*AWAY)
        v.key("Right")
        wait_for(lambda: now() == pictures["grid-5551.tqx"], "Right shows the next file")
        v.key("Left")
        wait_for(lambda: now() == pictures["gradient-565.tqx"], "Left the previous one")
        # F11: only the picture (the list and the status bar gone), Esc back, the viewer still there.
        status = fingerprint(settle(), STATUS)
        v.key("F11")
        wait_for(lambda: fingerprint(settle(), STATUS) != status, "F11 shows only the picture")
        v.key("Escape")
        wait_for(lambda: fingerprint(settle(), STATUS) == status, "Esc leaves full screen")
        self.assertIsNone(v.process.poll(), "Esc in full screen closed the viewer")
        # A double click on the picture does the same.
        xdotool("mousemove", PANE[0] + 20, PANE[1] + 20, "click", "--repeat", 2, "--delay", 80, 1)
        wait_for(lambda: fingerprint(settle(), STATUS) != status, "a double click shows only the picture")
        v.key("F11")
        # In full screen the picture was under the mouse: the inspector's panel goes once the mouse
        # moves again, now over the tree.
        v.move(AWAY[0] + 5, AWAY[1])
        v.move(*AWAY)
        wait_for(lambda: fingerprint(settle(), STATUS) == status, "F11 back")
        # The Fit toggle: the next picture fills the pane's height (160 x 96 is wider than tall).
        v.click(*BUTTONS["Fit"])
        v.move(*AWAY)
        v.show("grid-5551.tqx")
        wait_for(lambda: (lambda e: e if e[1] > 200 else None)(picture_extent(screen())),
                 "Fit fits the next picture")

    def test_compare_keys_and_split_line(self):
        v = self.viewer
        shown = fingerprint(v.show("gradient-565.tqx"), PANE)
        status = fingerprint(settle(), STATUS)
        # Ctrl+K asks for the other picture: the file dialog takes a typed name.
        v.key("ctrl+k")
        time.sleep(1.5)
        xdotool("type", "--delay", 20, os.path.join(os.path.abspath(FOLDER), "reference-24.bmp"))
        v.key("Return")
        wait_for(lambda: fingerprint(settle(), STATUS) != status, "Ctrl+K compares: the counts in the status bar")
        split = wait_for(lambda: (lambda f: f if f != shown else None)(fingerprint(settle(), PANE)),
                         "the split shows the other picture on the right")
        # Dragging the line moves it.
        xdotool("mousemove", PANE[0] + 80, PANE[1] + 40, "mousedown", 1, "mousemove", PANE[0] + 60, PANE[1] + 40,
                "mousemove", PANE[0] + 40, PANE[1] + 40, "mouseup", 1)
        v.move(*AWAY)
        dragged = wait_for(lambda: (lambda f: f if f != split else None)(fingerprint(settle(), PANE)),
                           "dragging the line moves it")
        v.focus_picture()
        for key in ("x", "d", "s"):
            with self.subTest(key=key):
                before = fingerprint(settle(), PANE)
                v.key(key)
                wait_for(lambda: fingerprint(settle(), PANE) != before, "%s changes what the pane shows" % key)
        self.assertIn(fingerprint(settle(), PANE), (split, dragged), "S is the split again")

    def test_thumbnails_key_button_and_size_keys(self):
        v = self.viewer
        shot = settle()
        details, header = fingerprint(shot, LIST), fingerprint(shot, HEADER)
        v.key("ctrl+t")
        grid = wait_for(lambda: (lambda f: f if f != details else None)(fingerprint(settle(), LIST)),
                        "Ctrl+T shows the thumbnails")
        # On the grid: Ctrl and '+' (typed as Ctrl+Shift+=) and Ctrl+'-' change the size.
        v.click(LIST[2] - 30, LIST[3] - 10)  # the grid's empty corner gives it the focus
        v.move(*AWAY)
        grid = fingerprint(settle(), LIST)
        v.key("ctrl+plus")
        larger = wait_for(lambda: (lambda f: f if f != grid else None)(fingerprint(settle(), LIST)),
                          "Ctrl++ makes the thumbnails larger")
        v.key("ctrl+minus")
        wait_for(lambda: fingerprint(settle(), LIST) == grid, "Ctrl+- makes them smaller again")
        v.key("ctrl+equal")
        wait_for(lambda: fingerprint(settle(), LIST) == larger, "Ctrl+= makes them larger too")
        v.key("ctrl+minus")
        wait_for(lambda: fingerprint(settle(), LIST) == grid, "Ctrl+- again")
        # The slider beside the button, dragged to the right: larger thumbnails.
        xdotool("mousemove", *SLIDER, "mousedown", 1, "mousemove", SLIDER[0] + 15, SLIDER[1],
                "mousemove", SLIDER[0] + 30, SLIDER[1], "mouseup", 1)
        v.move(*AWAY)
        wait_for(lambda: fingerprint(settle(), LIST) not in (grid, larger), "the slider sets the size")
        v.key("ctrl+t")
        # (The selection is drawn as the focus left it: only the headers compare.)
        wait_for(lambda: fingerprint(settle(), HEADER) == header, "Ctrl+T shows the details again")
        v.click(*BUTTONS["Thumbnails"])
        v.move(*AWAY)
        wait_for(lambda: fingerprint(settle(), HEADER) != header, "the Thumbnails button")

    def test_file_keys_and_menu_on_the_list(self):
        v = self.viewer
        row = lambda name: (LIST[0], ROWS[name] - 8, LIST[2], ROWS[name] + 8)
        kept = os.path.join(WORK, "kept")
        os.makedirs(kept, exist_ok=True)
        for name in ("reference-24.bmp", "v0-extra-565.tqx", "v0-plain-565.tqx"):
            shutil.copy(os.path.join(FOLDER, name), kept)
        try:
            # F5: a file that grew (which the folder's watch does not report) shows its new size.
            # Another file is shown: the shown one's row follows its live reload by itself.
            v.show("grid-5551.tqx")
            before = fingerprint(settle(), row("reference-24.bmp"))
            with open(os.path.join(FOLDER, "reference-24.bmp"), "ab") as f:
                f.write(bytes(40000))
            time.sleep(1.5)
            self.assertEqual(fingerprint(settle(), row("reference-24.bmp")), before, "refreshed without F5")
            v.key("F5")
            wait_for(lambda: fingerprint(settle(), row("reference-24.bmp")) != before, "F5 refreshes the list")
            # F2 renames.
            v.show("v0-extra-565.tqx")
            v.key("F2")
            time.sleep(0.5)
            v.key("ctrl+a")
            xdotool("type", "--delay", 30, "renamed.tqx")
            v.key("Return")
            wait_for(lambda: os.path.exists(os.path.join(FOLDER, "renamed.tqx")), "F2 renames the file")
            # Delete asks, then moves the file to the trash.
            v.show("v0-plain-565.tqx")
            before = visible_windows()
            v.key("Delete")
            asked = wait_for(lambda: visible_windows() - before, "Delete asks first")
            xdotool("windowfocus", "--sync", sorted(asked)[0])
            v.key("alt+y")
            wait_for(lambda: not os.path.exists(os.path.join(FOLDER, "v0-plain-565.tqx")),
                     "Delete moves the file away")
            trash = os.path.join(v.home, "data", "Trash", "files")
            self.assertEqual(os.listdir(trash), ["v0-plain-565.tqx"])
            # The context menu opens on a row and closes with Esc, the viewer staying.
            before = visible_windows()
            v.click(LIST[0] + 60, ROWS["gradient-565.tqx"], button=3)
            menu = wait_for(lambda: visible_windows() - before, "the context menu")
            v.key("Escape")
            wait_for(lambda: not (visible_windows() & menu), "Esc closes the menu")
            self.assertIsNone(v.process.poll())
        finally:
            if os.path.exists(os.path.join(FOLDER, "renamed.tqx")):
                os.remove(os.path.join(FOLDER, "renamed.tqx"))
            for name in os.listdir(kept):
                shutil.copy(os.path.join(kept, name), FOLDER)

    def test_hover_shows_the_inspector(self):
        v = self.viewer
        v.move(*AWAY)
        quiet = fingerprint(settle(), STATUS)
        v.move(PANE[0] + 10, PANE[1] + 10)
        first = wait_for(lambda: (lambda f: f if f != quiet else None)(fingerprint(settle(), STATUS)),
                         "the inspector's panel")
        v.move(PANE[0] + 150, PANE[1] + 90)
        wait_for(lambda: fingerprint(settle(), STATUS) not in (quiet, first), "another texel's values")
        v.move(*AWAY)
        wait_for(lambda: fingerprint(settle(), STATUS) == quiet, "the panel gone with the mouse")

    def test_ctrl_c_copies_the_picture(self):
        v = self.viewer
        v.key("ctrl+c")

        def copied():
            done = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                                  capture_output=True, timeout=10)
            return done.stdout if done.returncode == 0 and done.stdout else None
        png = wait_for(copied, "a picture on the clipboard")
        with Image.open(io.BytesIO(png)) as picture:
            self.assertEqual(picture.size, GRADIENT_SIZE)
            shown = crop(screen(), (PANE[0], PANE[1], PANE[0] + 160, PANE[1] + 96))
            self.assertEqual(picture.convert("RGB").tobytes(), shown.tobytes())

    def test_toolbar_buttons_open_their_windows(self):
        v = self.viewer
        for button in ("Save", "Config", "About"):
            with self.subTest(button=button):
                before = visible_windows()
                v.click(*BUTTONS[button])
                opened = wait_for(lambda: visible_windows() - before, "the %s window" % button)
                xdotool("windowfocus", "--sync", sorted(opened)[0])
                v.key("Escape")
                wait_for(lambda: not (visible_windows() & opened), "Esc closes the %s window" % button)
                self.assertIsNone(v.process.poll(), "the viewer ended with the %s window" % button)

    def test_drop_from_another_program(self):
        v = self.viewer
        rings = fingerprint(v.show("rings-4444.tqx"), PANE)
        v.show("gradient-565.tqx")
        source = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "drag_source.py"),
                                   os.path.join(FOLDER, "rings-4444.tqx")])
        try:
            window = wait_for(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "tqx drag source"],
                capture_output=True, text=True).stdout.split(), "the drag source's window", 20)[0]
            xdotool("windowmove", "--sync", window, 750, 100)
            time.sleep(0.5)
            xdotool("mousemove", 800, 130, "mousedown", 1)
            for step in range(1, 11):
                xdotool("mousemove", 800 - step * 40, 130 - step * 4)
                time.sleep(0.05)
            xdotool("mousemove", PANE[0] + 200, PANE[1] + 80)
            time.sleep(0.3)
            xdotool("mouseup", 1)
            v.move(*AWAY)
            wait_for(lambda: fingerprint(screen(), PANE) == rings, "the dropped texture shown")
        finally:
            source.kill()
            source.wait()

    def test_live_reload(self):
        v = self.viewer
        rings = fingerprint(v.show("rings-4444.tqx"), PANE)
        v.show("gradient-565.tqx")
        # Another program saves over the shown file.
        shutil.copy(os.path.join(FOLDER, "rings-4444.tqx"), os.path.join(FOLDER, "gradient-565.tqx.new"))
        os.replace(os.path.join(FOLDER, "gradient-565.tqx.new"), os.path.join(FOLDER, "gradient-565.tqx"))
        try:
            wait_for(lambda: fingerprint(screen(), PANE) == rings, "the replaced file shown")
        finally:
            shutil.copy(os.path.join(SAMPLES, "gradient-565.tqx"), FOLDER)

    def test_esc_closes_the_viewer(self):
        v = self.viewer
        v.key("Escape")
        wait_for(lambda: v.process.poll() is not None, "the viewer to end")


if __name__ == "__main__":
    try:
        unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
