#!/usr/bin/python3
"""Makes a corpus of barcode photographs as a camera takes them, from symbols drawn by zint and
qrencode (tools/barcode_photos/symbols.py): labels printed on paper, cans and bottles, packages
and screens, seen in perspective, curved, creased, under glare and shadow, blurred by motion or
focus, at low resolution, aliased, sharpened and JPEG-compressed; several symbols in a picture;
pictures without any symbol. Everything comes from seeded generators, so a seed always gives
the same corpus, and the corpus is split into a tune part and a check part made from other
seeds: work on the tune part, and only ever report the check part.

  OUT/tune/*.jpg, OUT/check/*.jpg   pictures (a few as PNG, as screenshots are)
  OUT/manifest.tsv                  part, file, family, kind, expected text, look, alternates;
                                    one line a symbol, one line with family "-" for a picture
                                    without any; texts escaped (\\\\ \\t \\n \\r \\xNN \\u{X})
  OUT/judge.tsv                     each symbol's clean drawing read by ZXingReader beside the
                                    text the encoder was given: where they differ, and why

Usage: make_photos.py OUT [--scale N] [--seed S] [--procs P] [--only CONDITION]
(--scale multiplies the pictures per family; 1 makes about 500 pictures a part.)
"""
import argparse
import hashlib
import io
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
from multiprocessing import Pool

import numpy as np
from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import symbols  # noqa: E402

# Pictures a part, per family at --scale 1.
PER_FAMILY = {"pdf417": 60, "qr": 56, "ean13": 40, "upca": 40, "upce": 30, "ean8": 20, "code128": 30,
              "code39": 30, "code93": 20, "itf": 20, "codabar": 24}
MULTI = 30
NOCODE = 60

# The conditions a picture is made under (one leads; milder doses of the others come at random).
CONDITIONS = ["plain", "perspective", "curved", "crease", "glare", "shadow", "motion", "focus", "lowres",
              "aliased", "jpeg", "screen", "tight", "cut"]

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation",
             "/usr/share/fonts/truetype/freefont"]


def fonts():
    found = []
    for d in FONT_DIRS:
        if os.path.isdir(d):
            found += sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".ttf"))
    return found or [None]


FONTS = fonts()


def seeded(seed, *names):
    digest = hashlib.sha256(("%d/" % seed + "/".join(str(n) for n in names)).encode()).digest()
    return random.Random(int.from_bytes(digest[:8], "little")), np.random.default_rng(int.from_bytes(digest[8:16], "little"))


def escape(text):
    out = []
    for ch in text:
        c = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif c < 32 or c == 127:
            out.append("\\x%02X" % c)
        else:
            out.append(ch)
    return "".join(out)


# ---- drawing helpers ----------------------------------------------------------------------

def font(r, size):
    path = r.choice(FONTS)
    try:
        return ImageFont.truetype(path, max(6, int(size))) if path else ImageFont.load_default()
    except OSError:
        return ImageFont.load_default()


def smooth_noise(rng, h, w, cells):
    """Noise varying over about `cells` cells across the larger side, -1 .. 1."""
    ch = max(2, int(cells * h / max(h, w)) + 2)
    cw = max(2, int(cells * w / max(h, w)) + 2)
    small = rng.uniform(-1, 1, (ch, cw)).astype(np.float32)
    img = Image.fromarray(((small + 1) * 127.5).astype(np.uint8)).resize((w, h), Image.BICUBIC)
    return np.asarray(img, np.float32) / 127.5 - 1


def random_words(r, n):
    words = ["Net wt", "Ingredients", "sugar", "water", "Best before", "Made in", "www.example.com", "Lot",
             "Keep cool", "500 ml", "Nutrition", "per 100 g", "Energy", "kcal", "Protein", "Serial", "Model",
             "Invoice", "Address", "Ship to", "Total", "Qty", "Price", "Date", "Ref", "Page", "Tel.", "Item"]
    return " ".join(r.choice(words) for _ in range(n))


def draw_text_block(d, r, box, ink, size):
    x0, y0, x1, y1 = box
    y = y0
    f = font(r, size)
    while y + size < y1:
        d.text((x0, y), random_words(r, r.randint(2, 8)), fill=ink, font=f)
        y += int(size * r.uniform(1.2, 1.8))


