#!/usr/bin/python3
"""Phone photographs of receipts on desks, made another way than desk_photos.py: the receipt is
drawn here with Cairo and Pango, bent as paper bends (its lifted end rolled on a cylinder, the
length along the paper kept), cut into thin flat strips each warped into the photo by its own
perspective map (PIL), over a desk of noise fields (granite, concrete, cork, dark wood, a green
cutting mat with its grid, a white desk) seen through the same camera; the camera is a pinhole
aimed at the paper from any side with barrel or pincushion lens distortion; lamps of warm or
cool light, a glossy sheen on the paper, a phone's shadow, a sticky note, a phone, coins or a
cable beside it; signal-dependent noise, a little shake, JPEG. Every photo lists the paper's
true corners (its four corners through the camera and the lens).

usage: desk_photos_strips.py OUT [--count N] [--parts NAME:BASE,...] [--share LO,HI] [--procs N]

OUT/photos.tsv has desk_photos.py's columns (photo, part, kind, width, height, corners, tags,
truth), so desk_photos_bench reads it. The seeds of a part NAME:BASE are BASE+1..BASE+N.
"""
import argparse
import io
import math
import os
import random
import sys

import cairo
import gi
import numpy as np
from PIL import Image, ImageDraw, ImageFilter

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desk_photos  # noqa: E402

PX_PER_MM = 8.0          # the receipt's drawing
DESK_PX_PER_MM = 1.2     # the desk's texture
DESK_MM = 3000.0         # the desk's side, the paper in its middle
STRIPS = 48              # flat strips along the receipt's length
FACES = ("DejaVu Sans Mono", "Liberation Mono", "DejaVu Sans Condensed", "Liberation Sans Narrow", "FreeMono")
ITEMS = ("COFFEE", "TEA", "BREAD", "MILK 1L", "EGGS 12", "RICE 5KG", "SOAP", "PAPER TOWEL", "APPLES",
         "BANANAS", "CHEESE", "WATER 6X", "BATTERY AA", "PEN BLUE", "NOTEBOOK", "SUGAR", "FLOUR", "OIL 2L")
SHOPS = ("CORNER STORE", "CITY MART", "GREEN GROCER", "STATION KIOSK", "BOOK & PAPER", "HARBOUR CAFE")


# ---- the receipt ---------------------------------------------------------------------------

def draw_receipt(rng):
    """A receipt strip, grey levels (uint8), and its size in mm."""
    width_mm = rng.choice((57.0, 58.0, 76.0, 80.0))
    face = rng.choice(FACES)
    size_pt = rng.uniform(7.5, 10)
    lines = [("centre", rng.choice(SHOPS), True), ("centre", "%d %s ROAD" % (rng.randint(1, 300),
                                                                         rng.choice(("MILL", "HIGH", "PARK"))), False)]
    lines.append(("centre", "%02d.%02d.20%02d  %02d:%02d" % (rng.randint(1, 28), rng.randint(1, 12),
                                                             rng.randint(15, 25), rng.randint(7, 21),
                                                             rng.randint(0, 59)), False))
    lines.append(("rule", "", False))
    total = 0.0
    for _ in range(rng.randint(3, 22)):
        price = rng.uniform(0.5, 40)
        total += price
        lines.append(("item", rng.choice(ITEMS) + "\t%.2f" % price, False))
    lines += [("rule", "", False), ("item", "TOTAL\t%.2f" % total, True), ("item", "CARD\t%.2f" % total, False),
              ("centre", "THANK YOU", False)]
    if rng.random() < 0.5:
        lines.append(("barcode", "", False))
    line_mm = size_pt * 25.4 / 72 * 1.35
    length_mm = 12 + line_mm * len(lines) + rng.uniform(8, 30) + (12 if lines[-1][0] == "barcode" else 0)
    w, h = int(width_mm * PX_PER_MM), int(length_mm * PX_PER_MM)
    surface = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    ctx = cairo.Context(surface)
    layout = PangoCairo.create_layout(ctx)
    margin = rng.uniform(3, 6) * PX_PER_MM
    y = 8 * PX_PER_MM
    for kind, text, bold in lines:
        fd = Pango.FontDescription.from_string(face + (" Bold" if bold else ""))
        fd.set_absolute_size(size_pt * 25.4 / 72 * PX_PER_MM * Pango.SCALE)
        layout.set_font_description(fd)
        if kind == "rule":
            ctx.set_line_width(0.25 * PX_PER_MM)
            ctx.set_dash([1.2 * PX_PER_MM, 0.8 * PX_PER_MM])
            ctx.move_to(margin, y + line_mm * PX_PER_MM / 2)
            ctx.line_to(w - margin, y + line_mm * PX_PER_MM / 2)
            ctx.stroke()
        elif kind == "barcode":
            x = margin + 4 * PX_PER_MM
            while x < w - margin - 4 * PX_PER_MM:
                bar = rng.choice((1, 1, 2, 3)) * 0.3 * PX_PER_MM
                ctx.rectangle(x, y, bar, 10 * PX_PER_MM)
                x += bar + rng.choice((1, 2)) * 0.3 * PX_PER_MM
            ctx.fill()
            y += 12 * PX_PER_MM
        else:
            left, _, right = text.partition("\t")
            for part, align in ((left, "left"), (right, "right")):
                if not part:
                    continue
                layout.set_text(part, -1)
                tw = layout.get_pixel_size()[0]
                x = margin if align == "left" else w - margin - tw
                if kind == "centre":
                    x = (w - tw) / 2
                ctx.move_to(x, y)
                PangoCairo.show_layout(ctx, layout)
        y += line_mm * PX_PER_MM
    ink = np.ndarray((h, surface.get_stride()), dtype=np.uint8, buffer=surface.get_data())[:, :w]
    ink = ink.astype(np.float32) / 255.0
    grey = rng.uniform(0.25, 0.55) if rng.random() < 0.3 else rng.uniform(0.05, 0.2)  # faded or dark print
    paper = np.full((h, w), 1.0, dtype=np.float32)
    image = paper * (1 - ink * (1 - grey))
    return np.clip(image * 255, 0, 255).astype(np.uint8), (width_mm, h / PX_PER_MM)


