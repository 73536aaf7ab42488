#!/usr/bin/python3
"""The export dialog of the file-tqx plug-in, driven from the keyboard under Xvfb.

    check_dialog.py PLUGIN TQXCONV

GIMP runs in batch mode with a display (a private Xvfb, xdotool for the keys) and exports one
picture interactively twice. The first dialog shows the defaults (5-6-5-0, version 1, no
dithering); 3-5-5-3 is typed over the layout and dithering switched on. The second dialog, for the
same image, must start from that choice, and is accepted as it stands. Both textures must have the
bytes of `tqxconv --encode 3-5-5-3 --dither`. Then a 4-4-4-4 texture of version 0 is loaded and
exported: its dialog must offer the texture's own layout and version, undithered, over the last
values, and is accepted as it stands: the bytes of `tqxconv --encode 4-4-4-4 --version0` of its
picture.
"""

import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path
import os

from PIL import Image

from check_gimp import private_gimp, scheme_string, GIMP_BATCH

DIALOG_TITLE = "Export Image as TQX"


def xdotool(env, *args, check=True):
    return subprocess.run(["xdotool", *args], env=env, check=check, stdout=subprocess.PIPE, text=True,
                          timeout=60).stdout


def answer_dialog(env, keys):
    """Waits for the export dialog, gives it the keyboard and types `keys` (a "key:" one is a key
    name), then Alt+E (Export)."""
    window = xdotool(env, "search", "--sync", "--onlyvisible", "--name", DIALOG_TITLE).split()[0]
    xdotool(env, "windowfocus", "--sync", window)
    time.sleep(0.5)  # the dialog's own focus (the layout, selected) settles once it is mapped
    for key in keys:
        if key.startswith("key:"):
            xdotool(env, "key", key[4:])
        else:
            xdotool(env, "type", "--delay", "30", key)
    xdotool(env, "key", "alt+e")
    # The next dialog must be a new window, not this one still closing.
    for _ in range(100):
        # (xdotool search fails when it finds nothing.)
        if window not in xdotool(env, "search", "--onlyvisible", "--name", DIALOG_TITLE, check=False).split():
            return
        time.sleep(0.1)
    raise RuntimeError("the export dialog did not close")


def main():
    plugin, tqxconv = Path(sys.argv[1]), Path(sys.argv[2])
    work = Path(tempfile.mkdtemp(prefix="tqx-gimp-dialog-"))
    xvfb = None
    gimp = None
    try:
        env = private_gimp(work, plugin)
        picture = work / "picture.png"
        image = Image.new("RGBA", (31, 17))
        image.putdata([(x * 8, y * 15, (x * y) % 256, (x * 13 + y * 7) % 256) for y in range(17) for x in range(31)])
        image.save(picture)
        want = work / "want.tqx"
        subprocess.run([str(tqxconv), "-q", "--encode", "3-5-5-3", "--dither", "-o", str(want), str(picture)], check=True)
        texture = work / "texture-4444.tqx"
        subprocess.run([str(tqxconv), "-q", "--encode", "4-4-4-4", "--version0", "-o", str(texture), str(picture)],
                       check=True)
        texture_picture = work / "texture-4444.png"
        subprocess.run([str(tqxconv), "-q", "--format", "png", "-o", str(texture_picture), str(texture)], check=True)
        want_own = work / "want-own.tqx"
        subprocess.run([str(tqxconv), "-q", "--encode", "4-4-4-4", "--version0", "-o", str(want_own),
                        str(texture_picture)], check=True)

        # A display of its own: Xvfb writes the number it took to the pipe.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with open(read_end) as display:
            env["DISPLAY"] = ":" + display.readline().strip()

        outs = [(work / "first.tqx", want), (work / "second.tqx", want), (work / "own.tqx", want_own)]
        script = ["(define img (car (file-png-load RUN-NONINTERACTIVE %s %s)))" % ((scheme_string(picture),) * 2),
                  "(define tex (car (gimp-file-load RUN-NONINTERACTIVE %s %s)))" % ((scheme_string(texture),) * 2)]
        for (out, _), image in zip(outs, ["img", "img", "tex"]):
            script.append("(file-tqx-save RUN-INTERACTIVE %s (car (gimp-image-get-active-drawable %s)) %s %s \"\" 0 0)"
                          % ((image, image) + (scheme_string(out),) * 2))
        (work / "dialog.scm").write_text("\n".join(script) + "\n")
        gimp = subprocess.Popen(GIMP_BATCH + ["-b", "(load %s)" % scheme_string(work / "dialog.scm"), "-b", "(gimp-quit 0)"],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        answer_dialog(env, ["3-5-5-3", "key:alt+d"])
        answer_dialog(env, [])
        answer_dialog(env, [])
        output, _ = gimp.communicate(timeout=120)
        failures = 0
        for out, expected in outs:
            if not out.exists():
                print("FAIL: %s was not written" % out.name, file=sys.stderr)
                failures += 1
            elif out.read_bytes() != expected.read_bytes():
                print("FAIL: %s differs from tqxconv's %s" % (out.name, expected.name), file=sys.stderr)
                failures += 1
        if failures:
            print(output, file=sys.stderr)
            return 1
        print("check_dialog.py: the dialog's choice exported and offered again, a texture's own offered")
        return 0
    finally:
        if gimp and gimp.poll() is None:
            gimp.kill()
            gimp.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
