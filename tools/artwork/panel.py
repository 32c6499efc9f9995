"""The front panel, the powered-off panel and the about page."""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

import artlib as al
import parts

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import panel_layout  # noqa: E402

F = np.float64

W, H = 2560, 700
EAR_L, EAR_R = 96, 2464          # faceplate spans EAR_L..EAR_R, rack ears outside

# Control places in art pixels, from the editor's layout (editor pixels x 2).
LAYOUT = panel_layout.Layout()
ART = 2


def _art_centre(row):
    cx, cy = panel_layout.centre(row["bounds"])
    return ART * cx, ART * cy


POWER_LAMP = _art_centre(LAYOUT.control("Power"))   # centre of the lamp frame
LEVERS = {row["control"]: _art_centre(row)         # centre of each lever frame
          for row in LAYOUT.controls if row["part"] != "knob" and row["control"] != "Power"}
NEEDLE_BOX = tuple(ART * v for v in LAYOUT.needle["bounds"])  # x, y, w, h of the needle filmstrip
NEEDLE_PIVOT = (NEEDLE_BOX[0] + NEEDLE_BOX[2] / 2, float(NEEDLE_BOX[1] + NEEDLE_BOX[3] + 44))  # hidden below the box
NAMEPLATE = tuple(ART * v for v in LAYOUT.nameplate)  # the about hot spot


def _log_raw(v, lo, hi):
    return math.log(v / lo) / math.log(hi / lo)


def _lin_raw(v, lo, hi):
    return (v - lo) / (hi - lo)


# Scales printed around the knobs.  A label's angle comes from the raw
# (0..1) parameter value at which the knob shows that value; the mappings
# are: dB and % linear, filter frequencies logarithmic; the time knobs are
# labelled at their ends only.
KNOB_LEGENDS = {
    # key: name, unit, labels [(raw, text)]
    "Input": ("INPUT", "dB",
              [(_lin_raw(v, -24, 24), t) for v, t in ((-24, "-24"), (-12, "-12"), (0, "0"), (12, "+12"), (24, "+24"))]),
    "MakeUp": ("MAKEUP", "dB",
               [(_lin_raw(v, -24, 24), t) for v, t in ((-24, "-24"), (-12, "-12"), (0, "0"), (12, "+12"), (24, "+24"))]),
    "Thresh": ("THRESH", "dB",
               [(_lin_raw(v, -48, 0), t) for v, t in ((-48, "-48"), (-36, "-36"), (-24, "-24"), (-12, "-12"), (0, "0"))]),
    "Mix": ("MIX", "%",
            [(_lin_raw(v, 0, 100), t) for v, t in ((0, "0"), (25, "25"), (50, "50"), (75, "75"), (100, "100"))]),
    "SC High": ("SC HIGH", "Hz",
                [(_log_raw(v, 20, 12000), t) for v, t in ((20, "20"), (100, "100"), (300, "300"), (1000, "1k"),
                                                            (3000, "3k"), (12000, "12k"))]),
    "SC Low": ("SC LOW", "Hz",
               [(_log_raw(v, 100, 20000), t) for v, t in ((100, "100"), (300, "300"), (1000, "1k"), (3000, "3k"),
                                                            (10000, "10k"), (20000, "20k"))]),
    "Attack": ("ATTACK", "ms", [(0.0, "10"), (1.0, "100")]),
    "Release": ("RELEASE", "s", [(0.0, "0.25"), (1.0, "2.5")]),
}

# key, centre, frame size, strip, name, unit, labels; in the editor's order
KNOBS = [(row["control"], _art_centre(row), ART * row["bounds"][2], panel_layout.strip_name(row),
          *KNOB_LEGENDS[row["control"]])
         for row in LAYOUT.of_part("knob")]

LEGEND_FONT = "urw:NimbusSansNarrow-Bold.otf"
SCALE_FONT = "urw:NimbusSansNarrow-Bold.otf"
FACE_FONT = "urw:NimbusSans-Bold.otf"
PLATE_FONT = "urw:URWGothic-Demi.otf"

