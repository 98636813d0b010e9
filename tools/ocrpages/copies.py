#!/usr/bin/python3
"""Copies of the sweep's pages as other devices hand them over, and each page's copy scored beside
its original: the same page read worse as a copy is a fault of the engine's road, not of the page.

usage: copies.py bits ROOT OUT [--level 128]
       copies.py half ROOT OUT
       copies.py photo ROOT OUT [--procs N]
       copies.py cmp ORIGINAL_RUN COPY_RUN [--top N]
       copies.py corners PHOTOS OURS_RUN PEER_RUN

bits writes every page whose look a black-and-white scan keeps readable as a 1-bit PNG (a fixed
level, as a scanner's or a fax's bilevel mode cuts it), its declared resolution kept. half writes
every page drawn at 150 to 400 dpi and declaring it at half its size in grey (pixels averaged in
2x2 blocks, as a scanner set to half the resolution gives them), declaring half the resolution.
photo lays the printed pages of the Pango, groff, layout, numbers and forms sets whose look a
camera would see on paper (clean, copied, jpeg, noisy, skewed) on a desk (wood, or a larger sheet
of another paper, by the page's name) under a document camera: mild perspective, turned a few
degrees, light falling off from a lamp to one side, the paper's soft shadow on the desk and a
soft shadow across it, slight blur, the sensor's noise and JPEG at quality 85, at 3840 x 2160
(a third of them at 1920 x 1080), declaring 72 dpi as a camera's JPEG does. The paper fills the
frame's height as an A4 sheet would, a smaller sheet less, so its letters come out at the
camera's resolution (about 150 dpi at 4K). Each row keeps its page's columns, with dpi the
letters' resolution in the photo, and adds photo (WIDTHxHEIGHT) and corners (the paper's corners
in the photo: x y of top left, top right, bottom right, bottom left).
All three lay OUT out as ROOT (each set's pages.tsv and truths), so `sweep.py run --pages OUT` reads
them; the same command writes the same files. cmp lists each page's errors in the copy's run
beside the original's run (runs of `sweep.py run`), the pages the copy reads worse first.
corners prints the photos' table by set, look and photo size: CER, word F1, the corners' error
(the mean distance of the four found corners from the true ones, in % of the photo's diagonal;
"off" counts photos with no page found or a corner further than 2 %) and seconds a photo, of ours
(`sweep.py run --option=--find-page --option=--verbose`, whose log tells the corners) and of the
peer (`sweep.py tesseract --peer opencv_page_peer`, the same for OpenCV's contour recipe).
"""
import argparse
import concurrent.futures
import csv
import math
import os
import random
import re
import shutil
import sys
import zlib

import numpy as np
from PIL import Image, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep  # noqa: E402

# Looks a fixed level destroys, or that are not a scan's: light falling off across the page,
# photographs, dark or coloured paper, pages already halftoned or bilevel.
NOT_BILEVEL = {"uneven", "shadow", "photo", "photo-find-page", "faded", "oldpaper", "colour", "inverted",
               "inverted-heading", "dithered", "fax"}
# Looks whose resolution is what is being tested, and photographs.
NOT_HALVED = {"photo", "photo-find-page", "dpi100", "dpi600"}
# The sets of printed pages a camera is shown and the looks paper keeps under it (light, shadow
# and blur are the camera's own).
PHOTO_SETS = ("forms", "groff", "layout", "numbers", "pango")
PHOTO_LOOKS = {"clean", "copied", "jpeg", "noisy", "skewed"}
CAMERA, SMALL_CAMERA = (3840, 2160), (1920, 1080)
A4_HEIGHT = 11.69  # inches


def pages_of(root):
    for name in sorted(os.listdir(root)):
        listing = os.path.join(root, name, "pages.tsv")
        if os.path.isfile(listing):
            with open(listing, encoding="utf-8") as f:
                reader = csv.DictReader(f, delimiter="\t")
                yield name, reader.fieldnames, list(reader)


