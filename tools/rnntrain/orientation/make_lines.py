#!/usr/bin/python3
"""Training lines of the script-and-orientation network.

Draws lines of every script in its training faces, upright or upside down, writes each as a
PNG, then has `rnnfeatures --binary` (the kit's own thresholding, binary line normalization and
feature columns) turn them into the network's input, and lists the label of each line.

A page turned a quarter turn has vertical lines; the engine turns those back to horizontal
before reading and adds a quarter turn to the vote, so the network reads upright and
upside-down horizontal lines: labels 4 * alphabet + 1 (upright) and + 3 (half turn).

Lines of turned characters (labels + 1 and + 3: a row of characters each turned a quarter
turn) teach the network what a page's characters read across the lines look like, which the
engine meets when it reads the columns of a CJK page or the wrong axis of a turned page.

usage: make_lines.py RNNFEATURES OUT_DIR [--per-class N] [--sideways N] [--scripts A,B] [--seed S]
                     [--figures SHARE] [--italic SHARE] [--upper SHARE] [--sideways-gap RATIO]
                     [--more-faces] [--camera SHARE] [--faces A,B] [--sparse SHARE]
                     [--cut-spread SHARE] [--turned-rows] [--dot-matrix SHARE]
                     [--receipt-rows SHARE] [--receipt-dots SHARE] [--bent SHARE] [--scraps N]

--figures draws that share of the Latin lines as rows of figures (amounts, dates, percentages,
times, counts), of receipts and of tables of words and figures, all labelled Latin: pages of
tables and receipts are read by them. --upper writes that share of the Latin, Greek and Cyrillic
lines in capitals (receipts and headings are). --more-faces adds the faces of
script_text.MORE_FACES. --camera draws that share of the lines as a document camera captures a
page: body text of 8 to 14 points drawn at a page's 300 dpi, brought down to letters of 50 to 120
pixels an inch, blurred, straightened at about twice that and kept as JPEG (render.camera); the
page road meets such pages at letters far smaller and softer than any scan. --faces draws only
those of the script's training faces (a set of one design's faces, say serif); a judging face or
one the page corpus keeps unseen is refused. --sparse draws that share of the upright and upside-down
Latin lines as a Greek or Cyrillic message printed in a face without that script's letters: only
its Latin words, figures and punctuation are left, where they stood, labelled Latin (such a page
holds a few Latin words with wide gaps between them, and is still upright). --cut-spread gives
that share of the lines an ink and a paper grey such that the network's cut (grey 128) falls
from a fifth to 0.85 of the way from the ink to the paper, not halfway: a page's one level cuts
its paler or darker print (a receipt's faded body beside its black total, a dark object in a
camera's crop) thinner or thicker than the middle. --turned-rows draws the set's quarter-turn lines
not as rows of turned characters but as whole rows lying on a side with their page: each row is
turned a quarter, spoilt as a scan or a camera spoils it in that frame, then turned clockwise as
the engine turns a page's vertical lines, and labelled upright or upside down (what the network
meets on a photographed receipt lying sideways); its other draws are those of the set without it,
so its upright and upside-down lines are the same. --dot-matrix prints that share of the upright and
upside-down lines, and of the whole turned rows, as a dot-matrix printer does: the line set as a
bitmap 9 to 14 pixels high, each set pixel a round dot 3 to 5 pixels apart
(receipt_lines.dot_grid), some dots dropped (upright photographed receipts in such print were
turned a quarter by every camera round).
--receipt-rows draws that share of the Latin lines, of every turn, as rows cut from receipts of the
receipt maker (tools/ocrpages/receipt_pages.py: its strips with their stamps and handwriting over
the print, seeds of their own that no receipt part or desk photo draws), a row cut with bits of its
neighbours and often the strip's whole width (the engine cuts a page's lines by its ink profile),
printed by its dot-matrix head on --receipt-dots of them (letters of round dots from a ribbon),
else as the maker draws (thermal, faded); the quarter turns are whole rows turned with their page
as --turned-rows draws them. --bent bends that share of the upright, upside-down and whole turned
rows as a curled or creased receipt lies (receipt_lines.bent: each column moved along a bow or a
wave of up to 0.7 of the line's height, a crease's shadow across it now and then).
--scraps adds N lines that tell no turn, every column trained towards the blank (no vote): bands
one or two of a dot-matrix head's rows of dots high cut through the receipt maker's rows (a line
finder cuts a dot-matrix body into such rows of lone dots where the dots stand apart), and receipt
rows whose pale print the cut leaves as a few specks (a capture cut halfway to a barcode's black);
in any of the four turns.

The same command writes the same files.
"""
import argparse
import os
import random
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_corpus  # noqa: E402
import render  # noqa: E402
import script_text as st  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import receipt_lines  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "ocrpages"))
import receipt_pages  # noqa: E402