INK = (0.065, 0.065, 0.075)
RED_INK = (0.72, 0.08, 0.06)


# ---------------------------------------------------------------- ink

class Ink:
    """A coverage mask drawn with PIL at 3x and averaged down."""

    SS = 3

    def __init__(self, box=(0, 0, W, H)):
        """box: the part of the panel (x0, y0, x1, y1) this mask covers;
        drawing calls take panel coordinates."""
        self.ox, self.oy = box[0], box[1]
        self.w, self.h = box[2] - box[0], box[3] - box[1]
        self.img = Image.new("L", (self.w * self.SS, self.h * self.SS), 0)
        self.d = ImageDraw.Draw(self.img)

    def _p(self, x, y):
        return (x - self.ox) * self.SS, (y - self.oy) * self.SS

    def text(self, x, y, text, fname, size, anchor="mm", tracking=0.0):
        s = self.SS
        px, py = self._p(x, y)
        al.draw_tracked(self.d, px, py, text, al.font(fname, int(round(size * s))), anchor, tracking * s)

    def line(self, x0, y0, x1, y1, width):
        self.d.line([self._p(x0, y0), self._p(x1, y1)], fill=255, width=max(1, int(round(width * self.SS))))

    def polygon(self, pts):
        self.d.polygon([self._p(px, py) for px, py in pts], fill=255)

    def radial_tick(self, cx, cy, ang, r0, r1, width):
        """A straight tick along the radius at angle ang (radians,
        clockwise from twelve o'clock), drawn as a quad for exact width."""
        sx, sy = math.sin(ang), -math.cos(ang)
        px, py = -sy * width / 2, sx * width / 2
        a = (cx + sx * r0, cy + sy * r0)
        b = (cx + sx * r1, cy + sy * r1)
        self.polygon([(a[0] + px, a[1] + py), (b[0] + px, b[1] + py), (b[0] - px, b[1] - py), (a[0] - px, a[1] - py)])

    def arc(self, cx, cy, r, a0, a1, width, steps=None):
        """Arc between angles a0 and a1 (radians from twelve o'clock,
        clockwise) as a band polygon."""
        steps = steps or max(8, int(abs(a1 - a0) * r / 3))
        ri, ro = r - width / 2, r + width / 2
        angs = np.linspace(a0, a1, steps)
        outer = [(cx + ro * math.sin(t), cy - ro * math.cos(t)) for t in angs]
        inner = [(cx + ri * math.sin(t), cy - ri * math.cos(t)) for t in angs[::-1]]
        self.polygon(outer + inner)

    def mask(self):
        return np.asarray(self.img.reduce(self.SS), F) / 255.0


def apply_ink(rgb, mask, colour, opacity=0.94, rs=None):
    """Screen-printed ink: slightly translucent, a touch of ink spread and a
    faint grain of its own."""
    m = al.blur(mask, 0.45) * opacity
    col = np.asarray(colour, F)
    if rs is not None:
        grain = rs.standard_normal(mask.shape) * 0.012
        col = col[None, None, :] * (1.0 + grain[..., None])
    return al.paint(rgb, col, m)


# ---------------------------------------------------------------- surfaces

def brushed_metal(rs, h, w, tint, level, streak=0.030):
    """Horizontally brushed sheet: long streaks, shorter scratches, grain."""
    n1 = al.blur(rs.standard_normal((h, w)), 160.0, 0.55)
    n1 /= n1.std()
    n2 = al.blur(rs.standard_normal((h, w)), 22.0, 0.45)
    n2 /= n2.std()
    n3 = rs.standard_normal((h, w))
    lum = level * (1.0 + streak * n1 + streak * 0.7 * n2 + 0.010 * n3)
    return lum[..., None] * np.asarray(tint, F)


def panel_lighting(x, y):
    """The soft box's fall-off over the panel, plus the broad sheen that
    horizontally brushed metal throws back towards the camera."""
    gx, gy = x / W, y / H
    spot = np.exp(-(((gx - 0.30) / 0.55) ** 2 + ((gy + 0.25) / 1.1) ** 2))
    sheen = np.exp(-((gx - 0.36) / 0.16) ** 2) * (0.8 + 0.2 * (1 - gy))
    return 0.76 + 0.30 * spot + 0.07 * sheen, sheen


