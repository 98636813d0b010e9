#!/usr/bin/python3
"""Receipt lines made another way than the receipt page maker's: the rows of its receipts' texts
(receipt_pages.py's strip, till and business-till receipts) set as a monospaced till sets them,
an item and its price apart by spaces, by groff in its PostScript faces (Courier, Helvetica and
Helvetica Narrow; bold among them), rasterized by Ghostscript at 600 dpi, spoilt as a whole
sheet by ImageMagick along one of several receipt-scanning routes (pale thermal ink, thin strokes,
a print head's dots, scans at 72 to 200 dpi, JPEG), and every row cut from the spoilt sheet by
its ink box with 2 to 4 pixels around, as boxes are cut from a scanned receipt: rows set close
leave their neighbours' feet and tops in the cut. Some rows are printed as one piece of the row
alone (an item without its price, an amount alone), as a scanned receipt's boxes often hold one.

The drawn receipts the line road's choice is tuned on come from Pango, Cairo and numpy; these
share their texts' kind but no stage of their drawing; half of the sheets print their words as a
capital and small letters.

usage: groff_receipt_lines.py OUT [--part tune|check] [--pages N | --only N,N,...] [--procs N]

The tune part's sheets are seeded 1..N and set in TUNE_FACES; the check part's are seeded
CHECK_SEED_BASE + 1.. and also set in faces the tune part never uses (CHECK_ONLY_FACES). OUT gets
NAME.png beside NAME.gt.txt and lines.tsv (name, language, look, face, points, dpi, piece): the
look "groff-ROUTE", the piece "row" or "cell". --only makes the part's sheets of those numbers
alone (1 is the part's first), each as in the whole part. The same command writes the same files.

Needs the Debian packages groff, ghostscript and imagemagick.
"""
import argparse
import os
import random
import sys
from multiprocessing import Pool

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import receipt_pages  # noqa: E402
import scanned_print_lines as spl  # noqa: E402

TUNE_FACES = [("CR", "Courier"), ("CB", "Courier Bold"), ("HR", "Helvetica"), ("HB", "Helvetica Bold"),
              ("HNR", "Helvetica Narrow")]
CHECK_ONLY_FACES = [("HNB", "Helvetica Narrow Bold"), ("AR", "Avant Garde Book"), ("CBI", "Courier Bold Oblique")]
CHECK_SEED_BASE = 500000
# A till's row in characters (58 and 80 mm paper).
ROW_WIDTHS = (32, 40, 42, 48)
# Of rows of two or more pieces, the share printed as one piece alone.
PIECE_SHARE = 0.35
# The share of sheets whose till prints its words of four letters or more with a capital and small
# letters ("Total", "Cash Received", "Amount"), as many tills do, the rest as the maker wrote them.
LABEL_CASE_SHARE = 0.5
# A print head's dots at PRINT_DPI: a tile of one round dot (the ink shows only where the dot is).
DOT_TILE = ["(", "-size", "7x7", "xc:white", "-fill", "black", "-draw", "circle 3,3 3,0.4", "-write", "mpr:dot",
            "+delete", ")", "(", "+clone", "-tile", "mpr:dot", "-draw", "color 0,0 reset", ")",
            "-compose", "Lighten", "-composite"]
# Receipt-scanning routes: (name, the sheet's scale from PRINT_DPI, ImageMagick's options on the
# grey sheet, the file it is saved as); "+level" lays the ink and the paper at greys of their own.
ROUTES = [
    ("thermal-200", 1.0 / 3.0, ["-gaussian-blur", "0x1.2", "-resize", "33.3333%", "+level", "22%,92%",
                                "-attenuate", "0.4", "+noise", "Gaussian"], "jpg:70"),
    ("pale-thermal-150", 0.25, ["-gaussian-blur", "0x1.5", "-resize", "25%", "+level", "48%,95%",
                                "-attenuate", "0.3", "+noise", "Gaussian"], "jpg:60"),
    ("thin-thermal-200", 1.0 / 3.0, ["-morphology", "Dilate", "Disk:1.5", "-gaussian-blur", "0x1", "-resize",
                                     "33.3333%", "+level", "12%,94%"], "jpg:65"),
    ("dots-150", 0.25, DOT_TILE + ["-gaussian-blur", "0x1.3", "-resize", "25%", "+level", "10%,93%"], "jpg:70"),
    ("scan-100", 1.0 / 6.0, ["-gaussian-blur", "0x2", "-resize", "16.6667%", "+level", "8%,90%"], "jpg:50"),
    ("scan-72", 0.12, ["-gaussian-blur", "0x2.6", "-resize", "12%", "+level", "5%,92%"], "jpg:60"),
    ("bitonal-200", 1.0 / 3.0, ["-gaussian-blur", "0x1", "-resize", "33.3333%", "-threshold", "58%"], "png"),
    ("grey-300", 0.5, ["-gaussian-blur", "0x1", "-resize", "50%", "+level", "15%,90%", "-attenuate", "0.6",
                       "+noise", "Gaussian"], "jpg:75"),
]
MAKERS = (receipt_pages.receipt_lines, receipt_pages.till_lines, receipt_pages.office_lines)


def set_at(row, text, start):
    """The row (a list of characters) with text written from column start on."""
    start = max(0, start)
    while len(row) < start + len(text):
        row.append(" ")
    row[start:start + len(text)] = list(text)


