#!/usr/bin/python3
"""Phone photographs of receipts and pages on desks, ray-cast in numpy: a pinhole camera above
a desk plane, the paper a height field on it (receipts curl along their length, pages across,
some creased), lit by a lamp (shading by the paper's slope, the paper's soft shadow on the
desk), desks of wood, laminate, fabric or nearly the paper's own grey, with a laptop, a mouse,
cables, a pen or a mug beside the paper; then lens blur, vignetting, a hand's shadow, sensor
noise and JPEG. The paper turns any way (some upside down). Every photo lists the paper's true
corners in the picture (the projections of its four 3-D corners).

usage: desk_photos.py OUT [--count N] [--parts tune,check,NAME:BASE] [--procs N] [--kinds receipt,page,fill]
                         [--share LO,HI]
       desk_photos.py read DIR --qune QUNE_OCR --peer OPENCV_PAGE_PEER [--procs N]

Kinds: "receipt" (receipt_pages.py's strips), "page" (an A4 or letter page of text, all of it in
the frame), "fill" (the page photographed so close that it fills the frame and runs off one to
four of its edges: no four corners to find; its truth is the words wholly inside the frame).
The tune part's seeds are 1..N, the check part's 1001..1000+N; a part named NAME:BASE has the
seeds BASE+1..BASE+N (a fresh check part: seeds no earlier part used). Every part but tune draws
its receipts in receipt_pages.py's check faces. OUT/photos.tsv:
photo, part, kind, width, height, the corners (x0 y0 x1 y1 x2 y2 x3 y3, the paper's top left,
top right, bottom right and bottom left, as the paper lies), tags, truth (the text file).
read reads the photos of pages (page and fill) with qune-ocr --find-page and with the peer
(OpenCV's contour recipe + warpPerspective + Tesseract) in one run, one thread each, and prints
their order-free word F1 against the words in the frame, by part and kind.
"""
import argparse
import concurrent.futures
import io
import math
import os
import random
import sys

import cairo
import gi
import numpy as np
from PIL import Image, ImageFilter

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import receipt_pages  # noqa: E402

DESK_PX_PER_MM = 2.0
DESK_SIZE_MM = (1400.0, 1000.0)
BAND_ROWS = 192
# How much of the frame's longer side the paper's outline spans (--share changes it).
SHARES = (0.45, 0.9)
CHECK_SEED_BASE = 1000
PAGE_FACES = ("DejaVu Serif", "Liberation Serif", "DejaVu Sans", "Liberation Sans", "Nimbus Roman")


# ---- textures -----------------------------------------------------------------------------

def smooth_noise(rng, shape, cells):
    """Value noise: a coarse random grid enlarged smoothly to `shape` (rows, columns)."""
    grid = (rng.random((max(2, cells[0]), max(2, cells[1]))) * 255).astype(np.uint8)
    return np.asarray(Image.fromarray(grid).resize((shape[1], shape[0]), Image.BICUBIC), dtype=np.float32) / 255.0


def desk_texture(rng, kind, paper_grey):
    """The desk seen from above, RGB float, DESK_PX_PER_MM pixels a millimetre."""
    h, w = int(DESK_SIZE_MM[1] * DESK_PX_PER_MM), int(DESK_SIZE_MM[0] * DESK_PX_PER_MM)
    fine = rng.random((h, w)).astype(np.float32)
    if kind == "wood":
        base = np.array([rng.uniform(120, 190), rng.uniform(80, 130), rng.uniform(40, 80)], dtype=np.float32)
        yy = np.arange(h, dtype=np.float32)[:, None]
        warp = smooth_noise(rng, (h, w), (6, 3)) * rng.uniform(30, 80)
        grain = 0.5 + 0.5 * np.sin((yy + warp) * rng.uniform(0.15, 0.35))
        tone = 0.8 + 0.2 * grain + 0.05 * fine
    elif kind == "fabric":
        base = np.array([rng.uniform(70, 150)] * 3, dtype=np.float32) * np.array([1.0, 1.0, rng.uniform(0.95, 1.1)])
        yy, xx = np.mgrid[0:h, 0:w]
        weave = 0.5 + 0.25 * np.sin(xx * 2.2) + 0.25 * np.sin(yy * 2.2)
        tone = 0.85 + 0.1 * weave.astype(np.float32) + 0.08 * fine
    elif kind == "paper-grey":
        # Nearly the paper's own grey: the paper stands out only by a few levels and its shadow.
        g = paper_grey - rng.uniform(6, 25)
        base = np.array([g, g, g + rng.uniform(-4, 4)], dtype=np.float32)
        tone = 0.97 + 0.04 * smooth_noise(rng, (h, w), (20, 28)) + 0.02 * fine
    else:  # grey laminate
        g = rng.uniform(110, 200)
        base = np.array([g, g, g * rng.uniform(0.97, 1.04)], dtype=np.float32)
        tone = 0.93 + 0.08 * smooth_noise(rng, (h, w), (12, 16)) + 0.03 * fine
    return np.clip(base[None, None, :] * tone[..., None], 0, 255)


