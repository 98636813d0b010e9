#!/usr/bin/python3
"""Hand-held phone photographs of whole printed pages, made neither like the desk photo makers
nor like the camera copies: the page is typeset by groff (ms macros, URW PostScript faces) and
rasterized by Ghostscript, its words' boxes taken by Poppler's pdftotext from the same PDF; it is
printed on paper of some tone and grain, laid on a table, bowed, its edge or a corner lifted, and
photographed by a phone held at an angle. The picture is made backwards from a coarse mesh: each
mesh node of the photo is taken to its point on the bent page by Newton steps on the page's
projection, and PIL's mesh transform fills the cells between. Light falls unevenly (a lamp's
falloff, the phone's and hand's soft shadow, sometimes a glare), then the phone's lens blur, a
little shake, noise, sharpening and JPEG at phone quality. 12 MP and 1080p; the page fills the
frame or runs off one or two of its edges; some photos are stored turned with an EXIF orientation
that sets them upright, some lie sideways or upside down even after it.

usage: page_phone_photos.py OUT [--count N] [--parts tune,check,fresh,NAME:BASE] [--procs N]
       page_phone_photos.py read DIR --qune QUNE_OCR --peer OPENCV_PAGE_PEER [--procs N]

The tune part's seeds are 1..N, check 1001..1000+N, fresh 2001..2000+N; NAME:BASE gives seeds
BASE+1..BASE+N. OUT/photos.tsv: photo, part, kind, width, height (as displayed, after the EXIF
turn), the page's corners as displayed (top left, top right, bottom right, bottom left of the
paper as it lies), tags, truth (the words wholly in the frame, in the page's order).
read reads every photo with `qune-ocr --find-page` and with the peer (OpenCV's contour recipe,
warpPerspective, Tesseract --psm 1) in one run, one thread each, and prints the order-free word F1
by part, kind, size and tag.

Needs the Debian packages groff, ghostscript and poppler-utils.
"""
import argparse
import html
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import unicodedata

import numpy as np
from PIL import Image, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desk_photos import make_photos, print_f1_table, read_with_both  # noqa: E402
from pango_pages import catalog_prose  # noqa: E402

PAPERS = {"a4": (210.0, 297.0), "letter": (215.9, 279.4)}
FAMILIES = ("T", "P", "H", "N", "BM", "A")
PAGE_DPI = 250
SIZES = {"12mp": (3024, 4032), "1080p": (1080, 1920)}  # displayed portrait: width, height
MESH_STEP = {"12mp": 16, "1080p": 8}
PART_BASES = {"tune": 0, "check": 1000, "fresh": 2000}
NEWTON_STEPS = 8
TABLE_MM = (1500.0, 1100.0)
TABLE_PX_PER_MM = 1.6


# ---- the page ------------------------------------------------------------------------------

def groff_source(rng, prose, paper):
    width_in = PAPERS[paper][0] / 25.4
    points = rng.choice((9, 10, 10, 11, 11, 12))
    margin = rng.uniform(0.7, 1.1)
    out = [".nr PS %d" % points, ".nr VS %d" % (points + rng.choice((2, 2, 3))), ".nr PO %.2fi" % margin,
           ".nr LL %.2fi" % (width_in - 2 * margin), ".nr HM 0.8i", ".nr FM 0.9i", ".nr HY 0",
           ".fam %s" % rng.choice(FAMILIES), ".ds CH", ".ds CF \\(en\\~%\\~\\(en", ".nr PD 0.5v"]
    pick = lambda: prose[rng.randrange(len(prose))]  # noqa: E731
    title = " ".join(w.strip(".,;:") for w in pick().split()[:rng.randint(3, 6)])
    out += [".TL", title]
    if rng.random() < 0.5:
        out += [".AU", " ".join(w.capitalize() for w in pick().split()[:2] if w.isalpha()) or "Anonymous"]
    if rng.random() < 0.4:
        out += [".2C"]
    for section in range(rng.randint(3, 6)):
        if rng.random() < 0.7:
            out += [".NH" if rng.random() < 0.5 else ".SH", " ".join(pick().rstrip(".").split()[:rng.randint(2, 4)])]
        for _ in range(rng.randint(2, 5)):
            out.append(".PP" if rng.random() < 0.7 else ".LP")
            for _ in range(rng.randint(2, 5)):
                s = pick()
                out.append(("\\&" + s) if s[:1] in ".'" else s)
    return "\n".join(out) + "\n"


