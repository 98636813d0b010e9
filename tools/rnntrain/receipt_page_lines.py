#!/usr/bin/python3
"""Training lines of receipts cut as the page road cuts them: receipts drawn by the receipt page
maker (tools/ocrpages/receipt_pages.py) are read by qune-ocr with the re-reading's debug output
on, and every line picture the re-reading handed a line model (the normalized picture, exactly the
network's input) is labelled with the printed pieces its box holds, by the boxes the maker printed
them in.

The receipt model was trained on lines cut by the maker's boxes; on a page it reads the lines the
page's zoning and the classic engine's line boxes cut: tight at the ink rows or with paper above,
an item without its price, two lines the zoning joined. These lines show it the page road's own.

A picture is kept only where its match is sure: the one printed line whose middle lies in the
picture's middle band (none of another line), every piece of that line it reaches wholly within it
(an item cut from its price, a line split, is doubtful and left out), and its reading not wholly
another text than the label.

usage: receipt_page_lines.py OUT --qune-ocr Q --resources RES --rnnfeatures R
                             [--shards A:B | --val | --check N] [--pages N] [--procs P] [--keep-pages]

Shard k (FIRST_SHARD <= k) is OUT/train-k.npz, from N receipts (20 by default) of seeds
TRAIN_SEED_BASE + 100 (k - FIRST_SHARD) + 1 on, in the maker's tune faces; --val writes
OUT/val-VAL_SHARD.npz from receipts of seeds VAL_SEED_BASE + 1 on (the same faces, seeds of its
own); --check N writes a judging line set of N receipts of seeds CHECK_SEED_BASE + 1 on, in the
maker's check faces (five faces the training receipts never show): OUT/NAME.png (the picture the
re-reading cut, as it cut it) beside NAME.gt.txt, OUT/lines.tsv, and OUT/zoned-check.npz (the same
lines as the network saw them). Receipts cut loose on a larger sheet are left out (the strip lies
turned there, its boxes unknown). A line's meta: text, language "eng", look ("zoned-" and the
receipt's looks), face, points 0, dpi, renderer "receipt-page", kind "receipt".
"""
import os
# One thread of BLAS and OpenMP a process (set before numpy and torch load them): shards are made
# in parallel processes on a shared machine.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")
import argparse  # noqa: E402
import glob  # noqa: E402
import json  # noqa: E402
import random  # noqa: E402
import re  # noqa: E402
import shutil  # noqa: E402
import subprocess  # noqa: E402
import sys  # noqa: E402
import tempfile  # noqa: E402
from multiprocessing import Pool  # noqa: E402

import numpy  # noqa: E402
from PIL import Image  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "ocrpages"))
import make_lines as ml  # noqa: E402
import page_lines as pl  # noqa: E402
import receipt_pages as rp  # noqa: E402
from dump_resources import dumping_resources  # noqa: E402

FIRST_SHARD = 1500
SCRATCH = "tmp-receipt-pages-"   # the prefix of the scratch folders a run leaves in its output folder if stopped
VAL_SHARD = 16
TRAIN_SEED_BASE = 10000
VAL_SEED_BASE = 19000
CHECK_SEED_BASE = 20000
SEEDS_PER_SHARD = 100      # a shard's receipts come from its own hundred seeds
# The first shard whose seeds would reach the validation shard's.
LAST_SHARD = FIRST_SHARD + (VAL_SEED_BASE - TRAIN_SEED_BASE) // SEEDS_PER_SHARD
TILL_SHARE = 0.35          # receipts drawn as tills' receipts (close lines, values at a tab stop)
MIDDLE_BAND = (0.2, 0.8)   # of a picture's height: the printed line's middle lies there, no other's
WHOLE_PIECE = 0.9          # of a piece's width within the picture: held whole
TOUCHED_PIECE = 0.1        # more than this and less than whole: cut through, the match doubtful
MAX_LABEL_EDITS = 0.75     # the element's reading this far from its label at most: another text
MAX_PICTURE_EDITS = pl.MAX_PICTURE_EDITS
AT = re.compile(r"picture at (-?\d+) (-?\d+) size (\d+) (\d+) on page (\d+) (\d+)")


def receipt_of(seed, faces):
    """(JPEG bytes, dpi, printed pieces as (line, x0, y0, x1, y1, text) in the JPEG's pixels,
    JPEG size, looks, layout) of a receipt, or None when it is cut loose."""
    layout = "till" if random.Random(seed * 31 + 7).random() < TILL_SHARE else "strip"
    pieces = []
    data, dpi, strip, _, looks = rp.scanned_receipt(seed, faces, layout=layout, pieces=pieces)
    if "loose cut" in looks:
        return None
    h, w = strip.shape[:2]
    size = (max(1, int(w * dpi / rp.PRINT_DPI)), max(1, int(h * dpi / rp.PRINT_DPI)))
    sx, sy = size[0] / w, size[1] / h
    boxes = [(line, x0 * sx, y0 * sy, x1 * sx, y1 * sy, text) for line, x0, y0, x1, y1, text in pieces]
    return data, dpi, boxes, size, looks, layout


