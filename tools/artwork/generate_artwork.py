#!/usr/bin/python3
"""Renders all of Ferrovox's artwork.

Usage: generate_artwork.py OUTDIR

Writes OUTDIR/product/*.png and QuIcon.ico, OUTDIR/common/*.png and
QuIcon.ico, and OUTDIR/contact_sheet.png (a proof sheet, not a resource).
The output is byte-for-byte the same on every run: all noise comes from
fixed seeds and the PNG files carry no time stamps.
"""
import os
import sys
import time

import numpy as np
from PIL import Image

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))

import artlib as al  # noqa: E402
import panel  # noqa: E402
import parts  # noqa: E402
import about  # noqa: E402
import common  # noqa: E402
import panel_layout  # noqa: E402

F = np.float64

KNOB_STRIPS = {
    # name: flutes, skirt colour, skirt gloss
    "KnobALeft": (24, (0.030, 0.030, 0.034), 0.05),
    "KnobARight": (24, (0.34, 0.045, 0.038), 0.06),
    "KnobBLeft": (30, (0.030, 0.030, 0.034), 0.05),
    "KnobBRight": (30, (0.34, 0.045, 0.038), 0.06),
}
INDEX_LINE = (0.93, 0.91, 0.84)

LEVER_STRIPS = {
    # name: lever directions from the top frame down
    "SwitchMode": [(0.0, -1.0), (0.0, 1.0)],
    "SwitchLink": [(0.0, -1.0), (0.0, 1.0)],
    "SwitchSCListen": [(0.0, -1.0), (0.0, 1.0)],
    "SwitchVUMeter": [(0.0, -1.0), (1.0, 0.0), (0.0, 1.0)],
}


def frame_size(strip):
    """A square strip's frame size: twice the size the editor draws its controls at."""
    sizes = {panel.ART * row["bounds"][2] for row in panel.LAYOUT.controls if panel_layout.strip_name(row) == strip}
    if len(sizes) != 1:
        raise ValueError("%s: controls of %d sizes on the panel" % (strip, len(sizes)))
    return sizes.pop()


def stack(frames):
    return np.concatenate([c for c, _ in frames], 0), np.concatenate([a for _, a in frames], 0)


def render_strips():
    strips = {}
    for name, (flutes, skirt, gloss) in KNOB_STRIPS.items():
        strips[name] = parts.knob_strip(frame_size(name), flutes, skirt, gloss, INDEX_LINE)
    lever_cache = {}
    for name, dirs in LEVER_STRIPS.items():
        size = frame_size(name)
        frames = []
        for d in dirs:
            if (d, size) not in lever_cache:
                lever_cache[d, size] = parts.lever_frame(d, size)
            frames.append(lever_cache[d, size])
        strips[name] = stack(frames)
    lamp = frame_size("SwitchPower")
    strips["SwitchPower"] = stack([parts.lamp_frame(False, lamp), parts.lamp_frame(True, lamp)])
    nx, ny, nw, nh = panel.NEEDLE_BOX
    pivot = (panel.NEEDLE_PIVOT[0] - nx, panel.NEEDLE_PIVOT[1] - ny)

    def glass(x, y):
        return panel.glass_layer(x + nx, y + ny)

    needle = parts.NeedleRenderer(nw, nh, pivot, glass)
    strips["VUNeedle"] = stack([needle.frame(i / 100.0) for i in range(101)])
    return strips


def write_png(path, rgb, alpha=None):
    al.save_png(path, rgb, alpha)


# ---------------------------------------------------------------- proofs

def frame_of(strip, index, frames):
    c, a = strip
    h = a.shape[0] // frames
    return c[index * h:(index + 1) * h], a[index * h:(index + 1) * h]


def place(rgb, frame, x0, y0):
    c, a = frame
    h, w = a.shape
    dst = rgb[y0:y0 + h, x0:x0 + w]
    rgb[y0:y0 + h, x0:x0 + w] = dst * (1 - a[..., None]) + c * a[..., None]