def write_set(out, name, fields, rows):
    with open(os.path.join(out, name, "pages.tsv"), "w", encoding="utf-8", newline="") as f:
        w = csv.DictWriter(f, fieldnames=fields, delimiter="\t", lineterminator="\n")
        w.writeheader()
        w.writerows(rows)


def copy_truth(root, out, name, picture, new_picture):
    src = os.path.join(root, name, os.path.splitext(picture)[0] + ".txt")
    shutil.copyfile(src, os.path.join(out, name, os.path.splitext(new_picture)[0] + ".txt"))


def declared_dpi(picture, row):
    dpi = picture.info.get("dpi")
    if dpi and dpi[0] > 1:
        return int(round(dpi[0]))
    return int(row["declared"])


def make(args, keep, convert, halve=False):
    total = 0
    for name, fields, rows in pages_of(args.root):
        kept = []
        os.makedirs(os.path.join(args.out, name), exist_ok=True)
        for row in rows:
            if not keep(row):
                continue
            picture = row["picture"]
            new_picture = os.path.splitext(picture)[0] + ".png"
            os.makedirs(os.path.dirname(os.path.join(args.out, name, new_picture)), exist_ok=True)
            with Image.open(os.path.join(args.root, name, picture)) as image:
                image.load()
                copy, dpi = convert(image, row)
            copy.save(os.path.join(args.out, name, new_picture), dpi=(dpi, dpi))
            copy_truth(args.root, args.out, name, picture, new_picture)
            row = dict(row, picture=new_picture)
            if halve:
                row["dpi"] = str(int(row["dpi"]) // 2)
                row["declared"] = str(dpi)
            kept.append(row)
            total += 1
        if kept:
            write_set(args.out, name, fields, kept)
        else:
            os.rmdir(os.path.join(args.out, name))
    print("%d pages" % total)


def bilevel(image, row, level=128):
    grey = image.convert("L")
    return grey.point(lambda v: 255 if v >= level else 0).convert("1", dither=Image.Dither.NONE), \
        declared_dpi(image, row)


def halved(image, row):
    grey = image.convert("L")
    return grey.reduce(2), max(1, declared_dpi(image, row) // 2)


def cmd_bits(args):
    def convert(image, row):
        return bilevel(image, row, args.level)
    make(args, lambda row: row["look"] not in NOT_BILEVEL, convert)


def cmd_half(args):
    def keep(row):
        return (row["look"] not in NOT_HALVED and row.get("dpi") and 150 <= int(row["dpi"]) <= 400
                and row["declared"] == row["dpi"])
    make(args, keep, halved, halve=True)


def homography(src, dst):
    """The 3x3 projective map taking the four points src to dst."""
    a = []
    for (x, y), (u, v) in zip(src, dst):
        a.append([x, y, 1, 0, 0, 0, -u * x, -u * y, -u])
        a.append([0, 0, 0, x, y, 1, -v * x, -v * y, -v])
    _, _, vt = np.linalg.svd(np.array(a, np.float64))
    return (vt[-1] / vt[-1][-1]).reshape(3, 3)


def photo_of(image, row, seed, size):
    """The page laid on a desk and photographed: the photo (RGB), its corners and the letters'
    resolution in it."""
    rng = random.Random(seed)
    nr = np.random.default_rng(seed)
    W, H = size
    dpi = int(row["dpi"])  # as drawn: what the page declares may be wrong
    # The sheet's height in the frame: an A4 sheet fills most of it, a smaller one less.
    ph = H * rng.uniform(0.8, 0.9) * min(1.0, image.height / dpi / A4_HEIGHT)
    scale = ph / image.height
    pw = image.width * scale
    cx, cy = W * rng.uniform(0.45, 0.55), H * rng.uniform(0.47, 0.53)
    turn = math.radians(rng.uniform(-6, 6))
    keystone = rng.choice([-1, 1]) * rng.uniform(0.02, 0.06)
    corners = []
    for (u, v) in ((-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)):
        x, y = u * pw * (1 + keystone * v), v * ph
        corners.append((cx + x * math.cos(turn) - y * math.sin(turn) + rng.uniform(-0.008, 0.008) * W,
                        cy + x * math.sin(turn) + y * math.cos(turn) + rng.uniform(-0.008, 0.008) * H))
    # The page brought near the size it takes in the photo first, so that sampling it does not alias.
    side = lambda a, b: math.hypot(a[0] - b[0], a[1] - b[1])
    qw = int(round(max(side(corners[0], corners[1]), side(corners[3], corners[2]))))
    qh = int(round(max(side(corners[0], corners[3]), side(corners[1], corners[2]))))
    flat = np.asarray(image.convert("L").resize((qw, qh), Image.Resampling.LANCZOS), np.float32)
    m = homography(corners, [(0, 0), (qw, 0), (qw, qh), (0, qh)])  # photo pixel -> page pixel

    # The desk.
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float32)
    if seed % 2:
        grain = np.sin(xs * 0.03 + 5 * np.sin(ys * 0.003) + nr.normal(0, 0.3, (H, 1)).astype(np.float32)) * 16
        desk = np.stack([125 + grain, 85 + grain * 0.8, 52 + grain * 0.5], -1)
    else:
        tone = nr.uniform(195, 220)
        desk = np.stack([np.full((H, W), tone, np.float32), np.full((H, W), tone - 8, np.float32),
                         np.full((H, W), tone - 20, np.float32)], -1)
        # The larger sheet underneath runs out of the frame but on one side, on a dark desk.
        under = xs > W * rng.uniform(0.03, 0.08) + ys * 0.04
        desk[~under] = [88, 70, 56]
    del ys, xs

    # The paper, sampled in its box of the frame.
    x0, y0 = max(0, int(min(c[0] for c in corners)) - 4), max(0, int(min(c[1] for c in corners)) - 4)
    x1, y1 = min(W, int(max(c[0] for c in corners)) + 5), min(H, int(max(c[1] for c in corners)) + 5)
    by, bx = np.mgrid[y0:y1, x0:x1].astype(np.float64)
    d = m[2, 0] * bx + m[2, 1] * by + m[2, 2]
    u = (m[0, 0] * bx + m[0, 1] * by + m[0, 2]) / d
    v = (m[1, 0] * bx + m[1, 1] * by + m[1, 2]) / d
    del bx, by, d
    inside = np.zeros((H, W), np.uint8)
    inside[y0:y1, x0:x1] = ((u >= 0) & (u < qw - 1) & (v >= 0) & (v < qh - 1)) * 255
    uc, vc = np.clip(u, 0, qw - 2), np.clip(v, 0, qh - 2)
    ui, vi = uc.astype(np.int32), vc.astype(np.int32)
    fu, fv = (uc - ui).astype(np.float32), (vc - vi).astype(np.float32)
    del u, v, uc, vc
    grey = (flat[vi, ui] * (1 - fu) * (1 - fv) + flat[vi, ui + 1] * fu * (1 - fv) + flat[vi + 1, ui] * (1 - fu) * fv +
            flat[vi + 1, ui + 1] * fu * fv)
    del ui, vi, fu, fv
    # Paper is a little warm under the lamp.
    paper = np.zeros((H, W, 3), np.float32)
    paper[y0:y1, x0:x1] = grey[..., None] * np.array([1.0, 0.985, 0.95], np.float32)
    del grey

    # The paper's edge is soft, its shadow on the desk softer; a soft shadow falls across it.
    mask_image = Image.fromarray(inside, "L")
    mask = np.asarray(mask_image.filter(ImageFilter.GaussianBlur(1.0)), np.float32) / 255
    sx, sy = rng.choice([-1, 1]) * W * 0.008, H * 0.01
    cast = mask_image.transform(mask_image.size, Image.Transform.AFFINE, (1, 0, -sx, 0, 1, -sy))
    cast = np.asarray(cast.filter(ImageFilter.GaussianBlur(W * 0.006)), np.float32) / 255
    photo = desk * (1 - 0.4 * (cast * (1 - mask))[..., None])
    del desk, cast
    photo = photo * (1 - mask[..., None]) + paper * mask[..., None]
    del paper, mask
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float32)
    angle = rng.uniform(0, 2 * math.pi)
    across = (xs - W * rng.uniform(0.3, 0.7)) * math.cos(angle) + (ys - H * rng.uniform(0.3, 0.7)) * math.sin(angle)
    shade = 1 - rng.uniform(0.1, 0.2) / (1 + np.exp(-across / (0.05 * W)))
    # Light falling off from a lamp to one side.
    lx, ly = rng.uniform(-0.3, 1.3) * W, rng.uniform(-0.3, 0.3) * H
    light = 1.04 - 0.35 * np.sqrt((xs - lx) ** 2 + (ys - ly) ** 2) / math.hypot(W, H)
    del ys, xs, across
    photo *= (shade * light)[..., None]
    del shade, light
    picture = Image.fromarray(np.clip(photo, 0, 255).astype(np.uint8), "RGB")
    del photo
    # The lens's slight blur, then the sensor's noise.
    picture = picture.filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 0.9)))
    noisy = np.asarray(picture, np.float32) + nr.normal(0, 2.5, (H, W, 3)).astype(np.float32)
    picture = Image.fromarray(np.clip(noisy + 0.5, 0, 255).astype(np.uint8), "RGB")
    return picture, corners, int(round(dpi * scale))


