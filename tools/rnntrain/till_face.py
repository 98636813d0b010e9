"""Receipts printed as real tills print them: a fixed-pitch bitmap face laid on the print head's
dot raster (one glyph pixel one 203 dpi dot; two by two for the small faces, as tills print them at
double size; headings and totals now and then two dots tall), the dots round and
of uneven heat, on a strip of the head's width (384 or 576 dots). The faces are X's bitmap fonts
(Debian's xfonts-base misc-fixed and xfonts-terminus): their M with its V ending high, D the
rounded box of O and 0, % a slash between two small rings, as tills' cell faces draw them, which
no outline face drawn and squeezed prints. The texts are the receipt maker's, with tax rates
("GST @6%", "(6%)", "S@6%") and ampersands on a share of the lines, as real tills print them.

draw(seed, check, layout) gives what receipt_box_lines.draw_receipt gives: the grey strip at
receipt_pages.PRINT_DPI (0 black .. 1 white), its printed lines' boxes and texts (pieces joined by
tabs), the pieces' boxes, its looks and its layout.
"""
import gzip
import os
import random
import re
import sys

import numpy
from PIL import Image, ImageFilter, PcfFontFile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ocrpages"))

FONT_DIR = "/usr/share/fonts/X11/misc"
# Training faces, and faces the judging receipts alone print (of both packages, other sizes); none
# whose O and 0 (or D) are one glyph, which no label could tell apart.
TUNE_FACES = ("9x18B", "9x18", "10x20", "8x13B", "7x13B", "ter-u16b_iso-8859-1", "ter-u20b_iso-8859-1",
              "ter-u24n_iso-8859-1", "ter-u14b_iso-8859-1")
CHECK_FACES = ("9x15B", "ter-u18b_iso-8859-1", "ter-u22b_iso-8859-1", "ter-u12b_iso-8859-1", "ter-u28b_iso-8859-1")
DOT = 2                        # print pixels a 203 dpi dot (receipt_pages.PRINT_DPI is 406)
HEADS = (384, 576)             # dots across a 58 mm and an 80 mm head
TALL = 0.4                     # headings and totals printed in the tall mode (each glyph row two dots)
SMALL_ROWS = 14                # faces this short or shorter are printed at double size
EMPHASIS = 0.5                 # headings printed doubled (a dot to the right), the head's bold
MISSING_DOT = 0.25             # receipts whose head has a failed element (a pale column down the strip)
# The texts' tax rates: a share of the item and total lines carries one, as real tills print them.
RATE_LINE = 0.08               # a rate line inserted after a line
RATE_MARK = 0.08               # an item's amount followed by its rate, or a label by it
RATES = ("6%", "0%", "10%", "5%", "8%", "7%", "16%", "6.00%", "0.00%", "15%", "12%")
RATE_LABELS = ("GST @{r}", "GST@{r}", "Total GST @{r}", "GST {r}", "SST @{r}", "SST {r}", "Service Tax {r}",
               "SVC CHG ({r})", "Service Charge {r}", "Tax ({r})", "TAX {r}", "VAT {r}", "Incl. GST @{r}",
               "S@{r}", "SR@{r}", "SR @ {r}", "Z@{r}", "ZR @{r}", "{r} GST", "DISC {r}", "Discount {r}", "{r} OFF",
               "Member Disc ({r})", "Rounding Adj", "GST Amt @{r}")
RATE_MARKS = ("S@{r}", "SR@{r}", "({r})", "Z@{r}", "@{r}", "{r}", "S {r}")
AMPERSAND = 0.12
AMPERSAND_WORDS = ("&", "&", "& CO", "S&P", "M&S", "A&W", "B&Q", "H&M", "F&B", "F&N", "R&D", "T&C", "J&T")

_fonts = {}


def font(name):
    """{character: (dots wide, rows, 0/1 array of rows x advance, top row of the glyph's cell)} and
    the face's cell height: the glyphs of a PCF face, read once."""
    if name not in _fonts:
        path = os.path.join(FONT_DIR, name + ".pcf.gz")
        if not os.path.exists(path):
            raise SystemExit("the till faces need Debian's xfonts-base and xfonts-terminus (no %s)" % path)
        with gzip.open(path, "rb") as f:
            pcf = PcfFontFile.PcfFontFile(f, "iso8859-1")
        glyphs, top, bottom = {}, 0, 0
        for code, g in enumerate(pcf.glyph):
            if g is None:
                continue
            (advance, _), (x0, y0, x1, y1), _, im = g
            top, bottom = min(top, y0), max(bottom, y1)
            glyphs[chr(code)] = (advance, x0, y0, numpy.asarray(im.convert("L"), numpy.float32) / 255.0)
        cell = bottom - top
        out = {}
        for ch, (advance, x0, y0, bitmap) in glyphs.items():
            a = numpy.zeros((cell, max(advance, 1)), numpy.float32)
            h, w = bitmap.shape
            r, c = y0 - top, max(0, x0)
            a[r:r + h, c:c + w] = bitmap[:cell - r, :a.shape[1] - c]
            out[ch] = a
        _fonts[name] = (out, cell, max(a.shape[1] for a in out.values() if a.shape[1]))
    return _fonts[name]


