"""Comparison of red-green-blue pixels shared by check_bmp.py and png_tool.py."""


def compare(name, got, want, width, size=3):
    """0 if the pixel bytes (`size` a pixel) agree; otherwise prints the first pixel that differs
    and returns 1."""
    if got == want:
        return 0
    for i in range(0, min(len(got), len(want)), size):
        if got[i:i + size] != want[i:i + size]:
            x, y = (i // size) % width, (i // size) // width
            print(f"{name}: pixel ({x}, {y}) is {tuple(got[i:i + size])}, wanted {tuple(want[i:i + size])}")
            return 1
    print(f"{name}: {len(got)} bytes of pixels, wanted {len(want)}")
    return 1
