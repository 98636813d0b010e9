#!/usr/bin/python3
# A photograph of a printed page made by another renderer than the kit's: a page of prose set by
# Pango/Cairo, seen in perspective on a desk (wood, or a larger sheet of another paper), with soft
# or rounded paper corners, a shadow along one side and uneven light. Writes the photograph as a
# PNG, and beside it OUT.corners (the paper's corners in the photograph: x y of top left, top
# right, bottom right, bottom left) and OUT.txt (the page's words in reading order).
# usage: page_photo.py OUT.png SEED BACKGROUND(wood|paper) ROUNDED(0|1) WIDTH HEIGHT
import math
import random
import sys

import cairo
import gi
import numpy as np

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

out, seed, background, rounded, W, H = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4] == "1", int(sys.argv[5]), int(sys.argv[6])
rng = random.Random(seed)

# The flat page: A4 proportions, a heading and two paragraphs in a font the kit was not built from.
PW = 1240
PH = int(PW * 297 / 210)
page = cairo.ImageSurface(cairo.FORMAT_RGB24, PW, PH)
cr = cairo.Context(page)
cr.set_source_rgb(0.97, 0.96, 0.93)
cr.paint()
cr.set_source_rgb(0.08, 0.08, 0.1)
words = open("/usr/share/common-licenses/GPL-3", encoding="utf-8").read().split()
start = rng.randrange(200, 3000)
text = " ".join(words[start:start + 140])
layout = PangoCairo.create_layout(cr)
PangoCairo.context_set_resolution(layout.get_context(), 150)
layout.context_changed()
layout.set_font_description(Pango.FontDescription(rng.choice(["Gentium Basic", "TeX Gyre Pagella", "Open Sans", "C059"]) + " 14"))
layout.set_width(int((PW - 240) * Pango.SCALE))
layout.set_wrap(Pango.WrapMode.WORD)
layout.set_text(text, -1)
cr.move_to(120, 140)
PangoCairo.show_layout(cr, layout)
page.flush()
flat = np.frombuffer(bytes(page.get_data()), np.uint8).reshape(PH, page.get_stride() // 4, 4)[:, :PW, 2::-1].astype(np.float32)
with open(out + ".txt", "w", encoding="utf-8") as f:
    f.write(text + "\n")

# Where the paper lies: a quadrilateral filling about half the photograph, seen a little aslant.
cx, cy = W * rng.uniform(0.45, 0.55), H * rng.uniform(0.45, 0.55)
ph = H * rng.uniform(0.7, 0.85)
pw = ph * 210 / 297
turn = math.radians(rng.uniform(-12, 12))
corners = []
for (u, v) in ((-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)):
    x, y = u * pw * (1 + 0.08 * v * rng.uniform(0.5, 1.5)), v * ph
    corners.append((cx + x * math.cos(turn) - y * math.sin(turn) + rng.uniform(-0.02, 0.02) * W,
                    cy + x * math.sin(turn) + y * math.cos(turn) + rng.uniform(-0.02, 0.02) * H))


def homography(src, dst):
    a = []
    for (x, y), (u, v) in zip(src, dst):
        a.append([x, y, 1, 0, 0, 0, -u * x, -u * y, -u])
        a.append([0, 0, 0, x, y, 1, -v * x, -v * y, -v])
    _, _, vt = np.linalg.svd(np.array(a))
    return (vt[-1] / vt[-1][-1]).reshape(3, 3)


# Photograph pixel -> page pixel.
m = homography(corners, [(0, 0), (PW, 0), (PW, PH), (0, PH)])
ys, xs = np.mgrid[0:H, 0:W].astype(np.float64)
d = m[2, 0] * xs + m[2, 1] * ys + m[2, 2]
u = (m[0, 0] * xs + m[0, 1] * ys + m[0, 2]) / d
v = (m[1, 0] * xs + m[1, 1] * ys + m[1, 2]) / d
inside = (u >= 0) & (u < PW - 1) & (v >= 0) & (v < PH - 1)
if rounded:
    r = 60.0
    du = np.maximum(np.maximum(r - u, u - (PW - r)), 0)
    dv = np.maximum(np.maximum(r - v, v - (PH - r)), 0)
    inside &= du * du + dv * dv <= r * r
ui, vi = np.clip(u, 0, PW - 2).astype(int), np.clip(v, 0, PH - 2).astype(int)
fu, fv = (np.clip(u, 0, PW - 2) - ui)[..., None], (np.clip(v, 0, PH - 2) - vi)[..., None]
sampled = (flat[vi, ui] * (1 - fu) * (1 - fv) + flat[vi, ui + 1] * fu * (1 - fv) + flat[vi + 1, ui] * (1 - fu) * fv +
           flat[vi + 1, ui + 1] * fu * fv)

# The desk.
nr = np.random.default_rng(seed)
if background == "wood":
    grain = np.sin(xs * 0.05 + 6 * np.sin(ys * 0.004) + nr.normal(0, 0.3, (H, 1))) * 18
    desk = np.stack([120 + grain, 80 + grain * 0.8, 50 + grain * 0.5], -1)
else:
    tone = nr.uniform(200, 225)
    desk = np.stack([np.full((H, W), tone), np.full((H, W), tone - 6), np.full((H, W), tone - 18)], -1)
    # The larger sheet underneath runs out of the picture but on its left, on the desk.
    under = xs > W * 0.06 + ys * 0.05
    desk[~under] = [90, 70, 55]
desk = desk + nr.normal(0, 4, desk.shape)

# The paper's edge is soft: a blurred mask.
mask = inside.astype(np.float32)
for _ in range(2):
    mask = (mask + np.roll(mask, 1, 0) + np.roll(mask, -1, 0) + np.roll(mask, 1, 1) + np.roll(mask, -1, 1)) / 5
# A shadow the page casts on the desk, to one side.
sx, sy = int(rng.choice([-1, 1]) * W * 0.012), int(H * 0.012)
shadow = np.roll(np.roll(mask, sy, 0), sx, 1)
desk = desk * (1 - 0.35 * shadow[..., None] * (1 - mask[..., None]))
photo = desk * (1 - mask[..., None]) + sampled * mask[..., None]
# Uneven light: a lamp to one side.
lx, ly = rng.uniform(-0.3, 1.3) * W, rng.uniform(-0.3, 0.3) * H
dist = np.sqrt((xs - lx) ** 2 + (ys - ly) ** 2) / math.hypot(W, H)
photo = photo * (1.05 - 0.45 * dist)[..., None]
photo = np.clip(photo + nr.normal(0, 2.5, photo.shape), 0, 255).astype(np.uint8)

rgb = np.zeros((H, W, 4), np.uint8)
rgb[..., 0], rgb[..., 1], rgb[..., 2] = photo[..., 2], photo[..., 1], photo[..., 0]
surface = cairo.ImageSurface.create_for_data(memoryview(rgb), cairo.FORMAT_RGB24, W, H, W * 4)
surface.write_to_png(out)
with open(out + ".corners", "w", encoding="utf-8") as f:
    f.write(" ".join(f"{x:.1f} {y:.1f}" for x, y in corners) + "\n")