TRAINED = ["ARABIC", "CHINESE", "JAPANESE", "KOREAN", "LATIN", "THAI", "GREEK", "CYRILLIC", "HEBREW"]


# The body text of a page a document camera captures, in points (render.camera brings it down).
CAMERA_POINTS = (8.0, 14.0)

# A blanked message is kept for --sparse when this many of its letters are Latin.
SPARSE_LATIN = 3

SIDEWAYS_MORE = {"CHINESE", "JAPANESE", "KOREAN"}

# Debian serif faces with Cyrillic and Greek beside the training lists, drawn only when --faces
# names them: designs of the serif and old-style kind (a display cut of high contrast, a chancery
# face), none of them a judging face nor one the page corpus keeps unseen.
EXTRA_TRAINING_FACES = ["Noto Serif Display", "DejaVu Serif Condensed", "Z003"]

# Words of tables and receipts, which pages print beside their figures.
WARES = ["MILK", "BREAD", "EGGS", "APPLES", "COFFEE", "RICE", "SUGAR", "TEA", "BUTTER", "CHEESE", "TOMATO", "SOAP",
         "NOODLES", "WATER", "JUICE", "FLOUR", "OIL", "SALT", "TOTAL", "CASH", "CHANGE", "TAX", "DISCOUNT",
         "SUBTOTAL", "QTY", "AMOUNT", "PRICE", "DATE", "INVOICE", "BALANCE", "ITEM", "UNIT", "RATE", "NET"]


def figure(rng):
    """One figure as tables and receipts print them."""
    k = int(rng.integers(8))
    if k == 0:
        return "%d" % rng.integers(0, 100000)
    if k == 1:
        return "{:,.2f}".format(float(rng.uniform(0, 99999)))
    if k == 2:
        return "%.2f" % float(rng.uniform(0, 999))
    if k == 3:
        sep = "/-."[int(rng.integers(3))]
        return sep.join(["%02d" % rng.integers(1, 29), "%02d" % rng.integers(1, 13), "%04d" % rng.integers(1950, 2040)])
    if k == 4:
        return "%.1f%%" % float(rng.uniform(0, 100))
    if k == 5:
        return "%02d:%02d" % (rng.integers(0, 24), rng.integers(0, 60))
    if k == 6:
        return "-%.2f" % float(rng.uniform(0, 99))
    return "%d x %.2f" % (rng.integers(1, 9), float(rng.uniform(0.1, 99)))


def figure_line(rng):
    """A row of a table of figures, a receipt's line or a line of words and figures: Latin digits,
    labelled Latin (the script the kit reads them with)."""
    kind = rng.random()
    cells = [figure(rng) for _ in range(int(rng.integers(1, 6)))]
    if kind < 0.45:
        gap = " " * int(rng.integers(1, 6))
        return gap.join(cells)
    words = [WARES[int(rng.integers(len(WARES)))] for _ in range(int(rng.integers(1, 3)))]
    if rng.random() < 0.5:
        words = [w.title() for w in words]
    return " ".join(words) + " " * int(rng.integers(1, 8)) + "  ".join(cells[:2])


def sparse_texts():
    """Greek and Cyrillic training messages with their own letters blanked out, each keeping at
    least three Latin letters: what a face without those letters leaves of them."""
    out = []
    for script in ("GREEK", "CYRILLIC"):
        for t in st.split(st.sentences(script), "train"):
            if sum(1 for c in t if st.script_of(c) == "LATIN") < SPARSE_LATIN:
                continue
            blank = "".join(" " if st.script_of(c) == script else c for c in t)
            out.append(blank)
    return out