class Window:
    """A rectangle of the panel with its own pixel grid, so that local parts
    are computed on local arrays."""

    def __init__(self, box):
        self.box = box
        x0, y0, x1, y1 = box
        self.sl = (slice(y0, y1), slice(x0, x1))
        self.x, self.y = al.pixel_grid(y1 - y0, x1 - x0, 1, x0, y0)
        self.shape = self.x.shape


def multiply(rgb, factor):
    rgb *= factor[..., None]
    return rgb


def composite_patch(rgb, patch, cx, cy):
    """Composite an RGBA patch (straight alpha) centred at cx, cy."""
    c, a = patch
    h, w = a.shape
    x0 = int(round(cx - w / 2))
    y0 = int(round(cy - h / 2))
    xs0, ys0 = max(0, x0), max(0, y0)
    xs1, ys1 = min(rgb.shape[1], x0 + w), min(rgb.shape[0], y0 + h)
    if xs0 >= xs1 or ys0 >= ys1:
        return rgb
    sub_c = c[ys0 - y0:ys1 - y0, xs0 - x0:xs1 - x0]
    sub_a = a[ys0 - y0:ys1 - y0, xs0 - x0:xs1 - x0][..., None]
    dst = rgb[ys0:ys1, xs0:xs1]
    rgb[ys0:ys1, xs0:xs1] = dst * (1 - sub_a) + sub_c * sub_a
    return rgb


def soft_disc_shadow(x, y, cx, cy, radius, dx, dy, blur_px, strength, pad=60):
    """Shadow factor (0..1 darkness) of a disc, blurred, offset by dx, dy,
    computed on a local window for speed."""
    out = np.zeros(x.shape, F)
    x0 = max(0, int(cx - radius - pad))
    x1 = min(x.shape[1], int(cx + radius + pad))
    y0 = max(0, int(cy - radius - pad))
    y1 = min(x.shape[0], int(cy + radius + pad))
    lx, ly = x[y0:y1, x0:x1], y[y0:y1, x0:x1]
    d = np.hypot(lx - cx - dx, ly - cy - dy) - radius
    out[y0:y1, x0:x1] = al.blur(al.coverage(d, 1.0), blur_px) * strength
    return out


def rect_shadow(x, y, box, rad, dx, dy, blur_px, strength):
    x0, y0, x1, y1 = box
    d = al.sd_round_rect(x, y, x0 + dx, y0 + dy, x1 + dx, y1 + dy, rad)
    return al.blur(al.coverage(d, 1.0), blur_px) * strength


def bevel_normal(sd, width, tilt_deg):
    """Normals of a rounded edge: sd is the signed distance to the edge
    (negative inside); within `width` of the edge the surface turns down by
    up to tilt_deg along the outward gradient."""
    gy, gx = np.gradient(sd)
    gn = np.hypot(gx, gy)
    gn = np.where(gn > 1e-9, gn, 1.0)
    gx, gy = gx / gn, gy / gn
    t = np.radians(tilt_deg) * al.smoothstep(-width, 0.0, sd) ** 1.4
    return gx * np.sin(t), gy * np.sin(t), np.cos(t)


def shade_factor(nx, ny, nz, ambient=0.45):
    flat = ambient + (1 - ambient) * al.LIGHT[2]
    return (ambient + (1 - ambient) * al.lambert(nx, ny, nz)) / flat


# ---------------------------------------------------------------- VU meter

METER_BEZEL = (1094, 140, 1472, 424)
METER_WINDOW = (1120, 166, 1446, 398)
HOUSING_TOP = NEEDLE_BOX[1] + NEEDLE_BOX[3]   # needle is cut here: hide below
VU_R = 165.0


def vu_value(db):
    """Needle value at which the meter reads db: 0 VU at 1/sqrt(2) of the
    travel, linear in signal amplitude like a real VU meter."""
    return 10 ** (db / 20.0) / math.sqrt(2.0)


