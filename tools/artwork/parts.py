"""Renderers for the moving parts: knobs, levers, the power lamp, the VU needle,
screws.  Every part is lit by the one fixed light of artlib, so only what
really turns with a part (flutes, index lines, a lever) changes between
frames."""
import math

import numpy as np

import artlib as al

F = np.float64

KNOB_SWEEP_DEG = 300.0


def knob_angle(frame, frames=101):
    """Pointer angle in radians, clockwise from twelve o'clock."""
    return math.radians(-KNOB_SWEEP_DEG / 2 + KNOB_SWEEP_DEG * frame / (frames - 1))


# Fractions of the frame's half size.
KNOB_R = dict(skirt=0.86, base=0.675, top=0.555, rim_in=0.50, cap=0.48)
KNOB_SHADOW_RADIUS = KNOB_R["skirt"]


class KnobRenderer:
    """A black fluted knob on a coloured skirt with a spun aluminium cap."""

    def __init__(self, size, flutes, skirt_rgb, skirt_gloss, line_rgb, ss=2):
        self.size, self.ss, self.flutes = size, ss, flutes
        self.skirt_rgb, self.line_rgb = skirt_rgb, line_rgb
        R = size / 2.0
        self.R = R
        x, y = al.pixel_grid(size, size, ss, -R, -R)
        r = np.hypot(x, y)
        rs = np.where(r > 1e-9, r, 1e-9)
        self.x, self.y, self.r = x, y, r
        self.ux, self.uy = x / rs, y / rs
        self.phi = np.arctan2(x, -y)
        rn = r / R
        self.rn = rn
        k = KNOB_R
        self.aa = 0.8

        # skirt: shallow cone, rounded outer edge
        tilt = np.radians(16.0) + np.radians(62.0) * al.smoothstep(k["skirt"] - 0.05, k["skirt"], rn) ** 1.5
        nx, ny, nz = self.ux * np.sin(tilt), self.uy * np.sin(tilt), np.cos(tilt)
        self.skirt_n = (nx, ny, nz)
        skirt = al.shade_dielectric(nx, ny, nz, skirt_rgb, gloss=skirt_gloss, softness=2.2, ambient=0.35)
        # soft shadow of the knob body on its own skirt, away from the light
        lx, ly = -al.LIGHT[0], -al.LIGHT[1]
        ln = math.hypot(lx, ly)
        off = 0.10 * R
        d = np.hypot(x - lx / ln * off, y - ly / ln * off) / R
        body_shadow = 1.0 - 0.55 * (1.0 - al.smoothstep(k["base"] - 0.02, k["base"] + 0.12, d))
        ao = 0.45 + 0.55 * al.smoothstep(k["base"], k["base"] + 0.07, rn)
        self.skirt = skirt * (body_shadow * ao)[..., None]

        # top rim: flat glossy black, rounded outer edge
        t2 = np.radians(58.0) * al.smoothstep(k["top"] - 0.045, k["top"], rn) ** 1.3
        t2 = t2 - np.radians(30.0) * (1.0 - al.smoothstep(k["rim_in"], k["rim_in"] + 0.02, rn))
        nx, ny, nz = self.ux * np.sin(t2), self.uy * np.sin(t2), np.cos(t2)
        self.rim = al.shade_dielectric(nx, ny, nz, (0.018, 0.018, 0.02), gloss=0.07, softness=1.4, ambient=0.4)

        # spun aluminium cap, very slightly domed
        dome = np.radians(7.0) * np.clip(rn / k["cap"], 0, 1)
        edge = al.smoothstep(k["cap"] - 0.035, k["cap"], rn)
        t3 = dome + np.radians(40.0) * edge
        nx, ny, nz = self.ux * np.sin(t3), self.uy * np.sin(t3), np.cos(t3)
        cap = al.shade_metal(nx, ny, nz, (0.80, 0.81, 0.83), softness=1.6, ambient=0.22)
        # circular machining: the highlight runs as a radial bow tie along
        # the light's azimuth
        laz = math.atan2(al.LIGHT[0], -al.LIGHT[1])
        dphi = np.angle(np.exp(1j * (self.phi - laz)))
        lobe = np.exp(-(dphi / 0.38) ** 2) + 0.75 * np.exp(-((np.abs(dphi) - math.pi) / 0.42) ** 2)
        spread = 0.35 + 0.65 * np.clip(rn / k["cap"], 0, 1)
        rng = np.random.RandomState(size)
        rings = rng.standard_normal(int(size * ss) * 2)
        rings = (rings + np.roll(rings, 1) + np.roll(rings, -1)) / 3.0
        ring_tex = rings[np.clip((r * ss * 2).astype(int), 0, rings.size - 1)]
        cap *= (1.0 + 0.045 * ring_tex)[..., None]
        cap += (0.55 * lobe * spread * (1.0 - edge))[..., None] * np.array([1.0, 1.0, 1.02])
        self.cap = cap
        self.groove = np.array([0.02, 0.02, 0.022])
        self.rn = rn

        self.m_cap = al.coverage((r - k["cap"] * R) * ss, self.aa * ss / 2)
        self.m_rimin = al.coverage((r - k["rim_in"] * R) * ss, self.aa * ss / 2)
        self.m_top = al.coverage((r - k["top"] * R) * ss, self.aa * ss / 2)
        self.alpha = al.coverage((r - k["skirt"] * R) * ss, self.aa * ss / 2)

        # Everything above is fixed with the light.  Per frame only the
        # fluted wall and the two index lines change: keep flattened copies
        # so a frame recomputes just those samples.
        self.flat = {name: getattr(self, name).reshape(-1, *getattr(self, name).shape[2:])
                     for name in ("x", "y", "r", "ux", "uy", "phi", "rn", "skirt", "rim", "cap",
                                  "m_cap", "m_rimin", "m_top")}
        self.skirt_n_flat = tuple(n.reshape(-1) for n in self.skirt_n)
        ring = (rn > k["top"] - 0.03) & (rn < k["base"] + 0.03)
        self.ring = ring.reshape(-1)
        all_idx = np.arange(rn.size)
        self.static = self._chain(all_idx, None)

    def _wall(self, idx, alpha_rot):
        f = self.flat
        k = KNOB_R
        ux, uy, rn, r = f["ux"][idx], f["uy"][idx], f["rn"][idx], f["r"][idx]
        psi = f["phi"][idx] - alpha_rot
        t = psi * self.flutes / (2 * math.pi)
        c2 = np.cos(2 * math.pi * t)
        s2 = np.sin(2 * math.pi * t)
        tx, ty = -uy, ux
        nt = -0.85 * s2
        nx, ny, nz = al.normalize3(ux * 0.80 + tx * nt, uy * 0.80 + ty * nt, np.full_like(ux, 0.62))
        col = al.shade_dielectric(nx, ny, nz, (0.02, 0.02, 0.022), gloss=0.09, softness=3.0, ambient=0.4)
        col += (0.30 * al.lambert(nx, ny, nz) ** 4)[..., None]
        depth = al.smoothstep(k["top"], k["base"], rn)
        col *= ((0.72 + 0.28 * c2) * (1.0 - 0.55 * depth))[..., None]
        edge = k["base"] * self.R - 0.012 * self.R * (1 - c2) / 2
        m_base = al.coverage((r - edge) * self.ss, self.aa * self.ss / 2)
        return col, m_base

    def _line(self, idx, alpha_rot, r0, r1, half_width, shift=(0.0, 0.0)):
        R = self.R
        sx, sy = math.sin(alpha_rot), -math.cos(alpha_rot)
        x = self.flat["x"][idx] - shift[0]
        y = self.flat["y"][idx] - shift[1]
        d = al.sd_segment(x, y, sx * r0 * R, sy * r0 * R, sx * r1 * R, sy * r1 * R, half_width * R)
        return al.coverage(d * self.ss, self.aa * self.ss / 2)

    def _line_box(self, alpha_rot, r0, r1, half_width):
        R = self.R
        sx, sy = math.sin(alpha_rot), -math.cos(alpha_rot)
        pad = half_width * R + 0.05 * R + 3.0
        xs = (sx * r0 * R, sx * r1 * R)
        ys = (sy * r0 * R, sy * r1 * R)
        x, y = self.flat["x"], self.flat["y"]
        return (x > min(xs) - pad) & (x < max(xs) + pad) & (y > min(ys) - pad) & (y < max(ys) + pad)

    def _chain(self, idx, alpha_rot):
        f = self.flat
        c = f["skirt"][idx].copy()
        if alpha_rot is None:
            # outside the ring the wall is either hidden or absent
            wall = np.zeros_like(c)
            m_base = al.coverage((f["r"][idx] - KNOB_R["base"] * self.R) * self.ss, self.aa * self.ss / 2)
        else:
            wall, m_base = self._wall(idx, alpha_rot)
            # index line painted on the skirt
            m_line = self._line(idx, alpha_rot, 0.685, 0.835, 0.024)
            nx, ny, nz = (n[idx] for n in self.skirt_n_flat)
            paint_col = al.shade_dielectric(nx, ny, nz, self.line_rgb, gloss=0.05, softness=2.0, ambient=0.35)
            c = c + (paint_col - c) * m_line[..., None]
        c = c + (wall - c) * m_base[..., None]
        c = c + (f["rim"][idx] - c) * f["m_top"][idx][..., None]
        c = c + (self.groove - c) * f["m_rimin"][idx][..., None]
        cap = f["cap"][idx].copy()
        if alpha_rot is not None:
            # engraved line on the cap: dark groove, its far wall lit
            m_eng = self._line(idx, alpha_rot, 0.10, 0.43, 0.026)
            shift = (al.LIGHT[0] * 0.018 * self.R, al.LIGHT[1] * 0.018 * self.R)
            m_lip = self._line(idx, alpha_rot, 0.10, 0.43, 0.026, shift) * (1.0 - m_eng)
            cap = cap * (1.0 - 0.90 * m_eng)[..., None] + (0.25 * m_lip)[..., None]
        return c + (cap - c) * f["m_cap"][idx][..., None]

    def frame(self, alpha_rot):
        sel = self.ring | self._line_box(alpha_rot, 0.685, 0.835, 0.024) | self._line_box(alpha_rot, 0.10, 0.43, 0.03)
        idx = np.nonzero(sel)[0]
        c = self.static.copy()
        c[idx] = self._chain(idx, alpha_rot)
        n = self.size * self.ss
        rgb, a = al.downsample(c.reshape(n, n, 3), self.alpha, self.ss)
        return rgb, a