# ---- the desk ------------------------------------------------------------------------------

def value_noise(rng, size, cells):
    grid = (rng.random((cells, cells)) * 255).astype(np.uint8)
    return np.asarray(Image.fromarray(grid).resize((size, size), Image.BICUBIC), dtype=np.float32) / 255.0


def fractal(rng, size, octaves=5, base=4):
    total, weight = np.zeros((size, size), np.float32), 0.0
    for k in range(octaves):
        a = 0.55 ** k
        total += a * value_noise(rng, size, base * 2 ** k)
        weight += a
    return total / weight


def desk_texture(rng, kind, paper_white):
    n = int(DESK_MM * DESK_PX_PER_MM)
    f = fractal(rng, n)
    if kind == "granite":
        speck = rng.random((n, n)).astype(np.float32)
        tone = 90 + 60 * f + np.where(speck > 0.93, 60, 0) - np.where(speck < 0.05, 40, 0)
        rgb = np.stack([tone, tone * 0.97, tone * 0.95], -1)
    elif kind == "concrete":
        tone = rng.uniform(120, 170) + 40 * (f - 0.5) + 6 * rng.standard_normal((n, n))
        rgb = np.stack([tone, tone, tone * 1.02], -1)
    elif kind == "cork":
        speck = fractal(rng, n, 3, 64)
        tone = 150 + 50 * (speck - 0.5) + 25 * (f - 0.5)
        rgb = np.stack([tone, tone * 0.75, tone * 0.5], -1)
    elif kind == "dark-wood":
        yy, xx = np.mgrid[0:n, 0:n].astype(np.float32)
        cx, cy = rng.uniform(-3, -1) * n, rng.uniform(0, 1) * n
        rings = np.sin(np.hypot(xx - cx, yy - cy) * rng.uniform(0.04, 0.09) + 8 * f)
        tone = 70 + 20 * rings + 25 * f
        rgb = np.stack([tone, tone * 0.7, tone * 0.5], -1)
    elif kind == "mat":
        tone = 0.9 + 0.1 * f
        rgb = np.stack([40 * tone, 110 * tone, 70 * tone], -1)
        step = int(10 * DESK_PX_PER_MM)
        rgb[::step, :, :] = (150, 200, 160)
        rgb[:, ::step, :] = (150, 200, 160)
    else:  # white desk, a little darker than the paper
        g = paper_white * rng.uniform(0.82, 0.95)
        tone = g + 8 * (f - 0.5)
        rgb = np.stack([tone, tone, tone * rng.uniform(0.98, 1.02)], -1)
    return np.clip(rgb, 0, 255).astype(np.uint8)


