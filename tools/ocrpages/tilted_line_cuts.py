#!/usr/bin/python3
"""Loose cuts of single-line pictures as a tilted scan's line boxes cut them: each line of a folder
(NAME.png beside NAME.gt.txt, lines.tsv: name, language, look, ...) stacked between the lines before
and after it in the list, each cut to its ink and scaled to the middle line's height, set a fifth to
half a line apart; the stack turned by 0.4 to 2 degrees either way, and the middle line cut by the
level rectangle round its turned ink box with 3 pixels around, as the shared receipts' boxes are
cut. The picture then carries its neighbours' feet and tops sloping along it, more of them at one
end than at the other. Deterministic from --seed.

usage: tilted_line_cuts.py LINES_DIR OUT_DIR [--seed N]

OUT_DIR/lines.tsv: name, language, look (the source line's), part ("tune" for every even line of the
list, "check" for the odd ones: a rule is chosen on the first and judged on the second) and tilt
("steep" over 1.2 degrees, "slight" otherwise), for line_compare.py.
"""
import argparse
import csv
import math
import os
import random

import numpy
from PIL import Image

MARGIN_PIXELS = 3
LEAST_TILT, MOST_TILT, STEEP_TILT = 0.4, 2.0, 1.2  # degrees
LEAST_GAP, MOST_GAP = 0.15, 0.45  # of the line's height
PAPER_SHARE, INK_SHARE = 90, 2  # percentiles of a line's greys: its paper and its darkest ink


def ink_crop(grey):
    """The grey cut to its ink (half way from its paper to its darkest ink) and its paper tone."""
    paper = numpy.percentile(grey, PAPER_SHARE)
    dark = numpy.percentile(grey, INK_SHARE)
    ys, xs = numpy.nonzero(grey < paper - 0.5 * (paper - dark))
    if len(xs) == 0:
        return grey, paper
    return grey[ys.min():ys.max() + 1, xs.min():xs.max() + 1], paper


def tilted_cut(pictures, rnd):
    """The middle picture of three cut loosely from their turned stack, and the tilt in degrees."""
    crops = [ink_crop(p) for p in pictures]
    h = crops[1][0].shape[0]
    lines = []
    for g, _ in crops:
        w = max(1, int(round(g.shape[1] * h / g.shape[0])))
        lines.append(numpy.asarray(Image.fromarray(g).resize((w, h), Image.BILINEAR)))
    gap = max(1, int(round(h * rnd.uniform(LEAST_GAP, MOST_GAP))))
    margin = 3 * h
    width = max(line.shape[1] for line in lines) + 2 * margin
    height = 3 * h + 2 * gap + 2 * margin
    paper = int(crops[1][1])
    page = numpy.full((height, width), paper, numpy.uint8)
    tops = [margin + k * (h + gap) for k in range(3)]
    for line, top in zip(lines, tops):
        cut = page[top:top + h, margin:margin + line.shape[1]]
        page[top:top + h, margin:margin + line.shape[1]] = numpy.minimum(cut, line)
    tilt = rnd.uniform(LEAST_TILT, MOST_TILT) * rnd.choice([-1, 1])
    cx, cy = width / 2, height / 2
    turned = Image.fromarray(page).rotate(tilt, resample=Image.BILINEAR, fillcolor=paper, center=(cx, cy))
    # PIL turns counter-clockwise on the screen: a point goes where the inverse angle takes it.
    a = math.radians(-tilt)
    x0, x1, y0, y1 = margin, margin + lines[1].shape[1], tops[1], tops[1] + h
    corners = []
    for x, y in ((x0, y0), (x1, y0), (x0, y1), (x1, y1)):
        dx, dy = x - cx, y - cy
        corners.append((cx + dx * math.cos(a) - dy * math.sin(a), cy + dx * math.sin(a) + dy * math.cos(a)))
    box = (int(min(c[0] for c in corners)) - MARGIN_PIXELS, int(min(c[1] for c in corners)) - MARGIN_PIXELS,
           int(math.ceil(max(c[0] for c in corners))) + MARGIN_PIXELS,
           int(math.ceil(max(c[1] for c in corners))) + MARGIN_PIXELS)
    return turned.crop(box), tilt


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lines")
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=6)
    args = parser.parse_args()
    with open(os.path.join(args.lines, "lines.tsv"), encoding="utf-8") as f:
        rows = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))[1:]
    rnd = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "lines.tsv"), "w", encoding="utf-8") as listing:
        listing.write("name\tlanguage\tlook\tpart\ttilt\n")
        for i, row in enumerate(rows):
            names = [rows[(i - 1) % len(rows)][0], row[0], rows[(i + 1) % len(rows)][0]]
            pictures = [numpy.asarray(Image.open(os.path.join(args.lines, n + ".png")).convert("L")) for n in names]
            picture, tilt = tilted_cut(pictures, rnd)
            picture.save(os.path.join(args.out, row[0] + ".png"))
            with open(os.path.join(args.lines, row[0] + ".gt.txt"), encoding="utf-8") as f:
                truth = f.read()
            with open(os.path.join(args.out, row[0] + ".gt.txt"), "w", encoding="utf-8") as f:
                f.write(truth)
            listing.write("%s\t%s\t%s\t%s\t%s\n" % (row[0], row[1], row[2], "tune" if i % 2 == 0 else "check",
                                                    "steep" if abs(tilt) > STEEP_TILT else "slight"))


if __name__ == "__main__":
    main()