def knob_strip(size, flutes, skirt_rgb, skirt_gloss, line_rgb, frames=101):
    kr = KnobRenderer(size, flutes, skirt_rgb, skirt_gloss, line_rgb)
    rgb = np.zeros((size * frames, size, 3), F)
    a = np.zeros((size * frames, size), F)
    for i in range(frames):
        c, al_ = kr.frame(knob_angle(i, frames))
        rgb[i * size:(i + 1) * size] = c
        a[i * size:(i + 1) * size] = al_
    return rgb, a


# ---------------------------------------------------------------- levers

NICKEL = (0.80, 0.80, 0.82)
CHROME = (0.92, 0.93, 0.95)


def edge_fade(x, y, half, width):
    """1 inside, falling to 0 at the frame's border, so that soft shadows
    never end in a hard line."""
    d = np.minimum(half - np.abs(x), half - np.abs(y))
    return al.smoothstep(0.0, width, d)


def lever_frame(direction, size=88, ss=3):
    """Bat-handle toggle seen from the front: washer, hex nut, threaded
    bushing and a chrome lever pointing in `direction` (unit 2-vector in
    image coordinates)."""
    c = size / 2.0
    x, y = al.pixel_grid(size, size, ss, -c, -c)
    r = np.hypot(x, y)
    rs = np.where(r > 1e-9, r, 1e-9)
    ux, uy = x / rs, y / rs
    dx, dy = direction
    rgb = np.zeros(x.shape + (3,), F)
    alpha = np.zeros(x.shape, F)
    aa = ss * 0.9

    lsx, lsy = -al.LIGHT[0] / al.LIGHT[2], -al.LIGHT[1] / al.LIGHT[2]
    k = 0.22  # shadow throw per unit of height (soft box: short shadows)

    # shadow of washer, nut and lever on the panel
    d_w = (r - 26.5) * ss
    d_nut = (np.hypot(x - lsx * k * 9, y - lsy * k * 9) - 25.5) * ss
    tip_len, tip_h = 29.0, 32.0
    base = (lsx * k * 12, lsy * k * 12)
    tip = (dx * tip_len + lsx * k * (12 + tip_h), dy * tip_len + lsy * k * (12 + tip_h))
    d_lev = al.sd_segment(x, y, base[0], base[1], tip[0], tip[1], 5.5) * ss
    sh = np.maximum(np.maximum(al.coverage(d_nut, aa) * 0.55, al.coverage(d_w + 1.5 * ss, aa) * 0.8),
                    al.coverage(d_lev, aa) * 0.42)
    sh = al.blur(sh, 2.2 * ss) * edge_fade(x, y, c, 6.0)
    alpha = np.maximum(alpha, sh)

    # anti-rotation washer
    m_w = al.coverage(d_w, aa)
    t = np.radians(10.0) * al.smoothstep(23.5, 26.5, r)
    col_w = al.shade_metal(ux * np.sin(t), uy * np.sin(t), np.cos(t), NICKEL, softness=2.5, ambient=0.10)
    col_w *= 0.78
    rgb, alpha = al.over(rgb, alpha, col_w, m_w)

    # hex nut: flat top, chamfered corners
    d_hex = al.sd_hexagon(x, y, 0, 0, 21.5, rot=math.pi / 2)
    m_hex = al.coverage(d_hex * ss, aa)
    cham = al.smoothstep(19.5, 22.2, r)
    t = np.radians(38.0) * cham
    col_n = al.shade_metal(ux * np.sin(t), uy * np.sin(t), np.cos(t), NICKEL, softness=2.2, ambient=0.12)
    rgb, alpha = al.over(rgb, alpha, col_n, m_hex)
    # thin dark edge where the nut sits on the washer
    edge = al.coverage(np.abs(d_hex * ss) - 0.5 * ss, aa) * 0.5
    rgb *= (1.0 - edge)[..., None]

    # threaded bushing end
    m_b = al.coverage((r - 11.5) * ss, aa)
    t = np.radians(50.0) * al.smoothstep(10.0, 11.5, r) - np.radians(35.0) * (1 - al.smoothstep(7.0, 8.5, r))
    col_b = al.shade_metal(ux * np.sin(t), uy * np.sin(t), np.cos(t), NICKEL, softness=1.6, ambient=0.10)
    rgb, alpha = al.over(rgb, alpha, col_b, m_b)
    m_hole = al.coverage((r - 6.9) * ss, aa)
    rgb, alpha = al.over(rgb, alpha, np.zeros_like(rgb) + 0.03, m_hole)

    # lever: tapered shaft, widening bat end, rounded tip
    elev = np.radians(48.0)
    px, py = -dy, dx  # across the lever
    wx, wy, wz = -math.sin(elev) * dx, -math.sin(elev) * dy, math.cos(elev)
    d_shaft, along, across = al.sd_tapered_segment(x, y, 0.0, 0.0, dx * tip_len, dy * tip_len, 3.8, 6.8)
    s = np.clip(across, -1.0, 1.0)
    q = np.sqrt(np.clip(1.0 - s * s, 0.0, 1.0))
    nx, ny, nz = s * px + q * wx, s * py + q * wy, q * wz
    col_l = al.shade_metal(nx, ny, nz, CHROME, softness=0.9, ambient=0.05)
    # the soft box draws a bright streak down the lit flank of the chrome
    side = 1.0 if (px * al.LIGHT[0] + py * al.LIGHT[1]) > 0 else -1.0
    col_l += (0.75 * np.exp(-((s - 0.42 * side) / 0.20) ** 2))[..., None]
    col_l *= (1.0 - 0.45 * al.smoothstep(0.6, 1.0, -side * s))[..., None]
    # darker where the shaft disappears into the bushing
    col_l *= (0.45 + 0.55 * al.smoothstep(0.05, 0.45, along))[..., None]
    m_l = al.coverage(d_shaft * ss, aa)
    rgb, alpha = al.over(rgb, alpha, col_l, m_l)
    # rounded end cap
    ex, ey = dx * tip_len, dy * tip_len
    d_end = np.hypot(x - ex, y - ey)
    m_e = al.coverage((d_end - 6.8) * ss, aa)
    sx_, sy_ = (x - ex) / 6.8, (y - ey) / 6.8
    sz_ = np.sqrt(np.clip(1 - sx_ ** 2 - sy_ ** 2, 0, 1))
    # tilt the end sphere with the lever
    col_e = al.shade_metal(sx_ + 0.3 * wx, sy_ + 0.3 * wy, sz_, CHROME, softness=0.9, ambient=0.05)
    col_e += (0.9 * np.exp(-(((x - ex + 2.2) / 1.8) ** 2 + ((y - ey + 2.4) / 1.6) ** 2)))[..., None]
    rgb, alpha = al.over(rgb, alpha, col_e, m_e)
    return al.downsample(rgb, alpha, ss)