# ---- the camera ----------------------------------------------------------------------------

class Camera:
    """A pinhole at `eye` looking at `target`, `up` roughly the frame's up; lens distortion
    k1, k2 on radii in units of the focal length."""

    def __init__(self, width, height, hfov, eye, target, up, k1, k2):
        self.width, self.height = width, height
        self.f = 0.5 * max(width, height) / math.tan(math.radians(hfov) / 2)
        self.eye = np.asarray(eye, float)
        z = np.asarray(target, float) - self.eye
        z /= np.linalg.norm(z)
        x = np.cross(z, up)
        x /= np.linalg.norm(x)
        y = np.cross(z, x)
        self.rot = np.stack([x, y, z])
        self.k1, self.k2 = k1, k2

    def project_ideal(self, points):
        p = (np.asarray(points, float) - self.eye) @ self.rot.T
        return np.stack([self.width / 2 + self.f * p[:, 0] / p[:, 2], self.height / 2 + self.f * p[:, 1] / p[:, 2]], 1)

    def distort(self, ideal):
        """Where the lens puts ideal image points: the inverse of `undistorted`, by iteration."""
        c = np.array([self.width / 2, self.height / 2])
        d = (ideal - c) / self.f
        out = d.copy()
        for _ in range(30):
            r2 = (out ** 2).sum(1, keepdims=True)
            out = d / (1 + self.k1 * r2 + self.k2 * r2 * r2)
        return c + out * self.f

    def project(self, points):
        return self.distort(self.project_ideal(points))


def homography(src, dst):
    """The 3x3 map taking the four points src to dst."""
    a = []
    for (x, y), (u, v) in zip(src, dst):
        a.append([x, y, 1, 0, 0, 0, -u * x, -u * y, -u])
        a.append([0, 0, 0, x, y, 1, -v * x, -v * y, -v])
    _, _, vt = np.linalg.svd(np.asarray(a, float))
    return vt[-1].reshape(3, 3) / vt[-1][-1]


def warp_into(canvas, texture, tex_quad, img_quad, mask_canvas=None, shade=1.0):
    """Paints the texture's quad tex_quad (pixels) onto canvas where img_quad lies (a PIL RGB
    image, the paint multiplied by shade)."""
    x0, y0 = np.floor(img_quad.min(0)).astype(int) - 1
    x1, y1 = np.ceil(img_quad.max(0)).astype(int) + 1
    x0, y0 = max(x0, 0), max(y0, 0)
    x1, y1 = min(x1, canvas.width), min(y1, canvas.height)
    if x1 <= x0 or y1 <= y0:
        return
    h = homography(img_quad - [x0, y0], tex_quad)  # output pixel to texture pixel
    patch = texture.transform((x1 - x0, y1 - y0), Image.PERSPECTIVE, tuple(h.ravel()[:8]), Image.BILINEAR)
    if shade != 1.0:
        patch = Image.fromarray(np.clip(np.asarray(patch, np.float32) * shade, 0, 255).astype(np.uint8))
    mask = Image.new("L", patch.size, 0)
    ImageDraw.Draw(mask).polygon([tuple(p) for p in (img_quad - [x0, y0])], fill=255)
    canvas.paste(patch, (x0, y0), mask)
    if mask_canvas is not None:
        mask_canvas.paste(255, (x0, y0), mask)


# ---- the photo -----------------------------------------------------------------------------

def bent_paper(rng, size_mm):
    """The paper's surface: for each strip edge along its length (s, mm) the point (along, up) in
    the paper's plane, its lifted end rolled on a cylinder; and the tags."""
    length = size_mm[1]
    tags = []
    s = np.linspace(0, length, STRIPS + 1)
    along, up = s.copy(), np.zeros_like(s)
    for end in ((0, 1) if rng.random() < 0.35 else (rng.choice((0, 1)),)):
        if rng.random() < 0.35:
            continue
        radius = rng.uniform(25, 90)
        start = rng.uniform(0.55, 0.8) * length
        tags.append("curled")
        ds = (s if end == 1 else length - s) - start
        theta = np.clip(ds, 0, None) / radius
        flat = np.minimum(ds, 0) + start
        pos = flat + radius * np.sin(theta)
        lift = radius * (1 - np.cos(theta))
        if end == 1:
            along = np.where(ds > 0, pos, along)
        else:
            along = np.where(ds > 0, length - pos, along)
        up = np.maximum(up, np.where(ds > 0, lift, 0))
    return s, along, up, tags