def label_of(at, pieces):
    """The label of a picture at (x, y, w, h) among the printed pieces (page pixels), or None
    where its match is doubtful."""
    x, y, w, h = at
    band0, band1 = y + MIDDLE_BAND[0] * h, y + MIDDLE_BAND[1] * h
    lines = {p[0] for p in pieces if band0 <= (p[2] + p[4]) / 2 <= band1}
    if len(lines) != 1:
        return None
    line = lines.pop()
    held = []
    for _, x0, _, x1, _, text in sorted((p for p in pieces if p[0] == line), key=lambda p: p[1]):
        share = max(0.0, min(x1, x + w) - max(x0, x)) / max(1e-6, x1 - x0)
        if share >= WHOLE_PIECE:
            held.append(text)
        elif share > TOUCHED_PIECE:
            return None
    return " ".join(held) or None


def picture_at(folder):
    """(x, y, w, h, page width, page height) of an element's picture, or None."""
    path = os.path.join(folder, "rnn_reading.txt")
    if not os.path.exists(path):
        return None
    m = AT.search(open(path, encoding="utf-8", errors="replace").read())
    return tuple(int(v) for v in m.groups()) if m else None


def labelled_elements(debug, pieces, size):
    """(element folder, its normalized pictures, label, its reading) of every element of a page's
    debug output whose box holds a sure label."""
    out = []
    for folder, pictures in pl.element_pictures(debug):
        at = picture_at(folder)
        if at is None or not pictures:
            continue
        x, y, w, h, page_w, page_h = at
        # The page the engine read may be the picture enlarged (a low resolution scan): its boxes
        # are the JPEG's scaled; a page of another shape was turned, its boxes unknown.
        fx, fy = page_w / size[0], page_h / size[1]
        if abs(fx - fy) > 0.02 * max(fx, fy):
            continue
        label = label_of((x / fx, y / fy, w / fx, h / fy), pieces)
        if not label:
            continue
        _, recurrent = pl.element_readings(folder)
        if not recurrent or pl.edit_share(recurrent, label) > MAX_LABEL_EDITS:
            continue
        out.append((folder, pictures, label, recurrent))
    return out


class Readers:
    """The best paths of the kit's line models (lgc and receipt, where the resources hold it) on
    stored lines: a picture belongs to an element when one of them reads it as the element was read."""

    def __init__(self, resources):
        self.readers = [pl.Reader(resources)]
        receipt = os.path.join(resources, "rnn", "receipt.caffemodel")
        if os.path.exists(receipt):
            other = pl.Reader(resources)
            import export
            other.net, _ = export.read_kit(export.schema(export.DEFAULT_PROTO),
                                           os.path.join(resources, "rnn", "lgc_net.prototxt"), receipt)
            other.net.eval()
            self.readers.append(other)

    def nearest(self, features, reading):
        return min(pl.edit_share(r.read(features), reading) for r in self.readers)