def sparse_line(rng, texts):
    """Up to 60 characters of a blanked message, from a little before one of its Latin letters."""
    t = texts[int(rng.integers(len(texts)))]
    latin = [i for i, c in enumerate(t) if st.script_of(c) == "LATIN"]
    start = max(0, latin[int(rng.integers(len(latin)))] - int(rng.integers(0, 40)))
    piece = t[start:start + int(rng.integers(15, 61))].strip()
    if sum(1 for c in piece if st.script_of(c) == "LATIN") < SPARSE_LATIN:
        piece = t.strip()[:60].strip()
    return piece


# Where the network's cut (rnnfeatures --binary: grey 128) falls between a --cut-spread line's
# ink and paper, as a share of the way from the ink.
CUT_SPREAD = (0.2, 0.85)
BINARY_CUT = 128.0
MOST_INK = 120.0
LEAST_CONTRAST = 80.0


def spread_cut(rng, grey):
    """The line's own ink (its darkest grey) and paper (its median) mapped to an ink and a paper
    grey that its cut at 128 falls between at a drawn share of the way."""
    g = grey.astype(np.float32)
    own_ink, own_paper = float(g.min()), float(np.median(g))
    if own_paper - own_ink < 1:
        return grey
    r = float(rng.uniform(*CUT_SPREAD))
    least_ink = max(0.0, (BINARY_CUT - 255.0 * r) / (1.0 - r))
    ink = float(rng.uniform(least_ink, min(MOST_INK, BINARY_CUT - LEAST_CONTRAST * r)))
    paper = min(255.0, ink + (BINARY_CUT - ink) / r)
    g = ink + (g - own_ink) / (own_paper - own_ink) * (paper - ink)
    return np.clip(np.round(g), 0, 255).astype(np.uint8)


# A dot-matrix head's line: its bitmap's size in pixels, the level its antialiased letters are cut
# at (of 255), and the dots' pitch in pixels.
DOT_BITMAP_PX = (9.0, 14.0)
DOT_CUT = (140.0, 190.0)
DOT_PITCH = (3, 5)


def dot_matrix(seed, face, text, margin):
    """The text as a dot-matrix printer prints it, white margin around."""
    r = random.Random("-".join(str(v) for v in seed))
    bitmap = render.draw(face, r.uniform(*DOT_BITMAP_PX), text, margin=1) < r.uniform(*DOT_CUT)
    dots = receipt_lines.dot_grid(r, bitmap, r.randint(*DOT_PITCH), 0.0, 1.0)
    grey = np.clip(np.round(dots * 255.0), 0, 255).astype(np.uint8)
    return np.pad(grey, margin, constant_values=255)


# Receipts of the receipt maker cut into rows: their seeds lie past every receipt part's and desk
# photo's (those stay under 200 000), RECEIPT_STRIP_SEEDS apart a set's seed; a strip gives at most
# ROWS_A_STRIP rows, the rest of its rows left (rows of one strip are alike).
RECEIPT_STRIP_BASE = 900000
RECEIPT_STRIP_SEEDS = 10000
ROWS_A_STRIP = 8
# A row's cut: the rows of paper and neighbours over and under its box, of its height; the share
# cut the strip's whole width; its letters' height drawn for a scan (a camera's comes from render).
ROW_REACH = (0.05, 0.6)
WHOLE_WIDTH = 0.5
ROW_PX = (14.0, 48.0)
# A bend of up to this share of the row's height, and a crease's shadow on this share of the bent.
BEND = (0.1, 0.7)
CREASE = 0.3


