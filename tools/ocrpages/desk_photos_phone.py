#!/usr/bin/python3
"""Phone photographs of receipts and narrow slips on desks, made a third way (neither ray-cast
through a height field as desk_photos.py does, nor warped strip by strip as
desk_photos_strips.py does): the photo is composed in layers. The desk (its texture and what
lies on it, drawn with PIL in the desk's plane) is looked up where each pixel's ray meets the
desk; the receipt (receipt_pages.py's strips, some cut short to a slip) is a surface over it,
its ends curled up on circles, bowed across, now and then creased, and each pixel finds its
point on that surface by fixed-point steps from the flat answer (the ray's meeting height
corrected from the surface's height there); its soft shadow on the desk falls toward the side
away from the lamp. Then what lies nearer the camera: a hand or fingers holding the slip down at a
side, a pen across an end, a phone's soft shadow over part of the frame. Then the phone's own
processing: radial lens distortion, lateral colour fringes, lens blur, vignetting, sensor noise
in every channel, white balance and a tone curve, sharpening halos, JPEG with its colour
subsampling.

usage: desk_photos_phone.py OUT [--count N] [--parts NAME:BASE,...] [--share LO,HI] [--procs N]

OUT/photos.tsv has desk_photos.py's columns (photo, part, kind, width, height, corners, tags,
truth), so desk_photos_bench reads it. The seeds of a part NAME:BASE are BASE+1..BASE+N; a part
named "ptune..." draws its receipts in receipt_pages.py's tune faces, every other part in its
check faces. Corners are the receipt's top left, top right, bottom right and bottom left as it
lies, through the camera and the lens.
"""
import argparse
import io
import math
import os
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desk_photos  # noqa: E402
import receipt_pages  # noqa: E402

SHARES = (0.45, 0.9)     # the receipt's outline over the frame's longer side
BAND = 256               # rows of the photo computed at once
SURFACE_STEPS = 5        # fixed-point steps to a pixel's point on the curled paper
CANVAS_MAX = 4096        # the desk canvas's longer side in pixels


# ---- the receipt's surface --------------------------------------------------------------------

class Surface:
    """The receipt's shape: a across (0..width), b along (0..length) in mm. Each end may curl up
    on a circle; the paper bows a little across and may carry a crease across its length. The
    flat map b -> x (along the desk) is kept as a table for the inverse."""

    def __init__(self, rng, width, length):
        self.width, self.length = width, length
        self.curls = []  # (start b, radius, which end)
        for end in (0, 1):
            if rng.random() < (0.7 if end == 1 else 0.45):
                span = rng.uniform(0.06, 0.3) * length
                radius = rng.uniform(0.6, 2.2) * span
                self.curls.append((span, radius, end))
        self.bow = rng.uniform(-1.5, 3.0) if rng.random() < 0.6 else 0.0
        self.crease = None
        if rng.random() < 0.35:
            self.crease = (rng.uniform(0.2, 0.8) * length, rng.uniform(0.8, 3.5), rng.uniform(4, 14))
        self.tags = ["curled"] * bool(self.curls) + ["creased"] * bool(self.crease) + ["bowed"] * (self.bow != 0)
        b = np.linspace(0, length, 2048)
        self.table_b = b
        self.table_x, _ = self._along(b)

    def _along(self, b):
        """Where b lies along the desk (x) and how high the curls lift it."""
        x = b.astype(np.float64).copy()
        z = np.zeros_like(x)
        for span, radius, end in self.curls:
            s = (span - b) if end == 0 else (b - (self.length - span))
            s = np.clip(s, 0, None)
            theta = np.minimum(s / radius, 1.2)
            flat = s - radius * theta  # beyond the 1.2 radian arc the paper goes on straight
            dx = radius * np.sin(theta) + flat * math.cos(1.2)
            dz = radius * (1 - np.cos(theta)) + flat * math.sin(1.2)
            shortening = s - dx
            x = x + shortening if end == 0 else x - shortening
            z = z + dz
        return x, z

    def point(self, a, b):
        """(x, z): the point's place along the desk and its height (a, b arrays in mm)."""
        x, z = self._along(b)
        u = 2 * a / self.width - 1
        z = z + self.bow * (1 - u * u)
        if self.crease:
            at, height, width = self.crease
            z = z + height * np.clip(1 - np.abs(b - at) / width, 0, 1)
        return x, z

    def b_of_x(self, x):
        return np.interp(x, self.table_x, self.table_b)

    def slope(self, a, b):
        """dz/da and dz/db (for the lamp's shading)."""
        e = 0.25
        _, z0 = self.point(a, b)
        _, za = self.point(a + e, b)
        _, zb = self.point(a, b + e)
        return (za - z0) / e, (zb - z0) / e