def place_beside(rng, side, box, gap, ow, oh):
    """The top left corner of an object ow x oh lying `gap` beyond the `side` ("left", "right",
    "top", "bottom") of box (x0, y0, x1, y1), somewhere along it."""
    x0, y0, x1, y1 = box
    if side == "left":
        return x0 - gap - ow, rng.uniform(y0 - oh / 2, y1 - oh / 2)
    if side == "right":
        return x1 + gap, rng.uniform(y0 - oh / 2, y1 - oh / 2)
    if side == "top":
        return rng.uniform(x0 - ow / 2, x1 - ow / 2), y0 - gap - oh
    return rng.uniform(x0 - ow / 2, x1 - ow / 2), y1 + gap


def draw_objects(rng, desk, keep_out, count):
    """A laptop, a mouse, cables, a pen or a mug on the desk (with soft shadows), away from the
    paper's box `keep_out` (x0, y0, x1, y1 in desk pixels, the paper's own area may be crossed by a
    cable's end only). Returns the names of what was laid."""
    h, w, _ = desk.shape
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    shadow = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    ctx, sctx = cairo.Context(surface), cairo.Context(shadow)
    s = DESK_PX_PER_MM
    laid = []
    choices = ["laptop", "mouse", "cable", "pen", "mug", "cable"]
    for name in rng.sample(choices, min(count, len(choices))):
        side = rng.choice(("left", "right", "top", "bottom"))
        margin = rng.uniform(5, 40) * s

        def beside(ow, oh):
            return place_beside(rng, side, keep_out, margin, ow, oh)

        for c in (ctx, sctx):
            c.save()
        if name == "laptop":
            ow, oh = rng.uniform(300, 360) * s, rng.uniform(210, 250) * s
            x, y = beside(ow, oh)
            for c, off in ((sctx, 8 * s), (ctx, 0)):
                c.new_path()
                r = 10 * s
                c.arc(x + off + ow - r, y + off + r, r, -math.pi / 2, 0)
                c.arc(x + off + ow - r, y + off + oh - r, r, 0, math.pi / 2)
                c.arc(x + off + r, y + off + oh - r, r, math.pi / 2, math.pi)
                c.arc(x + off + r, y + off + r, r, math.pi, 1.5 * math.pi)
                c.close_path()
            g = rng.uniform(0.15, 0.75)
            ctx.set_source_rgb(g, g, g * 1.02)
            ctx.fill()
            sctx.set_source_rgba(0, 0, 0, 0.6)
            sctx.fill()
            key = 15 * s
            ctx.set_source_rgb(g * 0.6, g * 0.6, g * 0.6)
            for j in range(5):
                for i in range(13):
                    ctx.rectangle(x + 25 * s + i * (key + 3 * s), y + 25 * s + j * (key + 3 * s), key, key)
            ctx.fill()
            ctx.rectangle(x + ow / 2 - 50 * s, y + oh - 85 * s, 100 * s, 65 * s)
            ctx.set_source_rgb(g * 0.85, g * 0.85, g * 0.85)
            ctx.fill()
        elif name == "mouse":
            ow, oh = 62 * s, 110 * s
            x, y = beside(ow, oh)
            for c, off in ((sctx, 6 * s), (ctx, 0)):
                c.save()
                c.translate(x + ow / 2 + off, y + oh / 2 + off)
                c.rotate(rng.uniform(-0.5, 0.5))
                c.scale(ow / 2, oh / 2)
                c.arc(0, 0, 1, 0, 2 * math.pi)
                c.restore()
            g = rng.choice((0.1, 0.2, 0.85, 0.92))
            pattern = cairo.RadialGradient(x + ow * 0.4, y + oh * 0.35, 2, x + ow / 2, y + oh / 2, oh / 2)
            pattern.add_color_stop_rgb(0, min(1, g + 0.2), min(1, g + 0.2), min(1, g + 0.2))
            pattern.add_color_stop_rgb(1, g * 0.7, g * 0.7, g * 0.7)
            ctx.set_source(pattern)
            ctx.fill()
            sctx.set_source_rgba(0, 0, 0, 0.55)
            sctx.fill()
        elif name == "cable":
            x, y = beside(10 * s, 10 * s)
            points = [(x, y)]
            for _ in range(4):
                x += rng.uniform(-250, 250) * s
                y += rng.uniform(-250, 250) * s
                points.append((x, y))
            g = rng.choice((0.05, 0.1, 0.9))
            width = rng.uniform(3, 6) * s
            for c, off, colour in ((sctx, 3 * s, (0, 0, 0, 0.5)), (ctx, 0, (g, g, g, 1))):
                c.new_path()
                c.move_to(points[0][0] + off, points[0][1] + off)
                for k in range(1, len(points) - 1, 2):
                    c.curve_to(points[k][0] + off, points[k][1] + off, points[k][0] + off, points[k][1] + off,
                               points[k + 1][0] + off, points[k + 1][1] + off)
                c.set_line_width(width)
                c.set_source_rgba(*colour)
                c.stroke()
        elif name == "pen":
            ow, oh = 140 * s, 9 * s
            x, y = beside(ow, oh)
            angle = rng.uniform(-1.5, 1.5)
            for c, off, colour in ((sctx, 4 * s, (0, 0, 0, 0.5)),
                                   (ctx, 0, (rng.uniform(0, 0.3), rng.uniform(0, 0.3), rng.uniform(0.2, 0.8), 1))):
                c.save()
                c.translate(x + off, y + off)
                c.rotate(angle)
                c.rectangle(0, 0, ow, oh)
                c.restore()
                c.set_source_rgba(*colour)
                c.fill()
        else:  # mug
            r = rng.uniform(40, 50) * s
            x, y = beside(2 * r, 2 * r)
            for c, off in ((sctx, 12 * s), (ctx, 0)):
                c.new_path()
                c.arc(x + r + off, y + r + off, r, 0, 2 * math.pi)
            g = rng.uniform(0.3, 0.95)
            ctx.set_source_rgb(g, g * rng.uniform(0.8, 1.0), g * rng.uniform(0.7, 1.0))
            ctx.fill_preserve()
            ctx.set_source_rgb(g * 0.4, g * 0.3, g * 0.2)
            ctx.new_path()
            ctx.arc(x + r, y + r, r * 0.8, 0, 2 * math.pi)
            ctx.fill()
            sctx.set_source_rgba(0, 0, 0, 0.5)
            sctx.fill()
        for c in (ctx, sctx):
            c.restore()
        laid.append(name)
    shade = np.ndarray((h, shadow.get_stride()), dtype=np.uint8, buffer=shadow.get_data())[:, :w]
    shade = np.asarray(Image.fromarray(shade).filter(ImageFilter.GaussianBlur(6 * s)), dtype=np.float32) / 255.0
    desk *= (1 - 0.6 * shade)[..., None]
    argb = np.ndarray((h, surface.get_stride() // 4, 4), dtype=np.uint8, buffer=surface.get_data())[:, :w]
    alpha = argb[..., 3:4].astype(np.float32) / 255.0
    rgb = argb[..., 2::-1].astype(np.float32)  # premultiplied BGRA in memory
    desk[:] = desk * (1 - alpha) + rgb
    return laid


# ---- papers -------------------------------------------------------------------------------

def text_page(rng, faces):
    """An A4 or letter page of paragraphs at 8 pixels a millimetre: RGB, its size in mm and its
    words' boxes (x0, y0, x1, y1 in mm, text)."""
    size_mm = rng.choice(((210.0, 297.0), (215.9, 279.4)))
    ppm = 8.0
    w, h = int(size_mm[0] * ppm), int(size_mm[1] * ppm)
    surface = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    ctx = cairo.Context(surface)
    layout = PangoCairo.create_layout(ctx)
    fd = Pango.FontDescription.from_string(rng.choice(faces))
    fd.set_absolute_size(rng.uniform(10, 13) * 25.4 / 72.0 * ppm * Pango.SCALE)
    layout.set_font_description(fd)
    margin = rng.uniform(18, 28) * ppm
    layout.set_width(int((w - 2 * margin) * Pango.SCALE))
    layout.set_wrap(Pango.WrapMode.WORD)
    paragraphs = []
    for _ in range(rng.randint(4, 7)):
        words = [rng.choice(receipt_pages.WORDS) for _ in range(rng.randint(25, 70))]
        words[0] = words[0].capitalize()
        paragraphs.append(" ".join(words) + ".")
    text = "\n\n".join(paragraphs)
    layout.set_text(text, -1)
    ctx.set_source_rgba(0, 0, 0, 1)
    ctx.move_to(margin, margin)
    PangoCairo.show_layout(ctx, layout)
    boxes = []
    raw = text.encode("utf-8")
    start = 0
    for k in range(len(raw) + 1):
        if k == len(raw) or raw[k:k + 1] in (b" ", b"\n"):
            if k > start:
                a = layout.index_to_pos(start)
                b = layout.index_to_pos(k - 1)
                x0 = (margin + a.x / Pango.SCALE) / ppm
                y0 = (margin + a.y / Pango.SCALE) / ppm
                x1 = (margin + (b.x + b.width) / Pango.SCALE) / ppm
                y1 = (margin + (b.y + b.height) / Pango.SCALE) / ppm
                if y0 * ppm < h - margin:
                    boxes.append((x0, y0, x1, y1, raw[start:k].decode("utf-8")))
            start = k + 1
    ink = np.ndarray((h, surface.get_stride()), dtype=np.uint8, buffer=surface.get_data())[:, :w]
    ink = ink.astype(np.float32) / 255.0
    white = rng.uniform(235, 252)
    image = white * (1 - ink) + rng.uniform(15, 50) * ink
    keep = [b for b in boxes if b[3] * ppm < h - 0.5 * margin]
    return np.repeat(image[..., None], 3, axis=2).astype(np.uint8), size_mm, keep, ppm


class Paper:
    """The paper's texture, size and height field in the desk's millimetres: origin at its first
    corner (top left as printed), u along its width, v along its length."""

    def __init__(self, rng, texture, size_mm, ppm, kind):
        self.texture = texture.astype(np.float32)
        self.width, self.length = size_mm
        self.ppm = ppm
        self.kind = kind
        self.tags = []
        self.lift = self.cross = self.crease = 0.0
        if kind == "receipt":
            if rng.random() < 0.6:
                self.lift = rng.uniform(3, 18)  # its ends rise, in mm, at the far ends
                self.tags.append("curled")
            self.cross = rng.uniform(0, 2.5)
        else:
            self.cross = rng.uniform(0, 6) if rng.random() < 0.5 else 0.0
            if self.cross:
                self.tags.append("curled")
        if rng.random() < 0.35:
            self.crease = rng.uniform(1, 4)
            self.crease_at = rng.uniform(0.3, 0.7) * self.length
            self.crease_width = rng.uniform(4, 12)
            self.tags.append("creased")

    def height(self, u, v):
        z = np.zeros_like(u)
        if self.lift:
            t = np.abs(v / self.length - 0.5) * 2  # 0 at the middle, 1 at the ends
            z += self.lift * np.clip((t - 0.4) / 0.6, 0, 1) ** 2
        if self.cross:
            z += self.cross * (np.abs(u / self.width - 0.5) * 2) ** 2
        if self.crease:
            z += self.crease * np.clip(1 - np.abs(v - self.crease_at) / self.crease_width, 0, 1)
        return z

    def sample(self, u, v):
        """The paper's colour at (u, v) mm, bilinear."""
        th, tw, _ = self.texture.shape
        x = np.clip(u * self.ppm - 0.5, 0, tw - 1.001)
        y = np.clip(v * self.ppm - 0.5, 0, th - 1.001)
        x0, y0 = x.astype(np.int32), y.astype(np.int32)
        fx, fy = (x - x0)[..., None], (y - y0)[..., None]
        t = self.texture
        top = t[y0, x0] * (1 - fx) + t[y0, x0 + 1] * fx
        bottom = t[y0 + 1, x0] * (1 - fx) + t[y0 + 1, x0 + 1] * fx
        return top * (1 - fy) + bottom * fy


def prefiltered(texture, ppm, wanted_ppm):
    """The texture made no finer than the photo shows it (against aliasing)."""
    if wanted_ppm >= ppm:
        return texture, ppm
    img = Image.fromarray(texture)
    scale = wanted_ppm / ppm
    small = img.resize((max(2, int(img.width * scale)), max(2, int(img.height * scale))), Image.BOX)
    return np.asarray(small), ppm * small.width / img.width


# ---- camera and rendering -----------------------------------------------------------------

def rotation(yaw, pitch, roll):
    """World to camera: the camera looks down (-z), turned by yaw about z, tilted by pitch, rolled."""
    cz, sz = math.cos(yaw), math.sin(yaw)
    cx, sx = math.cos(pitch), math.sin(pitch)
    cr, sr = math.cos(roll), math.sin(roll)
    # Image x and y follow the desk's x and y seen from above (the paper unmirrored).
    down = np.array([[1, 0, 0], [0, 1, 0], [0, 0, -1]], dtype=np.float64)
    rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    rr = np.array([[cr, -sr, 0], [sr, cr, 0], [0, 0, 1]])
    return rr @ rx @ down @ rz.T


class Camera:
    def __init__(self, width, height, hfov_degrees, centre, rot, yaw=0.0):
        self.yaw = yaw
        self.width, self.height = width, height
        # The field of view along the frame's longer side, as a phone's is given.
        self.f = 0.5 * max(width, height) / math.tan(math.radians(hfov_degrees) / 2)
        self.centre = np.asarray(centre, dtype=np.float64)
        self.rot = rot

    def project(self, points):
        p = (points - self.centre) @ self.rot.T
        return np.stack([self.width / 2 + self.f * p[:, 0] / p[:, 2], self.height / 2 + self.f * p[:, 1] / p[:, 2]],
                        axis=1)

    def rays(self, rows):
        ys, xs = np.meshgrid(rows.astype(np.float64), np.arange(self.width, dtype=np.float64), indexing="ij")
        d = np.stack([(xs + 0.5 - self.width / 2) / self.f, (ys + 0.5 - self.height / 2) / self.f,
                      np.ones_like(xs)], axis=-1)
        return d @ self.rot  # camera to world


def place_camera(width, height, hfov, yaw, pitch, roll, look_at, z):
    """A camera at height z whose axis, tilted, meets the desk at `look_at`."""
    rot = rotation(yaw, pitch, roll)
    axis = rot.T @ np.array([0.0, 0.0, 1.0])
    centre = look_at - axis * (z / -axis[2])
    return Camera(width, height, hfov, centre, rot, yaw)


def camera_yaw(camera):
    return camera.yaw


def render(camera, desk, paper, placement, light, rng):
    """The photo (float RGB) by rays through every pixel: the paper where a ray meets it, the
    desk elsewhere."""
    ox, oy, angle = placement
    ca, sa = math.cos(angle), math.sin(angle)
    dh, dw, _ = desk.shape
    out = np.empty((camera.height, camera.width, 3), dtype=np.float32)
    lx, ly, lz = light
    for r0 in range(0, camera.height, BAND_ROWS):
        rows = np.arange(r0, min(camera.height, r0 + BAND_ROWS))
        d = camera.rays(rows)
        cx, cy, cz = camera.centre
        t = -cz / d[..., 2]
        px, py = cx + t * d[..., 0], cy + t * d[..., 1]
        # Desk coordinates into the paper's (u, v), then the ray met again at the paper's height.
        # The height field is carried on beyond the paper's edges (its edge's height), so that a
        # lifted edge overhanging its footprint is met too.
        for _ in range(6):
            u = ca * (px - ox) + sa * (py - oy)
            v = -sa * (px - ox) + ca * (py - oy)
            z = paper.height(np.clip(u, 0, paper.width), np.clip(v, 0, paper.length))
            t = (z - cz) / d[..., 2]
            px, py = cx + t * d[..., 0], cy + t * d[..., 1]
        u = ca * (px - ox) + sa * (py - oy)
        v = -sa * (px - ox) + ca * (py - oy)
        on = (u >= 0) & (u <= paper.width) & (v >= 0) & (v <= paper.length)
        # The desk under the ray (on the plane z = 0).
        t0 = -cz / d[..., 2]
        qx = np.clip((cx + t0 * d[..., 0]) * DESK_PX_PER_MM + dw / 2, 0, dw - 1).astype(np.int32)
        qy = np.clip((cy + t0 * d[..., 1]) * DESK_PX_PER_MM + dh / 2, 0, dh - 1).astype(np.int32)
        colour = desk[qy, qx]
        if on.any():
            uu, vv = u[on], v[on]
            e = 0.5
            gu = (paper.height(uu + e, vv) - paper.height(uu - e, vv)) / (2 * e)
            gv = (paper.height(uu, vv + e) - paper.height(uu, vv - e)) / (2 * e)
            # The normal in desk axes: the paper's slope turned by its angle.
            nx, ny = -(ca * gu - sa * gv), -(sa * gu + ca * gv)
            norm = np.sqrt(nx * nx + ny * ny + 1)
            shade = 0.72 + 0.35 * np.clip((nx * lx + ny * ly + lz) / norm, 0, 1)
            colour[on] = paper.sample(uu, vv) * shade[:, None]
        out[r0:r0 + len(rows)] = colour
    return out


def paper_shadow(desk, paper, placement, light):
    """The paper's soft shadow cast on the desk by the lamp (darker under its lifted parts)."""
    dh, dw, _ = desk.shape
    ox, oy, angle = placement
    s = DESK_PX_PER_MM
    surface = cairo.ImageSurface(cairo.FORMAT_A8, dw, dh)
    ctx = cairo.Context(surface)
    ctx.translate(dw / 2 + ox * s, dh / 2 + oy * s)
    ctx.rotate(angle)
    reach = 4 + 0.8 * (paper.lift + paper.cross)
    ctx.translate(-light[0] * reach * s, -light[1] * reach * s)
    ctx.rectangle(0, 0, paper.width * s, paper.length * s)
    ctx.set_source_rgba(0, 0, 0, 0.5)
    ctx.fill()
    mask = np.ndarray((dh, surface.get_stride()), dtype=np.uint8, buffer=surface.get_data())[:, :dw]
    mask = np.asarray(Image.fromarray(mask).filter(ImageFilter.GaussianBlur((3 + reach) * s)),
                      dtype=np.float32) / 255.0
    desk *= (1 - mask)[..., None]


def finish(image, rng, seed):
    """Lens, light and sensor: vignetting, a hand's soft shadow, blur, noise; JPEG bytes."""
    h, w, _ = image.shape
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    r2 = ((xx - w / 2) ** 2 + (yy - h / 2) ** 2) / ((w / 2) ** 2 + (h / 2) ** 2)
    light = 1 - rng.uniform(0.1, 0.35) * r2
    gx, gy = rng.uniform(-0.15, 0.15), rng.uniform(-0.15, 0.15)
    light *= 1 + gx * (xx / w - 0.5) * 2 + gy * (yy / h - 0.5) * 2
    if rng.random() < 0.4:
        cx, cy, radius = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0.2, 0.5) * w
        light *= 1 - rng.uniform(0.1, 0.3) * np.clip(1 - np.hypot(xx - cx, yy - cy) / radius, 0, 1) ** 0.5
    image = image * light[..., None]
    del xx, yy, r2, light
    picture = Image.fromarray(np.clip(image, 0, 255).astype(np.uint8))
    picture = picture.filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 1.4) * w / 3840 * 2))
    noise = np.random.default_rng(seed).normal(0, rng.uniform(1.5, 4.5), (h, w, 1)).astype(np.float32)
    a = np.clip(np.asarray(picture, dtype=np.float32) + noise, 0, 255).astype(np.uint8)
    out = io.BytesIO()
    Image.fromarray(a).save(out, "JPEG", quality=rng.choice((78, 85, 90, 94)), dpi=(72, 72))
    return out.getvalue()


