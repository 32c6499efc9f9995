"""Artwork shared by the maker's plug-ins: bottom bar banner, settings gear,
icons."""
import io
import math

import numpy as np
from PIL import Image

import artlib as al

F = np.float64

BANNER_W, BANNER_H = 342, 54
GEAR_W, GEAR_H = 46, 54
MAKER_FONT = "urw:URWGothic-Demi.otf"


def _emblem(x, y, cx, cy, r):
    """The maker's mark: a ring with a quill's diagonal nib stroke through
    it (coverage mask)."""
    ring = al.coverage(np.abs(np.hypot(x - cx, y - cy) - r) - r * 0.13, 0.8)
    ang = math.radians(40.0)
    dx, dy = math.sin(ang), math.cos(ang)
    ax, ay = cx - dx * r * 0.25, cy - dy * r * 0.25
    bx, by = cx + dx * r * 1.25, cy + dy * r * 1.25
    d, _, _ = al.sd_tapered_segment(x, y, ax, ay, bx, by, r * 0.05, r * 0.16)
    nib = al.coverage(d, 0.8)
    return np.maximum(ring, nib)


def banner_strip():
    frames = []
    for hi in (False, True):
        ss = 3
        x, y = al.pixel_grid(BANNER_H, BANNER_W, ss)
        m = _emblem(x, y, 30, 27, 15)
        m = m.reshape(BANNER_H, ss, BANNER_W, ss).mean(axis=(1, 3))
        text = al.text_mask(BANNER_H, BANNER_W, [(62, 28, "QUILLMORE", MAKER_FONT, 27, "lm", 7)], ss=3)
        mask = np.maximum(m, text)
        level = 0.93 if hi else 0.60
        rgb = np.zeros((BANNER_H, BANNER_W, 3), F)
        col = np.array([1.0, 0.98, 0.95]) * level
        if hi:
            glow = al.blur(mask, 3.0) * 0.35
            rgb = al.paint(rgb, np.array([1.0, 0.55, 0.25]), glow)
        rgb = al.paint(rgb, col, mask)
        frames.append((rgb, np.ones((BANNER_H, BANNER_W), F)))
    return np.concatenate([f[0] for f in frames]), np.concatenate([f[1] for f in frames])


def gear_mask(w, h, cx, cy, r_out, r_in, r_hole, teeth, ss=4):
    x, y = al.pixel_grid(h, w, ss)
    px, py = x - cx, y - cy
    r = np.hypot(px, py)
    phi = np.arctan2(py, px)
    t = np.cos(phi * teeth)
    tooth = al.smoothstep(-0.25, 0.25, t)
    edge = r_in + (r_out - r_in) * tooth
    m = al.coverage((r - edge) * ss, 1.0) * (1 - al.coverage((r - r_hole) * ss, 1.0))
    return m.reshape(h, ss, w, ss).mean(axis=(1, 3))


def gear_strip():
    frames = []
    m = gear_mask(GEAR_W, GEAR_H, GEAR_W / 2, GEAR_H / 2, 15.5, 11.5, 5.0, 8)
    for hi in (False, True):
        rgb = np.zeros((GEAR_H, GEAR_W, 3), F)
        if hi:
            rgb = al.paint(rgb, np.array([1.0, 0.55, 0.25]), al.blur(m, 2.5) * 0.35)
        rgb = al.paint(rgb, np.array([1.0, 0.98, 0.95]) * (0.93 if hi else 0.60), m)
        frames.append((rgb, np.ones((GEAR_H, GEAR_W), F)))
    return np.concatenate([f[0] for f in frames]), np.concatenate([f[1] for f in frames])


def _rounded_tile(size, colour):
    x, y = al.pixel_grid(size, size)
    m = al.coverage(al.sd_round_rect(x, y, 8, 8, size - 8, size - 8, size * 0.18), 1.0)
    rgb = np.zeros((size, size, 3), F) + np.asarray(colour, F)
    return x, y, rgb, m


def product_icon(size=256):
    """A little VU meter: cream face, red zone, black needle."""
    x, y, rgb, m = _rounded_tile(size, (0.07, 0.07, 0.08))
    face = al.coverage(al.sd_round_rect(x, y, 34, 44, size - 34, size - 60, 14), 1.0)
    rgb = al.paint(rgb, np.array([0.97, 0.88, 0.64]), face)
    cx, cy = size / 2, size - 66
    r = np.hypot(x - cx, y - cy)
    ang = np.arctan2(x - cx, -(y - cy))
    band = al.coverage(np.abs(r - 128) - 4, 1.0) * (np.abs(ang) < 0.66) * face
    red = band * (ang > 0.22)
    rgb = al.paint(rgb, np.array([0.08, 0.07, 0.07]), band * (ang <= 0.22))
    rgb = al.paint(rgb, np.array([0.80, 0.10, 0.07]), red)
    t = -0.28
    d = al.sd_segment(x, y, cx, cy, cx + 150 * math.sin(t), cy - 150 * math.cos(t), 3.5)
    rgb = al.paint(rgb, np.array([0.05, 0.05, 0.05]), al.coverage(d, 1.0) * face)
    base = al.coverage(al.sd_round_rect(x, y, 34, size - 62, size - 34, size - 34, 10), 1.0)
    rgb = al.paint(rgb, np.array([0.02, 0.02, 0.02]), base)
    return rgb, m


def maker_icon(size=256):
    x, y, rgb, m = _rounded_tile(size, (0.05, 0.05, 0.055))
    e = _emblem(x, y, size / 2 - 12, size / 2 - 12, 70)
    rgb = al.paint(rgb, np.array([0.85, 0.86, 0.88]), e)
    return rgb, m


def write_icon(path, icon):
    rgb, a = icon
    img = Image.fromarray(np.dstack([al.to_uint8(rgb), al.to_uint8(a)]), "RGBA")
    buf = io.BytesIO()
    img.save(buf, format="ICO", sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])
    with open(path, "wb") as f:
        f.write(buf.getvalue())