# ---- the desk ---------------------------------------------------------------------------------

def value_noise(rng, shape, cells):
    return desk_photos.smooth_noise(rng, shape, cells)


def draw_desk(rng, size_px, ppm, kind, paper_grey, keep_out):
    """The desk canvas (RGB float) and the names of what lies on it. keep_out: the receipt's
    outline on the canvas (pixels), nothing but a cable's end comes nearer than a few mm."""
    w, h = size_px
    nrng = np.random.default_rng(rng.randrange(1 << 30))
    fine = nrng.random((h, w)).astype(np.float32)
    if kind == "oak":
        base = np.array([rng.uniform(150, 205), rng.uniform(105, 150), rng.uniform(60, 100)])
        xx = np.arange(w, dtype=np.float32)[None, :]
        rings = np.sin((xx / ppm + 40 * value_noise(nrng, (h, w), (5, 9))) * rng.uniform(0.4, 1.0))
        tone = 0.86 + 0.09 * rings + 0.05 * value_noise(nrng, (h, w), (40, 6)) + 0.03 * fine
    elif kind == "melamine":
        g = rng.uniform(185, 235)
        base = np.array([g, g * rng.uniform(0.97, 1.01), g * rng.uniform(0.95, 1.02)])
        tone = 0.97 + 0.03 * value_noise(nrng, (h, w), (8, 8)) + 0.015 * fine
    elif kind == "near-paper":
        # A desk a few levels under the paper's own grey: the receipt shows by its edge's step and
        # its shadow alone.
        g = paper_grey - rng.uniform(4, 18)
        base = np.array([g, g, g * rng.uniform(0.98, 1.02)])
        tone = 0.985 + 0.02 * value_noise(nrng, (h, w), (6, 10)) + 0.012 * fine
    elif kind == "sheet":
        # The receipt on a white sheet of printer paper lying on a grey desk.
        g = rng.uniform(90, 150)
        base = np.array([g, g, g * 1.02])
        tone = 0.95 + 0.05 * value_noise(nrng, (h, w), (10, 10)) + 0.02 * fine
    elif kind == "felt":
        g = rng.uniform(40, 110)
        base = np.array([g, g * rng.uniform(0.9, 1.1), g * rng.uniform(0.9, 1.2)])
        tone = 0.8 + 0.3 * fine * value_noise(nrng, (h, w), (30, 30)) + 0.1 * value_noise(nrng, (h, w), (90, 90))
    else:  # "walnut"
        base = np.array([rng.uniform(70, 110), rng.uniform(45, 70), rng.uniform(25, 45)])
        yy = np.arange(h, dtype=np.float32)[:, None]
        grain = np.sin((yy / ppm + 25 * value_noise(nrng, (h, w), (3, 12))) * rng.uniform(1.5, 3.0))
        tone = 0.85 + 0.12 * grain + 0.04 * fine
    desk = np.clip(base[None, None, :].astype(np.float32) * tone[..., None], 0, 255)
    # A window's soft reflection across the desk.
    if rng.random() < 0.4:
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        c = rng.uniform(0, w), rng.uniform(0, h)
        glare = np.exp(-(((xx - c[0]) * math.cos(0.7) + (yy - c[1]) * math.sin(0.7)) / (0.15 * w)) ** 2)
        desk = desk + rng.uniform(10, 35) * glare[..., None]
    picture = Image.fromarray(np.clip(desk, 0, 255).astype(np.uint8))
    shadow = Image.new("L", (w, h), 0)
    draw, sdraw = ImageDraw.Draw(picture), ImageDraw.Draw(shadow)
    x0, y0, x1, y1 = keep_out
    laid = []
    if kind == "sheet":
        m = rng.uniform(10, 60) * ppm
        sw, sh = (x1 - x0) + 2 * m + rng.uniform(0, 80) * ppm, (y1 - y0) + 2 * m + rng.uniform(0, 80) * ppm
        sx, sy = x0 - m - rng.uniform(0, 40) * ppm, y0 - m - rng.uniform(0, 40) * ppm
        s = rng.uniform(226, 245)
        sdraw.rectangle((sx + 2 * ppm, sy + 2 * ppm, sx + sw + 2 * ppm, sy + sh + 2 * ppm), fill=90)
        draw.rectangle((sx, sy, sx + sw, sy + sh), fill=(int(s), int(s), int(s + 2)))
        laid.append("sheet")
    names = rng.sample(["laptop", "mouse", "cable", "cable", "phone", "coins", "notebook"], rng.choice((0, 1, 2, 3, 4)))
    for name in names:
        side = rng.choice(("left", "right", "top", "bottom"))
        gap = rng.uniform(3, 50) * ppm

        def beside(ow, oh):
            return desk_photos.place_beside(rng, side, keep_out, gap, ow, oh)

        off = rng.uniform(3, 9) * ppm
        if name == "laptop":
            ow, oh = rng.uniform(300, 350) * ppm, rng.uniform(215, 240) * ppm
            x, y = beside(ow, oh)
            g = rng.choice((rng.uniform(30, 60), rng.uniform(150, 200)))
            sdraw.rounded_rectangle((x + off, y + off, x + ow + off, y + oh + off), 9 * ppm, fill=150)
            draw.rounded_rectangle((x, y, x + ow, y + oh), 9 * ppm, fill=(int(g), int(g), int(g + 3)))
            k = 16 * ppm
            for j in range(6):
                for i in range(14):
                    kx, ky = x + 18 * ppm + i * (k + 2.5 * ppm), y + 20 * ppm + j * (k + 2.5 * ppm)
                    if kx + k < x + ow - 10 * ppm:
                        draw.rectangle((kx, ky, kx + k, ky + k), fill=(int(g * 0.5),) * 3)
            draw.rounded_rectangle((x + ow / 2 - 55 * ppm, y + oh - 80 * ppm, x + ow / 2 + 55 * ppm,
                                    y + oh - 12 * ppm), 3 * ppm, fill=(int(g * 0.9),) * 3)
        elif name == "mouse":
            ow, oh = 60 * ppm, 105 * ppm
            x, y = beside(ow, oh)
            g = rng.choice((25, 40, 215, 235))
            sdraw.ellipse((x + off, y + off, x + ow + off, y + oh + off), fill=140)
            draw.ellipse((x, y, x + ow, y + oh), fill=(g, g, g))
            draw.ellipse((x + ow * 0.2, y + oh * 0.1, x + ow * 0.6, y + oh * 0.45), fill=(min(255, g + 25),) * 3)
            draw.line((x + ow / 2, y, x + ow / 2, y + oh * 0.4), fill=(int(g * 0.6),) * 3, width=max(1, int(ppm)))
        elif name == "phone":
            ow, oh = 72 * ppm, 150 * ppm
            x, y = beside(ow, oh)
            sdraw.rounded_rectangle((x + off, y + off, x + ow + off, y + oh + off), 8 * ppm, fill=140)
            draw.rounded_rectangle((x, y, x + ow, y + oh), 8 * ppm, fill=(18, 18, 22))
            draw.rounded_rectangle((x + 3 * ppm, y + 8 * ppm, x + ow - 3 * ppm, y + oh - 8 * ppm), 4 * ppm,
                                   fill=(int(rng.uniform(20, 90)),) * 3)
        elif name == "coins":
            for _ in range(rng.randint(1, 4)):
                r = rng.uniform(9, 13) * ppm
                x, y = beside(2 * r, 2 * r)
                x += rng.uniform(-30, 30) * ppm * (side in ("top", "bottom"))
                c = rng.choice(((190, 160, 90), (170, 170, 165), (150, 100, 60)))
                sdraw.ellipse((x + 2 * ppm, y + 2 * ppm, x + 2 * r + 2 * ppm, y + 2 * r + 2 * ppm), fill=120)
                draw.ellipse((x, y, x + 2 * r, y + 2 * r), fill=c, outline=tuple(int(v * 0.7) for v in c),
                             width=max(1, int(ppm)))
        elif name == "notebook":
            ow, oh = rng.uniform(140, 210) * ppm, rng.uniform(200, 300) * ppm
            x, y = beside(ow, oh)
            c = rng.choice(((40, 60, 120), (150, 30, 30), (30, 30, 30), (220, 215, 200)))
            sdraw.rectangle((x + off, y + off, x + ow + off, y + oh + off), fill=130)
            draw.rectangle((x, y, x + ow, y + oh), fill=c)
        else:  # cable, its end may come near the receipt
            x, y = beside(4 * ppm, 4 * ppm)
            pts = [(x, y)]
            for _ in range(rng.randint(3, 6)):
                x += rng.uniform(-220, 220) * ppm
                y += rng.uniform(-220, 220) * ppm
                pts.append((x, y))
            # A smooth path through the points.
            path = []
            for (ax, ay), (bx, by) in zip(pts, pts[1:]):
                for t in np.linspace(0, 1, 24):
                    path.append((ax + (bx - ax) * t, ay + (by - ay) * t))
            xs = np.convolve([p[0] for p in path], np.ones(9) / 9, mode="valid")
            ys = np.convolve([p[1] for p in path], np.ones(9) / 9, mode="valid")
            path = list(zip(xs, ys))
            g = rng.choice((15, 30, 230, 245))
            width = int(rng.uniform(3, 6) * ppm)
            sdraw.line([(px + 3 * ppm, py + 3 * ppm) for px, py in path], fill=130, width=width)
            draw.line(path, fill=(g, g, g), width=width, joint="curve")
        laid.append(name)
    desk = np.asarray(picture, dtype=np.float32)
    soft = np.asarray(shadow.filter(ImageFilter.GaussianBlur(5 * ppm)), dtype=np.float32) / 255.0
    return desk * (1 - 0.55 * soft)[..., None], laid