def background(r, rng, w, h):
    """A scene behind the labels: desk, shelf or packaging, 0 .. 1."""
    kind = r.choice(["desk", "desk", "shelf", "package", "fabric", "dark"])
    base = {"desk": r.uniform(0.3, 0.7), "shelf": r.uniform(0.4, 0.8), "package": r.uniform(0.2, 0.9),
            "fabric": r.uniform(0.3, 0.6), "dark": r.uniform(0.05, 0.25)}[kind]
    img = np.full((h, w), base, np.float32)
    img += 0.15 * smooth_noise(rng, h, w, r.randint(2, 6))
    if kind == "desk":  # wood grain: stretched noise
        grain = smooth_noise(rng, h, max(2, w // 40), 60)
        img += 0.06 * np.asarray(Image.fromarray(((grain + 1) * 127).astype(np.uint8)).resize((w, h)), np.float32) / 127
    if kind == "fabric":
        yy, xx = np.mgrid[0:h, 0:w]
        period = r.uniform(3, 9)
        img += 0.05 * np.sin(2 * np.pi * (xx * math.cos(0.3) + yy * math.sin(0.3)) / period)
    pil = Image.fromarray(np.clip(img * 255, 0, 255).astype(np.uint8))
    d = ImageDraw.Draw(pil)
    for _ in range(r.randint(0, 6)):  # objects
        x, y = r.randint(-w // 4, w), r.randint(-h // 4, h)
        ww, hh = r.randint(w // 10, w // 2), r.randint(h // 10, h // 2)
        grey = r.randint(0, 255)
        if r.random() < 0.5:
            d.rectangle([x, y, x + ww, y + hh], fill=grey)
        else:
            d.ellipse([x, y, x + ww, y + hh], fill=grey)
    if kind in ("package", "shelf") or r.random() < 0.3:
        for _ in range(r.randint(1, 4)):
            x, y = r.randint(0, w), r.randint(0, h)
            draw_text_block(d, r, (x, y, x + r.randint(80, 400), y + r.randint(30, 200)), r.randint(0, 90),
                            r.randint(9, 30))
    return np.asarray(pil, np.float32) / 255


# ---- labels -------------------------------------------------------------------------------

class Label:
    """A symbol printed on a label: reflectance (0 ink .. 1 paper) at the encoder's resolution,
    with the symbol's box in it."""

    def __init__(self, texture, box, ppm):
        self.texture = texture
        self.box = box  # x0, y0, x1, y1 of the symbol in the texture
        self.ppm = ppm  # texture pixels a module


def make_label(r, rng, symbol_png, symbol, quiet_modules, decorate):
    sym = np.asarray(Image.open(symbol_png).convert("RGBA").convert("L"), np.float32) / 255
    ppm = 4
    # zint draws linear symbols with a quiet zone of its own: cut it to the symbol's bars
    dark = np.where(sym < 0.5)
    if dark[0].size == 0:
        return None
    y0, y1 = dark[0].min(), dark[0].max() + 1
    x0, x1 = dark[1].min(), dark[1].max() + 1
    sym = sym[y0:y1, x0:x1]
    q = int(round(quiet_modules * ppm))
    extra_top = int(ppm * r.uniform(2, 14)) if decorate else q
    extra_bottom = int(ppm * r.uniform(2, 10)) if decorate else q
    h, w = sym.shape
    paper = r.uniform(0.8, 1.0)
    ink = r.uniform(0.0, 0.2)
    lab = np.full((h + extra_top + extra_bottom, w + 2 * q), paper, np.float32)
    lab[extra_top:extra_top + h, q:q + w] = ink + (paper - ink) * sym
    if decorate:
        pil = Image.fromarray(np.clip(lab * 255, 0, 255).astype(np.uint8))
        d = ImageDraw.Draw(pil)
        if extra_top > 3 * ppm:
            size = min(extra_top * 0.6, r.uniform(3, 8) * ppm)
            d.text((q + r.randint(0, max(1, w // 4)), int(extra_top * 0.15)), random_words(r, r.randint(1, 4)),
                   fill=int(ink * 255), font=font(r, size))
        if r.random() < 0.3:  # a frame printed round the label
            d.rectangle([0, 0, pil.width - 1, pil.height - 1], outline=int(ink * 255), width=max(1, ppm // 2))
        lab = np.asarray(pil, np.float32) / 255
    if r.random() < 0.4:  # paper grain and print unevenness
        lab = lab * (1 + 0.05 * smooth_noise(rng, lab.shape[0], lab.shape[1], 30))
    if r.random() < 0.25:  # ink spread or thinning: the bars grow or shrink
        lab = spread(lab, r.choice([-1, 1]))
    return Label(np.clip(lab, 0, 1), (q, extra_top, q + w, extra_top + h), ppm)


def spread(lab, sign):
    """Ink that spreads (sign 1) or thins (-1) by a pixel of the texture: a quarter module."""
    p = np.pad(lab, ((0, 0), (1, 0)), mode="edge")[:, :-1]
    q = np.pad(lab, ((1, 0), (0, 0)), mode="edge")[:-1, :]
    return np.minimum.reduce([lab, p, q]) if sign > 0 else np.maximum.reduce([lab, p, q])


# ---- the camera's geometry ------------------------------------------------------------------

def homography(src, dst):
    a = []
    for (x, y), (u, v) in zip(src, dst):
        a.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        a.append([0, 0, 0, x, y, 1, -v * x, -v * y])
    b = np.array([c for p in dst for c in p], np.float64)
    h = np.linalg.solve(np.array(a, np.float64), b)
    return np.append(h, 1).reshape(3, 3)


class Pose:
    """Where a label lies in the picture: a homography from the label's flat plane, an optional
    curvature (a cylinder whose axis runs along the plane's v) and a crease."""

    def __init__(self, r, label, cx, cy, scale, angle, keystone, curve, crease):
        lh, lw = label.texture.shape
        self.lw, self.lh = lw, lh
        self.curve = curve  # half the angle the label wraps round its cylinder, 0 flat
        if curve:
            self.radius = lw / 2 / math.sin(curve)  # texture pixels
            plane_w = 2 * self.radius * math.sin(curve)
        else:
            plane_w = lw
        self.plane_w = plane_w
        # plane corners (centred) -> picture corners: turn, scale, then a keystone
        corners = [(-plane_w / 2, -lh / 2), (plane_w / 2, -lh / 2), (plane_w / 2, lh / 2), (-plane_w / 2, lh / 2)]
        ca, sa = math.cos(angle), math.sin(angle)
        pic = [(cx + scale * (x * ca - y * sa), cy + scale * (x * sa + y * ca)) for x, y in corners]
        if keystone:
            k_dir = r.uniform(0, 2 * math.pi)
            kx, ky = math.cos(k_dir), math.sin(k_dir)
            ext = max(abs((px - cx) * kx + (py - cy) * ky) for px, py in pic) or 1
            moved = []
            for px, py in pic:
                t = ((px - cx) * kx + (py - cy) * ky) / ext  # -1 near .. 1 far
                f = 1 - keystone * (t + 1) / 2
                moved.append((cx + (px - cx) * f, cy + (py - cy) * f))
            pic = moved
        self.to_plane = homography(pic, corners)
        self.crease = crease  # (point u, v; direction; foreshortening; shade) in plane coordinates

    def plane_to_texture(self, pu, pv):
        u, v = pu, pv
        shade = np.ones_like(pu)
        if self.crease:
            (ou, ov), theta, fore, tone = self.crease
            nu, nv = -math.sin(theta), math.cos(theta)
            d = (u - ou) * nu + (v - ov) * nv
            beyond = d > 0
            extra = np.where(beyond, d * (1 / fore - 1), 0)
            u = u + extra * nu
            v = v + extra * nv
            shade = np.where(beyond, tone, 1.0) * (1 - 0.25 * np.exp(-(d / 1.5) ** 2))
        if self.curve:
            s = np.clip(u / self.radius, -1, 1)
            theta = np.arcsin(s)
            u = self.radius * theta
            shade = shade * (0.55 + 0.45 * np.cos(theta))
            off = np.abs(s) >= 0.999
        else:
            off = np.zeros_like(u, bool)
        tu = u + self.lw / 2
        tv = v + self.lh / 2
        return tu, tv, shade, off

    def map(self, xs, ys):
        """Picture points -> texture points, shading and whether they lie on the label."""
        h = self.to_plane
        den = h[2, 0] * xs + h[2, 1] * ys + h[2, 2]
        pu = (h[0, 0] * xs + h[0, 1] * ys + h[0, 2]) / den
        pv = (h[1, 0] * xs + h[1, 1] * ys + h[1, 2]) / den
        tu, tv, shade, off = self.plane_to_texture(pu, pv)
        inside = (~off) & (tu >= 0) & (tu < self.lw) & (tv >= 0) & (tv < self.lh) & (den > 0)
        return tu, tv, shade, inside

    def texture_to_picture(self, tu, tv):
        """A texture point's place in the picture (the crease left aside)."""
        u, v = tu - self.lw / 2, tv - self.lh / 2
        if self.curve:
            u = self.radius * math.sin(u / self.radius)
        p = np.linalg.inv(self.to_plane) @ np.array([u, v, 1.0])
        return p[0] / p[2], p[1] / p[2]

    def picture_box(self, w, h):
        inv = np.linalg.inv(self.to_plane)
        pts = []
        for x, y in [(-self.plane_w / 2, -self.lh / 2), (self.plane_w / 2, -self.lh / 2),
                     (self.plane_w / 2, self.lh / 2), (-self.plane_w / 2, self.lh / 2)]:
            p = inv @ np.array([x, y, 1.0])
            pts.append((p[0] / p[2], p[1] / p[2]))
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        return (max(0, int(min(xs)) - 2), max(0, int(min(ys)) - 2), min(w, int(max(xs)) + 3), min(h, int(max(ys)) + 3))


def sample(texture, tu, tv, nearest):
    h, w = texture.shape
    if nearest:
        return texture[np.clip(tv.astype(np.int64), 0, h - 1), np.clip(tu.astype(np.int64), 0, w - 1)]
    x = np.clip(tu - 0.5, 0, w - 1.001)
    y = np.clip(tv - 0.5, 0, h - 1.001)
    x0 = x.astype(np.int64)
    y0 = y.astype(np.int64)
    ax = (x - x0).astype(np.float32)
    ay = (y - y0).astype(np.float32)
    t = texture
    top = t[y0, x0] * (1 - ax) + t[y0, x0 + 1] * ax
    bottom = t[y0 + 1, x0] * (1 - ax) + t[y0 + 1, x0 + 1] * ax
    return top * (1 - ay) + bottom * ay


def screen_texture(r, label):
    """The label shown on a display: square pixels with dark gaps between them, the symbol's
    modules a whole number of display pixels; light is the screen's, the gaps are black."""
    pitch = label.ppm / r.choice([1, 2, 3])
    fill = r.uniform(0.55, 0.85)
    h, w = label.texture.shape
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    gx = ((xx % pitch) / pitch) < fill
    gy = ((yy % pitch) / pitch) < (fill + 1) / 2
    glow = r.uniform(0.7, 1.0)
    return np.where(gx & gy, label.texture * glow, 0.02).astype(np.float32)


def render_label(canvas, shading_out, label, pose, supersample, nearest, texture=None):
    """Draws a posed label into the picture (reflectance), averaging supersample^2 points a pixel."""
    h, w = canvas.shape
    x0, y0, x1, y1 = pose.picture_box(w, h)
    if x1 <= x0 or y1 <= y0:
        return
    tex = label.texture if texture is None else texture
    k = supersample
    offs = (np.arange(k) + 0.5) / k - 0.5
    acc = np.zeros((y1 - y0, x1 - x0), np.float32)
    cover = np.zeros_like(acc)
    shade_acc = np.zeros_like(acc)
    ys, xs = np.mgrid[y0:y1, x0:x1].astype(np.float64)
    for oy in offs:
        for ox in offs:
            tu, tv, shade, inside = pose.map(xs + ox, ys + oy)
            val = sample(tex, tu, tv, nearest)
            acc += np.where(inside, val, 0)
            cover += inside
            shade_acc += np.where(inside, shade, 0)
    n = k * k
    cov = cover / n
    region = canvas[y0:y1, x0:x1]
    mean = np.where(cover > 0, acc / np.maximum(cover, 1), 0)
    canvas[y0:y1, x0:x1] = region * (1 - cov) + mean * cov
    sh = np.where(cover > 0, shade_acc / np.maximum(cover, 1), 1)
    shading_out[y0:y1, x0:x1] = shading_out[y0:y1, x0:x1] * (1 - cov) + sh * cov


# ---- light, optics and sensor ----------------------------------------------------------------

def convolve(img, kernel):
    kh, kw = kernel.shape
    ph, pw = kh // 2 + 1, kw // 2 + 1
    p = np.pad(img, ((ph, ph), (pw, pw)), mode="reflect")
    fh, fw = p.shape
    k = np.zeros((fh, fw), np.float32)
    k[:kh, :kw] = kernel / kernel.sum()
    k = np.roll(k, (-(kh // 2), -(kw // 2)), axis=(0, 1))
    out = np.fft.irfft2(np.fft.rfft2(p) * np.fft.rfft2(k), s=p.shape)
    return out[ph:ph + img.shape[0], pw:pw + img.shape[1]].astype(np.float32)


def gaussian_kernel(sigma):
    rad = max(1, int(3 * sigma + 0.5))
    x = np.arange(-rad, rad + 1, dtype=np.float32)
    g = np.exp(-x ** 2 / (2 * sigma ** 2))
    return np.outer(g, g)


def disk_kernel(radius):
    rad = int(math.ceil(radius))
    yy, xx = np.mgrid[-rad:rad + 1, -rad:rad + 1].astype(np.float32)
    d = np.sqrt(xx ** 2 + yy ** 2)
    return np.clip(radius + 0.5 - d, 0, 1)


def motion_kernel(length, angle):
    rad = int(math.ceil(length / 2)) + 1
    k = np.zeros((2 * rad + 1, 2 * rad + 1), np.float32)
    for t in np.linspace(-length / 2, length / 2, int(length * 4) + 2):
        x = rad + t * math.cos(angle)
        y = rad + t * math.sin(angle)
        ix, iy = int(math.floor(x)), int(math.floor(y))
        ax, ay = x - ix, y - iy
        for dx, dy, wgt in ((0, 0, (1 - ax) * (1 - ay)), (1, 0, ax * (1 - ay)), (0, 1, (1 - ax) * ay), (1, 1, ax * ay)):
            if 0 <= iy + dy < k.shape[0] and 0 <= ix + dx < k.shape[1]:
                k[iy + dy, ix + dx] += wgt
    return k


def lighting(r, rng, w, h, look):
    """Illumination over the picture (a multiplier) and additive glare."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    light = np.full((h, w), r.uniform(0.75, 1.15), np.float32)
    a = r.uniform(0, 2 * math.pi)
    g = r.uniform(0, 0.45)
    light *= 1 - g * (0.5 + 0.5 * ((xx / w - 0.5) * math.cos(a) + (yy / h - 0.5) * math.sin(a)) * 1.4)
    vign = r.uniform(0, 0.35)
    light *= 1 - vign * (((xx / w - 0.5) ** 2 + (yy / h - 0.5) ** 2) * 2)
    if look["shadow"]:
        # a hard-edged shadow of a hand or a phone, softened by the light's size
        m = Image.new("L", (w, h), 0)
        d = ImageDraw.Draw(m)
        cx, cy = r.uniform(0, w), r.uniform(0, h)
        pts = [(cx + r.uniform(-1, 1) * w * 0.6, cy + r.uniform(-1, 1) * h * 0.6) for _ in range(r.randint(3, 6))]
        d.polygon(pts, fill=255)
        mask = np.asarray(m, np.float32) / 255
        mask = convolve(mask, gaussian_kernel(r.uniform(1.5, 12)))
        light *= 1 - look["shadow"] * mask
    glare = np.zeros((h, w), np.float32)
    if look["glare"]:
        gx, gy = look["glare_at"]
        size = r.uniform(0.03, 0.2) * max(w, h)
        elong = r.uniform(1, 4)
        ang = r.uniform(0, math.pi)
        du = (xx - gx) * math.cos(ang) + (yy - gy) * math.sin(ang)
        dv = -(xx - gx) * math.sin(ang) + (yy - gy) * math.cos(ang)
        glare = look["glare"] * np.exp(-((du / (size * elong)) ** 2 + (dv / size) ** 2))
    return light, glare


def camera(r, rng, scene, look):
    """Optics and sensor: blur, noise, tone, sharpening; 8-bit grey."""
    img = scene
    if look["blur"] > 0.25:
        img = convolve(img, gaussian_kernel(look["blur"]))
    if look["focus"]:
        img = convolve(img, disk_kernel(look["focus"]))
    if look["motion"]:
        img = convolve(img, motion_kernel(look["motion"], r.uniform(0, math.pi)))
    if look["downscale"] > 1:  # a small sensor: the picture is the mean of its cells
        f = look["downscale"]
        pil = Image.fromarray(np.clip(img * 255, 0, 255).astype(np.uint8))
        pil = pil.resize((max(16, int(img.shape[1] / f)), max(16, int(img.shape[0] / f))),
                         Image.NEAREST if look["aliased"] else Image.BOX)
        img = np.asarray(pil, np.float32) / 255
    gamma = r.uniform(0.8, 1.25)
    img = np.clip(img, 0, 1.5) ** gamma
    noise = look["noise"] / 255
    img = img + rng.normal(0, 1, img.shape).astype(np.float32) * (noise * (0.5 + np.sqrt(np.clip(img, 0, 1))))
    if look["sharpen"]:  # a phone's unsharp mask: halos round every edge
        blurred = convolve(img, gaussian_kernel(1.2))
        img = img + look["sharpen"] * (img - blurred)
    return np.clip(img * 255 + 0.5, 0, 255).astype(np.uint8)


# ---- pictures -------------------------------------------------------------------------------

def random_look(r, condition, family):
    two_d = family in ("pdf417", "qr")
    look = {"condition": condition, "blur": r.uniform(0.3, 1.1), "focus": 0, "motion": 0, "noise": r.uniform(1, 5),
            "glare": 0, "shadow": 0, "jpeg": r.randint(55, 92), "sharpen": r.choice([0, 0, 0.5, 1.0]),
            "keystone": r.uniform(0, 0.12), "curve": 0, "crease": False, "downscale": 1, "aliased": False,
            "screen": False, "quiet": r.uniform(6, 14), "supersample": 3}
    if family == "qr":
        look["module"] = r.uniform(2.2, 6.5)
    elif family == "pdf417":
        look["module"] = r.uniform(1.6, 3.6)
    else:
        look["module"] = r.uniform(1.5, 4.0)
    a = r.random()  # most photographs are taken upright, some turned, a few at any angle
    if a < 0.65:
        look["angle"] = r.uniform(-10, 10)
    elif a < 0.85:
        look["angle"] = r.choice([90, 180, 270]) + r.uniform(-10, 10)
    else:
        look["angle"] = r.uniform(0, 360)
    if condition == "perspective":
        look["keystone"] = r.uniform(0.15, 0.45)
    elif condition == "curved":
        look["curve"] = r.uniform(0.6, 1.2)
    elif condition == "crease":
        look["crease"] = True
    elif condition == "glare":
        look["glare"] = r.uniform(0.4, 1.2)
    elif condition == "shadow":
        look["shadow"] = r.uniform(0.35, 0.75)
    elif condition == "motion":
        look["motion"] = r.uniform(1.5, 5.0) * min(1.0, look["module"] / 2.5)
    elif condition == "focus":
        look["focus"] = r.uniform(0.8, 2.0) * min(1.0, look["module"] / 2.5)
    elif condition == "lowres":
        look["module"] = (r.uniform(1.1, 1.6) if not two_d else r.uniform(1.2, 2.2))
        look["blur"] = r.uniform(0.2, 0.6)
    elif condition == "aliased":
        look["module"] = r.uniform(1.0, 1.6) if family != "qr" else r.uniform(1.6, 2.4)
        look["supersample"] = 1
        look["blur"] = 0
        look["aliased"] = True
    elif condition == "jpeg":
        look["jpeg"] = r.randint(12, 35)
    elif condition == "screen":
        look["screen"] = True
        look["module"] = max(look["module"], 2.5)
        look["supersample"] = 2
    elif condition == "tight":
        look["quiet"] = r.uniform(0.6, 3.0) if not two_d else r.uniform(0.3, 1.5)
    if r.random() < 0.2:  # a mild dose of another condition
        look["glare"] = look["glare"] or r.uniform(0.15, 0.4)
    if r.random() < 0.2:
        look["shadow"] = look["shadow"] or r.uniform(0.15, 0.35)
    if r.random() < 0.15 and not look["curve"]:
        look["curve"] = r.uniform(0.3, 0.6)
    if r.random() < 0.15 and not look["aliased"]:  # a camera that renders small and scales up
        look["downscale"] = r.uniform(1.3, 2.0)
        look["module"] *= look["downscale"]
    return look


def describe(look):
    keys = ["condition", "module", "angle", "keystone", "curve", "blur", "focus", "motion", "glare", "shadow",
            "noise", "jpeg", "downscale", "quiet"]
    out = []
    for k in keys:
        v = look[k]
        if isinstance(v, bool):
            v = int(v)
        out.append("%s=%s" % (k, ("%.2f" % v) if isinstance(v, float) else v))
    if look["crease"]:
        out.append("crease=1")
    if look["screen"]:
        out.append("screen=1")
    if look["aliased"]:
        out.append("aliased=1")
    return " ".join(out)


def picture_size(r):
    return r.choice([(640, 480), (800, 600), (1024, 768), (1280, 720), (1280, 960), (1600, 1200), (960, 1280),
                     (720, 1280)])


def place(r, w, h, pw, ph):
    """A centre keeping a pw x ph box inside the picture, when it fits."""
    mx, my = pw / 2 + 4, ph / 2 + 4
    cx = r.uniform(mx, w - mx) if w > 2 * mx else w / 2
    cy = r.uniform(my, h - my) if h > 2 * my else h / 2
    return cx, cy


def compose(r, rng, labels, looks, w, h, centres=None, cut=None):
    """The picture of the labels (each with its look) over a background, through the camera of
    the first look. `cut` moves the first label so that the picture's edge cuts it."""
    look = looks[0]
    f = look["downscale"]
    W, H = int(w * f), int(h * f)
    scene = background(r, rng, W, H)
    shading = np.ones_like(scene)
    poses = []
    for i, (label, lk) in enumerate(zip(labels, looks)):
        scale = lk["module"] / label.ppm
        lh, lw = label.texture.shape
        diag = math.hypot(lw, lh) * scale
        if centres:
            cx, cy = centres[i]
            cx, cy = cx * f, cy * f
        else:
            cx, cy = place(r, W, H, diag, diag)
        crease = None
        if lk["crease"]:
            crease = ((r.uniform(-0.3, 0.3) * lw, r.uniform(-0.3, 0.3) * lh), r.uniform(0, math.pi),
                      r.uniform(0.6, 0.92), r.uniform(0.7, 1.1))
        pose = Pose(r, label, cx, cy, scale, math.radians(lk["angle"]), lk["keystone"], lk["curve"], crease)
        if i == 0 and cut:
            # moved so that the picture's edge cuts the symbol `cut` of its length before its end
            (lx, ly), (rx, ry) = (pose.texture_to_picture(label.box[k], (label.box[1] + label.box[3]) / 2)
                                  for k in (0, 2))
            qx, qy = lx + (rx - lx) * (1 - cut), ly + (ry - ly) * (1 - cut)
            if abs(rx - lx) >= abs(ry - ly):
                cx += (W if rx > lx else 0) - qx
            else:
                cy += (H if ry > ly else 0) - qy
            pose = Pose(r, label, cx, cy, scale, math.radians(lk["angle"]), lk["keystone"], lk["curve"], crease)
        tex = screen_texture(r, label) if lk["screen"] else None
        render_label(scene, shading, label, pose, lk["supersample"], lk["aliased"], tex)
        poses.append(pose)
    if look["glare"]:
        if poses:  # glare where the symbol is: the case that loses a reading
            x0, y0, x1, y1 = poses[0].picture_box(W, H)
            look["glare_at"] = (r.uniform(x0, x1), r.uniform(y0, y1))
        else:
            look["glare_at"] = (r.uniform(0, W), r.uniform(0, H))
    light, glare = lighting(r, rng, W, H, look)
    img = scene * shading * light + glare
    return camera(r, rng, img, look)


def encode_jpeg(pixels, quality):
    buf = io.BytesIO()
    Image.fromarray(pixels).save(buf, "JPEG", quality=quality)
    return buf.getvalue()


# ---- no-symbol pictures ------------------------------------------------------------------------

def nocode_picture(r, rng, kind):
    w, h = picture_size(r)
    scene = background(r, rng, w, h)
    pil = Image.fromarray(np.clip(scene * 255, 0, 255).astype(np.uint8))
    d = ImageDraw.Draw(pil)
    if kind == "text":  # a page of text
        x0, y0 = r.randint(0, w // 6), r.randint(0, h // 6)
        d.rectangle([x0, y0, w - r.randint(0, w // 6), h - r.randint(0, h // 6)], fill=r.randint(200, 250))
        draw_text_block(d, r, (x0 + 20, y0 + 20, w - 40, h - 40), r.randint(0, 60), r.randint(10, 24))
    elif kind == "stripes":  # blinds, a fence, a book's spines, a striped shirt: bars that are no code
        ang = r.uniform(0, math.pi)
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        t = xx * math.cos(ang) + yy * math.sin(ang)
        widths = np.cumsum([r.uniform(2, 20) for _ in range(4000)])
        phase = np.searchsorted(widths, t - t.min()) % 2
        stripes = np.where(phase == 0, r.uniform(0.0, 0.4), r.uniform(0.6, 1.0)).astype(np.float32)
        m = Image.new("L", (w, h), 0)
        ImageDraw.Draw(m).rectangle([r.randint(0, w // 3), r.randint(0, h // 3), r.randint(w // 2, w), r.randint(h // 2, h)],
                                    fill=255)
        mask = np.asarray(m, np.float32) / 255
        scene = np.asarray(pil, np.float32) / 255 * (1 - mask) + stripes * mask
        pil = Image.fromarray(np.clip(scene * 255, 0, 255).astype(np.uint8))
    elif kind == "table":  # a printed form: ruled lines and figures
        x0, y0 = r.randint(0, w // 5), r.randint(0, h // 5)
        x1, y1 = w - r.randint(0, w // 5), h - r.randint(0, h // 5)
        d.rectangle([x0, y0, x1, y1], fill=r.randint(210, 250))
        step = r.randint(14, 40)
        for y in range(y0, y1, step):
            d.line([x0, y, x1, y], fill=r.randint(0, 100), width=r.randint(1, 2))
        for x in range(x0, x1, r.randint(40, 160)):
            d.line([x, y0, x, y1], fill=r.randint(0, 100), width=1)
        f = font(r, step * 0.6)
        for y in range(y0 + 2, y1 - step, step):
            d.text((x0 + 4, y), symbols.pick(r, symbols.DIGITS + ".,-", r.randint(4, 20)), fill=20, font=f)
    elif kind == "dots":  # halftone or a checked pattern: squares that are no QR Code
        cell = r.randint(3, 10)
        x0, y0 = r.randint(0, w // 3), r.randint(0, h // 3)
        x1, y1 = x0 + r.randint(w // 4, w // 2), y0 + r.randint(h // 4, h // 2)
        for y in range(y0, y1, cell):
            for x in range(x0, x1, cell):
                if rng.random() < 0.5:
                    d.rectangle([x, y, x + cell - 1, y + cell - 1], fill=r.randint(0, 60))
    look = random_look(r, r.choice(["plain", "glare", "shadow", "jpeg", "focus"]), "-")
    scene = np.asarray(pil, np.float32) / 255
    look["glare_at"] = (r.uniform(0, w), r.uniform(0, h))
    look["downscale"] = 1
    light, glare = lighting(r, rng, w, h, look)
    return camera(r, rng, scene * light + glare, look), look


# ---- the corpus -------------------------------------------------------------------------------

def symbol_and_label(r, rng, family, look, scratch, decorate=True):
    for _attempt in range(8):
        s = symbols.random_symbol(r, family)
        png = os.path.join(scratch, "symbol.png")
        if not symbols.encode(s, png):
            continue
        label = make_label(r, rng, png, s, look["quiet"], decorate)
        if label is None:
            continue
        return s, label, png
    raise RuntimeError("no %s symbol drawn" % family)


def make_one(job):
    """One picture: (part, name, family, index, seed, out dir) -> manifest rows, judge rows."""
    part, name, family, index, seed, out, only = job
    r, rng = seeded(seed, part, family, index) if only is None else seeded(seed, part, family, index, only)
    scratch = tempfile.mkdtemp(prefix="bcphotos_")
    try:
        rows, clean = [], []
        if family == "nocode":
            kind = ["text", "stripes", "table", "dots"][index % 4]
            pixels, look = nocode_picture(r, rng, kind)
            rows.append((part, name + ".jpg", "-", "nocode_" + kind, "", describe(look), []))
            with open(os.path.join(out, part, name + ".jpg"), "wb") as f:
                f.write(encode_jpeg(pixels, look["jpeg"]))
            return rows, clean
        if family == "multi":
            fams = [r.choice(list(PER_FAMILY)) for _ in range(r.randint(2, 3))]
            look = random_look(r, r.choice(["plain", "perspective", "glare", "shadow", "jpeg", "focus"]), fams[0])
            w, h = picture_size(r)
            w, h = max(w, 1024), max(h, 768)
            labels, specs, looks = [], [], []
            for k, fam in enumerate(fams):
                lk = dict(look)
                lk.update({"module": random_look(r, "plain", fam)["module"], "angle": look["angle"] + r.uniform(-8, 8)})
                s, label, png = symbol_and_label(r, rng, fam, lk, scratch)
                keep = os.path.join(scratch, "clean_%d.png" % k)
                shutil.copy(png, keep)
                labels.append(label), specs.append(s), looks.append(lk)
            # cells side by side, each label fitted into its cell
            n = len(labels)
            centres = []
            for k, (label, lk) in enumerate(zip(labels, looks)):
                lh, lw = label.texture.shape
                cell_w = w / n
                lk["module"] = min(lk["module"], 0.8 * min(cell_w, h) / (math.hypot(lw, lh) / label.ppm))
                centres.append((cell_w * (k + 0.5), h / 2 + r.uniform(-0.1, 0.1) * h))
            pixels = compose(r, rng, labels, looks, w, h, centres)
            file = name + ".jpg"
            for k, s in enumerate(specs):
                rows.append((part, file, s.family, s.kind, s.expected, describe(looks[k]), alternates_of(s)))
                clean.append((os.path.join(scratch, "clean_%d.png" % k), s))
            with open(os.path.join(out, part, file), "wb") as f:
                f.write(encode_jpeg(pixels, look["jpeg"]))
            return rows, judged(clean, part, file)
        conds = CONDITIONS[:-1] if family in ("pdf417", "qr") else CONDITIONS
        condition = conds[index % len(conds)] if index < 2 * len(conds) else r.choice(conds)
        if only is not None:
            condition = only
        look = random_look(r, condition, family)
        s, label, png = symbol_and_label(r, rng, family, look, scratch)
        w, h = picture_size(r)
        lh, lw = label.texture.shape
        fit = 0.9 * min(w, h) / (math.hypot(lw, lh) / label.ppm) * look.get("downscale", 1)
        if look["module"] > fit:  # a symbol too big for the picture is photographed from further away
            look["module"] = max(fit, 1.0)
        cut = None
        kind = s.kind
        if condition == "cut":
            if s.kind.endswith("_addon") and r.random() < 0.7:
                cut = r.uniform(0.02, 0.15)  # the add-on cut: the main symbol stays whole
                kind = s.kind + "_cut"
            else:
                cut = r.uniform(0.2, 0.4)  # a part of the symbol itself out of the picture: no reading
                kind = s.kind + "_partial"
        pixels = compose(r, rng, [label], [look], w, h, cut=cut)
        png_out = look["condition"] == "screen" and r.random() < 0.4
        file = name + (".png" if png_out else ".jpg")
        with open(os.path.join(out, part, file), "wb") as f:
            if png_out:
                Image.fromarray(pixels).save(f, "PNG")
            else:
                f.write(encode_jpeg(pixels, look["jpeg"]))
        rows.append((part, file, s.family, kind, s.expected, describe(look), alternates_of(s)))
        return rows, judged([(png, s)], part, file)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def alternates_of(s):
    return list(s.alternates) + ["~" + t for t in s.tolerated]


def judged(clean, part, file):
    """ZXingReader on the encoder's clean drawing of each symbol, padded with paper."""
    out = []
    for png, s in clean:
        img = Image.open(png).convert("RGBA").convert("L")
        pad = Image.new("L", (img.width + 80, img.height + 80), 255)
        pad.paste(img, (40, 40))
        tmp = png[:-4] + "_pad.png"
        pad.save(tmp)
        p = subprocess.run(["ZXingReader", "-1", "-noscale", tmp], capture_output=True)
        line = p.stdout.decode("utf-8", "replace").strip().split("\n")[0]
        got = line.split(" ", 2)[2] if line.count(" ") >= 2 else ""
        if got.startswith('"') and got.endswith('"'):
            got = got[1:-1]
        out.append((part, file, s.family, s.kind, s.expected, s.alternates, s.tolerated, got))
    return out


def zxing_unescape(t):
    import re
    names = ["NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF", "VT", "FF", "CR", "SO",
             "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS",
             "RS", "US"]
    t = re.sub(r"<U\+([0-9A-Fa-f]+)>", lambda u: chr(int(u.group(1), 16)), t)
    return re.sub(r"<(%s|DEL)>" % "|".join(names), lambda m: "\x7f" if m.group(1) == "DEL" else chr(names.index(m.group(1))), t)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=114)
    ap.add_argument("--procs", type=int, default=4)
    ap.add_argument("--parts", default="tune,check")
    ap.add_argument("--only", choices=CONDITIONS,
                    help="every single-symbol picture made under this condition (no groups, no pictures "
                         "without a symbol): more material for one condition")
    a = ap.parse_args()
    if a.only in ("cut",):
        ap.error("--only cut: the cut condition leaves 2D symbols out")
    jobs = []
    for part in a.parts.split(","):
        os.makedirs(os.path.join(a.out, part), exist_ok=True)
        # the check part's seeds are their own: no picture of one part has a twin in the other
        counts = dict(PER_FAMILY, multi=MULTI, nocode=NOCODE) if a.only is None else dict(PER_FAMILY)
        for family, n in counts.items():
            for i in range(max(1, int(round(n * a.scale)))):
                jobs.append((part, "%s_%03d" % (family, i), family, i, a.seed, a.out, a.only))
    with Pool(a.procs) as pool:
        results = pool.map(make_one, jobs, chunksize=4)
    with open(os.path.join(a.out, "manifest.tsv"), "w", encoding="utf-8") as m:
        m.write("# part\tfile\tfamily\tkind\texpected\tlook\t[alternate ...]   (texts escaped: \\\\ \\t \\n \\r "
                "\\xNN \\u{X}; an alternate after ~ is neither right nor wrong)\n")
        for rows, _ in results:
            for part, file, family, kind, expected, look, alts in rows:
                m.write("\t".join([part, part + "/" + file, family, kind, escape(expected), look] +
                                  [escape(x) for x in alts]) + "\n")
    disagree = 0
    with open(os.path.join(a.out, "judge.tsv"), "w", encoding="utf-8") as j:
        j.write("# part\tfile\tfamily\tkind\tgiven to the encoder\tZXingReader on the clean drawing\tagree\n")
        for _, judge in results:
            for part, file, family, kind, expected, alternates, tolerated, got in judge:
                text = zxing_unescape(got)
                agree = "yes" if text == expected or text in alternates else "tolerated" if text in tolerated else "no"
                if agree == "no" and family in ("upca", "ean13", "upce", "codabar"):
                    agree = "yes" if text.lstrip("0") == expected.lstrip("0") or text in expected else "no"
                disagree += agree == "no"
                j.write("\t".join([part, part + "/" + file, family, kind, escape(expected), escape(text), agree]) + "\n")
    print("%d pictures, %d symbols whose clean drawing ZXingReader reads otherwise (judge.tsv)" %
          (len(jobs), disagree))


if __name__ == "__main__":
    main()