def read_receipts(seeds, faces, work, qune, resources):
    """Every sure (normalized picture, cut picture, label, reading, meta) of the receipts of `seeds`."""
    items = []
    for seed in seeds:
        receipt = receipt_of(seed, faces)
        if receipt is None:
            continue
        data, dpi, pieces, size, looks, layout = receipt
        picture = os.path.join(work, "receipt-%05d.jpg" % seed)
        with open(picture, "wb") as f:
            f.write(data)
        debug = os.path.join(work, "debug-%05d" % seed)
        shutil.rmtree(debug, ignore_errors=True)
        r = subprocess.run([qune, "--resources", resources, "--threads", "1", "--rereading-debug", debug, picture,
                            os.path.join(work, "receipt-%05d.txt" % seed)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=900,
                           env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        if r.returncode != 0:
            print("receipt %d: qune-ocr failed (%d): %s" % (seed, r.returncode, r.stderr[-300:]), file=sys.stderr)
            continue
        meta = dict(language="eng", look="zoned-" + "-".join(l.replace(" ", "") for l in looks) + "-" + layout,
                    family="", face="", points=0, dpi=int(dpi), seed=seed)
        for folder, pictures, label, recurrent in labelled_elements(
                os.path.join(debug, "roviv_posprocessing"), pieces, size):
            cut = os.path.join(folder, "line.pgm")
            for p in pictures:
                items.append((p, cut, label, recurrent, meta))
    return items


def kept_rows(items, rnnfeatures, resources, work):
    """(label, meta, features, cut picture) of the items whose picture reads as its element read."""
    feats = pl.features(rnnfeatures, [item[0] for item in items], work)
    readers = Readers(resources)
    return [(label, meta, f, cut) for (_, cut, label, recurrent, meta), f in zip(items, feats)
            if f is not None and f.shape[0] >= 2 * len(label) + 2 and ml.alpha.encode(label, ml.MODEL)
            and readers.nearest(f, recurrent) <= MAX_PICTURE_EDITS]


def save_shard(path, rows):
    lengths = numpy.array([f.shape[0] for _, _, f, _ in rows], numpy.int32)
    grey = numpy.concatenate([f for _, _, f, _ in rows], axis=0) if rows else numpy.zeros((0, 32), numpy.uint8)
    metas = [dict(text=label, language=m["language"], look=m["look"], family=m["family"], face=m["face"],
                  points=m["points"], dpi=m["dpi"], renderer="receipt-page", kind="receipt") for label, m, _, _ in rows]
    tmp_path = path + ".tmp.npz"
    numpy.savez_compressed(tmp_path, grey=grey, lengths=lengths, meta=numpy.array(json.dumps(metas, ensure_ascii=False)))
    os.replace(tmp_path, path)


def write_set(job):
    """One shard (or the validation shard, or the judging set) written; its path."""
    name, seeds, faces, out_dir, qune, resources, rnnfeatures, keep, judging = job
    path = os.path.join(out_dir, name)
    if os.path.exists(path):
        return path
    work = os.path.join(out_dir, "pages-" + name.split(".")[0]) if keep else tempfile.mkdtemp(prefix=SCRATCH,
                                                                                               dir=out_dir)
    os.makedirs(work, exist_ok=True)
    try:
        rows = kept_rows(read_receipts(seeds, faces, work, qune, resources), rnnfeatures, resources, work)
        if judging:
            # One picture an element (its cut, as the re-reading cut it) for every reader alike.
            seen, listing = set(), []
            for label, meta, _, cut in rows:
                if cut in seen:
                    continue
                seen.add(cut)
                stem = "zoned-%05d" % len(listing)
                Image.open(cut).save(os.path.join(out_dir, stem + ".png"), dpi=(meta["dpi"], meta["dpi"]))
                with open(os.path.join(out_dir, stem + ".gt.txt"), "w", encoding="utf-8") as f:
                    f.write(label + "\n")
                listing.append((stem, meta["look"], meta["dpi"], meta["seed"]))
            with open(os.path.join(out_dir, "lines.tsv"), "w", encoding="utf-8") as f:
                f.write("name\tlanguage\tlook\tface\tpoints\tdpi\n")
                for stem, look, dpi, seed in listing:
                    f.write("%s\teng\t%s\treceipt-%d\t0\t%d\n" % (stem, look, seed, dpi))
        save_shard(path, rows)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    return path


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--qune-ocr", required=True)
    p.add_argument("--resources", required=True)
    p.add_argument("--rnnfeatures", required=True)
    p.add_argument("--shards", default="%d:%d" % (FIRST_SHARD, FIRST_SHARD + 24))
    p.add_argument("--val", action="store_true", help="the validation shard, seeds of its own")
    p.add_argument("--check", type=int, default=0, help="a judging line set of this many receipts")
    p.add_argument("--pages", type=int, default=20, help="receipts a shard")
    p.add_argument("--procs", type=int, default=2)
    p.add_argument("--keep-pages", action="store_true")
    a = p.parse_args()
    if a.procs > 4:
        sys.exit("at most 4 processes")
    if not 0 < a.pages <= SEEDS_PER_SHARD:
        sys.exit("--pages: 1 to %d receipts a shard" % SEEDS_PER_SHARD)
    os.makedirs(a.out, exist_ok=True)
    if not a.check and not a.val:
        first, last = (int(x) for x in a.shards.split(":"))
        if first < FIRST_SHARD or last > LAST_SHARD:
            sys.exit("--shards: this material's shards are %d to %d" % (FIRST_SHARD, LAST_SHARD - 1))
    try:
        resources = dumping_resources(a.resources, os.path.join(a.out, "resources-dump"))
    except ValueError as e:
        sys.exit("receipt_page_lines.py: %s" % e)
    common = (a.out, os.path.abspath(a.qune_ocr), resources, os.path.abspath(a.rnnfeatures), a.keep_pages)
    if a.check:
        seeds = range(CHECK_SEED_BASE + 1, CHECK_SEED_BASE + 1 + a.check)
        jobs = [("zoned-check.npz", seeds, rp.CHECK_FACES) + common + (True,)]
    elif a.val:
        jobs = [("val-%05d.npz" % VAL_SHARD, range(VAL_SEED_BASE + 1, VAL_SEED_BASE + 1 + 2 * a.pages),
                 rp.TUNE_FACES) + common + (False,)]
    else:
        jobs = []
        for k in range(first, last):
            base = TRAIN_SEED_BASE + SEEDS_PER_SHARD * (k - FIRST_SHARD)
            jobs.append(("train-%05d.npz" % k, range(base + 1, base + 1 + a.pages), rp.TUNE_FACES) + common + (False,))
    with Pool(min(a.procs, len(jobs))) as pool:
        for path in pool.imap_unordered(write_set, jobs):
            print(path, file=sys.stderr, flush=True)
    # Its own scratch folders only: other tools may be writing into the same folder meanwhile.
    for k in glob.glob(os.path.join(a.out, SCRATCH + "*")):
        shutil.rmtree(k, ignore_errors=True)


if __name__ == "__main__":
    main()