def bilinear(texture, x, y):
    """texture (h, w, c) sampled at float pixel places x, y (clamped to its border)."""
    h, w = texture.shape[:2]
    x = np.clip(x, 0, w - 1.001)
    y = np.clip(y, 0, h - 1.001)
    x0, y0 = np.floor(x).astype(np.int64), np.floor(y).astype(np.int64)
    fx, fy = (x - x0)[..., None], (y - y0)[..., None]
    t00, t01 = texture[y0, x0], texture[y0, x0 + 1]
    t10, t11 = texture[y0 + 1, x0], texture[y0 + 1, x0 + 1]
    return (t00 * (1 - fx) + t01 * fx) * (1 - fy) + (t10 * (1 - fx) + t11 * fx) * fy


# ---- the photo --------------------------------------------------------------------------------

class Lens:
    """Radial distortion: a distorted place is p (1 + k1 r^2 + k2 r^4), r in the frame's half
    diagonal."""

    def __init__(self, rng, camera):
        self.k1 = rng.uniform(-0.06, 0.04)
        self.k2 = rng.uniform(-0.01, 0.01)
        self.cx, self.cy = camera.width / 2, camera.height / 2
        self.scale = math.hypot(self.cx, self.cy)

    def distort(self, x, y):
        u, v = (x - self.cx) / self.scale, (y - self.cy) / self.scale
        r2 = u * u + v * v
        g = 1 + self.k1 * r2 + self.k2 * r2 * r2
        return self.cx + u * g * self.scale, self.cy + v * g * self.scale

    def undistort(self, x, y):
        u, v = (x - self.cx) / self.scale, (y - self.cy) / self.scale
        pu, pv = u.copy(), v.copy()
        for _ in range(6):
            r2 = pu * pu + pv * pv
            g = 1 + self.k1 * r2 + self.k2 * r2 * r2
            pu, pv = u / g, v / g
        return self.cx + pu * self.scale, self.cy + pv * self.scale


