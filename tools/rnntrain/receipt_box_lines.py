#!/usr/bin/python3
"""Training lines of whole drawn receipts cut loosely by their printed boxes, in the looks the
receipt model reads worst: receipts of the receipt page maker (tools/ocrpages/receipt_pages.py,
strips and tills' receipts, thermal or dot-matrix print) scanned at 72 to 150 dpi (a few at up to
220) and JPEG'd, thermal print greying out toward one side, faded ink, every printed line cut by
its box with 2 to 8 pixels around and on most lines more above or below, so that it carries the
feet of the line above and the tops of the line below as they lie on that receipt (its own
spacing, faces and sizes: a heading over an address, a rule, a till's close rows).

The earlier receipt lines drew their neighbours for the line; these are a receipt's own, as an
annotator's or a line finder's loose box cuts them from a real receipt.

usage: receipt_box_lines.py OUT --rnnfeatures R [--shards A:B | --val | --check N | --tune N] [--pages N] [--procs P]

Shard k (FIRST_SHARD <= k < LAST_SHARD) is OUT/train-k.npz, from N receipts (40 by default) of seeds
TRAIN_SEED_BASE + 100 (k - FIRST_SHARD) + 1 on, in the maker's tune faces; --val writes
OUT/val-VAL_SHARD.npz from receipts of seeds VAL_SEED_BASE + 1 on (the same faces, seeds of its
own); --check N writes a judging line set of N receipts of seeds CHECK_SEED_BASE + 1 on in the
maker's check faces (five faces the training receipts never show): OUT/NAME.png beside
NAME.gt.txt and OUT/lines.tsv (look "boxcut-" and the line's looks). A line's meta: text, language
"eng", look, face, points 0, dpi, renderer "receipt-box", kind "receipt".
--tune N writes such a line set of N receipts of seeds TUNE_SEED_BASE + 1 on in the tune faces,
for tuning what reads the lines (no model is trained on it, no judging set shares its seeds).
"""
import os
# One thread of BLAS and OpenMP a process (set before numpy loads them): shards are made in
# parallel processes on a shared machine.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")
import argparse  # noqa: E402
import json  # noqa: E402
import math  # noqa: E402
import random  # noqa: E402
import sys  # noqa: E402
import tempfile  # noqa: E402
from multiprocessing import Pool  # noqa: E402

import numpy  # noqa: E402
from PIL import Image  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "ocrpages"))
import make_lines as ml  # noqa: E402
import receipt_lines as rl  # noqa: E402
import receipt_pages as rp  # noqa: E402

FIRST_SHARD = 1740
VAL_SHARD = 19
TRAIN_SEED_BASE = 40000
VAL_SEED_BASE = 49000
CHECK_SEED_BASE = 50000
TUNE_SEED_BASE = 55000
SEEDS_PER_SHARD = 100
LAST_SHARD = FIRST_SHARD + (VAL_SEED_BASE - TRAIN_SEED_BASE) // SEEDS_PER_SHARD
TILL_SHARE = 0.35              # receipts drawn as tills' receipts (close lines, values at a tab stop)
# The scan's resolution: the low band on most receipts, the rest a little above it.
LOW_DPI = (72, 150)
LOW_DPI_SHARE = 0.75
HIGH_DPI = (150, 220)
LOW_RESOLUTION = 120           # under this the line's look is "lowres", as the receipt parts name it
GREY_OUT = 0.45                # thermal receipts whose print greys out toward one side
FADED = 0.3                    # lines whose ink is brought close to the paper ("pale")
PAD = (2, 8)                   # pixels around the box on every side
LOOSE = 0.7                    # lines whose box reaches further up or down
LOOSE_REACH = (0.15, 0.75)     # of the line's height, into the neighbours' feet and tops
SIDE_REACH = 0.25              # loose lines also wider by up to 1.5 line heights a side
PIECE_ALONE = 0.15             # lines of two pieces or more cut to one piece (an item, a price)
MIN_ROWS = 6                   # a line's box under this many scanned rows is left out


def draw_receipt(seed, faces):
    """(grey strip at PRINT_DPI, 0 black .. 1 white; its printed lines as (x0, y0, x1, y1, text); the
    pieces; its looks; its layout)."""
    layout = "till" if random.Random(seed * 31 + 7).random() < TILL_SHARE else "strip"
    pieces = []
    strip, texts, looks, _ = rp.render_receipt(seed, faces, layout=layout, pieces=pieces)
    grey = numpy.asarray(Image.fromarray(strip).convert("L"), numpy.float32) / 255.0
    return grey, texts, pieces, looks, layout


