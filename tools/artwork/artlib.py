"""Small float64 imaging toolkit for the artwork generator.

Everything is computed in float64 so that the final rounding to 8 bits does not
depend on which vector path numpy or libm take on a given processor.
Images are numpy arrays: colour (h, w, 3) in 0..1, straight alpha (h, w).
"""
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFont

F = np.float64

# One light for every part, so shadows and highlights agree across the panel:
# a large soft box above and to the left of the camera.
# (No BLAS anywhere: its kernels differ between processors.)
LIGHT = np.array([-0.50, -0.62, 1.0], F)
LIGHT = LIGHT / math.sqrt(float((LIGHT * LIGHT).sum()))

# Debian package fonts-urw-base35.
FONT_DIRS = {
    "urw": "/usr/share/fonts/opentype/urw-base35/",
}


def font(name, size):
    family, file = name.split(":")
    path = FONT_DIRS[family] + file
    try:
        return ImageFont.truetype(path, size)
    except OSError as e:
        raise SystemExit("generate_artwork: cannot load %s (Debian package fonts-urw-base35): %s" % (path, e))


# ---------------------------------------------------------------- geometry

def pixel_grid(h, w, ss=1, x0=0.0, y0=0.0):
    """Centres of the pixels of an h x w raster (ss samples per pixel) in
    pixel units, offset by (x0, y0)."""
    ys = (np.arange(h * ss, dtype=F) + 0.5) / ss + y0
    xs = (np.arange(w * ss, dtype=F) + 0.5) / ss + x0
    return np.meshgrid(xs, ys)


def coverage(sd, aa=1.0):
    """Signed distance (negative inside) to an anti-aliased coverage."""
    return np.clip(0.5 - sd / aa, 0.0, 1.0)


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def sd_circle(x, y, cx, cy, r):
    return np.hypot(x - cx, y - cy) - r


def sd_round_rect(x, y, x0, y0, x1, y1, rad):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - rad, (y1 - y0) / 2 - rad
    qx = np.abs(x - cx) - hx
    qy = np.abs(y - cy) - hy
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return outside + inside - rad


def sd_segment(x, y, ax, ay, bx, by, r):
    """Capsule from a to b with radius r."""
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    h = np.clip((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0)
    return np.hypot(px - dx * h, py - dy * h) - r


def sd_tapered_segment(x, y, ax, ay, bx, by, ra, rb):
    """Segment from a (half width ra) to b (half width rb), flat ends."""
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    px, py = x - ax, y - ay
    along = px * ux + py * uy
    across = np.abs(-px * uy + py * ux)
    t = np.clip(along / length, 0.0, 1.0)
    half = ra + (rb - ra) * t
    d_side = across - half
    d_end = np.maximum(-along, along - length)
    return np.maximum(d_side, d_end), along / length, (-px * uy + py * ux) / np.maximum(half, 1e-9)


def sd_hexagon(x, y, cx, cy, flat_radius, rot=0.0):
    px, py = x - cx, y - cy
    c, s = math.cos(rot), math.sin(rot)
    qx, qy = np.abs(c * px + s * py), np.abs(-s * px + c * py)
    k = (-0.8660254037844386, 0.5, 0.5773502691896258)
    dot = np.minimum(k[0] * qx + k[1] * qy, 0.0)
    qx = qx - 2 * dot * k[0]
    qy = qy - 2 * dot * k[1]
    qx = qx - np.clip(qx, -k[2] * flat_radius, k[2] * flat_radius)
    qy = qy - flat_radius
    return np.hypot(qx, qy) * np.sign(qy)


# ---------------------------------------------------------------- filtering

def _box_axis(a, r, axis):
    if r <= 0:
        return a
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    p = np.pad(a, pad, mode="edge")
    c = np.cumsum(p, axis=axis)
    n = a.shape[axis]
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * r + 1)


