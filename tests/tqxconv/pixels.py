"""Comparison of red-green-blue pixels shared by check_bmp.py and png_tool.py."""


def compare(name, got, want, width):
    """0 if the pixel bytes agree; otherwise prints the first pixel that differs and returns 1."""
    if got == want:
        return 0
    for i in range(0, min(len(got), len(want)), 3):
        if got[i:i + 3] != want[i:i + 3]:
            x, y = (i // 3) % width, (i // 3) // width
            print(f"{name}: pixel ({x}, {y}) is {tuple(got[i:i + 3])}, wanted {tuple(want[i:i + 3])}")
            return 1
    print(f"{name}: {len(got)} bytes of pixels, wanted {len(want)}")
    return 1