def line_boxes(rng, texts, pieces):
    """(x0, y0, x1, y1, label, alone) of each printed line (now and then one of its pieces alone)."""
    out = []
    for k, (x0, y0, x1, y1, text) in enumerate(texts):
        own = [p for p in pieces if p[0] == k]
        if len(own) >= 2 and rng.random() < PIECE_ALONE:
            _, px0, py0, px1, py1, ptext = rng.choice(own)
            out.append((px0, py0, px1, py1, ptext, True))
        else:
            out.append((x0, y0, x1, y1, " ".join(text.split("\t")), False))
    return out


def cut(rng, grey, box, scale):
    """The scanned picture of a printed box at `scale` of PRINT_DPI, cut with PAD pixels around
    (scanned pixels) and on loose lines further up or down into the neighbours; the looks drawn."""
    x0, y0, x1, y1 = box
    h = (y1 - y0) * scale
    pads = [rng.randint(*PAD) for _ in range(4)]  # left, top, right, bottom
    looks = []
    if rng.random() < LOOSE:
        looks.append("loose")
        side = rng.random()
        if side < 0.35 or side >= 0.7:
            pads[1] += int(h * rng.uniform(*LOOSE_REACH))
        if side >= 0.35:
            pads[3] += int(h * rng.uniform(*LOOSE_REACH))
        if rng.random() < SIDE_REACH:
            pads[0] += int(h * rng.uniform(0, 1.5))
            pads[2] += int(h * rng.uniform(0, 1.5))
    # The window at print resolution (a margin for the scanner's blur), scanned, then cut.
    margin = 8
    wx0 = max(0, int(x0 - pads[0] / scale) - margin)
    wy0 = max(0, int(y0 - pads[1] / scale) - margin)
    wx1 = min(grey.shape[1], int(math.ceil(x1 + pads[2] / scale)) + margin)
    wy1 = min(grey.shape[0], int(math.ceil(y1 + pads[3] / scale)) + margin)
    window = grey[wy0:wy1, wx0:wx1]
    if rng.random() < FADED:
        looks.append("pale")
        window = rl.faded(rng, window)
    scanned = rl.scanner(rng, window, scale)
    sy, sx = scanned.shape[0] / window.shape[0], scanned.shape[1] / window.shape[1]
    cx0 = max(0, int(round((x0 - wx0) * sx)) - pads[0])
    cy0 = max(0, int(round((y0 - wy0) * sy)) - pads[1])
    cx1 = min(scanned.shape[1], int(round((x1 - wx0) * sx)) + pads[2])
    cy1 = min(scanned.shape[0], int(round((y1 - wy0) * sy)) + pads[3])
    return scanned[cy0:cy1, cx0:cx1], looks