def lamp_frame(lit, size=88, ss=3):
    """Jewel pilot lamp in a chrome bezel; lit adds emission and a glow."""
    c = size / 2.0
    x, y = al.pixel_grid(size, size, ss, -c, -c)
    r = np.hypot(x, y)
    rs = np.where(r > 1e-9, r, 1e-9)
    ux, uy = x / rs, y / rs
    phi = np.arctan2(x, -y)
    aa = ss * 0.9
    rgb = np.zeros(x.shape + (3,), F)
    alpha = np.zeros(x.shape, F)
    R_out, R_in = 30.0, 20.5

    # contact shadow of the bezel
    lsx, lsy = -al.LIGHT[0] / al.LIGHT[2], -al.LIGHT[1] / al.LIGHT[2]
    d = (np.hypot(x - lsx * 3.0, y - lsy * 3.0) - R_out) * ss
    sh = al.blur(al.coverage(d, aa) * 0.6, 2.5 * ss) * edge_fade(x, y, c, 6.0)
    alpha = np.maximum(alpha, sh)

    glow_col = np.array([1.0, 0.14, 0.06])
    if lit:
        g = 0.55 * np.exp(-np.clip(r - R_in, 0, None) / 9.0) * al.smoothstep(R_in - 2, R_in + 4, r)
        g *= edge_fade(x, y, c, 8.0)
        rgb, alpha = al.over(rgb, alpha, np.zeros_like(rgb) + glow_col, g)

    # bezel: convex chrome ring
    mid, hw = (R_out + R_in) / 2, (R_out - R_in) / 2
    t = np.clip((r - mid) / hw, -1, 1) * np.radians(62.0)
    col_b = al.shade_metal(ux * np.sin(t), uy * np.sin(t), np.cos(t), CHROME, softness=1.0, ambient=0.05)
    if lit:
        col_b += (0.35 * (1 - al.smoothstep(R_in, R_in + 5, r)))[..., None] * glow_col
    m_b = al.coverage((r - R_out) * ss, aa)
    rgb, alpha = al.over(rgb, alpha, col_b, m_b)

    # faceted jewel lens
    n_fac = 12
    sector = np.floor((phi + math.pi) / (2 * math.pi) * n_fac)
    fac_phi = (sector + 0.5) / n_fac * 2 * math.pi - math.pi
    inner = r < R_in * 0.45
    tilt = np.where(inner, 0.0, np.radians(26.0))
    fx, fy = np.sin(fac_phi), -np.cos(fac_phi)
    nx, ny, nz = fx * np.sin(tilt), fy * np.sin(tilt), np.cos(tilt)
    if lit:
        core = np.exp(-(r / (R_in * 0.75)) ** 2)
        facet = 0.85 + 0.15 * np.cos(sector * 2.1)
        emis = (0.60 + 0.75 * core * facet)[..., None] * np.array([1.0, 0.16, 0.07])
        emis += (0.55 * core ** 3)[..., None] * np.array([1.0, 0.62, 0.42])
        col_l = emis
    else:
        col_l = al.shade_dielectric(nx, ny, nz, (0.20, 0.015, 0.012), gloss=0.0, ambient=0.55)
        col_l += ((0.06 + 0.05 * np.cos(sector * 2.1)) * (1 - inner))[..., None] * np.array([0.5, 0.05, 0.04])
    rx, ry, rz = al.reflect_view(nx, ny, nz)
    col_l += (0.05 * al.studio_env(rx, ry, rz, 0.8))[..., None]
    # dome highlight of the outer glass surface
    hx, hy = -0.45 * R_in, -0.5 * R_in
    spot = np.exp(-(((x - hx) / 5.0) ** 2 + ((y - hy) / 3.6) ** 2))
    col_l += (0.75 * spot)[..., None]
    # shade of the bezel on the rim of the lens
    col_l *= (0.55 + 0.45 * al.smoothstep(R_in, R_in - 3.5, r))[..., None]
    m_l = al.coverage((r - R_in) * ss, aa)
    rgb, alpha = al.over(rgb, alpha, col_l, m_l)
    return al.downsample(rgb, alpha, ss)