def one_photo(job):
    root, out, name, row = job
    picture = row["picture"]
    seed = zlib.crc32(("%s/%s" % (name, picture)).encode("utf-8"))
    size = SMALL_CAMERA if seed % 3 == 0 else CAMERA
    new_picture = os.path.splitext(picture)[0] + ".jpg"
    os.makedirs(os.path.dirname(os.path.join(out, name, new_picture)), exist_ok=True)
    with Image.open(os.path.join(root, name, picture)) as image:
        image.load()
        photo, corners, dpi = photo_of(image, row, seed, size)
    photo.save(os.path.join(out, name, new_picture), quality=85, dpi=(72, 72))
    copy_truth(root, out, name, picture, new_picture)
    return dict(row, picture=new_picture, dpi=str(dpi), declared="72", photo="%dx%d" % size,
                corners=" ".join("%.1f %.1f" % c for c in corners))


def cmd_photo(args):
    total = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.procs)) as pool:
        for name, fields, rows in pages_of(args.root):
            if name not in PHOTO_SETS:
                continue
            jobs = [(args.root, args.out, name, row) for row in rows if row["look"] in PHOTO_LOOKS]
            if not jobs:
                continue
            os.makedirs(os.path.join(args.out, name), exist_ok=True)
            kept = list(pool.map(one_photo, jobs))
            write_set(args.out, name, fields + ["photo", "corners"], kept)
            total += len(kept)
    print("%d photos" % total)