def make_photo(seed, out_dir, part, shares):
    rng = random.Random(seed * 7919 + 17)
    nrng = np.random.default_rng(seed + 777)
    width, height = rng.choice(((3840, 2160), (1920, 1080), (1920, 1080)))
    if rng.random() < 0.65:
        width, height = height, width
    strip, size_mm = draw_receipt(rng)
    tint = np.array(rng.choice(((1.0, 1.0, 1.0), (1.0, 0.98, 0.93), (0.96, 0.98, 1.0))))
    white = rng.uniform(225, 250)
    texture = Image.fromarray(np.clip(strip[..., None] * (white / 255.0) * tint, 0, 255).astype(np.uint8))
    desk_kind = rng.choice(("granite", "concrete", "cork", "dark-wood", "mat", "white", "white"))
    tags = ["desk:" + desk_kind]
    desk = desk_texture(nrng, desk_kind, white)
    # The paper on the desk: its middle at the desk's origin, turned any way.
    angle = rng.uniform(-math.pi, math.pi)
    ca, sa = math.cos(angle), math.sin(angle)
    s, along, up, curl_tags = bent_paper(rng, size_mm)
    tags += curl_tags
    w_mm = size_mm[0]

    def world(u, a, z):
        # (The paper's length runs toward the desk's -y: seen from above, the print unmirrored.)
        x, y = u - w_mm / 2, size_mm[1] / 2 - a
        return np.stack([ca * x - sa * y, sa * x + ca * y, z], -1)

    corners3 = np.array([world(0, along[0], up[0]), world(w_mm, along[0], up[0]), world(w_mm, along[-1], up[-1]),
                         world(0, along[-1], up[-1])])
    # The camera: above the paper, tilted toward it from any side; the frame's up along the
    # paper's length (either way) or across it, a little askew.
    hfov = rng.uniform(55, 75)
    tilt = math.radians(rng.uniform(0, 28))
    azimuth = rng.uniform(-math.pi, math.pi)
    # The receipt's length along the frame's longer side, now and then upside down or across.
    turn = angle + (math.pi / 2 if height > width else 0.0)
    turn += math.pi if rng.random() < 0.3 else 0.0
    turn += math.pi / 2 if rng.random() < 0.15 else 0.0
    turn += rng.uniform(-0.25, 0.25)
    target = np.array([rng.uniform(-20, 20), rng.uniform(-20, 20), 0.0])
    share = rng.uniform(*shares)
    k1 = rng.uniform(-0.12, 0.06)
    k2 = rng.uniform(-0.02, 0.02)
    up_dir = np.array([math.cos(turn), math.sin(turn), 0.0])
    distance = 600.0

    def placed(d):
        eye = target + d * np.array([math.sin(tilt) * math.cos(azimuth), math.sin(tilt) * math.sin(azimuth),
                                     math.cos(tilt)])
        camera = Camera(width, height, hfov, eye, target, up_dir, k1, k2)
        p = camera.project(corners3)
        extent = max((p[:, 0].max() - p[:, 0].min()) / width, (p[:, 1].max() - p[:, 1].min()) / height)
        inside = ((p[:, 0] > 0.02 * width) & (p[:, 0] < 0.98 * width) & (p[:, 1] > 0.02 * height) &
                  (p[:, 1] < 0.98 * height)).all()
        return camera, extent, inside

    for _ in range(6):
        camera, extent, inside = placed(distance)
        distance *= extent / share
    for _ in range(20):
        camera, extent, inside = placed(distance)
        if inside:
            break
        distance *= 1.08
    # The desk through the camera (its plane's map), then its objects and the paper's shadow.
    # (The plane's map from a square about the paper, all in front of the camera; the horizon is
    # never in the frame.)
    n = desk.shape[0]
    near = 200.0
    square = np.array([[-near, -near, 0], [near, -near, 0], [near, near, 0], [-near, near, 0]])
    on_desk = (square[:, :2] + DESK_MM / 2) * DESK_PX_PER_MM
    h = homography(camera.project_ideal(square), on_desk)
    canvas = Image.fromarray(desk).transform((width, height), Image.PERSPECTIVE, tuple(h.ravel()[:8]),
                                             Image.BILINEAR)
    light = np.array([rng.uniform(-0.6, 0.6), rng.uniform(-0.6, 0.6), 1.0])
    light /= np.linalg.norm(light)
    draw_shadow(canvas, camera, corners3, light, rng)
    lay_objects(canvas, camera, corners3, rng, tags)
    # The paper, strip by strip (farther first), each shaded by its slope and a sheen.
    strips = []
    for k in range(STRIPS):
        q3 = np.array([world(0, along[k], up[k]), world(w_mm, along[k], up[k]), world(w_mm, along[k + 1], up[k + 1]),
                       world(0, along[k + 1], up[k + 1])])
        depth = np.linalg.norm(q3.mean(0) - camera.eye)
        strips.append((depth, k, q3))
    strips.sort(key=lambda t: -t[0])
    gloss = rng.uniform(0, 0.25)
    tw, th = texture.size
    for depth, k, q3 in strips:
        normal = np.cross(q3[1] - q3[0], q3[3] - q3[0])
        normal /= np.linalg.norm(normal) * (1 if normal[2] > 0 else -1)
        view = camera.eye - q3.mean(0)
        view /= np.linalg.norm(view)
        half_vector = (light + view) / np.linalg.norm(light + view)
        shade = 0.7 + 0.35 * max(0.0, float(normal @ light)) + gloss * max(0.0, float(normal @ half_vector)) ** 40
        tex_quad = np.array([[0, s[k] * PX_PER_MM], [tw, s[k] * PX_PER_MM], [tw, s[k + 1] * PX_PER_MM],
                             [0, s[k + 1] * PX_PER_MM]], float)
        warp_into(canvas, texture, tex_quad, camera.project_ideal(q3), shade=shade)
    image = np.asarray(canvas, np.float32)
    image = lens_and_light(image, camera, rng, nrng)
    corners = camera.project(corners3)
    tags += desk_photos.lie_tags(corners)
    out = io.BytesIO()
    Image.fromarray(image).save(out, "JPEG", quality=rng.choice((80, 88, 92, 95)))
    name = "%s-receipt-%04d" % (part, seed)
    with open(os.path.join(out_dir, name + ".jpg"), "wb") as fh:
        fh.write(out.getvalue())
    return (name + ".jpg", part, "receipt", width, height, " ".join("%.1f" % v for v in corners.ravel()),
            ",".join(tags), "")


