"""The about page: the same rack unit in black anodised finish with the
credits engraved into it."""
import numpy as np

import artlib as al
import panel

F = np.float64

# The version label (about 150 x 14 editor pixels from the layout's corner)
# shows the framework's light label text: this part of the picture stays dark
# and plain.
VERSION_AREA = (2270, 20, 2560, 66)
_label_x, _label_y = (panel.ART * v for v in panel.LAYOUT.version_label)
if not (VERSION_AREA[0] <= _label_x < VERSION_AREA[2] and VERSION_AREA[1] <= _label_y < VERSION_AREA[3]):
    raise ValueError("the version label at %s is not in the plain area of the about page" % (panel.LAYOUT.version_label,))

PRODUCT_FONT = panel.PLATE_FONT
TEXT_FONT = "urw:NimbusSans-Regular.otf"

CREDITS = [
    "Circuit model, DSP and design: Quillmore",
    "Panel artwork rendered in-house by Quillmore",
    "Built on the JUCE framework",
    "Version label: Source Sans Pro by Adobe, SIL Open Font License 1.1",
    "Panel legends: Nimbus Sans, Nimbus Sans Narrow and URW Gothic by URW++",
]


def engrave(rgb, mask, metal, level=0.78):
    """Cut through black anodising to the bright metal beneath."""
    wall = np.clip(mask - np.roll(np.roll(mask, 2, 0), 2, 1), 0, 1)
    rgb = al.paint(rgb, metal * level, mask)
    return al.paint(rgb, np.zeros_like(rgb) + 0.22, wall * 0.6)


def build_about():
    rs = np.random.RandomState(20260302)
    W, H = panel.W, panel.H
    x, y = al.pixel_grid(H, W)
    rgb = panel.faceplate(rs, x, y, dark=True)
    metal = panel.brushed_metal(rs, H, W, (0.98, 0.99, 1.0), 1.0, streak=0.03)
    ink = panel.Ink()
    cx = W / 2
    ink.text(cx, 205, "Ferrovox", PRODUCT_FONT, 150, "mm", tracking=3)
    ink.text(cx, 305, "PUSH-PULL TUBE COMPRESSOR \u00b7 LIMITER", panel.LEGEND_FONT, 30, "mm", tracking=9)
    ink.line(cx - 330, 348, cx + 330, 348, 2.0)
    ink.text(cx, 392, "QUILLMORE", panel.LEGEND_FONT, 34, "mm", tracking=14)
    for i, line in enumerate(CREDITS):
        ink.text(cx, 468 + i * 36, line, TEXT_FONT, 23, "mm", tracking=0.6)
    rgb = engrave(rgb, ink.mask(), metal)
    hint = panel.Ink()
    hint.text(cx, 668, "CLICK ANYWHERE TO RETURN TO THE PANEL", panel.LEGEND_FONT, 17, "mm", tracking=4)
    rgb = engrave(rgb, hint.mask(), metal, level=0.42)
    # a printed frame line around the credits
    frame = panel.Ink()
    x0, y0, x1, y1 = 360, 90, W - 360, 630
    for a, b in (((x0, y0), (x1, y0)), ((x1, y0), (x1, y1)), ((x1, y1), (x0, y1)), ((x0, y1), (x0, y0))):
        frame.line(a[0], a[1], b[0], b[1], 2.0)
    rgb = engrave(rgb, frame.mask(), metal, level=0.5)
    rgb = panel.ear_slots(rgb, x, y, rs)
    for sx, sy in ((panel.EAR_L + 30, 32), (panel.EAR_L + 30, H - 32), (panel.EAR_R - 30, H - 32)):
        rgb = panel.composite_patch(rgb, panel.parts.screw_patch(10.0, "hex", rot=0.3, finish="black"), sx, sy)
    rgb = panel.photo_finish(rgb, x, y, rs.standard_normal(rgb.shape) * 0.006, strength=0.6)
    return np.clip(rgb, 0, 1)