def cmd_cmp(args):
    original, copy = sweep.load(args.original), sweep.load(args.copy)
    rows = []
    for key in sorted(set(original) & set(copy)):
        chars = max(1, int(copy[key]["characters"]))
        a, b = int(original[key]["errors"]), int(copy[key]["errors"])
        rows.append((100.0 * (b - a) / chars, "%s/%s" % key, 100.0 * a / chars, 100.0 * b / chars))
    if not rows:
        sys.exit("no page in both runs")
    rows.sort(reverse=True)
    print("%d pages; mean CER original %.2f %%, copy %.2f %%; copy worse on %d, better on %d" % (
        len(rows), sum(r[2] for r in rows) / len(rows), sum(r[3] for r in rows) / len(rows),
        sum(r[0] > 0 for r in rows), sum(r[0] < 0 for r in rows)))
    for d, name, a, b in rows[:args.top]:
        if d <= 0:
            break
        print("  %-45s %6.2f %% -> %6.2f %%  (%+.2f)" % (name, a, b, d))


CORNERS_TOLD = re.compile(r"(?:page|peer) corners \((-?\d+),(-?\d+)\) \((-?\d+),(-?\d+)\) \((-?\d+),(-?\d+)\) \((-?\d+),(-?\d+)\)")


def corners_of(log_path):
    """The corners a reading's log tells (qune-ocr --verbose, or the peer), None for none."""
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            m = CORNERS_TOLD.search(f.read())
    except OSError:
        return None
    return [(float(m.group(i)), float(m.group(i + 1))) for i in (1, 3, 5, 7)] if m else None