def vu_angle(db):
    return parts.needle_angle(vu_value(db))


def glass_layer(x, y):
    """Reflection on the meter glass, in panel coordinates: a soft diagonal
    band from the soft box and a brighter sliver under the top of the
    bezel."""
    x0, y0, x1, y1 = METER_WINDOW
    u = (x - x0) / (x1 - x0)
    v = (y - y0) / (y1 - y0)
    t = 0.62 * u + 0.38 * v
    band = al.smoothstep(0.05, 0.13, t) * (1 - al.smoothstep(0.30, 0.46, t))
    top = np.exp(-np.clip(y - y0, 0, None) / 18.0) * 0.7
    a = 0.11 * band + 0.07 * top + 0.025
    inside = al.coverage(al.sd_round_rect(x, y, x0, y0, x1, y1, 12), 1.0)
    a = a * inside
    rgb = np.zeros(x.shape + (3,), F) + np.array([0.96, 0.97, 1.0])
    return rgb, a


def meter_face(x, y, lit, rs):
    """Paper albedo and the light falling on it: lit from behind by the
    meter lamp when powered, only by the room when not."""
    px, py = NEEDLE_PIVOT
    d = np.hypot((x - px) / 1.25, (y - (py - 40)) / 1.0)
    paper = np.array([0.99, 0.95, 0.84]) * (1 + al.blur(rs.standard_normal(x.shape), 0.8) * 0.018)[..., None]
    if lit:
        glow = np.exp(-(d / 230.0) ** 2)
        light = np.array([1.0, 0.93, 0.76]) * 0.88 * (0.78 + 0.30 * glow)[..., None]
    else:
        glow = np.exp(-(d / 300.0) ** 2)
        light = np.array([0.64, 0.64, 0.63]) * (0.80 + 0.08 * glow)[..., None]
    return paper, light


def meter_print(ink_black, ink_red):
    px, py = NEEDLE_PIVOT
    a_lo, a_hi = parts.needle_angle(0.0), parts.needle_angle(1.0)
    a0 = vu_angle(0.0)
    ink_black.arc(px, py, VU_R, a_lo, a0, 2.6)
    ink_red.arc(px, py, VU_R + 4.5, a0, a_hi, 9.5)
    ink_red.arc(px, py, VU_R, a0, a_hi, 2.6)
    majors = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3]
    for db in majors:
        ink = ink_red if db > 0 else ink_black
        ink.radial_tick(px, py, vu_angle(db), VU_R - 1.0, VU_R + 15.0, 3.0)
        t = vu_angle(db)
        label = str(abs(db))
        ink.text(px + 197 * math.sin(t), py - 197 * math.cos(t), label, SCALE_FONT, 24, "mm")
    for db in (-15, -6, -4, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5):
        ink = ink_red if db > 0 else ink_black
        ink.radial_tick(px, py, vu_angle(db), VU_R - 1.0, VU_R + 8.0, 2.0)
    # end marks of the dB row
    ink_black.text(px + 212 * math.sin(a_lo - 0.09), py - 212 * math.cos(a_lo - 0.09), "\u2212", FACE_FONT, 26)
    ink_red.text(px + 212 * math.sin(a_hi + 0.09), py - 212 * math.cos(a_hi + 0.09), "+", FACE_FONT, 26)
    # percentage row under the arc
    for p in (0, 20, 40, 60, 80, 100):
        t = parts.needle_angle(vu_value(0.0) * p / 100.0)
        ink_black.radial_tick(px, py, t, VU_R - 9.0, VU_R + 1.0, 2.0)
        ink_black.text(px + 143 * math.sin(t), py - 143 * math.cos(t), str(p), SCALE_FONT, 15, "mm")
    ink_black.text(px + 143 * math.sin(a_hi - 0.06), py - 143 * math.cos(a_hi - 0.06), "%", SCALE_FONT, 15, "mm")
    ink_black.text(px, 318, "VU", FACE_FONT, 46, "mm", tracking=2)


METER_AREA = (1040, 90, 1530, 480)