def editor_view(bg, strips, banner, gear, values):
    """The editor as the plug-in draws it, at art resolution."""
    out = np.zeros((700 + 58, 2560, 3), F)
    out[:700] = bg
    for key, (cx, cy), size, strip, *_ in panel.KNOBS:
        place(out, frame_of(strips[strip], values.get(key, 50), 101), cx - size // 2, cy - size // 2)
    for row in panel.LAYOUT.controls:
        if row["part"] == "knob":
            continue
        frames = 3 if row["part"] == "threeWaySwitch" else 2
        x, y = row["bounds"][:2]
        place(out, frame_of(strips[panel_layout.strip_name(row)], values[row["control"]], frames), panel.ART * x, panel.ART * y)
    nx, ny, nw, nh = panel.NEEDLE_BOX
    place(out, frame_of(strips["VUNeedle"], values["needle"], 101), nx, ny)
    place(out, frame_of(banner, 0, 2), 4, 704)
    place(out, frame_of(gear, 0, 2), 2468, 702)
    return out


def crop_with(bg, frame, x0, y0, box):
    """A crop of the panel with one frame placed at (x0, y0)."""
    bx0, by0, bx1, by1 = box
    canvas = bg[by0:by1, bx0:bx1].copy()
    place(canvas, frame, x0 - bx0, y0 - by0)
    return canvas


def hstack(tiles, gap=8, bgc=0.12):
    h = max(t.shape[0] for t in tiles)
    out = []
    for t in tiles:
        pad = np.zeros((h, t.shape[1] + gap, 3), F) + bgc
        pad[:t.shape[0], :t.shape[1]] = t
        out.append(pad)
    return np.concatenate(out, 1)


def vstack(rows, gap=10, bgc=0.12):
    w = max(r.shape[1] for r in rows)
    out = []
    for r in rows:
        pad = np.zeros((r.shape[0] + gap, w, 3), F) + bgc
        pad[:r.shape[0], :r.shape[1]] = r
        out.append(pad)
    return np.concatenate(out, 0)


def contact_sheet(bg, bg_off, about_rgb, strips, banner, gear):
    defaults = {"Power": 1, "Mode": 1, "Link": 0, "SC Listen": 1, "VU Mode": 1, "needle": 70}
    ed = editor_view(bg, strips, banner, gear, defaults)
    ed1 = np.asarray(Image.fromarray(al.to_uint8(ed)).reduce(2), F) / 255.0
    rows = [ed1]
    for key in ("Input", "MakeUp", "SC High", "Attack"):
        entry = next(k for k in panel.KNOBS if k[0] == key)
        _, (cx, cy), size, strip, *_ = entry
        half = size // 2 + 70
        box = (cx - half, cy - half, cx + half, cy + half + 50)
        tiles = [crop_with(bg, frame_of(strips[strip], i, 101), cx - size // 2, cy - size // 2, box)
                 for i in (0, 25, 50, 75, 100)]
        rows.append(hstack(tiles))
    nx, ny, nw, nh = panel.NEEDLE_BOX
    box = (1090, 114, 1476, 442)
    rows.append(hstack([crop_with(bg, frame_of(strips["VUNeedle"], i, 101), nx, ny, box) for i in (0, 50, 70, 100)]))
    tiles = []
    for key in ("Mode", "Link", "SC Listen"):
        cx, cy = panel.LEVERS[key]
        strip = panel_layout.strip_name(panel.LAYOUT.control(key))
        half = frame_size(strip) // 2
        box = (cx - 80, cy - 120, cx + 80, cy + 80)
        tiles += [crop_with(bg, frame_of(strips[strip], i, 2), cx - half, cy - half, box) for i in (0, 1)]
    cx, cy = panel.LEVERS["VU Mode"]
    strip = panel_layout.strip_name(panel.LAYOUT.control("VU Mode"))
    half = frame_size(strip) // 2
    box = (cx - 80, cy - 120, cx + 110, cy + 80)
    tiles += [crop_with(bg, frame_of(strips[strip], i, 3), cx - half, cy - half, box) for i in (0, 1, 2)]
    rows.append(hstack(tiles))
    lx, ly = panel.POWER_LAMP
    half = frame_size("SwitchPower") // 2
    box = (lx - 90, ly - 90, lx + 90, ly + 90)
    tiles = [crop_with(bg, frame_of(strips["SwitchPower"], i, 2), lx - half, ly - half, box) for i in (0, 1)]
    for strip, frames in ((banner, 2), (gear, 2)):
        for i in range(frames):
            c, a = frame_of(strip, i, frames)
            tile = np.zeros(c.shape, F)
            tiles.append(tile * (1 - a[..., None]) + c * a[..., None])
    rows.append(hstack(tiles))
    small = lambda img: np.asarray(Image.fromarray(al.to_uint8(img)).reduce(2), F) / 255.0  # noqa: E731
    rows.append(small(bg_off))
    rows.append(small(about_rgb))
    return vstack(rows)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    prod = os.path.join(out, "product")
    comm = os.path.join(out, "common")
    os.makedirs(prod, exist_ok=True)
    os.makedirs(comm, exist_ok=True)
    t0 = time.time()

    bg, bg_off = panel.build_panels()
    about_rgb = about.build_about()
    write_png(os.path.join(prod, "Background.png"), bg)
    write_png(os.path.join(prod, "BackgroundOff.png"), bg_off)
    write_png(os.path.join(prod, "About.png"), about_rgb)

    strips = render_strips()
    for name, (c, a) in strips.items():
        write_png(os.path.join(prod, name + ".png"), c, a)

    banner = common.banner_strip()
    gear = common.gear_strip()
    write_png(os.path.join(comm, "banner.png"), *banner)
    write_png(os.path.join(comm, "settings.png"), *gear)
    common.write_icon(os.path.join(prod, "QuIcon.ico"), common.product_icon())
    common.write_icon(os.path.join(comm, "QuIcon.ico"), common.maker_icon())

    sheet = contact_sheet(bg, bg_off, about_rgb, strips, banner, gear)
    write_png(os.path.join(out, "contact_sheet.png"), sheet)
    sys.stderr.write("generate_artwork: %.1f s\n" % (time.time() - t0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