def typeset(rng, prose, paper, folder):
    """The page's grey picture at PAGE_DPI and its words: (text, x0, y0, x1, y1) in millimetres."""
    src = os.path.join(folder, "page.ms")
    with open(src, "w", encoding="utf-8") as f:
        f.write(groff_source(rng, prose, paper))
    ps, pdf, png, words = (os.path.join(folder, n) for n in ("page.ps", "page.pdf", "page.png", "words.html"))
    with open(ps, "wb") as f:
        subprocess.run(["groff", "-Tps", "-ms", "-dpaper=%s" % paper, "-P-p%s" % paper, src], stdout=f, check=True,
                       stderr=subprocess.DEVNULL)
    subprocess.run(["ps2pdf", "-sPAPERSIZE=%s" % paper, ps, pdf], check=True)
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFirstPage=1", "-dLastPage=1", "-sDEVICE=pnggray",
                    "-r%d" % PAGE_DPI, "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-o", png, pdf], check=True)
    subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, words], check=True)
    grey = np.asarray(Image.open(png).convert("L"), dtype=np.float32)
    found = []
    with open(words, encoding="utf-8") as f:
        for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>',
                             f.read()):
            text = unicodedata.normalize("NFKC", html.unescape(m.group(5)))
            box = [float(m.group(k)) * 25.4 / 72 for k in range(1, 5)]
            found.append((text, *box))
    return grey, found