class ReceiptRows:
    """Rows of the receipt maker's strips, drawn one strip at a time from the set's own seeds."""

    def __init__(self, seed, dots):
        self.rng = random.Random("receipt-rows-%d" % seed)
        self.next_seed = RECEIPT_STRIP_BASE + RECEIPT_STRIP_SEEDS * seed
        self.dots = dots
        self.rows = []

    def strip(self):
        self.next_seed += 1
        look = ["dot-matrix"] if self.rng.random() < self.dots else None
        strip, texts, _, _ = receipt_pages.render_receipt(self.next_seed, receipt_pages.TUNE_FACES, look=look)
        grey = np.asarray(Image.fromarray(strip).convert("L"), np.float32) / 255.0
        boxes = [t for t in texts if t[3] - t[1] > 4 and t[2] - t[0] > 4]
        self.rng.shuffle(boxes)
        self.rows = [(grey, b) for b in boxes[:ROWS_A_STRIP]]

    def row(self):
        """(grey 0..1 at the maker's resolution, the row's box in it, its printed text)."""
        while not self.rows:
            self.strip()
        grey, (x0, y0, x1, y1, text) = self.rows.pop()
        r = self.rng
        h = y1 - y0
        top = int(max(0, y0 - h * r.uniform(*ROW_REACH)))
        bottom = int(min(grey.shape[0], y1 + h * r.uniform(*ROW_REACH)))
        if r.random() < WHOLE_WIDTH:
            left, right = 0, grey.shape[1]
        else:
            left = int(max(0, x0 - h * r.uniform(0.2, 1.5)))
            right = int(min(grey.shape[1], x1 + h * r.uniform(0.2, 1.5)))
        cut = grey[top:bottom, left:right].copy()
        return cut, (int(x0) - left, int(y0) - top, int(x1 - x0), int(y1 - y0)), " ".join(text.split())


def bend(r, grey, box):
    """The row (0..1) as a curled or creased receipt lies: bent along a bow or a wave, now and
    then a crease's shadow across it."""
    h = box[3]
    grey, box = receipt_lines.bent(grey, box, max(1.0, h * r.uniform(*BEND)), r)
    if r.random() < CREASE:
        x = r.randrange(grey.shape[1])
        wide = max(1, int(h * r.uniform(0.05, 0.25)))
        grey = grey.copy()
        grey[:, x:x + wide] *= r.uniform(0.75, 0.92)
    return grey, box


def scaled(grey, scale):
    """A picture of greys 0..1 as uint8, resized by scale."""
    image = Image.fromarray(np.clip(grey * 255.0 + 0.5, 0, 255).astype(np.uint8))
    image = image.resize((max(1, round(image.width * scale)), max(1, round(image.height * scale))),
                         Image.Resampling.LANCZOS)
    return np.asarray(image, np.uint8).copy()


def receipt_row(rows, r, camera, bent):
    """A receipt row as uint8 grey (at a page's 300 dpi for a camera's look, else at a scan's
    size; bent when asked) and its printed text."""
    grey, box, text = rows.row()
    if bent:
        grey, box = bend(r, grey, box)
    scale = render.PAGE_DPI / receipt_pages.PRINT_DPI if camera else r.uniform(*ROW_PX) / max(box[3], 1)
    return scaled(grey, scale), text


def bent_line(r, grey):
    """A drawn line (uint8, white paper) bent as a curled receipt's row."""
    g = grey.astype(np.float32) / 255.0
    ink = np.nonzero((g < 0.5).any(axis=1))[0]
    if len(ink) == 0:
        return grey
    box = (0, int(ink[0]), g.shape[1], int(ink[-1] - ink[0] + 1))
    pad = int(np.ceil(box[3] * BEND[1])) + 1
    g = np.pad(g, ((pad, pad), (0, 0)), constant_values=float(np.percentile(g, 90)))
    g, _ = bend(r, g, (box[0], box[1] + pad, box[2], box[3]))
    return np.clip(g * 255.0 + 0.5, 0, 255).astype(np.uint8)


# Scraps: the share of a scrap's pixels the cut leaves as ink, and the band of dots' height in the
# head's rows; the label every column of a scrap is trained towards (the blank, the last label).
SPECK_SHARE = (0.001, 0.006)
DOT_ROWS = (1.0, 2.3)
BLANK_LABEL = 4 * len(st.ALPHABETS) + 1


