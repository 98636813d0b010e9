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

usage: receipt_box_lines.py OUT --rnnfeatures R [--mix box|road|road2|road3|narrow|till|marks]
                            [--shards A:B | --val | --check N [--unmarked] | --tune N [--unmarked]]
                            [--pages N] [--procs P]

--mix road (shards ROAD_FIRST_SHARD on, OUT/val-ROAD_VAL_SHARD, seeds of their own) makes the same
receipts' lines as the line road cuts them: every line's features are made from the picture the
road's cut makes of it (rnnfeatures --line-road --line-road-cut-only: the neighbouring lines'
fragments at its top and foot made paper, half of them its ink box grown, the road's first view,
half its own margins, its second), and the receipts print more of what the line model reads sure and wrong: ampersands
("& CO", "FISH & CHIPS", "S&P"), lines that open or end on a letter at the cut's very edge
("JALAN ..." opening an address, cut with a pixel or two beside it), tax codes one space after
their amounts ("7.00 ZR") on strips too, and more of the weak looks (loose cuts, grey-out).
--mix road2 (shards ROAD2_FIRST_SHARD on, val-00024, seeds of their own) is the same with the road's
whole preparation: the neighbours' large pieces at the picture's edges left out first, as the road
leaves them out, then its cut (--mix road's features were made by the cut alone). --mix road3
(shards ROAD3_FIRST_SHARD on, val-00025) is road2's preparation of lines drawn as the box cuts draw
theirs (the receipt maker's texts, the box cuts' shares). --mix narrow (shards NARROW_FIRST_SHARD on,
val-00026, seeds of their own) is road3's with every receipt printed thermal in a till's narrow face
("condensed") or in hairline strokes ("thin print"), now and then faded, scanned at 150 to 200
dpi: the thin, narrow thermal faces of real tills, whose "m" the model reads "n" and "J" "d".
--mix till (shards TILL_FIRST_SHARD on, val-00030, seeds of their own) is road3's with every receipt
printed in a till's own bitmap face on the head's dot raster (till_face.py: X's fixed faces, the
judging receipts in faces of their own), its texts with tax rates and ampersands, scanned at 150 to
200 dpi: the M, D, 0 and % of real tills, which the model reads N, O, O and marks.
--mix marks (shards MARKS_FIRST_SHARD on, val-00031, seeds of their own) is road3's with a mark
beside the print at one end of about 6 printed lines in 10 (8 in 10 drawn, those that find paper
beside the print; now and then at both ends): a pen's tick or
check mark, a cross, a lone stroke, a signature's tail, the end of a ring about a sum, or a stamp's
edge (pen_marks.py), a third of them over the first or last letter's box edge; the line's box
holds its marks (as a line finder's takes in a tick joined to the row), its label the print's
alone (look "...-mark-KINDSIDE[over]", kind "receipt-marks"); 3 receipts in 10 print in tills' bitmap faces. With
--unmarked a judging or tuning set is the same lines, cut the same, without the marks.

Shard k (FIRST_SHARD <= k < LAST_SHARD) is OUT/train-k.npz, from N receipts (40 by default) of seeds
TRAIN_SEED_BASE + 100 (k - FIRST_SHARD) + 1 on, in the maker's tune faces; --val writes
OUT/val-VAL_SHARD.npz from receipts of seeds VAL_SEED_BASE + 1 on (the same faces, seeds of its
own); --check N writes a judging line set of N receipts of seeds CHECK_SEED_BASE + 1 on in the
maker's check faces (five faces the training receipts never show): OUT/NAME.png beside
NAME.gt.txt and OUT/lines.tsv (look "boxcut-" and the line's looks). A line's meta: text, language
"eng", look, face, points 0, dpi, renderer "receipt-box", kind "receipt" ("receipt-marks" for --mix marks).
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
import pen_marks  # noqa: E402
import till_face  # noqa: E402

FIRST_SHARD = 1740
VAL_SHARD = 19
TRAIN_SEED_BASE = 40000
VAL_SEED_BASE = 49000
CHECK_SEED_BASE = 50000
TUNE_SEED_BASE = 55000
SEEDS_PER_SHARD = 100
# The box cuts' shards end where the road's mix's begin (their seeds end well before validation's).
ROAD_FIRST_SHARD = 1800
LAST_SHARD = ROAD_FIRST_SHARD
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


class Mix:
    """One material's shards, seeds and shares (the box cuts, or the road's)."""

    def __init__(self, **kw):
        # The receipt maker's own looks and the scan's resolution unless a mix names its own.
        self.looks = None
        self.dpi = None
        self.faded = FADED
        self.till_face = False
        self.till_share = 0.0
        self.marks = 0.0
        self.kind = "receipt"
        self.__dict__.update(kw)


BOX = Mix(name="box", first_shard=FIRST_SHARD, val_shard=VAL_SHARD, train_seed=TRAIN_SEED_BASE,
          val_seed=VAL_SEED_BASE, check_seed=CHECK_SEED_BASE, tune_seed=TUNE_SEED_BASE, grey_out=GREY_OUT,
          loose=LOOSE, tight_sides=0.0, road=False, varied=False, pieces=False)
# The road's material: shards, validation shard and seeds no other material uses.
ROAD_VAL_SHARD = 23
ROAD = Mix(name="road", first_shard=ROAD_FIRST_SHARD, val_shard=ROAD_VAL_SHARD, train_seed=60000, val_seed=69000,
           check_seed=70000, tune_seed=75000, grey_out=0.6, loose=0.8, tight_sides=0.3, road=True, varied=True,
           pieces=False)
# -h's mix with the road's whole preparation: the neighbours' large pieces left out first
# (common::leave_out_neighbour_pieces), as vek_read_line_picture_scored does, then its cut;
# -h's material skipped that step (its features cut alone, --line-road-cut-only).
ROAD2_FIRST_SHARD = 1900
ROAD2 = Mix(name="road2", first_shard=ROAD2_FIRST_SHARD, val_shard=24, train_seed=80000, val_seed=89000,
            check_seed=90000, tune_seed=95000, grey_out=0.6, loose=0.8, tight_sides=0.3, road=True, varied=True,
            pieces=True)
# The road's whole preparation of lines drawn as the box cuts draw theirs (the receipt maker's
# texts, the box cuts' shares): what the preparation changes without -h's texts.
ROAD3_FIRST_SHARD = 2000
ROAD3 = Mix(name="road3", first_shard=ROAD3_FIRST_SHARD, val_shard=25, train_seed=100000, val_seed=109000,
            check_seed=110000, tune_seed=115000, grey_out=GREY_OUT, loose=LOOSE, tight_sides=0.0, road=True,
            varied=False, pieces=True)
# Road3's preparation of receipts printed as real tills' thin, narrow thermal faces print.
NARROW_FIRST_SHARD = 2400
# The condensed face, or hairline strokes; not both: the hairlines are worn from the letters' edges
# after the squeeze, which leaves a narrow face's strokes all but gone, as no real till prints them.
NARROW_LOOKS = (("condensed",), ("condensed",), ("condensed",), ("thin print",), ("thin print",))
NARROW_FADED = 0.25            # receipts of the condensed face alone also faded
NARROW_PALE = 0.1              # lines brought close to the paper: hairlines paled vanish, which no real till prints


def narrow_looks(seed):
    """The receipt maker's looks of a receipt of the narrow mix (a stream of its own, so that the
    receipt's texts and layout are drawn as for any other look)."""
    rng = random.Random(seed * 6151 + 13)
    looks = ["thermal"] + list(rng.choice(NARROW_LOOKS))
    return looks + (["faded"] if "thin print" not in looks and rng.random() < NARROW_FADED else [])


NARROW = Mix(name="narrow", first_shard=NARROW_FIRST_SHARD, val_shard=26, train_seed=300000, val_seed=309000,
             check_seed=310000, tune_seed=315000, grey_out=0.15, faded=NARROW_PALE, loose=LOOSE, tight_sides=0.0, road=True,
             varied=False, pieces=True, looks=narrow_looks, dpi=(150, 200))
# Road3's preparation of receipts printed in tills' own bitmap faces on the head's dot raster
# (till_face.py), their texts with tax rates and ampersands, scanned at 150 to 200 dpi.
TILL_FIRST_SHARD = 2500
TILL = Mix(name="till", first_shard=TILL_FIRST_SHARD, val_shard=30, train_seed=400000, val_seed=409000,
           check_seed=410000, tune_seed=415000, grey_out=0.35, faded=0.15, loose=LOOSE, tight_sides=0.0, road=True,
           varied=False, pieces=True, dpi=(150, 200), till_face=True)
# Road3's preparation of receipts whose lines carry a pen's or a stamp's marks at their ends
# (pen_marks.py: ticks, crosses, strokes, signatures' tails, rings' ends, stamps' edges), the
# labels the print's alone; a share of the receipts in tills' bitmap faces. Their lines' kind is
# their own, so that a fine-tune held to an earlier model's readings (which read the marks as
# letters) can let them learn from their labels alone.
MARKS_FIRST_SHARD = 2600
MARKS_SHARE = 0.8              # printed lines given a mark at one end (about 6 in 10 find paper for it)
MARKS_BOTH = 0.1               # of those, a mark at both ends
MARKS = Mix(name="marks", first_shard=MARKS_FIRST_SHARD, val_shard=31, train_seed=600000, val_seed=609000,
            check_seed=610000, tune_seed=615000, grey_out=GREY_OUT, loose=LOOSE, tight_sides=0.0, road=True,
            varied=False, pieces=True, till_share=0.3, marks=MARKS_SHARE, kind="receipt-marks")
MIXES = {"box": BOX, "road": ROAD, "road2": ROAD2, "road3": ROAD3, "narrow": NARROW, "till": TILL, "marks": MARKS}
BOX.last_shard = LAST_SHARD
ROAD.last_shard = ROAD_FIRST_SHARD + (ROAD.val_seed - ROAD.train_seed) // SEEDS_PER_SHARD
ROAD2.last_shard = ROAD2_FIRST_SHARD + (ROAD2.val_seed - ROAD2.train_seed) // SEEDS_PER_SHARD
ROAD3.last_shard = ROAD3_FIRST_SHARD + (ROAD3.val_seed - ROAD3.train_seed) // SEEDS_PER_SHARD
NARROW.last_shard = NARROW_FIRST_SHARD + (NARROW.val_seed - NARROW.train_seed) // SEEDS_PER_SHARD
TILL.last_shard = TILL_FIRST_SHARD + (TILL.val_seed - TILL.train_seed) // SEEDS_PER_SHARD
MARKS.last_shard = MARKS_FIRST_SHARD + (MARKS.val_seed - MARKS.train_seed) // SEEDS_PER_SHARD
ROAD_GROWN = 0.5               # lines read through the road's first view (the rest its second)
# The texts' variations (a share of the lines each may touch).
AMPERSAND = 0.15
EDGE_LETTER = 0.2
TAX_CODE = 0.4
AMPERSAND_WORDS = ("S&P", "M&S", "A&W", "B&Q", "H&M", "P&G", "R&D", "T&C", "AT&T", "J&T")
EDGE_WORDS = ("JALAN", "JAYA", "JUS", "JEM", "JUMBO", "JUMLAH", "QTY", "YAM", "WAN", "VAT", "ITEM", "TOTAL",
              "jam", "jus", "yogurt", "Jelly", "Juice", "Quality", "Yes", "Wrap", "Vanilla")
LETTER_ENDS = ("J", "Y", "W", "V", "T", "X", "F", "L", "I")
PRICE = __import__("re").compile(r"^(RM )?-?\d+\.\d\d$")


def varied_lines(rng):
    """The lines' texts varied (render_receipt's `varied`): ampersands, letters at the edges, tax
    codes after amounts."""
    def vary(lines):
        out = []
        for kind, parts in lines:
            parts = list(parts)
            # Names, headings and addresses (not an indented quantity row, not a label's colon).
            if kind in ("heading", "centre", "pair", "tab") and parts and parts[0].strip() == parts[0] and parts[0]:
                words = parts[0].split(" ")
                r = rng.random()
                if r < AMPERSAND and len(words) >= 2 and ":" not in parts[0]:
                    k = rng.randrange(1, len(words))
                    words.insert(k, "&") if rng.random() < 0.7 else words.insert(k, rng.choice(AMPERSAND_WORDS))
                elif r < AMPERSAND + EDGE_LETTER * 0.5:
                    words.insert(0, rng.choice(EDGE_WORDS))
                elif r < AMPERSAND + EDGE_LETTER:
                    words.append(rng.choice(LETTER_ENDS) if rng.random() < 0.5 else rng.choice(EDGE_WORDS))
                parts[0] = " ".join(words)
            if kind in ("pair", "columns") and parts and PRICE.match(parts[-1]) and rng.random() < TAX_CODE:
                parts[-1] = "%s %s" % (parts[-1], rng.choice(rp.TAX_CODES))
            out.append((kind, parts))
        return out
    return vary


def draw_receipt(seed, faces, mix=BOX):
    """(grey strip at PRINT_DPI, 0 black .. 1 white; its printed lines as (x0, y0, x1, y1, text); the
    pieces; its looks; its layout)."""
    layout = "till" if random.Random(seed * 31 + 7).random() < TILL_SHARE else "strip"
    if mix.till_face or (mix.till_share and random.Random(seed * 4241 + 5).random() < mix.till_share):
        grey, texts, pieces, looks, _ = till_face.draw(seed, check=faces is rp.CHECK_FACES, layout=layout)
        return grey, texts, pieces, looks, layout
    pieces = []
    varied = varied_lines(random.Random(seed * 7919 + 3)) if mix.varied else None
    strip, texts, looks, _ = rp.render_receipt(seed, faces, look=mix.looks(seed) if mix.looks else None, layout=layout,
                                               pieces=pieces, varied=varied)
    grey = numpy.asarray(Image.fromarray(strip).convert("L"), numpy.float32) / 255.0
    return grey, texts, pieces, looks, layout


def line_boxes(rng, texts, pieces):
    """(x0, y0, x1, y1, label, alone, k) of each printed line k (now and then one of its pieces alone)."""
    out = []
    for k, (x0, y0, x1, y1, text) in enumerate(texts):
        own = [p for p in pieces if p[0] == k]
        if len(own) >= 2 and rng.random() < PIECE_ALONE:
            _, px0, py0, px1, py1, ptext = rng.choice(own)
            out.append((px0, py0, px1, py1, ptext, True, k))
        else:
            out.append((x0, y0, x1, y1, " ".join(text.split("\t")), False, k))
    return out


def cut(rng, grey, box, scale, mix=BOX):
    """The scanned picture of a printed box at `scale` of PRINT_DPI, cut with PAD pixels around
    (scanned pixels) and on loose lines further up or down into the neighbours; the looks drawn."""
    x0, y0, x1, y1 = box
    h = (y1 - y0) * scale
    pads = [rng.randint(*PAD) for _ in range(4)]  # left, top, right, bottom
    looks = []
    if mix.tight_sides and rng.random() < mix.tight_sides:
        # The line's first and last letters a pixel or two from the cut's sides.
        pads[0], pads[2] = rng.randint(0, 2), rng.randint(0, 2)
        looks.append("tight")
    if rng.random() < mix.loose:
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
    if rng.random() < mix.faded:
        looks.append("pale")
        window = rl.faded(rng, window)
    scanned = rl.scanner(rng, window, scale)
    sy, sx = scanned.shape[0] / window.shape[0], scanned.shape[1] / window.shape[1]
    cx0 = max(0, int(round((x0 - wx0) * sx)) - pads[0])
    cy0 = max(0, int(round((y0 - wy0) * sy)) - pads[1])
    cx1 = min(scanned.shape[1], int(round((x1 - wx0) * sx)) + pads[2])
    cy1 = min(scanned.shape[0], int(round((y1 - wy0) * sy)) + pads[3])
    return scanned[cy0:cy1, cx0:cx1], looks


def draw_marks(seed, grey, texts, mix):
    """The marks of a receipt of `mix` drawn on its strip (from a stream of their own, so that the
    rest of the receipt comes out the same): {line index: [(kind, side, over, x0, x1), ...]}."""
    rng = random.Random(seed * 7727 + 29)
    marks = {}
    for k, (x0, y0, x1, y1, _) in enumerate(texts):
        if rng.random() >= mix.marks:
            continue
        sides = ["left", "right"] if rng.random() < MARKS_BOTH else [None]
        for side in sides:
            got = pen_marks.draw(rng, grey, (x0, y0, x1, y1), side=side)
            if got:
                marks.setdefault(k, []).append(got)
    return marks


def receipt_lines(seed, faces, mix=BOX, unmarked=False):
    """(picture as an 8-bit PIL image, label, meta) of every printed line of a receipt. `unmarked`
    cuts a marked mix's lines as it does but draws no mark (the same pictures without them)."""
    rng = random.Random(seed * 104729 + 11)
    grey, texts, pieces, looks, layout = draw_receipt(seed, faces, mix)
    looks = [l.replace(" ", "") for l in looks if l in ("thermal", "dot-matrix", "faded", "condensed", "thin print",
                                                                 "till face", "double")]
    if "thermal" in looks and rng.random() < mix.grey_out:
        # The head's grey-out runs across the whole strip: every line pales toward the same side.
        grey = rl.thermal_fade(rng, grey)
        looks.append("greyout")
    marks = {}
    if mix.marks:
        drawn = grey.copy()
        marks = draw_marks(seed, drawn, texts, mix)
        if not unmarked:
            grey = drawn
    dpi = rng.randint(*mix.dpi) if mix.dpi else rng.randint(*(LOW_DPI if rng.random() < LOW_DPI_SHARE else HIGH_DPI))
    low = dpi < LOW_RESOLUTION
    scale = dpi / rp.PRINT_DPI
    out = []
    for x0, y0, x1, y1, label, alone, k in line_boxes(rng, texts, pieces):
        if (y1 - y0) * scale < MIN_ROWS or not ml.alpha.encode(label, ml.MODEL):
            continue
        # The line's box holds the marks beside its ends (a line finder takes them in with it).
        mark_looks = []
        for kind, side, over, mx0, mx1 in marks.get(k, ()):
            near = (y1 - y0) * 1.0
            if (side == "left" and mx1 >= x0 - near) or (side == "right" and mx0 <= x1 + near):
                x0, x1 = min(x0, mx0), max(x1, mx1)
                mark_looks.append("%s%s%s" % (kind, side, "over" if over else ""))
                x0, x1 = max(0, x0), min(grey.shape[1], x1)
        picture, line_looks = cut(rng, grey, (x0, y0, x1, y1), scale, mix)
        if picture.size == 0:
            continue
        view = ("grown" if rng.random() < ROAD_GROWN else "whole") if mix.road else None
        look = "-".join([("roadcut-" + view) if view else "boxcut"] + looks + line_looks + (["lowres"] if low else []) + (["piece"] if alone else []) +
                        [layout] + (["mark"] + mark_looks if mark_looks else []))
        image = Image.fromarray(numpy.clip(picture * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L")
        out.append((image, label, dict(language="eng", look=look, family="", face="", points=0, dpi=dpi, seed=seed,
                                       view=view)))
    return out


def save_shard(path, rows, kind="receipt"):
    lengths = numpy.array([f.shape[0] for _, _, f in rows], numpy.int32)
    grey = numpy.concatenate([f for _, _, f in rows], axis=0) if rows else numpy.zeros((0, 32), numpy.uint8)
    metas = [dict(text=label, language=m["language"], look=m["look"], family=m["family"], face=m["face"],
                  points=m["points"], dpi=m["dpi"], renderer="receipt-box", kind=kind) for label, m, _ in rows]
    tmp_path = path + ".tmp.npz"
    numpy.savez_compressed(tmp_path, grey=grey, lengths=lengths, meta=numpy.array(json.dumps(metas, ensure_ascii=False)))
    os.replace(tmp_path, path)


def write_set(job):
    """One shard (or the validation shard, or the judging set) written; its path."""
    name, seeds, faces, out_dir, rnnfeatures, judging, mix, unmarked = job
    path = os.path.join(out_dir, name)
    if os.path.exists(path):
        return path
    made = [line for seed in seeds for line in receipt_lines(seed, faces, mix, unmarked)]
    if judging:
        with open(os.path.join(out_dir, "lines.tsv"), "w", encoding="utf-8") as f:
            f.write("name\tlanguage\tlook\tface\tpoints\tdpi\n")
            for k, (image, label, meta) in enumerate(made):
                stem = "%scut-%05d" % (mix.name, k)
                image.save(os.path.join(out_dir, stem + ".png"), dpi=(meta["dpi"], meta["dpi"]))
                with open(os.path.join(out_dir, stem + ".gt.txt"), "w", encoding="utf-8") as g:
                    g.write(label + "\n")
                f.write("%s\teng\t%s\treceipt-%d\t0\t%d\n" % (stem, meta["look"], meta["seed"], meta["dpi"]))
        with open(path, "w", encoding="utf-8") as f:
            f.write("%d lines\n" % len(made))
        return path
    feats = [None] * len(made)
    for view in ((None,) if not mix.road else ("grown", "whole")):
        at = [k for k, (_, _, meta) in enumerate(made) if meta["view"] == view]
        with tempfile.TemporaryDirectory(dir=out_dir) as tmp:
            got = ml.features(rnnfeatures, [made[k][0] for k in at], tmp,
                              (("--line-road", view) + (() if mix.pieces else ("--line-road-cut-only",)))
                              if view else ())
        for k, f in zip(at, got):
            feats[k] = f
    rows = [(label, meta, f) for (_, label, meta), f in zip(made, feats)
            if f is not None and f.shape[0] >= 2 * len(label) + 2]
    save_shard(path, rows, mix.kind)
    return path


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--rnnfeatures")
    p.add_argument("--mix", choices=sorted(MIXES), default="box",
                   help="box: the loose box cuts; road: their lines as the line road reads them; narrow: thin, "
                        "narrow thermal faces; till: tills' bitmap faces; marks: pens' and stamps' marks at the "
                        "lines' ends (see above)")
    p.add_argument("--shards", help="training shards A:B (default: the mix's first 16)")
    p.add_argument("--val", action="store_true", help="the validation shard, seeds of its own")
    p.add_argument("--check", type=int, default=0, help="a judging line set of this many receipts")
    p.add_argument("--tune", type=int, default=0, help="a tuning line set of this many receipts")
    p.add_argument("--unmarked", action="store_true",
                   help="with --check or --tune of a mix with marks: the same lines without their marks")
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
    m = MIXES[a.mix]
    if a.unmarked and not (m.marks and (a.check or a.tune)):
        sys.exit("--unmarked: only with --check or --tune of a mix with marks (marks)")
    if a.check:
        jobs = [("%scut-check.txt" % m.name, range(m.check_seed + 1, m.check_seed + 1 + a.check), rp.CHECK_FACES,
                 a.out, rnnfeatures, True, m, a.unmarked)]
    elif a.tune:
        jobs = [("%scut-tune.txt" % m.name, range(m.tune_seed + 1, m.tune_seed + 1 + a.tune), rp.TUNE_FACES,
                 a.out, rnnfeatures, True, m, a.unmarked)]
    elif a.val:
        jobs = [("val-%05d.npz" % m.val_shard, range(m.val_seed + 1, m.val_seed + 1 + a.pages), rp.TUNE_FACES,
                 a.out, rnnfeatures, False, m, False)]
    else:
        first, last = (int(x) for x in (a.shards or "%d:%d" % (m.first_shard, m.first_shard + 16)).split(":"))
        if first < m.first_shard or last > m.last_shard:
            sys.exit("--shards: this material's shards are %d to %d" % (m.first_shard, m.last_shard - 1))
        jobs = []
        for k in range(first, last):
            base = m.train_seed + SEEDS_PER_SHARD * (k - m.first_shard)
            jobs.append(("train-%05d.npz" % k, range(base + 1, base + 1 + a.pages), rp.TUNE_FACES, a.out,
                         rnnfeatures, False, m, False))
    with Pool(min(a.procs, len(jobs))) as pool:
        for path in pool.imap_unordered(write_set, jobs):
            print(path, file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