def draw_shadow(canvas, camera, corners3, light, rng):
    """The paper's soft shadow on the desk, cast away from the lamp."""
    reach = rng.uniform(2, 8) + corners3[:, 2].max() * 0.8
    foot = corners3.copy()
    foot[:, 0] -= light[0] * reach
    foot[:, 1] -= light[1] * reach
    foot[:, 2] = 0
    p = camera.project_ideal(foot)
    mask = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(mask).polygon([tuple(v) for v in p], fill=int(rng.uniform(70, 140)))
    mask = mask.filter(ImageFilter.GaussianBlur(max(canvas.size) / 3840 * rng.uniform(10, 30)))
    dark = Image.new("RGB", canvas.size, (0, 0, 0))
    canvas.paste(dark, (0, 0), mask)


def lay_objects(canvas, camera, corners3, rng, tags):
    """A sticky note, a phone, coins or a cable on the desk beside the paper."""
    draw = ImageDraw.Draw(canvas)
    centre = corners3[:, :2].mean(0)
    reach = np.abs(corners3[:, :2] - centre).max() + 30
    for name in rng.sample(("note", "phone", "coins", "cable"), rng.choice((0, 1, 2, 2, 3))):
        a = rng.uniform(-math.pi, math.pi)
        at = centre + (reach + rng.uniform(20, 120)) * np.array([math.cos(a), math.sin(a)])
        if name in ("note", "phone"):
            w, h = (76, 76) if name == "note" else (72, 150)
            b = rng.uniform(-math.pi, math.pi)
            cb, sb = math.cos(b), math.sin(b)
            pts = [(at[0] + cb * x - sb * y, at[1] + sb * x + cb * y, 0.0)
                   for x, y in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2))]
            p = camera.project_ideal(np.array(pts))
            colour = (240, 220, 90) if name == "note" else (25, 25, 30)
            draw.polygon([tuple(v) for v in p], fill=colour)
        elif name == "coins":
            for _ in range(rng.randint(1, 4)):
                c = at + np.array([rng.uniform(-30, 30), rng.uniform(-30, 30)])
                r = rng.uniform(9, 14)
                ring = np.array([[c[0] + r * math.cos(t), c[1] + r * math.sin(t), 0.0]
                                 for t in np.linspace(0, 2 * math.pi, 24)])
                g = rng.choice(((190, 150, 70), (170, 170, 175)))
                draw.polygon([tuple(v) for v in camera.project_ideal(ring)], fill=g)
        else:
            pts = [np.array([at[0], at[1], 0.0])]
            for _ in range(6):
                pts.append(pts[-1] + np.array([rng.uniform(-120, 120), rng.uniform(-120, 120), 0.0]))
            p = camera.project_ideal(np.array(pts))
            width = max(2, int(camera.f * 4 / np.linalg.norm(camera.eye)))
            draw.line([tuple(v) for v in p], fill=rng.choice(((20, 20, 20), (235, 235, 235))), width=width)
        tags.append(name)