def dot_band(rows, r):
    """A band of one or two rows of a dot-matrix receipt row's dots, the whole row long (0..1)."""
    while True:
        grey, (_, y, _, h), _ = rows.row()
        pitch = max(3, int(round(0.31 * receipt_pages.MM)))
        band = int(round(pitch * r.uniform(*DOT_ROWS)))
        top = y + r.randrange(max(1, h - band))
        cut = grey[top:top + band]
        if (cut < 0.5).mean() > 0.01:
            pad = int(pitch * r.uniform(0.5, 2.0))
            return np.pad(cut, ((pad, pad), (0, 0)), constant_values=float(np.percentile(grey, 90)))


def specks(rows, r):
    """A receipt row whose print the cut at 128 leaves only at its darkest pixels (0..1)."""
    grey, _, _ = rows.row()
    q = float(np.quantile(grey, r.uniform(*SPECK_SHARE)))
    paper = float(np.percentile(grey, 90))
    if paper - q < 0.02:
        return grey
    g = 0.5 + (grey - q) / (paper - q) * (r.uniform(0.8, 0.95) - 0.5)
    return np.clip(g, 0.0, 1.0)


def scrap(rows, r, camera):
    """A scrap that tells no turn, as uint8 grey at a page's 300 dpi (camera) or a scan's size."""
    dots = r.random() < 0.5
    grey = dot_band(rows, r) if dots else specks(rows, r)
    scale = render.PAGE_DPI / receipt_pages.PRINT_DPI if camera else r.uniform(*ROW_PX) / 40.0
    return scaled(grey, scale), "dots" if dots else "specks"


def spoil(rng, grey, camera, cut_spread):
    """The line as a camera or a scan spoils it, its cut off its middle at the cut_spread share."""
    if camera:
        grey = render.roughen(rng, grey, float(rng.choice([0, 0, 6, 12])))
        grey = render.camera(rng, grey)
    else:
        grey = render.degrade(rng, grey)
        grey = render.roughen(rng, grey, float(rng.choice([0, 0, 10, 25, 40])))
    if cut_spread > 0 and rng.random() < cut_spread:
        grey = spread_cut(rng, grey)
    return grey