def vary(rng, lines):
    """The receipt maker's lines with tax rates and ampersands on a share of them."""
    out = []
    for kind, parts in lines:
        parts = list(parts)
        if kind in ("heading", "centre", "pair") and parts and parts[0].strip() and ":" not in parts[0] \
                and rng.random() < AMPERSAND:
            words = parts[0].split(" ")
            if len(words) >= 2:
                words.insert(rng.randrange(1, len(words)), rng.choice(AMPERSAND_WORDS))
                parts[0] = " ".join(words)
        if kind in ("pair", "columns") and len(parts) >= 2 and re.search(r"\d\.\d\d$", parts[-1].strip()) \
                and rng.random() < RATE_MARK:
            mark = rng.choice(RATE_MARKS).format(r=rng.choice(RATES))
            if rng.random() < 0.6:
                parts[-1] = "%s %s" % (parts[-1].strip(), mark)
            elif parts[0].strip():
                parts[0] = "%s %s" % (parts[0].rstrip(" :"), mark)
        out.append((kind, parts))
        if kind in ("pair", "total", "columns") and rng.random() < RATE_LINE:
            label = rng.choice(RATE_LABELS).format(r=rng.choice(RATES))
            amount = "%d.%02d" % (rng.choice((0, 0, 1, 2, 4, 12)), rng.randrange(100))
            out.append(("pair", [label + rng.choice(("", " :", ":")), ("-" if "isc" in label or "OFF" in label else "") + amount]))
    return out


def layout_line(kind, parts, cols):
    """[(column, text)] of a line's pieces on a head of `cols` cells (None for a line not printed)."""
    parts = [p.strip() for p in parts]
    if kind == "rule":
        return None
    if kind in ("heading", "centre"):
        text = " ".join(p for p in parts if p)
        return [(max(0, (cols - len(text)) // 2), text)] if text else []
    if kind == "tab":
        text = " ".join(p for p in parts if p)
        return [(0, text)] if text else []
    if kind in ("pair", "total"):
        left, right = (parts[0] if parts else ""), (" ".join(p for p in parts[1:] if p))
        out = [(0, left)] if left else []
        if right:
            out.append((max(len(left) + 1, cols - len(right)), right))
        return out
    if kind == "columns":
        # The last piece ends at the head's edge, the ones before it at stops a price wide apart.
        out, end = [], cols
        pieces = [(k, p) for k, p in enumerate(parts)]
        for k, p in reversed(pieces[1:]):
            if p:
                out.append((max(0, end - len(p)), p))
            end -= 9 if k == len(parts) - 1 else 8
        if parts and parts[0]:
            out.append((0, parts[0]))
        out.sort()
        # Pieces that would run into each other are laid one space apart.
        laid, at = [], 0
        for col, p in out:
            col = max(col, at)
            laid.append((col, p))
            at = col + len(p) + 1
        return laid
    return []


def printed(dots, rng, nprng):
    """The dot raster (rows x dots, 0 .. 1) printed by a thermal head at receipt_pages.PRINT_DPI:
    grey, 0 black .. 1 white."""
    # The head's heat: elements of uneven strength across the strip, rows of uneven energy, each dot
    # its own; now and then a failed element.
    h, w = dots.shape
    knots = nprng.uniform(0.7, 1.0, 12)
    across = numpy.interp(numpy.linspace(0, 11, w), numpy.arange(12), knots).astype(numpy.float32)
    down = nprng.uniform(0.85, 1.0, (h, 1)).astype(numpy.float32)
    heat = across[None, :] * down * nprng.normal(1.0, rng.uniform(0.04, 0.15), (h, w)).astype(numpy.float32)
    if rng.random() < MISSING_DOT:
        heat[:, rng.randrange(w)] *= rng.uniform(0.0, 0.3)
    dots = dots * numpy.clip(heat, 0.0, 1.0)
    # Each dot a round blob two print pixels across, spreading into its neighbours with the heat.
    ink = numpy.asarray(Image.fromarray((dots * 255).astype(numpy.uint8)).resize((w * DOT, h * DOT), Image.NEAREST)
                        .filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 1.1))), numpy.float32) / 255.0
    ink = numpy.clip(ink * rng.uniform(1.1, 1.6), 0.0, 1.0)
    paper = rng.uniform(0.9, 0.98)
    darkest = rng.uniform(0.05, 0.3)
    return (paper + (darkest - paper) * ink).astype(numpy.float32)