def lie_tags(corners):
    """How the paper lies in the photo, told by its top side (corners 0 to 1 in the photo)."""
    top = corners[1] - corners[0]
    if abs(top[1]) > abs(top[0]):
        return ["sideways"]
    return ["upside down"] if top[0] < 0 else []

def make_photo(seed, kind, out_dir, part, shares=None):
    global SHARES
    if shares:
        SHARES = shares
    rng = random.Random(seed * 104729 + {"receipt": 1, "page": 2, "fill": 3}[kind])
    width, height = rng.choice(((3840, 2160), (3840, 2160), (1920, 1080)))
    # Receipts and pages are mostly photographed with the phone upright (the paper the right way
    # up or upside down in the frame), now and then across (the paper sideways).
    if rng.random() < 0.7:
        width, height = height, width
    tags = []
    truth_words = None
    if kind == "receipt":
        faces = receipt_pages.TUNE_FACES if part == "tune" else receipt_pages.CHECK_FACES
        strip, _, looks, width_mm = receipt_pages.render_receipt(seed + 50000, faces)
        texture, ppm = strip, receipt_pages.MM
        size_mm = (width_mm, strip.shape[0] / ppm)
        tags += looks
    else:
        texture, size_mm, boxes, ppm = text_page(rng, PAGE_FACES)
    paper = Paper(rng, texture, size_mm, ppm, kind)
    tags += paper.tags
    desk_kind = rng.choice(("wood", "laminate", "fabric", "paper-grey", "paper-grey"))
    tags.append("desk:" + desk_kind)
    paper_grey = float(np.median(texture[::8, ::8]))
    desk = desk_texture(np.random.default_rng(seed), desk_kind, paper_grey)
    angle = rng.uniform(-math.pi, math.pi)
    # The paper's first corner placed so that its middle lies at the desk's origin.
    cu, cv = size_mm[0] / 2, size_mm[1] / 2
    ca, sa = math.cos(angle), math.sin(angle)
    ox, oy = -(ca * cu - sa * cv), -(sa * cu + ca * cv)
    placement = (ox, oy, angle)
    light = (rng.uniform(-0.5, 0.5), rng.uniform(-0.5, 0.5), 1.0)
    corners_mm = np.array([[0, 0], [size_mm[0], 0], [size_mm[0], size_mm[1]], [0, size_mm[1]]])
    world = np.array([[ox + ca * u - sa * v, oy + sa * u + ca * v, 0.0] for u, v in corners_mm])
    extent = np.abs(world[:, :2]).max(axis=0)
    s = DESK_PX_PER_MM
    keep_out = (DESK_SIZE_MM[0] / 2 * s - extent[0] * s, DESK_SIZE_MM[1] / 2 * s - extent[1] * s,
                DESK_SIZE_MM[0] / 2 * s + extent[0] * s, DESK_SIZE_MM[1] / 2 * s + extent[1] * s)
    paper_shadow(desk, paper, placement, light)
    laid = draw_objects(rng, desk, keep_out, rng.choice((0, 1, 2, 3, 3)))
    tags += laid
    hfov = rng.uniform(58, 70)
    pitch = math.radians(rng.uniform(0, 22))
    roll = math.radians(rng.uniform(-4, 4))
    # The photo is framed about the paper: its longer side along the frame's longer side, the
    # right way up or (now and then) upside down, a little askew; the camera as high as makes the
    # paper's outline a share of the frame (more than all of it for a page filling the frame).
    share = rng.uniform(1.05, 1.5) if kind == "fill" else rng.uniform(*SHARES)
    flipped = rng.random() < 0.3
    askew = rng.uniform(-0.3, 0.3)
    look_at = np.array([rng.uniform(-0.06, 0.06) * size_mm[0], rng.uniform(-0.06, 0.06) * size_mm[1], 0.0])
    if kind == "fill":
        look_at[:2] += np.array([rng.uniform(-0.25, 0.25) * size_mm[0], rng.uniform(-0.25, 0.25) * size_mm[1]])
    # (the offset is in the paper's axes; the paper's middle is the desk's origin)
    look_at[:2] = [ca * look_at[0] - sa * look_at[1], sa * look_at[0] + ca * look_at[1]]
    camera = None
    for k in range(4):
        yaw = angle + k * math.pi / 2 + askew
        trial = place_camera(width, height, hfov, yaw, pitch, roll, look_at, 1000.0)
        p = trial.project(world)
        top = p[1] - p[0]   # the printed top edge, as the photo shows it
        left = p[3] - p[0]  # the printed left edge
        along_frame = abs(left[0]) if width > height else abs(left[1])
        across_frame = abs(left[1]) if width > height else abs(left[0])
        longer_along = (np.hypot(*left) >= np.hypot(*top)) == (along_frame >= across_frame)
        if longer_along and (top[0] < 0) == flipped and abs(top[0]) >= abs(top[1]) * 0.3:
            camera = trial
            break
        if longer_along and camera is None:
            camera = trial
    z = 1000.0
    for attempt in range(10):
        for _ in range(3):
            camera = place_camera(width, height, hfov, camera_yaw(camera), pitch, roll, look_at, z)
            p = camera.project(world)
            extent = max((p[:, 0].max() - p[:, 0].min()) / width, (p[:, 1].max() - p[:, 1].min()) / height)
            z *= extent / share
        camera = place_camera(width, height, hfov, camera_yaw(camera), pitch, roll, look_at, z)
        p = camera.project(world)
        inside = ((p[:, 0] > 0.01 * width) & (p[:, 0] < 0.99 * width) & (p[:, 1] > 0.01 * height) &
                  (p[:, 1] < 0.99 * height)).all()
        if kind == "fill" or inside:
            break
        share *= 0.85
    f = camera.f
    # Texture no finer than the photo shows it.
    mm_per_px = z / f
    paper.texture, paper.ppm = prefiltered(texture, ppm, 1.5 / mm_per_px)
    paper.texture = paper.texture.astype(np.float32)
    image = render(camera, desk, paper, placement, (light[0], light[1], light[2]), rng)
    corners3 = world.copy()
    corners3[:, 2] = paper.height(corners_mm[:, 0], corners_mm[:, 1])
    corners = camera.project(corners3)
    tags += lie_tags(corners)
    data = finish(image, rng, seed)
    name = "%s-%s-%04d" % (part, kind, seed)
    with open(os.path.join(out_dir, name + ".jpg"), "wb") as fh:
        fh.write(data)
    truth = ""
    if kind != "receipt":
        words = []
        for x0, y0, x1, y1, text in boxes:
            pts = np.array([[ox + ca * u - sa * v, oy + sa * u + ca * v, float(paper.height(np.array([u]),
                                                                                           np.array([v]))[0])]
                            for u, v in ((x0, y0), (x1, y0), (x1, y1), (x0, y1))])
            p = camera.project(pts)
            if (p[:, 0] >= 0.01 * width).all() and (p[:, 0] <= 0.99 * width).all() and \
                    (p[:, 1] >= 0.01 * height).all() and (p[:, 1] <= 0.99 * height).all():
                words.append(text)
        truth = name + ".txt"
        with open(os.path.join(out_dir, truth), "w", encoding="utf-8") as fh:
            fh.write(" ".join(words) + "\n")
        truth_words = len(words)
    inside = ((corners[:, 0] >= 0) & (corners[:, 0] < width) & (corners[:, 1] >= 0) & (corners[:, 1] < height)).all()
    if not inside:
        tags.append("runs off")
    if kind == "fill" and truth_words is not None:
        tags.append("words:%d" % truth_words)
    return (name + ".jpg", part, kind, width, height, " ".join("%.1f" % v for v in corners.ravel()),
            ",".join(tags), truth)