def build_meter(rgb_full, lit, rs, glass_everywhere):
    win = Window(METER_AREA)
    x, y = win.x, win.y
    rgb = rgb_full[win.sl].copy()
    x0, y0, x1, y1 = METER_WINDOW
    bx0, by0, bx1, by1 = METER_BEZEL
    # shadow of the bezel on the panel
    sh = rect_shadow(x, y, METER_BEZEL, 24, 8, 11, 12.0, 0.50)
    sh = np.maximum(sh, rect_shadow(x, y, METER_BEZEL, 24, 1.5, 2.5, 2.0, 0.55))
    multiply(rgb, 1 - sh)

    # face
    face, light = meter_face(x, y, lit, rs)
    ink_b, ink_r = Ink(METER_AREA), Ink(METER_AREA)
    meter_print(ink_b, ink_r)
    face = apply_ink(face, ink_b.mask(), INK, 0.95)
    face = apply_ink(face, ink_r.mask(), (0.86, 0.10, 0.07), 0.92)
    face = face * light
    # the bezel's lip shades the top and left of the face
    d_sh = al.sd_round_rect(x, y, x0 + 9, y0 + 12, x1 + 30, y1 + 30, 12)
    lip = 1 - 0.42 * al.blur(1 - al.coverage(d_sh, 1.0), 7.0)
    face *= lip[..., None]
    m_win = al.coverage(al.sd_round_rect(x, y, x0, y0, x1, y1, 12), 1.0)
    rgb = al.paint(rgb, face, m_win)

    # needle housing across the bottom of the window
    hy = float(HOUSING_TOP)
    hn_t = np.radians(55.0) * (1 - al.smoothstep(hy, hy + 5.0, y))
    hcol = al.shade_dielectric(np.zeros_like(x), -np.sin(hn_t), np.cos(hn_t), (0.025, 0.025, 0.028),
                               gloss=0.05, softness=2.0, ambient=0.5)
    hcol *= (0.75 + 0.25 * al.smoothstep(y1, hy, y))[..., None]
    m_h = m_win * al.coverage(hy - y, 1.0)
    # its own soft shadow onto the face just above it
    face_sh = 1 - 0.35 * np.exp(-np.clip(hy - y, 0, None) / 4.0) * al.coverage(y - hy, 1.0) * m_win
    multiply(rgb, face_sh)
    rgb = al.paint(rgb, hcol, m_h)
    mark = Ink(METER_AREA)
    mark.text(NEEDLE_PIVOT[0], (hy + y1) / 2 + 1, "QUILLMORE", LEGEND_FONT, 13, "mm", tracking=5)
    rgb = apply_ink(rgb, mark.mask(), (0.55, 0.55, 0.56), 0.9)

    # bezel: black satin frame, rounded outside, sloping into the window
    sd_out = al.sd_round_rect(x, y, bx0, by0, bx1, by1, 24)
    sd_in = al.sd_round_rect(x, y, x0, y0, x1, y1, 12)
    nx1, ny1, nz1 = bevel_normal(sd_out, 10.0, 60.0)
    nx2, ny2, nz2 = bevel_normal(-sd_in, 12.0, 40.0)
    nx, ny, nz = al.normalize3(nx1 + nx2, ny1 + ny2, nz1 + nz2 - 1.0)
    bcol = al.shade_dielectric(nx, ny, nz, (0.035, 0.035, 0.04), gloss=0.05, softness=2.2, ambient=0.45)
    grain = al.blur(rs.standard_normal(x.shape), 0.7) * 0.04
    bcol *= (1 + grain)[..., None]
    m_bez = al.coverage(sd_out, 1.0) * (1 - m_win)
    rgb = al.paint(rgb, bcol, m_bez)

    # glass; inside the needle box the needle strip carries it
    g_rgb, g_a = glass_layer(x, y)
    if not glass_everywhere:
        nx0, ny0, nw, nh = NEEDLE_BOX
        inside = (x >= nx0) & (x < nx0 + nw) & (y >= ny0) & (y < ny0 + nh)
        g_a = np.where(inside, 0.0, g_a)
    rgb = al.paint(rgb, g_rgb, g_a)

    # zero adjust screw in the bezel
    rgb = composite_patch(rgb, parts.screw_patch(7.0, "slot", rot=0.5, finish="black"),
                          NEEDLE_PIVOT[0] - METER_AREA[0], (y1 + by1) / 2 - METER_AREA[1])
    out = rgb_full.copy()
    out[win.sl] = rgb
    return out