def compose(camera, lens, desk, desk_origin, ppm, surface, strip, strip_ppm, placement, lamp, paper_white):
    """The photo before its finishing, float RGB."""
    ox, oy, angle = placement
    ca, sa = math.cos(angle), math.sin(angle)
    width, height = camera.width, camera.height
    image = np.zeros((height, width, 3), dtype=np.float32)
    centre = camera.centre
    lamp = np.asarray(lamp, dtype=np.float64)
    lamp = lamp / np.linalg.norm(lamp)
    # The lamp in the paper's axes (a along its width, b along its length).
    lamp_a = lamp[0] * ca + lamp[1] * sa
    lamp_b = -lamp[0] * sa + lamp[1] * ca
    flat_light = lamp[2]
    shadow_shift = -np.array([lamp[0], lamp[1]]) / max(lamp[2], 0.3) * 2.5  # mm on the desk
    soft_mm = 2.5
    for r0 in range(0, height, BAND):
        rows = np.arange(r0, min(height, r0 + BAND), dtype=np.float64)
        ys, xs = np.meshgrid(rows + 0.5, np.arange(width, dtype=np.float64) + 0.5, indexing="ij")
        ux, uy = lens.undistort(xs, ys)
        d = np.stack([(ux - width / 2) / camera.f, (uy - height / 2) / camera.f, np.ones_like(ux)], axis=-1)
        d = d @ camera.rot
        t = -centre[2] / d[..., 2]
        qx, qy = centre[0] + t * d[..., 0], centre[1] + t * d[..., 1]
        colour = bilinear(desk, (qx - desk_origin[0]) * ppm, (qy - desk_origin[1]) * ppm)
        # The receipt's soft shadow: its outline moved away from the lamp, edges softened.
        sx, sy = qx - shadow_shift[0] - ox, qy - shadow_shift[1] - oy
        la, lb = ca * sx + sa * sy, -sa * sx + ca * sy
        outside = np.maximum(np.maximum(-la, la - surface.width),
                             np.maximum(surface.table_x[0] - lb, lb - surface.table_x[-1]))
        shade = np.clip(0.5 - outside / (2 * soft_mm), 0, 1)
        colour = colour * (1 - 0.32 * shade)[..., None]
        # The receipt: the point of its surface on each ray, by fixed-point steps from the flat one.
        a = np.zeros_like(qx)
        b = np.zeros_like(qx)
        px, py = qx, qy
        z = np.zeros_like(qx)
        for _ in range(SURFACE_STEPS):
            lx, ly = px - ox, py - oy
            a = ca * lx + sa * ly
            along = -sa * lx + ca * ly
            b = surface.b_of_x(along)
            _, z = surface.point(np.clip(a, 0, surface.width), b)
            tz = (z - centre[2]) / d[..., 2]
            px, py = centre[0] + tz * d[..., 0], centre[1] + tz * d[..., 1]
        lx, ly = px - ox, py - oy
        a = ca * lx + sa * ly
        along = -sa * lx + ca * ly
        b = surface.b_of_x(along)
        mm_px = (centre[2] - z) / camera.f  # mm a pixel there, near enough
        edge = np.minimum(np.minimum(a, surface.width - a),
                          np.minimum(along - surface.table_x[0], surface.table_x[-1] - along))
        cover = np.clip(0.5 + edge / np.maximum(mm_px, 1e-3), 0, 1)
        inside = cover > 0
        if inside.any():
            ai, bi = a[inside], b[inside]
            paper = bilinear(strip, ai * strip_ppm, bi * strip_ppm)
            za, zb = surface.slope(ai, bi)
            n = np.stack([-za, -zb, np.ones_like(za)], axis=-1)
            n /= np.linalg.norm(n, axis=-1, keepdims=True)
            light = (n[:, 0] * lamp_a + n[:, 1] * lamp_b + n[:, 2] * lamp[2]) / flat_light
            shading = np.clip(0.35 + 0.65 * light, 0.25, 1.15)
            paper = paper * (paper_white / 255.0) * shading[:, None]
            ci = cover[inside][:, None]
            colour[inside] = colour[inside] * (1 - ci) + paper * ci
        image[r0:r0 + len(rows)] = colour
    return image