def printed(rng, grey):
    """The page printed: paper of a tone and grain, ink a little soft and not quite black, RGB 0..1."""
    h, w = grey.shape
    ink = 1.0 - grey / 255.0
    img = Image.fromarray((255 * (1 - ink)).astype(np.uint8)).filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 0.9)))
    ink = 1.0 - np.asarray(img, dtype=np.float32) / 255.0
    paper = np.array([rng.uniform(0.9, 0.98), rng.uniform(0.89, 0.97), rng.uniform(0.84, 0.96)], dtype=np.float32)
    grain_rng = np.random.default_rng(rng.randrange(1 << 30))
    coarse = grain_rng.random((h // 40 + 2, w // 40 + 2)).astype(np.float32)
    blotch = np.asarray(Image.fromarray((coarse * 255).astype(np.uint8)).resize((w, h), Image.BICUBIC),
                        dtype=np.float32) / 255.0
    grain = 1.0 + 0.025 * (blotch - 0.5) + 0.02 * (grain_rng.random((h, w), dtype=np.float32) - 0.5)
    ink_colour = np.array([rng.uniform(0.05, 0.2)] * 3, dtype=np.float32)
    ink_strength = rng.uniform(0.85, 1.0)
    a = (ink * ink_strength)[..., None]
    return (paper[None, None, :] * grain[..., None]) * (1 - a) + ink_colour[None, None, :] * a


def table_texture(rng):
    h, w = int(TABLE_MM[1] * TABLE_PX_PER_MM), int(TABLE_MM[0] * TABLE_PX_PER_MM)
    nrng = np.random.default_rng(rng.randrange(1 << 30))
    kind = rng.choice(("wood", "dark", "cloth", "stone", "light"))
    base = {"wood": (0.55, 0.38, 0.22), "dark": (0.18, 0.17, 0.17), "cloth": (0.35, 0.42, 0.55),
            "stone": (0.6, 0.6, 0.58), "light": (0.78, 0.77, 0.74)}[kind]
    base = np.array(base, dtype=np.float32) * rng.uniform(0.8, 1.15)
    coarse = nrng.random((h // 60 + 2, w // 60 + 2)).astype(np.float32)
    tone = np.asarray(Image.fromarray((coarse * 255).astype(np.uint8)).resize((w, h), Image.BICUBIC), dtype=np.float32) / 255
    tex = 0.85 + 0.3 * tone
    if kind == "wood":
        yy = np.arange(h, dtype=np.float32)[:, None]
        tex = tex * (0.85 + 0.15 * np.sin(yy * rng.uniform(0.05, 0.2) + 8 * tone))
    tex = tex + 0.05 * (nrng.random((h, w), dtype=np.float32) - 0.5)
    return np.clip(base[None, None, :] * tex[..., None], 0, 1), kind


# ---- the bent page and the phone ----------------------------------------------------------

class Bend:
    """Height of the paper above the table (mm) at page point (u, v), u across, v down."""

    def __init__(self, rng, size):
        self.w, self.h = size
        self.bow = rng.uniform(0, 6) if rng.random() < 0.7 else 0.0
        self.bow_across = rng.random() < 0.5
        self.edge = rng.uniform(4, 18) if rng.random() < 0.4 else 0.0
        self.edge_side = rng.randrange(4)
        self.edge_len = rng.uniform(35, 90)
        self.corner = rng.uniform(4, 15) if rng.random() < 0.35 else 0.0
        self.corner_at = rng.randrange(4)
        self.corner_r = rng.uniform(50, 110)

    def z(self, u, v):
        z = np.zeros_like(u)
        if self.bow:
            t = u / self.w if self.bow_across else v / self.h
            z = z + self.bow * np.sin(np.pi * np.clip(t, 0, 1))
        if self.edge:
            d = [self.w - u, u, self.h - v, v][self.edge_side]
            z = z + self.edge * (np.clip(1 - d / self.edge_len, 0, 1)) ** 2
        if self.corner:
            cu, cv = [(0, 0), (self.w, 0), (self.w, self.h), (0, self.h)][self.corner_at]
            r = np.hypot(u - cu, v - cv)
            z = z + self.corner * np.clip(1 - r / self.corner_r, 0, 1) ** 2
        return z


def rotation(yaw, pitch, roll):
    cy, sy, cp, sp, cr, sr = (math.cos(yaw), math.sin(yaw), math.cos(pitch), math.sin(pitch), math.cos(roll),
                              math.sin(roll))
    rz = np.array([[cy, -sy, 0], [sy, cy, 0], [0, 0, 1]])
    rx = np.array([[1, 0, 0], [0, cp, -sp], [0, sp, cp]])
    rr = np.array([[cr, -sr, 0], [sr, cr, 0], [0, 0, 1]])
    return rr @ rx @ rz


class Phone:
    """A pinhole looking down at the table: world x right, y down the page, z up; camera x right,
    y down the picture, z along the view."""

    def __init__(self, width, height, hfov, target, distance, yaw, pitch, roll):
        self.w, self.h = width, height
        self.f = 0.5 * max(width, height) / math.tan(0.5 * hfov)
        # Looking straight down: camera z is world -z, camera y is world +y, camera x world +x.
        down = np.array([[1.0, 0, 0], [0, 1.0, 0], [0, 0, -1.0]])
        tilt = rotation(0, pitch, 0)
        self.r = rotation(0, 0, roll) @ tilt @ down @ rotation(yaw, 0, 0).T
        view = self.r.T @ np.array([0, 0, 1.0])
        self.c = np.asarray(target, dtype=np.float64) - distance * view

    def project(self, x, y, z):
        p = np.stack([x - self.c[0], y - self.c[1], z - self.c[2]], axis=-1) @ self.r.T
        return self.f * p[..., 0] / p[..., 2] + 0.5 * self.w, self.f * p[..., 1] / p[..., 2] + 0.5 * self.h

    def on_table(self, px, py):
        d = np.stack([(px - 0.5 * self.w) / self.f, (py - 0.5 * self.h) / self.f, np.ones_like(px)], axis=-1) @ self.r
        t = -self.c[2] / d[..., 2]
        return self.c[0] + t * d[..., 0], self.c[1] + t * d[..., 1]


def page_points(phone, bend, origin, px, py):
    """The page point (u, v) seen at each photo pixel (px, py): Newton steps on the projection of
    the bent page, from where the ray meets the table."""
    x, y = phone.on_table(px, py)
    u, v = x - origin[0], y - origin[1]
    eps = 0.05
    for _ in range(NEWTON_STEPS):
        fx, fy = phone.project(u + origin[0], v + origin[1], bend.z(u, v))
        ux, uy = phone.project(u + eps + origin[0], v + origin[1], bend.z(u + eps, v))
        vx, vy = phone.project(u + origin[0], v + eps + origin[1], bend.z(u, v + eps))
        a, b, c, d = (ux - fx) / eps, (vx - fx) / eps, (uy - fy) / eps, (vy - fy) / eps
        det = a * d - b * c
        det = np.where(np.abs(det) < 1e-9, 1e-9, det)
        ex, ey = px - fx, py - fy
        u = u + (d * ex - b * ey) / det
        v = v + (a * ey - c * ex) / det
    return u, v


def mesh_transform(source, size, qx, qy, step):
    """PIL's mesh transform of `source` to a picture of `size`: cell (i, j) of `step` pixels takes
    the source quadrilateral of the nodes' source points qx, qy."""
    data = []
    rows, cols = qx.shape
    for i in range(rows - 1):
        for j in range(cols - 1):
            box = (j * step, i * step, (j + 1) * step, (i + 1) * step)
            quad = (qx[i, j], qy[i, j], qx[i + 1, j], qy[i + 1, j], qx[i + 1, j + 1], qy[i + 1, j + 1],
                    qx[i, j + 1], qy[i, j + 1])
            data.append((box, quad))
    return source.transform(size, Image.MESH, data, Image.BILINEAR)


def to_image(a):
    return Image.fromarray(np.clip(a * 255 + 0.5, 0, 255).astype(np.uint8))


def smooth_field(rng, shape, cells, lo, hi):
    g = np.array([[rng.uniform(lo, hi) for _ in range(cells)] for _ in range(cells)], dtype=np.float32)
    return np.asarray(Image.fromarray(g, mode="F").resize((shape[1], shape[0]), Image.BICUBIC), dtype=np.float32)


def lighting(rng, w, h):
    """Uneven light over the photo: a lamp's falloff, the phone's and hand's soft shadow, a glare."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    lx, ly = rng.uniform(-0.5, 1.5) * w, rng.uniform(-0.5, 1.5) * h
    d = np.hypot(xx - lx, yy - ly) / math.hypot(w, h)
    light = rng.uniform(0.85, 1.1) * (1 - rng.uniform(0.1, 0.35) * d)
    light *= smooth_field(rng, (h, w), 4, 0.93, 1.05)
    if rng.random() < 0.65:
        # The phone's and the hand's shadow: a soft-edged blob from one side of the frame.
        side = rng.randrange(4)
        cx = [rng.uniform(0.2, 0.8) * w, w * rng.uniform(0.9, 1.2), rng.uniform(0.2, 0.8) * w, -rng.uniform(0, 0.2) * w][side]
        cy = [-rng.uniform(0, 0.2) * h, rng.uniform(0.2, 0.8) * h, h * rng.uniform(0.9, 1.2), rng.uniform(0.2, 0.8) * h][side]
        rx, ry = rng.uniform(0.25, 0.55) * w, rng.uniform(0.2, 0.45) * h
        r = np.hypot((xx - cx) / rx, (yy - cy) / ry)
        soft = rng.uniform(0.15, 0.5)
        inside = np.clip((1 + soft - r) / (2 * soft), 0, 1)
        light *= 1 - rng.uniform(0.25, 0.55) * inside
    glare = np.zeros((h, w), dtype=np.float32)
    if rng.random() < 0.2:
        gx, gy, gr = rng.uniform(0.2, 0.8) * w, rng.uniform(0.2, 0.8) * h, rng.uniform(0.05, 0.15) * max(w, h)
        glare = rng.uniform(0.1, 0.35) * np.exp(-((xx - gx) ** 2 + (yy - gy) ** 2) / (2 * gr * gr))
    return light.astype(np.float32), glare.astype(np.float32)


def shake_kernel(rng, length):
    """A short straight motion blur as a 5x5 kernel."""
    k = np.zeros((5, 5), dtype=np.float32)
    angle = rng.uniform(0, math.pi)
    for t in np.linspace(-length / 2, length / 2, 9):
        x, y = 2 + t * math.cos(angle), 2 + t * math.sin(angle)
        k[int(round(min(4, max(0, y)))), int(round(min(4, max(0, x))))] += 1
    return ImageFilter.Kernel((5, 5), k.ravel().tolist(), scale=float(k.sum()))


# ---- one photo -----------------------------------------------------------------------------

def make_photo(seed, part, out_dir):
    rng = random.Random(seed * 7919 + 17)
    size_name = "12mp" if seed % 2 else "1080p"
    kind = "off" if seed % 3 == 0 else "whole"
    paper = "letter" if rng.random() < 0.35 else "a4"
    w_mm, h_mm = PAPERS[paper]
    with tempfile.TemporaryDirectory() as folder:
        grey, words = typeset(rng, catalog_prose("eng"), paper, folder)
    page = printed(rng, grey)
    ppm = page.shape[1] / w_mm
    bend = Bend(rng, (w_mm, h_mm))
    W, H = SIZES[size_name]
    hfov = math.radians(rng.uniform(62, 72))
    pitch = math.radians(rng.uniform(3, 28)) * rng.choice((-1, 1))
    roll = math.radians(rng.uniform(-6, 6))
    yaw = math.radians(rng.uniform(-8, 8))
    origin = (0.5 * (TABLE_MM[0] - w_mm), 0.5 * (TABLE_MM[1] - h_mm))
    centre = np.array([origin[0] + 0.5 * w_mm, origin[1] + 0.5 * h_mm, 0.0])
    f = 0.5 * max(W, H) / math.tan(0.5 * hfov)
    tags = [size_name, kind, paper]
    if kind == "whole":
        share = rng.uniform(0.62, 0.92)
        shift = np.zeros(3)
    else:
        # So close that the page runs off one or two edges of the frame.
        share = rng.uniform(1.02, 1.2)
        edges = rng.sample(("left", "right", "top", "bottom"), rng.choice((1, 1, 2)))
        if "left" in edges and "right" in edges or "top" in edges and "bottom" in edges:
            edges = edges[:1]
        shift = np.zeros(3)
        for e in edges:
            amount = rng.uniform(0.06, 0.16)
            if e == "left":
                shift[0] += amount * w_mm
            elif e == "right":
                shift[0] -= amount * w_mm
            elif e == "top":
                shift[1] += amount * h_mm
            else:
                shift[1] -= amount * h_mm
        tags.append("off:" + "+".join(sorted(edges)))
    # Distance so that the page's height spans `share` of the frame's height (roughly: tilt aside).
    distance = f * h_mm / (share * H) * (0.97 if W / H < w_mm / h_mm else 1.0)
    distance = max(distance, f * w_mm / (share * W))
    if kind == "whole":
        # A tilted phone sees the page's near side larger: back off so that it stays in the frame.
        distance *= 1 + 0.9 * abs(math.sin(pitch)) + 0.5 * abs(math.sin(roll))
    phone = Phone(W, H, hfov, centre + shift, distance, yaw, pitch, roll)
    step = MESH_STEP[size_name]
    ny, nx = H // step + 1, W // step + 1
    gy, gx = np.mgrid[0:ny, 0:nx].astype(np.float64) * step
    u, v = page_points(phone, bend, origin, gx, gy)
    page_img = to_image(page)
    seen = mesh_transform(page_img, (W, H), u * ppm, v * ppm, step)
    mask = mesh_transform(Image.new("L", page_img.size, 255), (W, H), u * ppm, v * ppm, step)
    # The table under it: where each node's ray meets the table's plane.
    table, table_kind = table_texture(rng)
    tags.append("table:" + table_kind)
    tx, ty = phone.on_table(gx, gy)
    table_img = to_image(table).filter(ImageFilter.GaussianBlur(1.0))
    under = mesh_transform(table_img, (W, H), tx * TABLE_PX_PER_MM, ty * TABLE_PX_PER_MM, step)
    # Shading by the bent paper's slope under the light from above, to one side.
    sl = np.array([rng.uniform(-0.5, 0.5), rng.uniform(-0.5, 0.5), 1.0])
    sl /= np.linalg.norm(sl)
    dzu = (bend.z(u + 0.5, v) - bend.z(u - 0.5, v))
    dzv = (bend.z(u, v + 0.5) - bend.z(u, v - 0.5))
    n = np.stack([-dzu, -dzv, np.ones_like(dzu)], axis=-1)
    n /= np.linalg.norm(n, axis=-1, keepdims=True)
    shade = (0.6 + 0.4 * np.clip(n @ sl, 0, 1) / sl[2]).astype(np.float32)
    shade = np.asarray(Image.fromarray(shade, mode="F").resize((W, H), Image.BILINEAR), dtype=np.float32)
    m = np.asarray(mask, dtype=np.float32)[..., None] / 255.0
    # The paper's soft shadow on the table, away from the light.
    off = (int(-sl[0] * 0.012 * W), int(-sl[1] * 0.012 * H))
    shadow = Image.fromarray((m[..., 0] * 255).astype(np.uint8)).transform(
        (W, H), Image.AFFINE, (1, 0, -off[0], 0, 1, -off[1])).filter(ImageFilter.GaussianBlur(0.01 * W))
    s = np.asarray(shadow, dtype=np.float32)[..., None] / 255.0
    tab = np.asarray(under, dtype=np.float32) / 255.0 * (1 - 0.35 * s)
    img = tab * (1 - m) + np.asarray(seen, dtype=np.float32) / 255.0 * shade[..., None] * m
    light, glare = lighting(rng, W, H)
    balance = np.array([rng.uniform(0.92, 1.08), 1.0, rng.uniform(0.88, 1.1)], dtype=np.float32)
    img = img * light[..., None] * balance + glare[..., None]
    vign = np.hypot(*np.meshgrid(np.linspace(-1, 1, W), np.linspace(-1, 1, H))).astype(np.float32)
    img *= (1 - rng.uniform(0.08, 0.25) * vign ** 2)[..., None]
    photo = to_image(np.clip(img, 0, 1) ** rng.uniform(0.85, 1.05))
    scale = W / 3024.0
    photo = photo.filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 1.4) * max(scale, 0.55)))
    if rng.random() < 0.4:
        photo = photo.filter(shake_kernel(rng, rng.uniform(1.5, 4.0)))
    nrng = np.random.default_rng(seed)
    a = np.asarray(photo, dtype=np.float32)
    sigma = rng.uniform(2.0, 6.0)
    a = a + nrng.normal(0, sigma, a.shape).astype(np.float32) * (1.4 - a / 255.0)
    photo = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8))
    photo = photo.filter(ImageFilter.UnsharpMask(radius=rng.uniform(1.0, 2.5), percent=rng.randint(40, 110), threshold=2))
    # Truth: the words whose boxes lie wholly in the frame, and the page's corners as displayed.
    kept = []
    for text, x0, y0, x1, y1 in words:
        cu, cv_ = np.array([x0, x1, x1, x0]), np.array([y0, y0, y1, y1])
        qx, qy = phone.project(cu + origin[0], cv_ + origin[1], bend.z(cu, cv_))
        if (qx >= 1).all() and (qx < W - 1).all() and (qy >= 1).all() and (qy < H - 1).all():
            kept.append(text)
    cu, cv_ = np.array([0, w_mm, w_mm, 0]), np.array([0, 0, h_mm, h_mm])
    cx, cy = phone.project(cu + origin[0], cv_ + origin[1], bend.z(cu, cv_))
    corners = np.stack([cx, cy], axis=1)
    # How the photo lies: upright as stored, stored turned with an EXIF orientation that sets it
    # upright, or lying sideways or upside down even after it.
    lie = rng.choices(("upright", "exif", "sideways", "upside-down"), (0.5, 0.3, 0.12, 0.08))[0]
    exif_tag = 1
    if lie == "sideways":
        photo, corners = turned(photo, corners, rng.choice((90, 270)))
    elif lie == "upside-down":
        photo, corners = turned(photo, corners, 180)
    shown_w, shown_h = photo.size
    if not ((corners[:, 0] >= 0) & (corners[:, 0] < shown_w) & (corners[:, 1] >= 0) & (corners[:, 1] < shown_h)).all():
        tags.append("runs off")
    stored = photo
    if lie == "exif":
        # Stored as the sensor gives it; orientation 6 turns it 90 degrees clockwise to show it, 8 the other way.
        exif_tag = rng.choice((6, 8))
        stored = photo.transpose(Image.ROTATE_90 if exif_tag == 6 else Image.ROTATE_270)
    tags.append("lie:" + lie)
    name = "%s-%05d" % (part, seed)
    exif = Image.Exif()
    if exif_tag != 1:
        exif[0x0112] = exif_tag
    stored.save(os.path.join(out_dir, name + ".jpg"), quality=rng.randint(70, 92), subsampling=2, exif=exif.tobytes())
    with open(os.path.join(out_dir, name + ".txt"), "w", encoding="utf-8") as fh:
        fh.write(" ".join(kept) + "\n")
    return (name + ".jpg", part, kind, shown_w, shown_h, " ".join("%.1f" % c for c in corners.ravel()),
            ",".join(tags), name + ".txt")


def turned(photo, corners, degrees):
    """The photo turned counter-clockwise by `degrees` and its corner points with it."""
    w, h = photo.size
    x, y = corners[:, 0], corners[:, 1]
    if degrees == 90:
        return photo.transpose(Image.ROTATE_90), np.stack([y, w - x], axis=1)
    if degrees == 270:
        return photo.transpose(Image.ROTATE_270), np.stack([h - y, x], axis=1)
    return photo.transpose(Image.ROTATE_180), np.stack([w - x, h - y], axis=1)


# ---- reading -------------------------------------------------------------------------------

def read_photos(a):
    import csv
    import ocr_compare
    with open(os.path.join(a.dir, "photos.tsv"), encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    results = read_with_both(a.dir, rows, lambda picture: (
        ("ours", [a.qune, "--find-page", picture]),
        ("peer", [a.peer, picture, "eng", "--psm", "1", "--whole-when-none"])), a.procs, a.keep)
    if a.per_photo:
        f1 = ocr_compare.word_f1
        for res in results:
            o, q = res["ours"], res["peer"]
            print("%s\t%s\tours %.1f\tpeer %.1f" % (res["row"]["photo"], res["row"]["tags"], 100 * f1(*o[:3]),
                                                    100 * f1(*q[:3])))

    def groups_of(r):
        return [r["part"] + "/all", r["part"] + "/" + r["kind"]] + [
            r["part"] + "/" + t for t in r["tags"].split(",") if t.startswith(("lie:", "12mp", "1080p"))]

    print_f1_table(results, groups_of, "peer")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "read":
        r = argparse.ArgumentParser()
        r.add_argument("verb")
        r.add_argument("dir")
        r.add_argument("--qune", required=True)
        r.add_argument("--peer", required=True)
        r.add_argument("--procs", type=int, default=3)
        r.add_argument("--keep", default="", help="a folder for every reading")
        r.add_argument("--per-photo", action="store_true")
        read_photos(r.parse_args())
        return
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--count", type=int, default=24, help="photos in each part")
    p.add_argument("--parts", default="tune,check,fresh", help="NAME or NAME:SEED_BASE, comma separated")
    p.add_argument("--procs", type=int, default=3)
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    jobs = []
    for part in a.parts.split(","):
        part, _, given = part.partition(":")
        base = int(given) if given else PART_BASES.get(part)
        if base is None:
            sys.exit("a part of no known seeds: give it as NAME:BASE")
        jobs += [(base + k, part, a.out) for k in range(1, a.count + 1)]
    make_photos(make_photo, jobs, a.out, a.procs)


if __name__ == "__main__":
    main()