# ---------------------------------------------------------------- panel

def faceplate(rs, x, y, dark=False):
    """Brushed faceplate between the ears, painted steel ears outside it."""
    light, sheen = panel_lighting(x, y)
    if dark:
        plate = brushed_metal(rs, H, W, (0.95, 0.97, 1.0), 0.115, streak=0.05)
        plate *= (light * (1 + 0.9 * sheen * 0.25))[..., None]
    else:
        plate = brushed_metal(rs, H, W, (0.985, 0.99, 1.0), 0.70, streak=0.026)
        plate *= light[..., None]
    # ears: satin black powder coat
    speck = al.blur(rs.standard_normal((H, W)), 0.9) * 0.10
    ear = (0.15 * (0.85 + 0.25 * light) * (1 + speck))[..., None] * np.array([1.0, 1.0, 1.06])
    sd_plate = al.sd_round_rect(x, y, EAR_L, -20, EAR_R, H + 20, 3)
    sd_plate = np.maximum(sd_plate, np.maximum(-y, y - H))
    # chamfered edges of the faceplate, top and bottom edge of the picture too
    sd_edges = np.maximum(al.sd_round_rect(x, y, EAR_L, 0, EAR_R, H, 4), -1e9)
    nx, ny, nz = bevel_normal(sd_edges, 6.0, 48.0)
    f = shade_factor(nx, ny, nz, 0.35)
    rx, ry, rz = al.reflect_view(nx, ny, nz)
    spec = np.clip(al.studio_env(rx, ry, rz, 1.5) - al.studio_env(np.zeros(1), np.zeros(1), np.ones(1), 1.5),
                   0, None)
    plate = plate * f[..., None] + (0.25 * spec * (0.2 if dark else 1.0))[..., None]
    # ears sit behind the faceplate: it shades the right ear's inner edge
    ear_sh = 1 - 0.55 * np.exp(-np.clip(x - EAR_R, 0, None) / 9.0) * (x > EAR_R)
    ear_sh *= 1 - 0.25 * np.exp(-np.clip(EAR_L - x, 0, None) / 5.0) * (x < EAR_L)
    ear_nx, ear_ny, ear_nz = bevel_normal(np.maximum(-x, x - W) * 1.0 + 0 * y, 4.0, 40.0)
    ear *= (shade_factor(ear_nx, ear_ny, ear_nz, 0.5) * ear_sh)[..., None]
    m_plate = al.coverage(sd_plate, 1.0)
    return ear * (1 - m_plate[..., None]) + plate * m_plate[..., None]


def ear_slots(rgb, x, y, rs):
    """Oval rack slots with rack screws and nylon cup washers."""
    for cx in (EAR_L / 2, (EAR_R + W) / 2):
        for cy in (112, H - 112):
            hw, hh = 27, 14
            sd = al.sd_round_rect(x, y, cx - hw, cy - hh, cx + hw, cy + hh, hh)
            m = al.coverage(sd, 1.0)
            # the rail behind, in shadow, and the slot's walls
            inner = al.coverage(al.sd_round_rect(x, y, cx - hw + 2, cy - hh + 3, cx + hw + 2, cy + hh + 3, hh), 1.0)
            hole = np.zeros_like(rgb) + 0.035
            hole = hole * (1 - 0.0 * inner[..., None]) + (0.10 * (1 - inner) * m)[..., None]
            rgb = al.paint(rgb, hole, m)
            # cup washer, then the screw, offset in the slot as fitted by hand
            sx = cx + (4 if cx < W / 2 else -3)
            wash = parts.screw_patch(17.0, "washer", finish="black")
            rgb = composite_patch(rgb, wash, sx, cy)
            rgb = composite_patch(rgb, parts.screw_patch(11.0, "cross", rot=0.3 + 0.5 * (cy > H / 2),
                                                         finish="nickel"), sx, cy)
    return rgb