def hand_over(rng, image, corners, scale):
    """Fingers or a hand reaching in from the frame's edge nearest a side of the receipt and
    resting on that side, a corner left free; or a pen across an end. Returns tags."""
    h, w, _ = image.shape
    side = rng.randrange(4)
    p, q = corners[side], corners[(side + 1) % 4]
    t = rng.uniform(0.35, 0.65)
    tip = p + (q - p) * t
    mid = corners.mean(axis=0)
    outward = tip - mid
    outward /= max(1e-6, np.linalg.norm(outward))
    layer = Image.new("L", (w, h), 0)
    draw = ImageDraw.Draw(layer)
    side_len = np.linalg.norm(q - p)
    finger = max(8.0, min(0.06 * side_len, 0.035 * max(w, h)))
    # The tip rests a little inside the paper, the finger coming from outside it.
    start = tip - outward * finger * 0.6
    along = (q - p) / max(1e-6, side_len)
    tags = []
    if rng.random() < 0.75:
        count = rng.choice((1, 2, 4))
        for k in range(count):
            s = start + along * (k - (count - 1) / 2) * finger * 1.1
            e = s + outward * max(w, h) * 1.2 + along * rng.uniform(-0.2, 0.2) * max(w, h)
            draw.line([tuple(s), tuple(e)], fill=255, width=int(finger))
            draw.ellipse((s[0] - finger / 2, s[1] - finger / 2, s[0] + finger / 2, s[1] + finger / 2), fill=255)
        tags.append("fingers")
        skin = np.array(rng.choice(((224, 172, 140), (198, 134, 102), (141, 85, 60), (240, 200, 175))),
                        dtype=np.float32)
    else:
        s = start
        e = s + along * max(w, h)
        draw.line([tuple(s - along * 0.3 * side_len), tuple(s + along * 0.3 * side_len)], fill=255,
                  width=int(finger * 0.5))
        tags.append("pen")
        skin = np.array(rng.choice(((20, 30, 120), (20, 20, 20), (200, 30, 30))), dtype=np.float32)
    # Keep every corner free.
    for c in corners:
        r = 0.03 * math.hypot(w, h)
        draw.ellipse((c[0] - r, c[1] - r, c[0] + r, c[1] + r), fill=0)
    mask = np.asarray(layer.filter(ImageFilter.GaussianBlur(max(1.0, 1.5 * scale))), dtype=np.float32) / 255.0
    shadow = np.asarray(layer.transform(layer.size, Image.AFFINE, (1, 0, -6 * scale, 0, 1, -6 * scale))
                        .filter(ImageFilter.GaussianBlur(12 * scale)), dtype=np.float32) / 255.0
    image *= (1 - 0.35 * shadow)[..., None]
    yy = np.linspace(0.9, 1.05, h, dtype=np.float32)[:, None, None]
    image[:] = image * (1 - mask[..., None]) + skin[None, None, :] * yy * mask[..., None]
    return tags