def receipt_lines(seed, faces):
    """(picture as an 8-bit PIL image, label, meta) of every printed line of a receipt."""
    rng = random.Random(seed * 104729 + 11)
    grey, texts, pieces, looks, layout = draw_receipt(seed, faces)
    looks = [l.replace(" ", "") for l in looks if l in ("thermal", "dot-matrix", "faded")]
    if "thermal" in looks and rng.random() < GREY_OUT:
        # The head's grey-out runs across the whole strip: every line pales toward the same side.
        grey = rl.thermal_fade(rng, grey)
        looks.append("greyout")
    dpi = rng.randint(*(LOW_DPI if rng.random() < LOW_DPI_SHARE else HIGH_DPI))
    low = dpi < LOW_RESOLUTION
    scale = dpi / rp.PRINT_DPI
    out = []
    for x0, y0, x1, y1, label, alone in line_boxes(rng, texts, pieces):
        if (y1 - y0) * scale < MIN_ROWS or not ml.alpha.encode(label, ml.MODEL):
            continue
        picture, line_looks = cut(rng, grey, (x0, y0, x1, y1), scale)
        if picture.size == 0:
            continue
        look = "-".join(["boxcut"] + looks + line_looks + (["lowres"] if low else []) + (["piece"] if alone else []) +
                        [layout])
        image = Image.fromarray(numpy.clip(picture * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L")
        out.append((image, label, dict(language="eng", look=look, family="", face="", points=0, dpi=dpi, seed=seed)))
    return out


def save_shard(path, rows):
    lengths = numpy.array([f.shape[0] for _, _, f in rows], numpy.int32)
    grey = numpy.concatenate([f for _, _, f in rows], axis=0) if rows else numpy.zeros((0, 32), numpy.uint8)
    metas = [dict(text=label, language=m["language"], look=m["look"], family=m["family"], face=m["face"],
                  points=m["points"], dpi=m["dpi"], renderer="receipt-box", kind="receipt") for label, m, _ in rows]
    tmp_path = path + ".tmp.npz"
    numpy.savez_compressed(tmp_path, grey=grey, lengths=lengths, meta=numpy.array(json.dumps(metas, ensure_ascii=False)))
    os.replace(tmp_path, path)


def write_set(job):
    """One shard (or the validation shard, or the judging set) written; its path."""
    name, seeds, faces, out_dir, rnnfeatures, judging = job
    path = os.path.join(out_dir, name)
    if os.path.exists(path):
        return path
    made = [line for seed in seeds for line in receipt_lines(seed, faces)]
    if judging:
        with open(os.path.join(out_dir, "lines.tsv"), "w", encoding="utf-8") as f:
            f.write("name\tlanguage\tlook\tface\tpoints\tdpi\n")
            for k, (image, label, meta) in enumerate(made):
                stem = "boxcut-%05d" % k
                image.save(os.path.join(out_dir, stem + ".png"), dpi=(meta["dpi"], meta["dpi"]))
                with open(os.path.join(out_dir, stem + ".gt.txt"), "w", encoding="utf-8") as g:
                    g.write(label + "\n")
                f.write("%s\teng\t%s\treceipt-%d\t0\t%d\n" % (stem, meta["look"], meta["seed"], meta["dpi"]))
        with open(path, "w", encoding="utf-8") as f:
            f.write("%d lines\n" % len(made))
        return path
    with tempfile.TemporaryDirectory(dir=out_dir) as tmp:
        feats = ml.features(rnnfeatures, [image for image, _, _ in made], tmp)
    rows = [(label, meta, f) for (_, label, meta), f in zip(made, feats)
            if f is not None and f.shape[0] >= 2 * len(label) + 2]
    save_shard(path, rows)
    return path


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--rnnfeatures")
    p.add_argument("--shards", default="%d:%d" % (FIRST_SHARD, FIRST_SHARD + 16))
    p.add_argument("--val", action="store_true", help="the validation shard, seeds of its own")
    p.add_argument("--check", type=int, default=0, help="a judging line set of this many receipts")
    p.add_argument("--tune", type=int, default=0, help="a tuning line set of this many receipts")
    p.add_argument("--pages", type=int, default=40, help="receipts a shard")
    p.add_argument("--procs", type=int, default=2)
    a = p.parse_args()
    if a.procs > 4:
        sys.exit("at most 4 processes")
    if not 0 < a.pages <= SEEDS_PER_SHARD:
        sys.exit("--pages: 1 to %d receipts a shard" % SEEDS_PER_SHARD)
    if not a.check and not a.tune and not a.rnnfeatures:
        sys.exit("--rnnfeatures is needed for training and validation shards")
    os.makedirs(a.out, exist_ok=True)
    rnnfeatures = os.path.abspath(a.rnnfeatures) if a.rnnfeatures else None
    if a.check:
        jobs = [("boxcut-check.txt", range(CHECK_SEED_BASE + 1, CHECK_SEED_BASE + 1 + a.check), rp.CHECK_FACES,
                 a.out, rnnfeatures, True)]
    elif a.tune:
        jobs = [("boxcut-tune.txt", range(TUNE_SEED_BASE + 1, TUNE_SEED_BASE + 1 + a.tune), rp.TUNE_FACES,
                 a.out, rnnfeatures, True)]
    elif a.val:
        jobs = [("val-%05d.npz" % VAL_SHARD, range(VAL_SEED_BASE + 1, VAL_SEED_BASE + 1 + a.pages), rp.TUNE_FACES,
                 a.out, rnnfeatures, False)]
    else:
        first, last = (int(x) for x in a.shards.split(":"))
        if first < FIRST_SHARD or last > LAST_SHARD:
            sys.exit("--shards: this material's shards are %d to %d" % (FIRST_SHARD, LAST_SHARD - 1))
        jobs = []
        for k in range(first, last):
            base = TRAIN_SEED_BASE + SEEDS_PER_SHARD * (k - FIRST_SHARD)
            jobs.append(("train-%05d.npz" % k, range(base + 1, base + 1 + a.pages), rp.TUNE_FACES, a.out,
                         rnnfeatures, False))
    with Pool(min(a.procs, len(jobs))) as pool:
        for path in pool.imap_unordered(write_set, jobs):
            print(path, file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