def read_with_both(folder, rows, commands, procs, keep=""):
    """Each row's photo read by the (who, command) pairs commands(picture) gives, one thread each,
    `procs` photos at a time, matched against its truth: {"row": row, who: (matched, truth words,
    read words, seconds, status)}. Each reading is written into `keep` where given."""
    import ocr_compare
    env = dict(os.environ, OMP_THREAD_LIMIT="1")

    def one(r):
        picture = os.path.join(folder, r["photo"])
        with open(os.path.join(folder, r["truth"]), encoding="utf-8") as f:
            truth = " ".join(f.read().split())
        out = {"row": r}
        for who, command in commands(picture):
            result, seconds = ocr_compare.run(command, env=env, timeout=900)
            text = result.stdout.decode("utf-8", "replace")
            if keep:
                with open(os.path.join(keep, "%s.%s.txt" % (r["photo"], who)), "w", encoding="utf-8") as fh:
                    fh.write(text)
            out[who] = ocr_compare.matched_words(truth, " ".join(text.split())) + (seconds, result.returncode)
        return out

    if keep:
        os.makedirs(keep, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, procs)) as pool:
        return list(pool.map(one, rows))


def print_f1_table(results, groups_of, peer_title):
    """The word F1 of ours and the peer over each group groups_of(row) names, as a Markdown table."""
    import ocr_compare
    groups = {}
    for res in results:
        for g in groups_of(res["row"]):
            s = groups.setdefault(g, {"n": 0, "ours": [0, 0, 0, 0.0, 0], "peer": [0, 0, 0, 0.0, 0]})
            s["n"] += 1
            for who in ("ours", "peer"):
                m, t, rd, sec, status = res[who]
                acc = s[who]
                acc[0] += m
                acc[1] += t
                acc[2] += rd
                acc[3] += sec
                acc[4] += status != 0
    f1 = ocr_compare.word_f1
    print("| group | photos | word F1 ours | word F1 %s | failed ours | failed peer | s/photo ours "
          "| s/photo peer |" % peer_title)
    print("|---|---|---|---|---|---|---|---|")
    for g in sorted(groups):
        s = groups[g]
        o, q = s["ours"], s["peer"]
        print("| %s | %d | %.1f %% | %.1f %% | %d | %d | %.2f | %.2f |" % (
            g, s["n"], 100 * f1(o[0], o[1], o[2]), 100 * f1(q[0], q[1], q[2]), o[4], q[4], o[3] / s["n"],
            q[3] / s["n"]))


