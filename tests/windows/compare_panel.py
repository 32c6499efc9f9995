#!/usr/bin/python3
"""Finds the panel (the reference picture) inside a window's picture and compares the two with the
editor tests' measure (tests/editor/EditorTestSupport.cpp): a pixel is off when a channel differs by
more than 16; the same when the mean difference is under 1, at most 0.5 % of the pixels are off,
and at most 1 % in any 32-pixel tile.

Usage: compare_panel.py WINDOW_PNG REFERENCE_PNG
"""

import sys

import numpy as np
from PIL import Image

OFF_LEVEL = 16
MEAN_LIMIT = 1.0
FRACTION_LIMIT = 0.005
TILE = 32
TILE_FRACTION_LIMIT = 0.01


def main():
    window = np.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=np.int16)
    panel = np.asarray(Image.open(sys.argv[2]).convert("RGB"), dtype=np.int16)
    ph, pw = panel.shape[:2]
    wh, ww = window.shape[:2]
    if wh < ph or ww < pw:
        print(f"FAIL: the window ({ww}x{wh}) is smaller than the panel ({pw}x{ph})")
        return 1

    # The panel lies below the title bar, inside the frame: where it differs least.
    best = None
    for y in range(wh - ph + 1):
        for x in range(ww - pw + 1):
            mean = np.abs(window[y:y + ph, x:x + pw] - panel).mean()
            if best is None or mean < best[0]:
                best = (mean, x, y)
    _, x, y = best
    difference = np.abs(window[y:y + ph, x:x + pw] - panel)
    mean = difference.reshape(-1, 3).mean(axis=0).max()
    off = (difference > OFF_LEVEL).any(axis=2)
    fraction = off.mean()
    worst_tile = 0.0
    for ty in range(0, ph, TILE):
        for tx in range(0, pw, TILE):
            worst_tile = max(worst_tile, off[ty:ty + TILE, tx:tx + TILE].mean())

    same = mean < MEAN_LIMIT and fraction <= FRACTION_LIMIT and worst_tile <= TILE_FRACTION_LIMIT
    print(f"panel at {x},{y} in the {ww}x{wh} window: mean difference {mean:.3f}, "
          f"{fraction * 100:.3f} % of the pixels off, worst tile {worst_tile * 100:.2f} %: "
          f"{'the same' if same else 'DIFFERENT'}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
