#!/usr/bin/env python3
"""No data lost: tqxconv converting a 16384 x 16384 texture with -y over an existing BMP is killed
with SIGKILL in the middle of writing, and the old BMP must still be there, byte for byte, with
nothing beside it where the folder takes files without a name (O_TMPFILE), and at most the
temporary file of the interrupted write elsewhere.

    kill_mid_save.py TQXCONV
"""
import glob
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

SIDE = 16384
MIB = 1024 * 1024
OUTPUT_SIZE = 54 + SIDE * SIDE * 3


def write_texture(path):
    row = bytes(range(256)) * (SIDE * 2 // 256)
    with open(path, "wb") as f:
        f.write(struct.pack("<Iii", 1, SIDE, SIDE))
        f.write(struct.pack("<iiii", 5, 6, 5, 0))
        for _ in range(SIDE):
            f.write(row)


def old_bmp():
    """A valid 2 x 2 24-bit BMP."""
    pixels = b"\x00\x00\xff\x00\xff\x00\x00\x00" + b"\xff\x00\x00\xff\xff\xff\x00\x00"
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def takes_unnamed_files(folder):
    """Whether files without a name can be made in `folder` (Linux's O_TMPFILE)."""
    try:
        os.close(os.open(folder, os.O_TMPFILE | os.O_WRONLY, 0o600))
        return True
    except (AttributeError, OSError):
        return False


def files_being_written(pid, target):
    """The files the converter writes: its temporary file beside the target, or the file without
    a name it holds open in the target's folder."""
    found = glob.glob(target + ".*.tmp")
    fds = f"/proc/{pid}/fd"
    try:
        for fd in os.listdir(fds):
            try:
                if os.readlink(os.path.join(fds, fd)).startswith(os.path.dirname(target) + "/#"):
                    found.append(os.path.join(fds, fd))
            except OSError:
                continue
    except OSError:
        pass
    return found


def kill_while_writing(tqxconv, texture, target, threshold):
    """Starts the conversion and kills it once the file it writes holds `threshold` bytes.
    Returns the size written when it was killed, or None if it finished first."""
    proc = subprocess.Popen([tqxconv, "-q", "-y", texture], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        while proc.poll() is None:
            for temp in files_being_written(proc.pid, target):
                try:
                    size = os.path.getsize(temp)
                except OSError:
                    continue
                if size >= threshold:
                    proc.send_signal(signal.SIGKILL)
                    proc.wait()
                    return size
            time.sleep(0.0005)
        return None
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    tqxconv = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        texture = os.path.join(tmp, "big.tqx")
        target = os.path.join(tmp, "big.bmp")
        write_texture(texture)
        old = old_bmp()
        killed_at = None
        # A fast disk may finish the write before the kill lands: then start again, killing earlier.
        for threshold in (OUTPUT_SIZE // 2, OUTPUT_SIZE // 8, 4 * MIB, 1):
            with open(target, "wb") as f:
                f.write(old)
            killed_at = kill_while_writing(tqxconv, texture, target, threshold)
            if killed_at is not None:
                break
            for temp in glob.glob(target + ".*.tmp"):
                os.remove(temp)
        if killed_at is None:
            failures.append("the conversion always finished before it could be killed")
        else:
            print(f"killed with {killed_at / MIB:.1f} MiB of {OUTPUT_SIZE / MIB:.1f} MiB written")
            with open(target, "rb") as f:
                if f.read() != old:
                    failures.append("the old BMP was changed")
            others = sorted(set(os.listdir(tmp)) - {"big.tqx", "big.bmp"})
            temps = [n for n in others if n.startswith("big.bmp.") and n.endswith(".tmp")]
            if takes_unnamed_files(tmp) and others:
                failures.append(f"files left beside the BMP: {others}")
            elif others != temps or len(temps) > 1:
                failures.append(f"files left beside the BMP: {others}")
            print(f"left behind: {temps}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