def knob_legends(ink):
    for key, (cx, cy), size, strip, name, unit, labels in KNOBS:
        R = size / 2.0
        big = size > 150
        r_tick0 = R * parts.KNOB_SHADOW_RADIUS + (8 if big else 7)
        r_major = r_tick0 + (13 if big else 11)
        r_minor = r_tick0 + (7 if big else 6)
        r_label = r_major + (15 if big else 14)
        label_raws = [raw for raw, _ in labels]
        for i in range(21):
            raw = i / 20.0
            if any(abs(raw - lr) < 0.03 for lr in label_raws):
                continue
            ink.radial_tick(cx, cy, parts.knob_angle(raw * 100), r_tick0, r_minor, 2.2)
        for raw, text in labels:
            ang = parts.knob_angle(raw * 100)
            ink.radial_tick(cx, cy, ang, r_tick0, r_major, 3.0)
            # keep a constant gap between tick end and text box
            sx, sy = math.sin(ang), -math.cos(ang)
            f = al.font(SCALE_FONT, 20)
            tw = al.tracked_width(text, f, 0)
            extra = abs(sx) * tw / 2 * 0.85
            rr = r_label + extra
            ink.text(cx + rr * sx, cy + rr * sy + 1, text, SCALE_FONT, 20, "mm")
        ink.text(cx, cy + R * parts.KNOB_SHADOW_RADIUS + 14, unit, SCALE_FONT, 18, "mm")
        name_y = cy + r_label + (24 if big else 28)
        ink.text(cx, name_y, name, LEGEND_FONT, 25, "mm", tracking=2.5)


def switch_legends(ink):
    # power lamp
    lx, ly = POWER_LAMP
    ink.text(lx, ly - 62, "POWER", LEGEND_FONT, 25, "mm", tracking=2.5)
    ink.text(lx, ly + 60, "ON / OFF", SCALE_FONT, 18, "mm", tracking=1.5)
    # levers: title, upper and lower position
    for key, title, up, down in (("Mode", "MODE", "LIM", "COMP"),
                                 ("Link", "LINK", "STEREO", "DUAL MONO"),
                                 ("SC Listen", "SC LISTEN", "ON", "OFF")):
        cx, cy = LEVERS[key]
        ink.text(cx, cy - 96, title, LEGEND_FONT, 25, "mm", tracking=2.5)
        ink.text(cx, cy - 58, up, SCALE_FONT, 20, "mm", tracking=1.0)
        ink.text(cx, cy + 58, down, SCALE_FONT, 20, "mm", tracking=1.0)
        ink.line(cx - 34, cy - 76, cx + 34, cy - 76, 2.0)
    cx, cy = LEVERS["VU Mode"]
    ink.text(cx, cy - 96, "METER", LEGEND_FONT, 25, "mm", tracking=2.5)
    ink.line(cx - 34, cy - 76, cx + 34, cy - 76, 2.0)
    ink.text(cx, cy - 58, "OUT", SCALE_FONT, 20, "mm", tracking=1.0)
    ink.text(cx + 52, cy, "GR", SCALE_FONT, 20, "lm", tracking=1.0)
    ink.text(cx, cy + 58, "IN", SCALE_FONT, 20, "mm", tracking=1.0)