def corner_error(found, truth, size):
    """The mean distance of the found corners from the true ones and the largest, in % of the
    photo's diagonal."""
    diagonal = math.hypot(*size)
    d = [math.hypot(a[0] - b[0], a[1] - b[1]) * 100 / diagonal for a, b in zip(found, truth)]
    return sum(d) / 4, max(d)


def cmd_corners(args):
    runs = [sweep.load(args.ours), sweep.load(args.peer)]
    groups = {}
    for name, _, rows in pages_of(args.photos):
        for row in rows:
            stem = os.path.splitext(os.path.basename(row["picture"]))[0]
            key = (name, stem)
            if not all(key in r for r in runs):
                continue
            truth = [float(v) for v in row["corners"].split()]
            truth = list(zip(truth[0::2], truth[1::2]))
            size = tuple(int(v) for v in row["photo"].split("x"))
            for group in ("all", name, "%s/%s" % (name, row["look"]), "%s/%s" % (name, row["photo"]),
                          "look:" + row["look"], "photo:" + row["photo"]):
                g = groups.setdefault(group, [[0] * 8, [0] * 8])
                for which, (run, folder) in enumerate(zip(runs, (args.ours, args.peer))):
                    r, s = run[key], g[which]
                    found = corners_of(os.path.join(folder, name, stem + ".log"))
                    s[0] += 1
                    s[1] += int(r["characters"])
                    s[2] += int(r["errors"])
                    s[3] += int(r["matched"])
                    s[4] += int(r["truth_words"])
                    s[5] += int(r["read_words"])
                    s[6] += float(r["seconds"])
                    mean, largest = corner_error(found, truth, size) if found else (None, None)
                    if found and largest <= 2:
                        s.append(mean)
                    else:
                        s[7] += 1

    def f1(s):
        if not s[3]:
            return 0.0
        p, r = s[3] / s[5], s[3] / s[4]
        return 2 * p * r / (p + r)

    def corners(s):
        found = s[8:]
        return "%.2f%% (%d off)" % (sum(found) / len(found), s[7]) if found else "- (%d off)" % s[7]

    print("| group | photos | CER ours | CER peer | word F1 ours | word F1 peer | corners ours | corners peer "
          "| s/photo ours | s/photo peer |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for group in sorted(groups, key=lambda k: (k != "all", "/" not in k and ":" in k, k)):
        ours, peer = groups[group]
        print("| %s | %d | %.2f%% | %.2f%% | %.3f | %.3f | %s | %s | %.2f | %.2f |" % (
            group, ours[0], 100.0 * ours[2] / max(1, ours[1]), 100.0 * peer[2] / max(1, peer[1]), f1(ours), f1(peer),
            corners(ours), corners(peer), ours[6] / ours[0], peer[6] / peer[0]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    made = {}
    for name, func in (("bits", cmd_bits), ("half", cmd_half), ("photo", cmd_photo)):
        made[name] = sub.add_parser(name)
        made[name].add_argument("root")
        made[name].add_argument("out")
        made[name].set_defaults(func=func)
    made["bits"].add_argument("--level", type=int, default=128)
    made["photo"].add_argument("--procs", type=int, default=1)
    compare = sub.add_parser("cmp")
    compare.add_argument("original")
    compare.add_argument("copy")
    compare.add_argument("--top", type=int, default=25)
    compare.set_defaults(func=cmd_cmp)
    corners = sub.add_parser("corners")
    corners.add_argument("photos")
    corners.add_argument("ours")
    corners.add_argument("peer")
    corners.set_defaults(func=cmd_corners)
    args = parser.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