def draw(seed, check=False, layout="till"):
    import receipt_pages as rp
    rng = random.Random(seed * 7333 + 19)
    name = rng.choice(CHECK_FACES if check else TUNE_FACES)
    glyphs, cell, width = font(name)
    size = 2 if cell <= SMALL_ROWS else 1
    if size == 2:
        glyphs = {c: numpy.repeat(numpy.repeat(g, 2, axis=0), 2, axis=1) for c, g in glyphs.items()}
        cell, width = cell * 2, width * 2
    head = rng.choice(HEADS)
    cols = head // width
    lines = (rp.till_lines if layout == "till" else rp.receipt_lines)(random.Random(seed))
    lines = vary(random.Random(seed * 5167 + 23), lines)
    laid = []
    for kind, parts in lines:
        if kind == "rule":
            laid.append(("rule", None))
            continue
        pieces = layout_line(kind, parts, cols)
        # A line holding a letter the face lacks (or none at all) is not printed.
        if not pieces or any(ch not in glyphs for _, p in pieces for ch in p):
            continue
        laid.append((kind, pieces))
    cols = max([cols] + [c + len(p) for _, pieces in laid if pieces for c, p in pieces])
    gap = rng.randint(2, 8)                  # dots between lines
    talls = [2 if kind in ("heading", "total") and rng.random() < TALL else 1 for kind, _ in laid]
    margin = rng.randint(8, 24)
    dots = numpy.zeros((margin * 2 + sum(cell * t + gap for t in talls), cols * width + 2 * margin), numpy.float32)
    texts, boxes = [], []
    rule_char = rng.choice("-=")
    y = margin
    for k, (kind, pieces) in enumerate(laid):
        tall = talls[k]
        if k:
            y += cell * talls[k - 1] + gap
        if kind == "rule":
            pieces = [(0, rule_char * cols)]
        emphasis = kind in ("heading", "total") and rng.random() < EMPHASIS
        line_boxes = []
        for col, text in pieces:
            x = margin + col * width
            for j, ch in enumerate(text):
                g = glyphs[ch]
                if tall == 2:
                    g = numpy.repeat(g, 2, axis=0)
                gx = x + j * width
                dots[y:y + g.shape[0], gx:gx + g.shape[1]] = numpy.maximum(dots[y:y + g.shape[0], gx:gx + g.shape[1]], g)
                if emphasis:
                    dots[y:y + g.shape[0], gx + 1:gx + 1 + g.shape[1]] = numpy.maximum(
                        dots[y:y + g.shape[0], gx + 1:gx + 1 + g.shape[1]], g[:, :dots.shape[1] - gx - 1])
            line_boxes.append((x, y, x + len(text) * width, y + cell * tall, text))
        if kind == "rule":
            continue
        # The ink's box (rows the line's glyphs really fill), in print pixels.
        band = dots[y:y + cell * tall]
        ink_rows = numpy.nonzero(band.max(axis=1) > 0)[0]
        if not len(ink_rows):
            continue
        y0, y1 = y + int(ink_rows[0]), y + int(ink_rows[-1]) + 1
        x0 = min(b[0] for b in line_boxes)
        x1 = max(b[2] for b in line_boxes)
        texts.append((x0 * DOT, y0 * DOT, x1 * DOT, y1 * DOT, "\t".join(b[4] for b in line_boxes)))
        for b in line_boxes:
            boxes.append((len(texts) - 1, b[0] * DOT, y0 * DOT, b[2] * DOT, y1 * DOT, b[4]))
    grey = printed(dots, rng, numpy.random.default_rng(seed * 31 + 5))
    looks = ["thermal", "till face"] + (["double"] if size == 2 else [])
    return grey, texts, boxes, looks, name


def line_picture(text, face, rng, dpi):
    """One line of `text` printed in `face` (the small faces at double size) and scanned at `dpi`, cut
    with a few pixels around: an 8-bit PIL image, or None when the face lacks a letter of it."""
    import receipt_lines as rl
    glyphs, cell, width = font(face)
    if any(ch not in glyphs for ch in text):
        return None
    size = 2 if cell <= SMALL_ROWS else 1
    margin = 4
    dots = numpy.zeros((cell * size + 2 * margin, len(text) * width * size + 2 * margin), numpy.float32)
    width *= size
    for j, ch in enumerate(text):
        g = numpy.repeat(numpy.repeat(glyphs[ch], size, axis=0), size, axis=1)
        dots[margin:margin + g.shape[0], margin + j * width:margin + j * width + g.shape[1]] = g
    grey = printed(dots, rng, numpy.random.default_rng(rng.getrandbits(32)))
    if rng.random() < 0.35:
        grey = rl.thermal_fade(rng, grey)
    import receipt_pages as rp
    scanned = rl.scanner(rng, grey, dpi / rp.PRINT_DPI)
    return Image.fromarray(numpy.clip(scanned * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L")