def nameplate(rgb_full, rs):
    area = (NAMEPLATE[0] - 20, NAMEPLATE[1] - 20, NAMEPLATE[0] + NAMEPLATE[2] + 20, NAMEPLATE[1] + NAMEPLATE[3] + 20)
    win = Window(area)
    x, y = win.x, win.y
    rgb = rgb_full[win.sl]
    hh, ww = win.shape
    x0, y0, w, h = NAMEPLATE
    px0, py0, px1, py1 = x0 + 10, y0 + 8, x0 + w - 10, y0 + h - 8
    sh = rect_shadow(x, y, (px0, py0, px1, py1), 8, 3, 4, 3.5, 0.45)
    multiply(rgb, 1 - sh)
    sd = al.sd_round_rect(x, y, px0, py0, px1, py1, 8)
    nx, ny, nz = bevel_normal(sd, 4.0, 45.0)
    lum = brushed_metal(rs, hh, ww, (1.0, 1.0, 1.05), 0.10, streak=0.06)
    f = shade_factor(nx, ny, nz, 0.4)
    rx, ry, rz = al.reflect_view(nx, ny, nz)
    plate = lum * f[..., None] + (0.18 * np.clip(al.studio_env(rx, ry, rz, 1.5) - 0.6, 0, None))[..., None]
    m = al.coverage(sd, 1.0)
    rgb = al.paint(rgb, plate, m)
    # engraving cuts through the anodising to bright aluminium; the cut's
    # upper-left wall is in shade
    ink = Ink(area)
    cx = x0 + w / 2
    ink.text(cx, y0 + 50, "Ferrovox", PLATE_FONT, 60, "mm", tracking=1.0)
    ink.text(cx, y0 + 88, "QUILLMORE", LEGEND_FONT, 17, "mm", tracking=7.0)
    cut = ink.mask()
    wall = np.clip(cut - np.roll(np.roll(cut, 2, 0), 2, 1), 0, 1)
    metal = brushed_metal(rs, hh, ww, (0.98, 0.99, 1.0), 0.80, streak=0.03)
    rgb = al.paint(rgb, metal, cut * m)
    rgb = al.paint(rgb, np.zeros_like(rgb) + 0.30, wall * 0.6 * m)
    for sx in (px0 + 16, px1 - 16):
        rgb = composite_patch(rgb, parts.screw_patch(6.0, "cross", rot=0.8, finish="nickel"),
                              sx - area[0], (py0 + py1) / 2 - area[1])
    rgb_full[win.sl] = rgb
    return rgb_full


def faceplate_screws(rgb):
    for sx in (EAR_L + 30, EAR_R - 30):
        for sy in (32, H - 32):
            rgb = composite_patch(rgb, parts.screw_patch(10.0, "hex", rot=0.2 + sx * 0.001, finish="black"), sx, sy)
    return rgb


def knob_shadows(x, y):
    sh = np.zeros(x.shape, F)
    for key, (cx, cy), size, *_ in KNOBS:
        r = size / 2.0 * parts.KNOB_SHADOW_RADIUS
        soft = soft_disc_shadow(x, y, cx, cy, r, 9.0, 12.0, 11.0, 0.42, pad=70)
        contact = soft_disc_shadow(x, y, cx, cy, r, 1.2, 2.0, 2.2, 0.60, pad=20)
        sh = np.maximum(sh, np.maximum(soft, contact))
    return sh


def photo_finish(rgb, x, y, noise, strength=1.0):
    """Lens vignetting and sensor noise."""
    gx, gy = x / W - 0.5, y / H - 0.5
    vig = 1 - 0.14 * strength * (gx * gx * 1.2 + gy * gy * 0.8)
    return rgb * vig[..., None] + noise


def build_panels():
    """The front panel lit and powered off; they differ in the meter only.
    The powered-off picture also carries the glass over the needle box, as
    nothing is drawn over it."""
    rs = np.random.RandomState(20260301)
    x, y = al.pixel_grid(H, W)
    rgb = faceplate(rs, x, y)
    ink = Ink()
    knob_legends(ink)
    switch_legends(ink)
    rgb = apply_ink(rgb, ink.mask(), INK, 0.93, rs=rs)
    multiply(rgb, 1 - knob_shadows(x, y))
    rgb = nameplate(rgb, rs)
    rgb = ear_slots(rgb, x, y, rs)
    rgb = faceplate_screws(rgb)
    finish_rs = np.random.RandomState(20260303)
    noise = finish_rs.standard_normal(rgb.shape) * 0.006
    out = []
    for lit in (True, False):
        meter_rs = np.random.RandomState(20260304)
        v = build_meter(rgb, lit, meter_rs, glass_everywhere=not lit)
        v = photo_finish(v, x, y, noise)
        out.append(np.clip(v, 0, 1))
    return out