def pieces_of(kind, parts, width):
    """A receipt row's pieces as (text, first column) on a row of width characters."""
    if kind in ("heading", "centre"):
        text = " ".join(p for p in parts if p)
        return [(text, max(0, (width - len(text)) // 2))]
    if kind in ("pair", "total"):
        left, right = (parts + ["", ""])[:2]
        return [p for p in [(left, 0), (right, max(len(left) + 1, width - len(right)))] if p[0]]
    if kind == "tab":
        return [(parts[0], 0), (parts[1], max(len(parts[0]) + 1, 14))]
    if kind == "columns":
        stops = [0] + [int(width * s) for s in (0.5, 0.72, 1.0)][-(len(parts) - 1):]
        out = []
        for k, (text, stop) in enumerate(zip(parts, stops)):
            if text:
                out.append((text, stop if k == 0 else stop - len(text)))
        return out
    if kind == "placed":
        out = []
        for text, at, side, _, _ in parts:
            if text:
                column = int(round(at * width))
                out.append((text, column if side == "l" else column - len(text)))
        return out
    return []  # rules and barcodes hold no text


def label_case(text):
    """The text with its words of four capitals or more as a capital and small letters."""
    return " ".join(w.capitalize() if len(w) >= 4 and w.isalpha() and w.isupper() else w for w in text.split(" "))


def sheet_rows(rng):
    """The printed rows of one receipt: (text as set, its truth, "row" or "cell")."""
    width = rng.choice(ROW_WIDTHS)
    labels = rng.random() < LABEL_CASE_SHARE
    rows = []
    for kind, parts in rng.choice(MAKERS)(random.Random(rng.randrange(1 << 30))):
        pieces = pieces_of(kind, parts, width)
        if labels:
            pieces = [(label_case(text), start) for text, start in pieces]
        if not pieces:
            continue
        piece = "row"
        if len(pieces) > 1 and rng.random() < PIECE_SHARE:
            pieces, piece = [rng.choice(pieces)], "cell"
        row = []
        for text, start in pieces:
            # Pieces never overrun each other: a piece set where the last ended leaves a space.
            set_at(row, text, max(start, len(row) + 1 if row else start))
        # The row's own ink is cut by its box: where it stands across the paper does not matter.
        text = "".join(row).strip()
        if text and spl.SAFE.match(text):
            rows.append((text, " ".join(text.split()), piece))
    return rows


def make_sheet(job):
    number, out_dir, faces = job
    rng = random.Random(1000033 * number + 7)
    font, font_name = faces[number % len(faces)]
    route = ROUTES[(number // len(faces)) % len(ROUTES)]
    rows = sheet_rows(rng)
    if not rows:
        return []
    texts = [r[0] for r in rows]
    points = rng.choice([7, 7.5, 8, 8.5, 9, 10])
    leading = round(points * rng.uniform(1.05, 1.3), 1)
    listed = []
    cuts = spl.spoilt_cuts(font, points, leading, texts, route, rng, (2, 4))
    if cuts is None:
        print("sheet %d: groff set another number of rows than %d, left out" % (number, len(texts)), file=sys.stderr)
        return []
    for k, ((_, truth, piece), cut) in enumerate(zip(rows, cuts)):
        if cut is None or cut.shape[0] < 4 or cut.shape[1] < 4:
            continue
        name = "groff-%06d-%02d" % (number, k)
        Image.fromarray(cut).save(os.path.join(out_dir, name + ".png"))
        with open(os.path.join(out_dir, name + ".gt.txt"), "w", encoding="utf-8") as f:
            f.write(truth + "\n")
        listed.append("\t".join([name, "eng", "groff-" + route[0], "groff " + font_name, str(points),
                                 str(int(round(spl.PRINT_DPI * route[1]))), piece]))
    return listed


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("out")
    p.add_argument("--part", choices=("tune", "check"), default="tune")
    p.add_argument("--pages", type=int, default=len(TUNE_FACES) * len(ROUTES))
    p.add_argument("--only", help="the sheets of these numbers alone (a comma list)")
    p.add_argument("--procs", type=int, default=3)
    a = p.parse_args()
    if not 1 <= a.procs <= 4:
        sys.exit("--procs: 1 to 4")
    try:
        numbers = [int(n) for n in a.only.split(",")] if a.only else list(range(1, a.pages + 1))
    except ValueError:
        sys.exit("--only: a comma list of sheet numbers, e.g. 1,9,36")
    if not numbers or min(numbers) < 1:
        sys.exit("--only / --pages: sheets are numbered from 1")
    os.makedirs(a.out, exist_ok=True)
    base, faces = (0, TUNE_FACES) if a.part == "tune" else (CHECK_SEED_BASE, TUNE_FACES + CHECK_ONLY_FACES)
    with Pool(a.procs) as pool:
        listed = [r for part in pool.map(make_sheet, [(base + n, a.out, faces) for n in numbers]) for r in part]
    with open(os.path.join(a.out, "lines.tsv"), "w", encoding="utf-8") as f:
        f.write("name\tlanguage\tlook\tface\tpoints\tdpi\tpiece\n")
        f.write("\n".join(sorted(listed)) + "\n")
    print("%d lines" % len(listed), file=sys.stderr)


if __name__ == "__main__":
    main()