def lens_and_light(image, camera, rng, nrng):
    """The lens's distortion (remapped), the lamp's colour and fall-off, shake, noise."""
    h, w, _ = image.shape
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    cx, cy, f = w / 2, h / 2, camera.f
    dx, dy = (xx - cx) / f, (yy - cy) / f
    r2 = dx * dx + dy * dy
    scale = 1 + camera.k1 * r2 + camera.k2 * r2 * r2
    sx, sy = cx + dx * scale * f, cy + dy * scale * f
    del dx, dy
    x0 = np.clip(np.floor(sx).astype(np.int32), 0, w - 2)
    y0 = np.clip(np.floor(sy).astype(np.int32), 0, h - 2)
    fx = np.clip(sx - x0, 0, 1)[..., None]
    fy = np.clip(sy - y0, 0, 1)[..., None]
    out = ((image[y0, x0] * (1 - fx) + image[y0, x0 + 1] * fx) * (1 - fy) +
           (image[y0 + 1, x0] * (1 - fx) + image[y0 + 1, x0 + 1] * fx) * fy)
    del x0, y0, fx, fy, sx, sy
    lamp = np.array(rng.choice(((1.0, 0.92, 0.8), (1.0, 1.0, 1.0), (0.9, 0.95, 1.0))), np.float32)
    fall = 1 - rng.uniform(0.15, 0.45) * r2 / r2.max()
    gx, gy = rng.uniform(-0.2, 0.2), rng.uniform(-0.2, 0.2)
    fall *= 1 + gx * (xx / w - 0.5) + gy * (yy / h - 0.5)
    if rng.random() < 0.3:  # the phone's own shadow, a soft band
        edge = rng.uniform(0.2, 0.8) * (w if rng.random() < 0.5 else h)
        coord = xx if rng.random() < 0.5 else yy
        fall *= 1 - rng.uniform(0.15, 0.35) / (1 + np.exp((coord - edge) / (0.03 * w)))
    del xx, yy, r2
    out *= (fall[..., None] * lamp * rng.uniform(0.85, 1.1))
    del fall
    picture = Image.fromarray(np.clip(out, 0, 255).astype(np.uint8))
    blur = rng.uniform(0.4, 1.2) * w / 1920
    picture = picture.filter(ImageFilter.GaussianBlur(blur))
    if rng.random() < 0.3:  # a little shake along a row
        k = 5
        kernel = [0.0] * (k * k)
        for i in range(k):
            kernel[(k // 2) * k + i] = 1.0
        picture = picture.filter(ImageFilter.Kernel((k, k), kernel, scale=k))
    a = np.asarray(picture, np.float32)
    sigma = rng.uniform(0.8, 2.5)
    a = a + nrng.standard_normal(a.shape[:2], dtype=np.float32)[..., None] * sigma * np.sqrt(a / 64 + 1)
    return np.clip(a, 0, 255).astype(np.uint8)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--count", type=int, default=40)
    p.add_argument("--parts", default="tune:0,check:1000", help="NAME:SEED_BASE, comma separated")
    p.add_argument("--share", default="0.45,0.9", help="LO,HI: the paper's outline over the frame")
    p.add_argument("--procs", type=int, default=3)
    a = p.parse_args()
    shares = tuple(float(v) for v in a.share.split(","))
    os.makedirs(a.out, exist_ok=True)
    jobs = []
    for part in a.parts.split(","):
        name, _, base = part.partition(":")
        jobs += [(int(base or 0) + k, a.out, name, shares) for k in range(1, a.count + 1)]
    desk_photos.make_photos(make_photo, jobs, a.out, a.procs)


if __name__ == "__main__":
    main()