def phone_finish(image, rng, seed):
    """The phone's processing: lateral colour, blur, vignetting, noise, white balance and tone
    curve, sharpening, JPEG (4:2:0)."""
    h, w, _ = image.shape
    scale = max(w, h) / 1920.0
    nrng = np.random.default_rng(seed)
    # A large soft shadow (the photographer's phone or arm) over part of the frame.
    if rng.random() < 0.45:
        yy, xx = np.mgrid[0:h:8, 0:w:8].astype(np.float32)
        ang = rng.uniform(0, 2 * math.pi)
        edge = (xx - w * rng.uniform(0.2, 0.8)) * math.cos(ang) + (yy - h * rng.uniform(0.2, 0.8)) * math.sin(ang)
        shade = 1 - rng.uniform(0.15, 0.45) * np.clip(0.5 + edge / (rng.uniform(0.03, 0.12) * max(w, h)), 0, 1)
        shade = np.asarray(Image.fromarray(shade.astype(np.float32)).resize((w, h), Image.BILINEAR))
        image *= shade[..., None]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    r2 = ((xx - w / 2) ** 2 + (yy - h / 2) ** 2) / ((w / 2) ** 2 + (h / 2) ** 2)
    image *= (1 - rng.uniform(0.15, 0.45) * r2 ** rng.uniform(0.8, 1.4))[..., None]
    del xx, yy, r2
    # White balance and exposure.
    image *= np.array([rng.uniform(0.92, 1.08), 1.0, rng.uniform(0.88, 1.1)], dtype=np.float32) * rng.uniform(0.85, 1.1)
    picture = Image.fromarray(np.clip(image, 0, 255).astype(np.uint8))
    # Lateral colour: red and blue a little larger and smaller than green.
    fringe = rng.uniform(0, 0.0012)
    if fringe > 0.0002:
        r, g, b = picture.split()
        def zoom(channel, k):
            cw, ch = w * k, h * k
            return channel.transform((w, h), Image.AFFINE, (1 / k, 0, (cw - w) / 2 / k, 0, 1 / k, (ch - h) / 2 / k),
                                     Image.BILINEAR)
        picture = Image.merge("RGB", (zoom(r, 1 + fringe), g, zoom(b, 1 - fringe)))
    picture = picture.filter(ImageFilter.GaussianBlur(rng.uniform(0.4, 1.6) * scale))
    a = np.asarray(picture, dtype=np.float32)
    # Sensor noise: more in the dark, each channel its own, a little coarse from demosaicking.
    sigma = rng.uniform(1.0, 4.0)
    noise = nrng.normal(0, 1, (h // 2 + 1, w // 2 + 1, 3)).astype(np.float32)
    noise = np.repeat(np.repeat(noise, 2, axis=0), 2, axis=1)[:h, :w] * 0.6 + nrng.normal(0, 0.8, (h, w, 1))
    a = a + noise * sigma * (1.4 - a / 255.0)
    # A tone curve lifting the shadows, then the phone's sharpening.
    a = 255.0 * (np.clip(a, 0, 255) / 255.0) ** rng.uniform(0.85, 1.05)
    picture = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8))
    picture = picture.filter(ImageFilter.UnsharpMask(radius=rng.uniform(1.0, 2.5) * scale,
                                                     percent=rng.randint(40, 140), threshold=2))
    out = io.BytesIO()
    picture.save(out, "JPEG", quality=rng.choice((62, 72, 80, 88, 92)), subsampling=2, dpi=(72, 72))
    return out.getvalue()


