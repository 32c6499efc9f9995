#!/usr/bin/python3
"""Draws the Standalone's desktop icon into a freedesktop icon theme folder.

Usage: desktop_icons.py THEME_DIR NAME

Writes THEME_DIR/SIZExSIZE/apps/NAME.png at the sizes desktops ask for, from the same
drawing as the plug-in's QuIcon.ico: drawn at 256 pixels, smaller sizes filtered down from it.
The bytes depend on the pixels only.
"""
import os
import sys

import numpy as np
from PIL import Image

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import artlib as al  # noqa: E402
import common  # noqa: E402

DRAWN_SIZE = 256
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def drawn_icon():
    """The icon as save_png stores it: RGBA, colour cleared where it is fully transparent."""
    rgb, alpha = common.product_icon(DRAWN_SIZE)
    a = al.to_uint8(alpha)
    c = al.to_uint8(rgb)
    c[a == 0] = 0
    return Image.fromarray(np.dstack([c, a]), "RGBA")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    theme, name = argv[1], argv[2]
    icon = drawn_icon()
    for size in SIZES:
        folder = os.path.join(theme, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        scaled = icon if size == DRAWN_SIZE else icon.resize((size, size), Image.LANCZOS)
        scaled.save(os.path.join(folder, name + ".png"), format="PNG", optimize=False, compress_level=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