def chosen_faces(script, faces, chosen):
    """The chosen faces, each one of the script's training faces: a face the judges or the page
    corpus draw would make their figures worthless."""
    unseen = {f for part in page_corpus.UNSEEN.values() for group in part.values() for f in group}
    for face in chosen:
        if face in st.FACES[script]["judge"] or face in unseen:
            sys.exit("make_lines.py: %s is a face the model is judged on" % face)
    unknown = [f for f in chosen if f not in faces and f not in EXTRA_TRAINING_FACES]
    if unknown:
        sys.exit("make_lines.py: not a training face of %s: %s" % (script, ", ".join(unknown)))
    return list(chosen)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("rnnfeatures")
    ap.add_argument("out")
    ap.add_argument("--per-class", type=int, default=500)
    ap.add_argument("--sideways", type=int, default=None,
                    help="lines of turned characters per script and quarter turn (CJK: twice as many); "
                         "default half of --per-class")
    ap.add_argument("--scripts", default=",".join(TRAINED))
    ap.add_argument("--seed", type=int, default=53)
    ap.add_argument("--figures", type=float, default=0.0,
                    help="share of the Latin lines that are rows of figures, tables and receipts")
    ap.add_argument("--italic", type=float, default=0.1, help="share of italic lines (beside a fifth bold)")
    ap.add_argument("--upper", type=float, default=0.0,
                    help="share of the Latin, Greek and Cyrillic lines written in capitals (receipts, headings)")
    ap.add_argument("--sideways-gap", type=float, default=0.08,
                    help="the largest gap between the turned characters of a line, of their size (drawn "
                         "uniformly from 0.08 to it): a table's columns read as lines stand a line's spacing apart")
    ap.add_argument("--more-faces", action="store_true",
                    help="draw Latin, Greek and Cyrillic in the further training faces too (script_text.MORE_FACES)")
    ap.add_argument("--camera", type=float, default=0.0,
                    help="share of the lines drawn as a document camera captures a page (render.camera)")
    ap.add_argument("--faces", default=None,
                    help="only these of each script's training faces (--more-faces' among them)")
    ap.add_argument("--sparse", type=float, default=0.0,
                    help="share of the upright and upside-down Latin lines that are Greek or Cyrillic messages "
                         "with only their Latin words, figures and punctuation left (a face without the letters)")
    ap.add_argument("--cut-spread", type=float, default=0.0,
                    help="share of the lines whose ink and paper greys put the network's cut off their middle")
    ap.add_argument("--dot-matrix", type=float, default=0.0,
                    help="share of the upright, upside-down and whole turned rows printed by a dot-matrix head")
    ap.add_argument("--receipt-rows", type=float, default=0.0,
                    help="share of the Latin lines (every turn) that are rows cut from the receipt maker's receipts")
    ap.add_argument("--receipt-dots", type=float, default=0.5,
                    help="share of those receipts printed by the maker's dot-matrix head")
    ap.add_argument("--bent", type=float, default=0.0,
                    help="share of the upright, upside-down and whole turned rows bent as a curled receipt lies")
    ap.add_argument("--scraps", type=int, default=0,
                    help="lines that tell no turn (bands of lone dots, specks of pale print), trained to the blank")
    ap.add_argument("--turned-rows", action="store_true",
                    help="the quarter-turn lines are whole rows turned with their page, read as the engine turns them")
    a = ap.parse_args()
    sparse = sparse_texts() if a.sparse > 0 else []
    chosen = None if a.faces is None else a.faces.split(",")
    os.makedirs(os.path.join(a.out, "png"), exist_ok=True)
    os.makedirs(os.path.join(a.out, "npy"), exist_ok=True)
    sideways = a.per_class // 2 if a.sideways is None else a.sideways
    rows, pairs = [], []
    receipts = ReceiptRows(a.seed, a.receipt_dots) if a.receipt_rows > 0 or a.scraps > 0 else None
    for script in a.scripts.split(","):
        # One generator a script, so that a script's lines do not depend on the others drawn.
        rng = np.random.default_rng([a.seed, TRAINED.index(script)])
        texts = st.split(st.sentences(script), "train")
        if script != "LATIN":
            texts = [t for t in (st.without_latin(t) for t in texts) if len(t) >= 6]
        faces = st.FACES[script]["train"] + (st.MORE_FACES.get(script, []) if a.more_faces else [])
        if chosen is not None:
            faces = chosen_faces(script, faces, chosen)
        index = st.ALPHABETS.index(script)
        for k in (0, 1, 2, 3):
            if k in (0, 2):
                count = a.per_class
            else:
                count = sideways * (2 if script in SIDEWAYS_MORE else 1)
            for n in range(count):
                r = rng.random()
                if script == "LATIN" and a.sparse > 0 and k in (0, 2) and rng.random() < a.sparse:
                    text = sparse_line(rng, sparse)
                elif script == "LATIN" and a.figures > 0 and rng.random() < a.figures:
                    text = figure_line(rng)
                elif r < 0.1:
                    text = st.snippet(rng, texts, 3, 6)
                elif r < 0.45:
                    text = st.snippet(rng, texts, 7, 14)
                else:
                    text = st.snippet(rng, texts, 15, 60 if k in (0, 2) else 30)
                if script in ("LATIN", "GREEK", "CYRILLIC") and a.upper > 0 and rng.random() < a.upper:
                    text = text.upper()
                face = faces[int(rng.integers(len(faces)))]
                style = rng.random()
                if style < 0.2:
                    face += " Bold"
                elif style < 0.2 + a.italic and script not in SIDEWAYS_MORE:
                    face += " Italic"
                camera = a.camera > 0 and rng.random() < a.camera
                if camera:
                    px = float(rng.uniform(*CAMERA_POINTS)) / 72.0 * render.PAGE_DPI
                    margin = int(rng.integers(8, 40))
                else:
                    px = float(rng.uniform(12, 56))
                    margin = int(rng.integers(2, 12))
                # A generator of its own for the receipt rows and bends, so that a set's other draws
                # are those of the set without them.
                r_own = random.Random("-".join(str(v) for v in (a.seed, index, k, n, 2)))
                receipt = receipts is not None and script == "LATIN" and r_own.random() < a.receipt_rows
                turned_row = (a.turned_rows or receipt) and k in (1, 3)
                bent = a.bent > 0 and (k in (0, 2) or turned_row) and r_own.random() < a.bent
                dots = a.dot_matrix > 0 and (k in (0, 2) or turned_row) and rng.random() < a.dot_matrix
                dot_seed = [a.seed, index, k, n, 1]
                if k in (0, 2):
                    grey = dot_matrix(dot_seed, face, text, margin) if dots else render.draw(face, px, text, margin=margin)
                else:
                    gap = 0.08 if a.sideways_gap <= 0.08 else float(rng.uniform(0.08, a.sideways_gap))
                    grey = render.sideways(face, px, text, 90 * k, margin=margin, gap_ratio=gap)
                if receipt:
                    face = "receipt maker"
                    if k in (0, 2):
                        grey, text = receipt_row(receipts, r_own, camera, bent)
                        bent = False
                if bent and not turned_row:
                    grey = bent_line(r_own, grey)
                if turned_row:
                    # Spoilt by a generator of its own, while the row of turned characters it stands
                    # for is spoilt by the set's (and left out), so that the lines after it are those
                    # of the set without --turned-rows.
                    spoil(rng, grey, camera, a.cut_spread)
                    if receipt:
                        row, text = receipt_row(receipts, r_own, camera, bent)
                    else:
                        row = dot_matrix(dot_seed, face, text, margin) if dots else render.draw(face, px, text, margin=margin)
                        if bent:
                            row = bent_line(r_own, row)
                    row = render.turn(row, 90 * k)
                    grey = spoil(np.random.default_rng([a.seed, index, k, n]), row, camera, a.cut_spread)
                else:
                    grey = spoil(rng, grey, camera, a.cut_spread)
                if k == 2:
                    grey = render.turn(grey, 180)
                label = 4 * index + 1 + k
                if turned_row:
                    # The engine turns a page's vertical lines clockwise: a row turned counter-clockwise
                    # comes back upright, one turned clockwise upside down.
                    grey = render.turn(grey, 270)
                    label = 4 * index + 1 + (0 if k == 1 else 2)
                name = "%s_%d_%04d" % (script.lower(), k, n)
                png = os.path.join(a.out, "png", name + ".png")
                Image.fromarray(grey).save(png)
                rows.append((name, label, script, k, face, text))
                pairs += [png, os.path.join(a.out, "npy", name + ".npy")]
    for n in range(a.scraps):
        r_own = random.Random("scrap-%d-%d" % (a.seed, n))
        nprng = np.random.default_rng([a.seed, len(st.ALPHABETS), n])
        camera = a.camera > 0 and r_own.random() < a.camera
        grey, kind = scrap(receipts, r_own, camera)
        k = r_own.randrange(4)
        grey = spoil(nprng, render.turn(grey, 90 * k), camera, 0.0)
        if k in (1, 3):
            grey = render.turn(grey, 270)
        name = "scrap_%d_%04d" % (k, n)
        png = os.path.join(a.out, "png", name + ".png")
        Image.fromarray(grey).save(png)
        rows.append((name, BLANK_LABEL, "NONE", k, "receipt maker", kind))
        pairs += [png, os.path.join(a.out, "npy", name + ".npy")]
    failed = set()
    for i in range(0, len(pairs), 400):
        p = subprocess.run([a.rnnfeatures, "--binary"] + pairs[i:i + 400], capture_output=True, text=True)
        for line in p.stderr.splitlines():
            failed.add(os.path.splitext(os.path.basename(line.split(":")[0]))[0])
    with open(os.path.join(a.out, "labels.tsv"), "w") as f:
        for r in rows:
            if r[0] not in failed:
                f.write("\t".join(str(x) for x in r) + "\n")
    print("%d lines, %d not readable" % (len(rows), len(failed)))


if __name__ == "__main__":
    main()
