#!/usr/bin/python3
"""Cuts the text lines of scanned receipts out by their boxes, a few pixels around each, for
line_compare.py: NAME.png, NAME.gt.txt and lines.tsv with each line's looks.

usage: receipt_line_cuts.py RECEIPTS_DIR OUT_DIR [--margin PX] [--every N]

RECEIPTS_DIR holds NNN.jpg beside NNN.csv (a line a row: the four corners x1,y1,...,x4,y4 of the
line's box, then its text). --every keeps every N-th line of the whole list (1: all).

Looks, measured on each line (columns of lines.tsv, groups of line_compare.py):
- print: "dotmatrix" where the receipt's print breaks into dots: over its lines, the ink's
  connected pieces (8-connected, of at least 2 pixels) per printed character is at least
  DOT_PIECES (a solid face's letters are one or two pieces each, a dot-matrix head's a handful);
  "thermal" otherwise (the solid print of thermal and ink-jet receipts);
- ink: "faded" where the line's ink is pale: the darkest 2 % of its pixels lie less than FADED_CONTRAST
  grey levels below its paper (the 90th percentile), "solid" otherwise;
- resolution: "low" where the receipt's median line box is lower than LOW_ROWS pixels (a scan of
  some 150 dpi or less of a receipt's small print), "normal" otherwise;
- cut: "loose" where the cut (the box and its margin) reaches into another line's box of the same
  receipt, so that the picture carries the tops or feet of a neighbour, "clean" otherwise.
"""
import argparse
import glob
import os
import statistics
import sys

import numpy
from PIL import Image

DOT_PIECES = 2.5
FADED_CONTRAST = 110
LOW_ROWS = 22
INK_LEVEL = 0.5  # of the way from the paper to the darkest ink: where a piece's pixels start


def read_boxes(path):
    """[(x0, y0, x1, y1, text)] of a receipt's csv (the box's corners as their bounding rectangle)."""
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for row in f:
            parts = row.rstrip("\r\n").split(",", 8)
            if len(parts) < 9 or not parts[8].strip():
                continue
            try:
                xs = [int(parts[i]) for i in (0, 2, 4, 6)]
                ys = [int(parts[i]) for i in (1, 3, 5, 7)]
            except ValueError:
                continue
            out.append((min(xs), min(ys), max(xs), max(ys), parts[8].strip()))
    return out


def pieces(ink):
    """The number of 8-connected pieces of at least 2 pixels of a boolean picture."""
    h, w = ink.shape
    seen = numpy.zeros_like(ink)
    count = 0
    ys, xs = numpy.nonzero(ink)
    for y, x in zip(ys.tolist(), xs.tolist()):
        if seen[y, x]:
            continue
        stack, size = [(y, x)], 0
        seen[y, x] = True
        while stack:
            cy, cx = stack.pop()
            size += 1
            for ny in (cy - 1, cy, cy + 1):
                for nx in (cx - 1, cx, cx + 1):
                    if 0 <= ny < h and 0 <= nx < w and ink[ny, nx] and not seen[ny, nx]:
                        seen[ny, nx] = True
                        stack.append((ny, nx))
        count += size >= 2
    return count


def line_measures(grey, text):
    """(pieces per printed character, contrast in grey levels) of a line's grey picture."""
    paper = float(numpy.percentile(grey, 90))
    dark = float(numpy.percentile(grey, 2))
    ink = grey < paper - INK_LEVEL * (paper - dark)
    printed = sum(1 for c in text if not c.isspace())
    return pieces(ink) / max(1, printed), paper - dark


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("receipts")
    p.add_argument("out")
    p.add_argument("--margin", type=int, default=3)
    p.add_argument("--every", type=int, default=1)
    a = p.parse_args()
    names = sorted(os.path.splitext(os.path.basename(c))[0] for c in glob.glob(os.path.join(a.receipts, "*.csv")))
    if not names:
        sys.exit("%s: no receipts (NNN.csv beside NNN.jpg)" % a.receipts)
    os.makedirs(a.out, exist_ok=True)
    rows, kept, number = [], 0, 0
    for name in names:
        boxes = read_boxes(os.path.join(a.receipts, name + ".csv"))
        picture = os.path.join(a.receipts, name + ".jpg")
        if not boxes or not os.path.exists(picture):
            continue
        grey = numpy.asarray(Image.open(picture).convert("L"), numpy.float32)
        h, w = grey.shape
        low = statistics.median(b[3] - b[1] for b in boxes) < LOW_ROWS
        measured, cuts = [], []
        for i, (x0, y0, x1, y1, text) in enumerate(boxes):
            box = (max(0, x0), max(0, y0), min(w, x1 + 1), min(h, y1 + 1))
            cut = (max(0, x0 - a.margin), max(0, y0 - a.margin), min(w, x1 + 1 + a.margin), min(h, y1 + 1 + a.margin))
            if box[2] - box[0] < 2 or box[3] - box[1] < 2:
                continue
            line = grey[box[1]:box[3], box[0]:box[2]]
            per_char, contrast = line_measures(line, text)
            loose = any(overlaps(cut, (b[0], b[1], b[2] + 1, b[3] + 1)) for j, b in enumerate(boxes) if j != i)
            measured.append(per_char)
            cuts.append((i, cut, text, contrast, loose))
        dots = statistics.median(measured) >= DOT_PIECES if measured else False
        for i, cut, text, contrast, loose in cuts:
            number += 1
            if (number - 1) % a.every:
                continue
            line_name = "%s-%03d" % (name, i)
            Image.fromarray(grey[cut[1]:cut[3], cut[0]:cut[2]].astype(numpy.uint8), "L").save(
                os.path.join(a.out, line_name + ".png"))
            with open(os.path.join(a.out, line_name + ".gt.txt"), "w", encoding="utf-8") as f:
                f.write(text + "\n")
            rows.append("\t".join([line_name, "eng", "dotmatrix" if dots else "thermal",
                                   "faded" if contrast < FADED_CONTRAST else "solid", "low" if low else "normal",
                                   "loose" if loose else "clean"]))
            kept += 1
    with open(os.path.join(a.out, "lines.tsv"), "w", encoding="utf-8") as f:
        f.write("name\tlanguage\tprint\tink\tresolution\tcut\n" + "\n".join(rows) + "\n")
    print("%d lines of %d receipts" % (kept, len(names)), file=sys.stderr)


if __name__ == "__main__":
    main()