def read_photos(a):
    import csv
    with open(os.path.join(a.dir, "photos.tsv"), encoding="utf-8") as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if r["truth"]]
    results = read_with_both(a.dir, rows, lambda picture: (("ours", [a.qune, "--find-page", picture]),
                                                            ("peer", [a.peer, picture, "eng"])), a.procs)
    print_f1_table(results, lambda r: (r["part"] + "/" + r["kind"], r["part"] + "/all"), "OpenCV + Tesseract")


def make_photos(make, jobs, out, procs):
    """Each job's photo by make(*job) in `procs` processes, and out/photos.tsv listing them."""
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, procs)) as pool:
        rows = list(pool.map(make, *zip(*jobs)))
    with open(os.path.join(out, "photos.tsv"), "w", encoding="utf-8") as f:
        f.write("photo\tpart\tkind\twidth\theight\tcorners\ttags\ttruth\n")
        for r in rows:
            f.write("\t".join(str(v) for v in r) + "\n")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "read":
        r = argparse.ArgumentParser()
        r.add_argument("verb")
        r.add_argument("dir")
        r.add_argument("--qune", required=True)
        r.add_argument("--peer", required=True)
        r.add_argument("--procs", type=int, default=4)
        read_photos(r.parse_args())
        return
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--count", type=int, default=40, help="photos of each kind in each part")
    p.add_argument("--parts", default="tune,check", help="NAME or NAME:SEED_BASE, comma separated")
    p.add_argument("--kinds", default="receipt,page,fill")
    p.add_argument("--procs", type=int, default=4)
    p.add_argument("--share", default="", help="LO,HI: the paper's outline over the frame's longer side")
    a = p.parse_args()
    shares = tuple(float(v) for v in a.share.split(",")) if a.share else None
    os.makedirs(a.out, exist_ok=True)
    jobs = []
    for part in a.parts.split(","):
        part, _, given = part.partition(":")
        base = int(given) if given else 0 if part == "tune" else CHECK_SEED_BASE
        for kind in a.kinds.split(","):
            count = a.count if kind == "receipt" else max(1, a.count // 4)
            jobs += [(base + k, kind, a.out, part, shares) for k in range(1, count + 1)]
    make_photos(make_photo, jobs, a.out, a.procs)


if __name__ == "__main__":
    main()