# ---------------------------------------------------------------- VU needle

NEEDLE_SWEEP_DEG = 38.0


def needle_angle(value):
    """Needle angle in radians from upright for a needle value 0..1."""
    return math.radians(-NEEDLE_SWEEP_DEG + 2 * NEEDLE_SWEEP_DEG * value)


class NeedleRenderer:
    """Needle frames: its shadow on the face, the needle, and the fixed
    glass reflection above both.  pivot is in frame pixels; glass(x, y)
    returns the reflection's colour and alpha for frame coordinates."""

    def __init__(self, w, h, pivot, glass, ss=3):
        self.w, self.h, self.pivot, self.ss = w, h, pivot, ss
        self.x, self.y = al.pixel_grid(h, w, ss)
        self.x1, self.y1 = al.pixel_grid(h, w, 1)
        self.glass = glass(self.x1, self.y1)

    def frame(self, value):
        th = needle_angle(value)
        sx, sy = math.sin(th), -math.cos(th)
        r0, r1 = 40.0, 186.0
        px, py = self.pivot
        ax, ay = px + sx * r0, py + sy * r0
        bx, by = px + sx * r1, py + sy * r1
        ss = self.ss
        d, _, across = al.sd_tapered_segment(self.x, self.y, ax, ay, bx, by, 1.9, 1.15)
        m = al.coverage(d * ss, ss * 0.9)
        col = np.zeros(self.x.shape + (3,), F) + np.array([0.045, 0.04, 0.04])
        # satin paint catches a little light along its upper-left flank
        col += (0.10 * np.clip(-across, 0, 1))[..., None]
        n_rgb, n_a = al.downsample(col, m, ss)
        # the face lies a few millimetres behind: a soft, offset shadow
        ds, _, _ = al.sd_tapered_segment(self.x1 - 3.5, self.y1 - 3.0, ax, ay, bx, by, 2.2, 1.4)
        shadow = al.blur(al.coverage(ds, 1.0), 2.4) * 0.30
        rgb, alpha = al.over(np.zeros_like(n_rgb), shadow, n_rgb, n_a)
        return al.over(rgb, alpha, self.glass[0], self.glass[1])