def make_photo(seed, out_dir, part, shares):
    rng = random.Random(seed * 7919 + 11)
    width, height = rng.choice(((3840, 2160), (1920, 1080), (1920, 1080)))
    if rng.random() < 0.75:
        width, height = height, width
    faces = receipt_pages.TUNE_FACES if part.startswith("ptune") else receipt_pages.CHECK_FACES
    strip, _, looks, width_mm = receipt_pages.render_receipt(seed + 90000, faces)
    tags = list(looks)
    strip_ppm = receipt_pages.MM
    if rng.random() < 0.3:
        # A slip: a till's short ticket.
        keep = int(min(strip.shape[0], rng.uniform(55, 110) * strip_ppm))
        strip = strip[:keep]
        tags.append("slip")
    length_mm = strip.shape[0] / strip_ppm
    paper_white = rng.uniform(0.93, 1.0) * 255.0
    surface = Surface(rng, width_mm, length_mm)
    tags += surface.tags
    paper_grey = float(np.median(strip[::8, ::8])) * paper_white / 255.0
    desk_kind = rng.choice(("oak", "melamine", "near-paper", "near-paper", "sheet", "felt", "walnut"))
    tags.append("desk:" + desk_kind)
    angle = rng.uniform(-math.pi, math.pi)
    ca, sa = math.cos(angle), math.sin(angle)
    # The receipt's middle at the desk's origin.
    cu, cv = width_mm / 2, (surface.table_x[0] + surface.table_x[-1]) / 2
    ox, oy = -(ca * cu - sa * cv), -(sa * cu + ca * cv)
    placement = (ox, oy, angle)
    corners_ab = np.array([[0, 0], [width_mm, 0], [width_mm, length_mm], [0, length_mm]], dtype=np.float64)
    cx, cz = surface.point(corners_ab[:, 0], corners_ab[:, 1])
    world = np.stack([ox + ca * corners_ab[:, 0] - sa * cx, oy + sa * corners_ab[:, 0] + ca * cx, cz], axis=1)
    hfov = rng.uniform(62, 78)
    pitch = math.radians(rng.uniform(0, 28))
    roll = math.radians(rng.uniform(-5, 5))
    share = rng.uniform(*shares)
    flipped = rng.random() < 0.3
    sideways = rng.random() < 0.15
    askew = rng.uniform(-0.35, 0.35)
    look_at = np.array([rng.uniform(-0.1, 0.1) * width_mm, rng.uniform(-0.08, 0.08) * length_mm, 0.0])
    look_at[:2] = [ca * look_at[0] - sa * look_at[1], sa * look_at[0] + ca * look_at[1]]
    camera = None
    for k in range(4):
        trial = desk_photos.place_camera(width, height, hfov, angle + k * math.pi / 2 + askew, pitch, roll,
                                         look_at, 600.0)
        p = trial.project(world)
        top, left = p[1] - p[0], p[3] - p[0]
        along_long = abs(left[1]) >= abs(left[0]) if height > width else abs(left[0]) >= abs(left[1])
        if along_long != sideways and (top[0] < 0) == flipped:
            camera = trial
            break
    camera = camera or trial
    yaw = camera.yaw
    z = 600.0
    for _ in range(12):
        for _ in range(3):
            camera = desk_photos.place_camera(width, height, hfov, yaw, pitch, roll, look_at, z)
            p = camera.project(world)
            extent = max((p[:, 0].max() - p[:, 0].min()) / width, (p[:, 1].max() - p[:, 1].min()) / height)
            z *= extent / share
        camera = desk_photos.place_camera(width, height, hfov, yaw, pitch, roll, look_at, z)
        lens = Lens(rng, camera)
        p = np.stack(lens.distort(*camera.project(world).T), axis=1)
        if ((p[:, 0] > 0.02 * width) & (p[:, 0] < 0.98 * width) & (p[:, 1] > 0.02 * height) &
                (p[:, 1] < 0.98 * height)).all():
            break
        share *= 0.88
    corners = p
    # The desk canvas over what the frame sees (its rays' meeting with the desk, with a margin).
    fx = np.array([0, width, width, 0, width / 2], dtype=np.float64)
    fy = np.array([0, 0, height, height, height / 2], dtype=np.float64)
    ux, uy = lens.undistort(fx, fy)
    d = np.stack([(ux - width / 2) / camera.f, (uy - height / 2) / camera.f, np.ones_like(ux)], axis=-1) @ camera.rot
    t = -camera.centre[2] / d[:, 2]
    seen = camera.centre[None, :2] + t[:, None] * d[:, :2]
    lo, hi = seen.min(axis=0) - 30, seen.max(axis=0) + 30
    mm_px = z / camera.f
    ppm = min(2.0 / mm_px, CANVAS_MAX / max(hi - lo))
    canvas = (int((hi[0] - lo[0]) * ppm) + 2, int((hi[1] - lo[1]) * ppm) + 2)
    box = (world[:, 0].min(), world[:, 1].min(), world[:, 0].max(), world[:, 1].max())
    keep_out = ((box[0] - lo[0]) * ppm, (box[1] - lo[1]) * ppm, (box[2] - lo[0]) * ppm, (box[3] - lo[1]) * ppm)
    desk, laid = draw_desk(rng, canvas, ppm, desk_kind, paper_grey, keep_out)
    tags += laid
    # The print no finer than the photo shows it.
    wanted = 1.6 / mm_px
    small = Image.fromarray(strip.astype(np.uint8))
    k = wanted / strip_ppm
    if k < 1:
        small = small.resize((max(2, int(strip.shape[1] * k)), max(2, int(strip.shape[0] * k))), Image.LANCZOS)
        tex_ppm = strip_ppm * small.size[0] / strip.shape[1]
    else:
        tex_ppm = strip_ppm
    texture = np.asarray(small, dtype=np.float32)
    lamp = (rng.uniform(-0.6, 0.6), rng.uniform(-0.6, 0.6), 1.0)
    image = compose(camera, lens, desk, lo, ppm, surface, texture, tex_ppm, placement, lamp, paper_white)
    if rng.random() < 0.4:
        tags += hand_over(rng, image, corners, max(width, height) / 1920.0)
    tags += desk_photos.lie_tags(corners)
    data = phone_finish(image, rng, seed)
    name = "%s-receipt-%05d" % (part, seed)
    with open(os.path.join(out_dir, name + ".jpg"), "wb") as fh:
        fh.write(data)
    return (name + ".jpg", part, "receipt", width, height, " ".join("%.1f" % v for v in corners.ravel()),
            ",".join(tags), "")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--count", type=int, default=40, help="photos in each part")
    p.add_argument("--parts", default="ptune:30000,pcheck:31000", help="NAME:SEED_BASE, comma separated")
    p.add_argument("--procs", type=int, default=3)
    p.add_argument("--share", default="", help="LO,HI: the receipt's outline over the frame's longer side")
    a = p.parse_args()
    shares = tuple(float(v) for v in a.share.split(",")) if a.share else SHARES
    os.makedirs(a.out, exist_ok=True)
    jobs = []
    for part in a.parts.split(","):
        name, _, base = part.partition(":")
        jobs += [(int(base) + k, a.out, name, shares) for k in range(1, a.count + 1)]
    desk_photos.make_photos(make_photo, jobs, a.out, a.procs)


if __name__ == "__main__":
    main()