def _kernel_axis(a, sigma, axis):
    rad = max(1, int(math.ceil(sigma * 3.0)))
    k = np.exp(-0.5 * (np.arange(-rad, rad + 1, dtype=F) / sigma) ** 2)
    k /= k.sum()
    pad = [(0, 0)] * a.ndim
    pad[axis] = (rad, rad)
    p = np.pad(a, pad, mode="edge")
    n = a.shape[axis]
    out = np.zeros_like(a, dtype=F)
    for i, kv in enumerate(k):
        out += kv * np.take(p, np.arange(i, i + n), axis=axis)
    return out


def blur_axis(a, sigma, axis):
    if sigma <= 0:
        return a
    if sigma < 4.0:
        return _kernel_axis(a, sigma, axis)
    # three box passes approximate a gaussian
    r = int(round((math.sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2.0))
    for _ in range(3):
        a = _box_axis(a, r, axis)
    return a


def blur(a, sx, sy=None):
    sy = sx if sy is None else sy
    if a.ndim == 3:
        return np.stack([blur(a[..., i], sx, sy) for i in range(a.shape[2])], -1)
    return blur_axis(blur_axis(a.astype(F), sx, 1), sy, 0)


def value_noise(rs, h, w, cell, octaves=1, falloff=0.5):
    """Smooth fractal noise, zero mean, unit-ish deviation."""
    out = np.zeros((h, w), F)
    amp, total = 1.0, 0.0
    for _ in range(octaves):
        gh, gw = int(math.ceil(h / cell)) + 2, int(math.ceil(w / cell)) + 2
        g = rs.standard_normal((gh, gw))
        ys = np.arange(h, dtype=F) / cell
        xs = np.arange(w, dtype=F) / cell
        y0 = np.floor(ys).astype(int)
        x0 = np.floor(xs).astype(int)
        ty = smoothstep(0, 1, ys - y0)[:, None]
        tx = smoothstep(0, 1, xs - x0)[None, :]
        a = g[y0][:, x0]
        b = g[y0][:, x0 + 1]
        c = g[y0 + 1][:, x0]
        d = g[y0 + 1][:, x0 + 1]
        out += amp * ((a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty)
        total += amp * amp
        amp *= falloff
        cell = max(1.0, cell / 2.0)
    return out / math.sqrt(total)


def downsample(rgb, alpha, ss):
    """Average ss x ss blocks with premultiplied alpha."""
    if ss == 1:
        return rgb, alpha
    h, w = alpha.shape[0] // ss, alpha.shape[1] // ss
    pm = rgb * alpha[..., None]
    pm = pm.reshape(h, ss, w, ss, 3).mean(axis=(1, 3))
    a = alpha.reshape(h, ss, w, ss).mean(axis=(1, 3))
    safe = np.where(a > 1e-9, a, 1.0)
    return pm / safe[..., None], a


# ---------------------------------------------------------------- shading

def normalize3(x, y, z):
    n = np.sqrt(x * x + y * y + z * z)
    n = np.where(n > 1e-12, n, 1.0)
    return x / n, y / n, z / n


def lambert(nx, ny, nz):
    return np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0.0, 1.0)


def reflect_view(nx, ny, nz):
    """Mirror direction of the camera ray (looking along -z) about n."""
    return 2 * nz * nx, 2 * nz * ny, 2 * nz * nz - 1


PLATE_LEVEL = 0.55  # what a part mirrors of the silver faceplate around it


def studio_env(rx, ry, rz, softness=1.0):
    """Radiance of the photo studio around the unit, as seen in a mirror
    direction: a big soft box upper left, a strip light on the right, a lit
    ceiling and a dark floor."""
    kx, ky, kz = -0.45, -0.58, 0.68
    kn = math.sqrt(kx * kx + ky * ky + kz * kz)
    d1 = (rx * kx + ry * ky + rz * kz) / kn
    box = 3.4 * np.exp((d1 - 1.0) / (0.05 * softness))
    fx, fy, fz = 0.80, -0.20, 0.56
    fn = math.sqrt(fx * fx + fy * fy + fz * fz)
    d2 = (rx * fx + ry * fy + rz * fz) / fn
    strip = 0.9 * np.exp((d2 - 1.0) / (0.025 * softness))
    sky = 0.30 + 0.26 * np.clip(-ry, -1.0, 1.0) + 0.08 * np.clip(rz, 0.0, 1.0) - 0.12 * np.clip(-rz, 0.0, 1.0)
    floor = np.where(ry > 0.35, -0.25 * (ry - 0.35), 0.0)
    room = np.clip(sky + floor, 0.02, None)
    # below the horizon of the panel plane a part sees the silver faceplate
    below = smoothstep(0.0, 0.45, -rz)
    room = room * (1.0 - below) + PLATE_LEVEL * below
    return box + strip + room


def shade_metal(nx, ny, nz, tint, softness=1.0, ambient=0.06):
    rx, ry, rz = reflect_view(nx, ny, nz)
    e = studio_env(rx, ry, rz, softness)
    t = np.asarray(tint, F)
    return (ambient + 0.85 * e)[..., None] * t


def shade_dielectric(nx, ny, nz, albedo, gloss=0.06, softness=1.0, ambient=0.30):
    """Coloured paint or plastic: diffuse colour plus a Fresnel weighted
    mirror image of the studio."""
    a = np.asarray(albedo, F)
    diff = (ambient + (1.0 - ambient) * lambert(nx, ny, nz))[..., None] * a
    rx, ry, rz = reflect_view(nx, ny, nz)
    fres = gloss + (1.0 - gloss) * np.clip(1.0 - nz, 0.0, 1.0) ** 5
    return diff + (fres * studio_env(rx, ry, rz, softness))[..., None]


# ---------------------------------------------------------------- layers

def over(dst_rgb, dst_a, src_rgb, src_a):
    """Porter-Duff source-over with straight alpha; returns straight alpha."""
    out_a = src_a + dst_a * (1.0 - src_a)
    pm = src_rgb * src_a[..., None] + dst_rgb * (dst_a * (1.0 - src_a))[..., None]
    safe = np.where(out_a > 1e-9, out_a, 1.0)
    return pm / safe[..., None], out_a


def paint(dst_rgb, colour, mask):
    """Paint an opaque colour (array or triple) through a 0..1 mask."""
    c = np.asarray(colour, F)
    m = mask[..., None]
    dst_rgb *= (1.0 - m)
    dst_rgb += c * m
    return dst_rgb


def to_uint8(x):
    return np.clip(np.floor(x * 255.0 + 0.5), 0, 255).astype(np.uint8)


def save_png(path, rgb, alpha=None):
    if alpha is None:
        img = Image.fromarray(to_uint8(rgb), "RGB")
    else:
        a = to_uint8(alpha)
        c = to_uint8(rgb)
        c[a == 0] = 0
        img = Image.fromarray(np.dstack([c, a]), "RGBA")
    # no time stamp or text chunks: bytes depend on pixels only
    img.save(path, format="PNG", optimize=False, compress_level=9)
    return img


def text_mask(h, w, items, ss=1):
    """Render text items into an h x w coverage mask.

    Each item: (x, y, text, font_name, size, anchor, tracking) with x, y in
    pixels of the mask; tracking is extra space between letters in pixels."""
    img = Image.new("L", (w * ss, h * ss), 0)
    d = ImageDraw.Draw(img)
    for it in items:
        x, y, text, fname, size, anchor, tracking = it
        f = font(fname, int(round(size * ss)))
        draw_tracked(d, x * ss, y * ss, text, f, anchor, tracking * ss)
    m = np.asarray(img, F) / 255.0
    if ss > 1:
        m = m.reshape(h, ss, w, ss).mean(axis=(1, 3))
    return m


def tracked_width(text, f, tracking):
    if not text:
        return 0.0
    return sum(f.getlength(ch) for ch in text) + tracking * (len(text) - 1)


def draw_tracked(d, x, y, text, f, anchor="mm", tracking=0.0, fill=255):
    if tracking == 0:
        d.text((x, y), text, font=f, anchor=anchor, fill=fill)
        return
    width = tracked_width(text, f, tracking)
    h = anchor[0]
    v = anchor[1]
    start = x - (width / 2 if h == "m" else width if h == "r" else 0)
    cx = start
    for ch in text:
        d.text((cx, y), ch, font=f, anchor="l" + v, fill=fill)
        cx += f.getlength(ch) + tracking