# ---------------------------------------------------------------- screws

def screw_patch(radius, kind, ss=3, rot=0.0, finish="black"):
    """A screw head (pan head with a cross recess, or a hex socket button
    head) with its contact shadow, as an RGBA patch centred on the screw."""
    half = int(math.ceil(radius * 1.9)) + 2
    size = 2 * half
    x, y = al.pixel_grid(size, size, ss, -half, -half)
    r = np.hypot(x, y)
    rs = np.where(r > 1e-9, r, 1e-9)
    ux, uy = x / rs, y / rs
    aa = ss * 0.9
    lsx, lsy = -al.LIGHT[0] / al.LIGHT[2], -al.LIGHT[1] / al.LIGHT[2]
    d = (np.hypot(x - lsx * radius * 0.22, y - lsy * radius * 0.22) - radius * 1.02) * ss
    alpha = al.blur(al.coverage(d, aa) * 0.65, radius * 0.18 * ss)
    rgb = np.zeros(x.shape + (3,), F)
    # domed head
    rn = np.clip(r / radius, 0, 1)
    t = np.arcsin(np.clip(rn, 0, 1) * 0.93) * 0.9
    nx, ny, nz = ux * np.sin(t), uy * np.sin(t), np.cos(t)
    if finish == "black":
        col = al.shade_dielectric(nx, ny, nz, (0.03, 0.03, 0.035), gloss=0.06, softness=1.6, ambient=0.45)
    else:
        col = al.shade_metal(nx, ny, nz, NICKEL, softness=1.6, ambient=0.08)
    c, s = math.cos(rot), math.sin(rot)
    qx, qy = c * x + s * y, -s * x + c * y
    if kind == "cross":
        w = radius * 0.13
        L = radius * 0.62
        d1 = al.sd_round_rect(qx, qy, -L, -w, L, w, w * 0.5)
        d2 = al.sd_round_rect(qx, qy, -w, -L, w, L, w * 0.5)
        drec = np.minimum(d1, d2)
    elif kind == "slot":
        w = radius * 0.14
        L = radius * 0.78
        drec = al.sd_round_rect(qx, qy, -L, -w, L, w, w * 0.4)
    else:
        drec = al.sd_hexagon(qx, qy, 0, 0, radius * 0.36)
    if kind == "washer":
        drec = np.full_like(r, 1e3)
    m_rec = al.coverage(drec * ss, aa)
    # recess: dark, its lower right wall catches light
    rec_col = np.zeros_like(col) + 0.02
    sh_x, sh_y = x + lsx * radius * 0.12, y + lsy * radius * 0.12
    if kind == "cross":
        e1 = al.sd_round_rect(c * sh_x + s * sh_y, -s * sh_x + c * sh_y, -L, -w, L, w, w * 0.5)
        e2 = al.sd_round_rect(c * sh_x + s * sh_y, -s * sh_x + c * sh_y, -w, -L, w, L, w * 0.5)
        inner = np.minimum(e1, e2)
    elif kind == "slot":
        inner = al.sd_round_rect(c * sh_x + s * sh_y, -s * sh_x + c * sh_y, -L, -w, L, w, w * 0.4)
    elif kind == "washer":
        inner = np.full_like(r, 1e3)
    else:
        inner = al.sd_hexagon(c * sh_x + s * sh_y, -s * sh_x + c * sh_y, 0, 0, radius * 0.36)
    wall = m_rec * (1 - al.coverage(inner * ss, aa))
    rec_col = rec_col + (0.22 if finish != "black" else 0.10) * wall[..., None]
    col = col * (1 - m_rec[..., None]) + rec_col * m_rec[..., None]
    m = al.coverage((r - radius) * ss, aa)
    rgb, alpha = al.over(rgb, alpha, col, m)
    return al.downsample(rgb, alpha, ss)
