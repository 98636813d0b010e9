#!/usr/bin/python3
"""Draws office pages that carry rules and boxes: tables boxed cell by cell and tables with only
horizontal rules, underlined words beside a column rule, boxed paragraphs and call-outs, form
fields (a label, then typed text on an underline or in a box, tick boxes), tables of contents and
totals with dotted leaders, receipts (a narrow column, prices set right, separator lines of "=" and
"-"), and letters (address blocks, a date set right, a signature line, rules under the letterhead
and over the foot). Each kind is made two ways: drawn with Pango and Cairo (the rules are Cairo's
lines and rectangles), and typeset by groff (tbl's allbox, box and doublebox, ms's .UL and
.B1/.B2, \\l rules, leaders from tab stops) and rasterized by Ghostscript. The prose is Debian's
message catalogs, as on the Pango and groff sets.

usage: forms_pages.py OUTPUT_DIR [--only N,N,...]

Each picture is written beside its truth: the text as laid out, one line a line, in reading order
(the columns left to right, a table row by row with its cells joined by a space). Rules, boxes and
tick boxes are no text. A run of four or more leader dots or separator characters (".", "-", "=",
"_", with or without single spaces between them) is no text either: the truth holds none, and the
scorer (ocr_compare.py, for the pages whose pages.tsv row has a "kind") folds every such run of a
reading into one space, so "Total ........ 12.50" is scored as "Total 12.50", and a rule read as
"____" costs nothing, while a rule read as "|", "l" or "__" costs its letters.

The same command writes the same files: every choice is a function of the page's number and the
degraded look's noise comes from a generator seeded by it. pages.tsv lists the pages with the
columns of the other sets and "kind" and "renderer".

Needs the Debian packages python3-gi, gir1.2-pango-1.0, python3-cairo, groff, ghostscript and the
fonts named below.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import PangoCairo  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import groff_pages  # noqa: E402
from ocr_compare import fold_rules  # noqa: E402
from pango_pages import (catalog_prose, check_face, layout_lines, make_layout, output_and_pages,  # noqa: E402
                         pango_context, write_page, write_table)

KINDS = ["grid", "hrules", "underline", "boxed", "form", "leaders", "receipt", "letter"]
RENDERERS = ["pango", "groff"]
VARIANTS = 3
PAGES = len(KINDS) * len(RENDERERS) * VARIANTS
LANGUAGES = ["eng", "deu", "fra"]
PAGE_INCHES = (5.8, 8.2)
MARGIN = 0.5
# Faces the dictionary builders drew ("seen") and faces they never saw, per renderer and class.
PANGO_FACES = {
    ("prop", "seen"): ["Liberation Serif", "DejaVu Sans", "Nimbus Sans", "Liberation Sans"],
    ("prop", "unseen"): ["Gentium Basic", "C059", "Open Sans", "Linux Biolinum O", "URW Bookman", "P052"],
    ("mono", "seen"): ["Liberation Mono", "DejaVu Sans Mono"],
    ("mono", "unseen"): ["Linux Libertine Mono O"],
}
GROFF_FACES = {
    ("prop", "seen"): [("T", "Times"), ("H", "Helvetica")],
    ("prop", "unseen"): [("P", "Palatino"), ("BM", "Bookman"), ("N", "NewCenturySchlbk"), ("A", "AvantGarde")],
    # groff's only monospaced face is Courier (seen): an unseen receipt is set in a proportional face.
    ("mono", "seen"): [("C", "Courier")],
    ("mono", "unseen"): [("A", "AvantGarde"), ("P", "Palatino")],
}
PROGRAMS = {"groff": "groff", "gs": "ghostscript"}


def page_spec(i):
    kind = KINDS[i % len(KINDS)]
    k = KINDS.index(kind)
    renderer = RENDERERS[(i // len(KINDS)) % 2]
    v = i // (len(KINDS) * 2)
    seen = "seen" if (v + k) % 2 == 0 else "unseen"
    dpi = [300, 200][(v + k // 2) % 2]
    look = "copied" if (v + k) % 3 == 2 else "clean"
    width = "mono" if kind == "receipt" else "prop"
    faces = (PANGO_FACES if renderer == "pango" else GROFF_FACES)[(width, seen)]
    face = faces[(i // 3) % len(faces)]
    points = [10, 11, 9][(v + k) % 3]
    return dict(number=i, kind=kind, renderer=renderer, font=seen, face=face if renderer == "pango" else face[1],
                groff_family=None if renderer == "pango" else face[0], family=width, dpi=dpi, declared=dpi,
                look=look, points=points, language=LANGUAGES[(i + v) % len(LANGUAGES)], variant=v,
                columns=2 if kind == "underline" else 1)


class Picks:
    """Sentences and words of the prose, chosen by the page's number."""

    def __init__(self, prose, number):
        self.prose, self.start = prose, (number * 7919) % len(prose)

    def sentence(self, k):
        return self.prose[(self.start + k) % len(self.prose)]

    def words(self, k, n, shortest=3, longest=11):
        out, j = [], 0
        while len(out) < n:
            for w in self.sentence(k + j).split():
                w = w.strip(".,;:()!?")
                if shortest <= len(w) <= longest and w.isalpha() and len(out) < n:
                    out.append(w)
            j += 1
        return out

    def title(self, k, n=4):
        words = self.sentence(k).rstrip(".").split()[:n]
        return " ".join(words).rstrip(",;:")


def money(n, k):
    value = (n * 7 + k * 131) % 4000 + 105
    return "%d.%02d" % (value // 100, value % 100)


def table_rows(p, n):
    """A header and rows of a small table: a word, a count and a price in each row."""
    head = p.words(2, 3, longest=9)
    names = p.words(9, 4, shortest=4)
    rows = [[names[r], str((n * 37 + r * 113) % 900 + 10), money(n, r)] for r in range(4)]
    return [head] + rows


# ---------------------------------------------------------------- Pango and Cairo

class Sheet:
    """A Cairo page and the truth lines drawn on it, in reading order."""
    page_inches, margin_inches = PAGE_INCHES, MARGIN

    def __init__(self, spec):
        self.spec = spec
        self.dpi = spec["dpi"]
        self.width, self.height = int(self.page_inches[0] * self.dpi), int(self.page_inches[1] * self.dpi)
        self.surface = cairo.ImageSurface(cairo.FORMAT_RGB24, self.width, self.height)
        self.ctx = cairo.Context(self.surface)
        self.ctx.set_source_rgb(1, 1, 1)
        self.ctx.paint()
        self.ctx.set_source_rgb(0, 0, 0)
        self.context = pango_context(self.ctx, self.dpi)
        check_face(self.context, spec["face"])
        self.margin = self.margin_inches * self.dpi
        self.text_width = self.width - 2 * self.margin
        self.truth = []

    def pt(self, points):
        return points * self.dpi / 72.0

    def line_of(self, text, points=None, bold=False):
        layout = make_layout(self.context, self.spec["face"], points or self.spec["points"], 10 * self.width, text,
                             bold=bold)
        line, _, top, height, baseline = layout_lines(layout, text)[0]
        return line, layout.get_pixel_extents()[1].width, height, baseline

    def text(self, x, y, text, points=None, bold=False, align="left"):
        """One line of text with its top at y; x is its left, right or centre edge. Returns its
        (width, height, baseline)."""
        line, w, h, baseline = self.line_of(text, points, bold)
        if align == "right":
            x -= w
        elif align == "centre":
            x -= w / 2
        self.ctx.move_to(x, y + baseline)
        PangoCairo.show_layout_line(self.ctx, line)
        return w, h, baseline

    def paragraph(self, x, y, width, text, points=None):
        """Wrapped text from y; its lines go to the truth. Returns the y under it."""
        layout = make_layout(self.context, self.spec["face"], points or self.spec["points"], width, text)
        start = y
        for line, piece, top, h, baseline in layout_lines(layout, text):
            self.ctx.move_to(x, start + baseline)
            PangoCairo.show_layout_line(self.ctx, line)
            self.truth.append(piece)
            y = start + top + h
        return y

    def rule(self, x0, y0, x1, y1, width=None):
        self.ctx.set_line_width(width or max(1.0, self.dpi / 150.0))
        self.ctx.move_to(x0, y0)
        self.ctx.line_to(x1, y1)
        self.ctx.stroke()

    def box(self, x, y, w, h, width=None):
        self.ctx.set_line_width(width or max(1.0, self.dpi / 150.0))
        self.ctx.rectangle(x, y, w, h)
        self.ctx.stroke()

    def grey(self):
        self.surface.flush()
        buffer = numpy.ndarray((self.height, self.surface.get_stride() // 4, 4), numpy.uint8,
                               self.surface.get_data())
        w = self.width
        return (0.299 * buffer[:, :w, 2] + 0.587 * buffer[:, :w, 1] + 0.114 * buffer[:, :w, 0]).astype(numpy.float64)


def pango_table(s, y, rows, grid, pad_inches):
    """A table across the page from y: every cell boxed (grid) or rules over and under the header
    and under the last row. Cell text sits pad_inches from the rule over it and from the cell's left."""
    n = len(rows[0])
    cell = s.text_width / n
    pad = pad_inches * s.dpi
    _, h, _ = s.line_of("Hg")[1:]
    row_height = h + 2 * pad
    heavy = max(1.5, s.dpi / 100.0)
    for r, row in enumerate(rows):
        top = y + r * row_height
        for c, value in enumerate(row):
            if c == 0 or grid:
                s.text(s.margin + c * cell + pad + 0.02 * s.dpi, top + pad, value, bold=r == 0)
            else:
                # Numbers set right in a table of rules only, as a ledger sets them.
                s.text(s.margin + (c + 1) * cell - pad - 0.02 * s.dpi, top + pad, value, bold=r == 0, align="right")
        s.truth.append(" ".join(row))
    bottom = y + len(rows) * row_height
    if grid:
        for r in range(len(rows) + 1):
            s.rule(s.margin, y + r * row_height, s.margin + s.text_width, y + r * row_height)
        for c in range(n + 1):
            s.rule(s.margin + c * cell, y, s.margin + c * cell, bottom)
    else:
        s.rule(s.margin, y, s.margin + s.text_width, y, heavy)
        s.rule(s.margin, y + row_height, s.margin + s.text_width, y + row_height)
        s.rule(s.margin, bottom, s.margin + s.text_width, bottom, heavy)
    return bottom


def draw_grid(s, p, n, grid):
    y = s.margin
    w, h, _ = s.text(s.margin, y, p.title(0), points=s.spec["points"] * 1.4, bold=True)
    s.truth.append(p.title(0))
    y = s.paragraph(s.margin, y + h + s.pt(6), s.text_width, p.sentence(1) + " " + p.sentence(2)) + s.pt(10)
    # Tight cells on some pages: the letters come within a pixel or two of the rules.
    y = pango_table(s, y, table_rows(p, n), grid, [0.06, 0.025, 0.04][s.spec["variant"]]) + s.pt(12)
    y = s.paragraph(s.margin, y, s.text_width, p.sentence(3) + " " + p.sentence(4)) + s.pt(10)
    second = [p.words(20, 2) + [p.words(21, 1)[0]]] + [[p.words(22 + r, 1)[0], money(n, 10 + r), money(n, 20 + r)]
                                                      for r in range(3)]
    y = pango_table(s, y, second, grid, 0.05) + s.pt(12)
    s.paragraph(s.margin, y, s.text_width, p.sentence(5) + " " + p.sentence(6))


def draw_underline(s, p, n):
    """Two columns with a rule between, words underlined in them (the underline crossing the
    descenders), and a heading underlined whole."""
    y = s.margin
    title = p.title(0)
    w, h, baseline = s.text(s.margin, y, title, points=s.spec["points"] * 1.3, bold=True)
    s.rule(s.margin, y + baseline + s.pt(1.5), s.margin + w, y + baseline + s.pt(1.5))
    s.truth.append(title)
    y += h + s.pt(8)
    gutter = 0.3 * s.dpi
    column = (s.text_width - gutter) / 2
    bottom = s.height - s.margin
    top = y
    for c in range(2):
        x = s.margin + c * (column + gutter)
        yy = top
        k = 1 + c * 12
        while yy < bottom - s.pt(40):
            text = " ".join(p.sentence(k + j) for j in range(2))
            k += 2
            layout = make_layout(s.context, s.spec["face"], s.spec["points"], column, text)
            for li, (line, piece, line_top, lh, baseline) in enumerate(layout_lines(layout, text)):
                if yy + lh > bottom:
                    break
                baseline -= line_top
                s.ctx.move_to(x, yy + baseline)
                PangoCairo.show_layout_line(s.ctx, line)
                if (li + k + n) % 3 == 0:
                    # Underline a run of words: a rule just under the baseline, as a word processor draws it.
                    ink, logical = line.get_pixel_extents()
                    s.rule(x, yy + baseline + s.pt(1.2), x + logical.width * 0.6, yy + baseline + s.pt(1.2),
                           max(1.0, s.pt(0.6)))
                s.truth.append(piece)
                yy += lh
            yy += s.pt(6)
    s.rule(s.margin + column + gutter / 2, top, s.margin + column + gutter / 2, bottom - s.pt(30))


def draw_boxed(s, p, n):
    """Running head over a rule, a boxed paragraph, a call-out with a heavy frame on light grey,
    prose, and a rule over the foot."""
    y = s.margin
    s.text(s.margin, y, p.title(40, 3), points=s.spec["points"] - 1)
    _, h, _ = s.text(s.margin + s.text_width, y, str(n + 3), points=s.spec["points"] - 1, align="right")
    s.truth.append(p.title(40, 3) + " " + str(n + 3))
    y += h + s.pt(2)
    s.rule(s.margin, y, s.margin + s.text_width, y)
    y += s.pt(12)
    y = s.paragraph(s.margin, y, s.text_width, p.sentence(1) + " " + p.sentence(2)) + s.pt(10)
    pad = [0.08, 0.04, 0.06][s.spec["variant"]] * s.dpi
    start = y
    y = s.paragraph(s.margin + pad, y + pad, s.text_width - 2 * pad, p.sentence(3) + " " + p.sentence(4)) + pad
    s.box(s.margin, start, s.text_width, y - start)
    y += s.pt(12)
    # The call-out: light grey under the text, a heavy frame, narrower than the page.
    indent = 0.5 * s.dpi
    width = s.text_width - 2 * indent
    layout = make_layout(s.context, s.spec["face"], s.spec["points"], width - 2 * pad, p.sentence(5))
    height = layout.get_pixel_extents()[1].height + 2 * pad
    s.ctx.set_source_rgb(0.86, 0.86, 0.86)
    s.ctx.rectangle(s.margin + indent, y, width, height)
    s.ctx.fill()
    s.ctx.set_source_rgb(0, 0, 0)
    s.box(s.margin + indent, y, width, height, max(2.0, s.dpi / 60.0))
    s.paragraph(s.margin + indent + pad, y + pad, width - 2 * pad, p.sentence(5))
    y += height + s.pt(12)
    y = s.paragraph(s.margin, y, s.text_width, p.sentence(6) + " " + p.sentence(7) + " " + p.sentence(8))
    foot = s.height - s.margin - s.pt(s.spec["points"])
    s.rule(s.margin, foot - s.pt(4), s.margin + s.text_width, foot - s.pt(4))
    s.text(s.margin + s.text_width / 2, foot, str(n + 3), points=s.spec["points"] - 1, align="centre")
    s.truth.append(str(n + 3))


def draw_form(s, p, n):
    """Fields: a label, then typed text on an underline (the descenders cross it); fields in boxes
    with their label over the box; tick boxes before words."""
    y = s.margin
    title = p.title(0, 3)
    _, h, _ = s.text(s.margin, y, title, points=s.spec["points"] * 1.4, bold=True)
    s.truth.append(title)
    y += h + s.pt(12)
    labels = p.words(30, 10, shortest=4)
    values = p.words(40, 12)
    _, h, baseline = s.line_of("Hg")[1:]
    for f in range(5):
        label = labels[f].capitalize() + ":"
        value = "%s %s" % (values[2 * f].capitalize(), values[2 * f + 1]) if f != 2 else "%d-%04d" % (
            10 + n, (n * 71 + 123) % 10000)
        w, _, _ = s.text(s.margin, y, label)
        x = s.margin + max(w + s.pt(6), 1.2 * s.dpi)
        s.text(x + s.pt(4), y, value)
        # The underline at the baseline or a hair under it: typed text sits on it.
        drop = [0.0, 0.5, 1.0][(f + n) % 3]
        s.rule(x, y + baseline + s.pt(drop), s.margin + s.text_width, y + baseline + s.pt(drop))
        s.truth.append(label + " " + value)
        y += h * 2.0
    y += s.pt(6)
    # Boxed fields two to a row: the label above, the value inside.
    half = (s.text_width - s.pt(12)) / 2
    for r in range(2):
        row_labels = []
        for c in range(2):
            x = s.margin + c * (half + s.pt(12))
            label = labels[5 + 2 * r + c].capitalize()
            s.text(x, y, label, points=s.spec["points"] - 2)
            row_labels.append(label)
        s.truth.append(" ".join(row_labels))
        y += s.pt(s.spec["points"] + 2)
        row_values = []
        for c in range(2):
            x = s.margin + c * (half + s.pt(12))
            value = values[(5 * r + 3 * c) % 12].capitalize() if c == 0 else money(n, r)
            s.box(x, y, half, h + s.pt(6))
            s.text(x + s.pt(3), y + s.pt(3), value)
            row_values.append(value)
        s.truth.append(" ".join(row_values))
        y += h + s.pt(16)
    # Tick boxes: a square the height of a capital before each choice, one of them ticked.
    options = p.words(50, 4, shortest=4)
    x = s.margin
    side = s.pt(s.spec["points"] * 0.75)
    for o, word in enumerate(options):
        s.box(x, y + baseline - side, side, side)
        if o == n % 4:
            s.rule(x, y + baseline - side, x + side, y + baseline)
            s.rule(x + side, y + baseline - side, x, y + baseline)
        w, _, _ = s.text(x + side + s.pt(4), y, word)
        x += side + w + s.pt(16)
    s.truth.append(" ".join(options))
    y += h + s.pt(14)
    y = s.paragraph(s.margin, y, s.text_width, p.sentence(60) + " " + p.sentence(61)) + s.pt(20)
    w, _, _ = s.text(s.margin, y, labels[9].capitalize() + ":")
    s.rule(s.margin + w + s.pt(6), y + baseline, s.margin + s.text_width * 0.6, y + baseline)
    s.truth.append(labels[9].capitalize() + ":")


def dots(s, x0, x1, y, points=None):
    """Leader dots from x0 to x1 on the line whose top is y, on a fixed pitch as a word processor
    sets them."""
    line, w, _, _ = s.line_of(". ", points)
    x = x0 + s.pt(3)
    text = ""
    while x + w * (len(text) // 2 + 1) < x1 - s.pt(3):
        text += ". "
    if text:
        s.text(x, y, text.rstrip(), points)


def draw_leaders(s, p, n):
    """A table of contents (numbered entries, dots to the page number set right) and a list of
    amounts with a total, dotted to the amount."""
    y = s.margin
    title = p.title(0, 2)
    _, h, _ = s.text(s.margin, y, title, points=s.spec["points"] * 1.5, bold=True)
    s.truth.append(title)
    y += h + s.pt(14)
    page = 3
    for e in range(11):
        number = "%d." % (e // 3 + 1) if e % 3 == 0 else "%d.%d" % (e // 3 + 1, e % 3)
        entry = "%s %s" % (number, p.title(10 + e, 3 + e % 3))
        indent = 0 if e % 3 == 0 else s.pt(14)
        w, lh, _ = s.text(s.margin + indent, y, entry, bold=e % 3 == 0)
        page += 2 + (e * 7 + n) % 9
        pw, _, _ = s.text(s.margin + s.text_width, y, str(page), align="right")
        dots(s, s.margin + indent + w, s.margin + s.text_width - pw, y)
        s.truth.append(entry + " " + str(page))
        y += lh * 1.5
    y += s.pt(12)
    y = s.paragraph(s.margin, y, s.text_width, p.sentence(30)) + s.pt(10)
    total = 0
    names = p.words(31, 5, shortest=4)
    for r, name in enumerate(names + ["Total"]):
        amount = money(n, r) if name != "Total" or r < len(names) else "%d.%02d" % (total // 100, total % 100)
        if r < len(names):
            total += int(amount.replace(".", ""))
        label = name.capitalize()
        w, lh, _ = s.text(s.margin + s.pt(10), y, label, bold=r == len(names))
        aw, _, _ = s.text(s.margin + s.text_width * 0.8, y, amount, align="right", bold=r == len(names))
        dots(s, s.margin + s.pt(10) + w, s.margin + s.text_width * 0.8 - aw, y)
        if r == len(names) - 1:
            s.rule(s.margin + s.text_width * 0.55, y + lh + s.pt(1), s.margin + s.text_width * 0.8, y + lh + s.pt(1))
        s.truth.append(label + " " + amount)
        y += lh * 1.4


def receipt_lines(p, n, width):
    """A receipt's lines as (text, align), align one of left, centre, right, split (the two parts
    set to the edges) or rule (a line of one character across)."""
    shop = p.title(0, 2).upper()
    words = p.words(5, 8, shortest=4)
    out = [(shop, "centre"), ("%s %d" % (words[0].capitalize(), 10 + n % 80), "centre"),
           ("%02d.%02d.20%02d %02d:%02d" % (1 + n % 28, 1 + n % 12, 20 + n % 6, 8 + n % 10, (n * 7) % 60), "centre"),
           ("=", "rule")]
    total = 0
    for r in range(6):
        amount = money(n, r)
        total += int(amount.replace(".", ""))
        item = words[1 + r % 7].capitalize()[:width - 10]
        count = 1 + (n + r) % 3
        out.append(("%d x %s" % (count, item), "split", amount))
    out += [("-", "rule"), ("TOTAL", "split", "%d.%02d" % (total // 100, total % 100)),
            ("=", "rule"), (p.title(20, 3), "centre")]
    return out


def draw_receipt(s, p, n):
    """A till receipt down the middle of the page in a monospaced face."""
    points = s.spec["points"]
    char_w = s.line_of("0000000000", points)[1] / 10
    width = 32
    left = s.margin + (s.text_width - char_w * width) / 2
    right = left + char_w * width
    y = s.margin
    _, h, _ = s.line_of("Hg", points)[1:]
    for entry in receipt_lines(p, n, width):
        text, align = entry[0], entry[1]
        if align == "rule":
            s.text(left, y, text * width, points)
        elif align == "centre":
            s.text((left + right) / 2, y, text, points, align="centre")
            s.truth.append(text)
        elif align == "split":
            s.text(left, y, text, points)
            s.text(right, y, entry[2], points, align="right")
            s.truth.append(text + " " + entry[2])
        y += h * 1.15


def draw_letter(s, p, n):
    """Letterhead over a rule, the sender's block, the date set right, the addressee's block,
    a subject underlined, the letter, a signature line with the name under it, and a rule over the foot."""
    words = p.words(0, 14, shortest=4)
    y = s.margin
    _, h, _ = s.text(s.margin, y, " ".join(w.capitalize() for w in words[:2]), points=s.spec["points"] * 1.6,
                     bold=True)
    s.truth.append(" ".join(w.capitalize() for w in words[:2]))
    y += h + s.pt(3)
    s.rule(s.margin, y, s.margin + s.text_width, y, max(1.5, s.dpi / 100.0))
    y += s.pt(10)
    _, lh, baseline = s.line_of("Hg")[1:]
    sender = ["%s %d" % (words[2].capitalize(), 3 + n % 60), "%05d %s" % (10000 + n * 379 % 89999,
                                                                       words[3].capitalize())]
    for line in sender:
        s.text(s.margin, y, line)
        s.truth.append(line)
        y += lh
    y += lh
    date = "%s, %d.%d.20%02d" % (words[4].capitalize(), 1 + n % 28, 1 + n % 12, 20 + n % 6)
    s.text(s.margin + s.text_width, y, date, align="right")
    s.truth.append(date)
    y += lh * 2
    to = ["%s %s" % (words[5].capitalize(), words[6].capitalize()), "%s %d" % (words[7].capitalize(), 1 + n % 40),
          "%05d %s" % (20000 + n * 713 % 79999, words[8].capitalize())]
    for line in to:
        s.text(s.margin, y, line)
        s.truth.append(line)
        y += lh
    y += lh
    subject = p.title(3, 4)
    w, _, _ = s.text(s.margin, y, subject, bold=True)
    s.rule(s.margin, y + baseline + s.pt(1.2), s.margin + w, y + baseline + s.pt(1.2))
    s.truth.append(subject)
    y += lh * 2
    for k in range(3):
        y = s.paragraph(s.margin, y, s.text_width, " ".join(p.sentence(4 + 2 * k + j) for j in range(2))) + s.pt(8)
    y += s.pt(6)
    closing = p.title(12, 2) + ","
    s.text(s.margin, y, closing)
    s.truth.append(closing)
    y += lh * 3
    s.rule(s.margin, y, s.margin + 2.2 * s.dpi, y)
    y += s.pt(3)
    name = "%s %s" % (words[9].capitalize(), words[10].capitalize())
    s.text(s.margin, y, name)
    s.truth.append(name)
    foot = s.height - s.margin - s.pt(s.spec["points"])
    s.rule(s.margin, foot - s.pt(4), s.margin + s.text_width, foot - s.pt(4))
    footer = "%s %s %d" % (words[11].capitalize(), words[12], 100 + n)
    s.text(s.margin + s.text_width / 2, foot, footer, points=s.spec["points"] - 2, align="centre")
    s.truth.append(footer)


def pango_page(spec, prose):
    s = Sheet(spec)
    p = Picks(prose, spec["number"])
    n = spec["number"]
    kind = spec["kind"]
    if kind in ("grid", "hrules"):
        draw_grid(s, p, n, kind == "grid")
    else:
        {"underline": draw_underline, "boxed": draw_boxed, "form": draw_form, "leaders": draw_leaders,
         "receipt": draw_receipt, "letter": draw_letter}[kind](s, p, n)
    return s.grey(), [t for t in s.truth if t.strip()]


# ---------------------------------------------------------------- groff

def esc(text):
    return groff_pages.troff_text(text.replace("\\", "\\e"))


def groff_table(rows, style, numeric):
    """tbl input: allbox, box or doublebox and a rule under the header; or horizontal rules only."""
    options = {"allbox": "allbox", "box": "box", "doublebox": "doublebox", "rules": ""}[style]
    out = [".TS", ("%s center tab(@);" % options).strip()]
    if style == "rules":
        out[-1] = "center tab(@);"
    out += [" ".join(["lb"] * len(rows[0])), " ".join(["l"] + ["n" if numeric else "l"] * (len(rows[0]) - 1)) + "."]
    out.append("=" if style == "rules" else "_" if style != "allbox" else "")
    if not out[-1]:
        out.pop()
    # The header's row goes before the rule under it.
    out.insert(len(out) - (0 if style == "allbox" else 1), "@".join(esc(c) for c in rows[0]))
    if style == "rules":
        out.insert(len(out) - 2, "=")
        out[-3], out[-2] = out[-2], out[-3]
    out += ["@".join(esc(c) for c in row) for row in rows[1:]]
    if style == "rules":
        out.append("_")
    out.append(".TE")
    return out


def groff_source(spec, prose):
    p = Picks(prose, spec["number"])
    n = spec["number"]
    points = spec["points"]
    kind = spec["kind"]
    out = [".nr PS %d" % points, ".nr VS %d" % (points + 3), ".nr PO 0.6i", ".nr LL 4.6i", ".nr HM 0.6i",
           ".nr FM 0.6i", ".nr PD 0.5v", ".nr HY 0", ".fam %s" % spec["groff_family"], ".ds CH", ".ds CF",
           ".ds LH", ".ds RH", ".LP"]
    title = p.title(0, 3)
    heading = [".ce 1", "\\f[B]\\s[+3]%s\\s[0]\\f[P]" % esc(title), ".sp 0.5v"]
    v = spec["variant"]
    if kind in ("grid", "hrules"):
        styles = ["allbox", "box", "doublebox"] if kind == "grid" else ["rules"] * 3
        out += heading + [".LP", esc(p.sentence(1)), esc(p.sentence(2)), ".sp 0.5v"]
        out += groff_table(table_rows(p, n), styles[v], True)
        out += [".LP", esc(p.sentence(3)), esc(p.sentence(4)), ".sp 0.5v"]
        second = [p.words(20, 2) + [p.words(21, 1)[0]]] + [[p.words(22 + r, 1)[0], money(n, 10 + r),
                                                            money(n, 20 + r)] for r in range(3)]
        out += groff_table(second, styles[(v + 1) % 3] if kind == "grid" else "rules", False)
        out += [".LP", esc(p.sentence(5)), esc(p.sentence(6))]
    elif kind == "underline":
        out += heading + [".2C"]
        for k in range(10):
            out.append(".PP")
            words = p.sentence(1 + 2 * k).split()
            cut = 2 + (k + n) % 4
            # A word underlined in the run of a sentence, as .UL sets it.
            out += [esc(" ".join(words[:cut])), ".UL " + '"%s"' % words[cut].replace('"', "") if cut < len(words)
                    else "", esc(" ".join(words[cut + 1:])) if cut + 1 < len(words) else "", esc(p.sentence(2 + 2 * k))]
    elif kind == "boxed":
        out += [".ds LH \\f[I]%s\\f[P]" % esc(p.title(40, 3)), ".ds RH %"] if False else []
        out += heading + [".LP", esc(p.sentence(1)), esc(p.sentence(2)), ".B1", ".LP", esc(p.sentence(3)),
                          esc(p.sentence(4)), ".B2", ".LP", esc(p.sentence(5))]
        out += [".TS", ["box", "doublebox", "allbox"][v] + " center tab(@);", "lw(3.4i).", "T{", esc(p.sentence(6)),
                "T}", ".TE", ".LP", esc(p.sentence(7)), esc(p.sentence(8)), ".B1", ".LP", esc(p.sentence(9)), ".B2"]
    elif kind == "form":
        labels = p.words(30, 10, shortest=4)
        values = p.words(40, 12)
        out += heading + [".LP", ".nf"]
        for f in range(5):
            label = labels[f].capitalize() + ":"
            value = "%s %s" % (values[2 * f].capitalize(), values[2 * f + 1]) if f != 2 else "%d-%04d" % (
                10 + n, (n * 71 + 123) % 10000)
            drop = ["0", "0.5p", "1p"][(f + n) % 3]
            # The rule from the field's start to the line's end, then the typed text over it.
            out += ["%s\\h'|1.3i'\\Z'\\v'%s'\\l'|\\n[.l]u-\\n[.i]u''\\h'4p'%s" % (esc(label), drop, esc(value)),
                    ".sp 0.8v"]
        out += [".fi", ".TS", "allbox tab(@);", "lw(2.1i) lw(2.1i).",
                "@".join(l.capitalize() for l in labels[5:7]),
                "@".join([values[0].capitalize(), money(n, 0)]),
                "@".join(l.capitalize() for l in labels[7:9]),
                "@".join([values[5].capitalize(), money(n, 1)]), ".TE", ".nf"]
        options = p.words(50, 4, shortest=4)
        # Tick boxes drawn as small squares before the words.
        square = "\\Z'\\D'p 0 -0.7m 0.7m 0 0 0.7m''\\h'0.7m'"
        out.append("\\h'0.3m'".join(square + "\\h'0.4m'" + esc(w) for w in options))
        out += [".fi", ".sp", ".LP", esc(p.sentence(60)), esc(p.sentence(61)), ".sp 2", ".nf",
                "%s\\h'0.5m'\\l'2.4i'" % esc(labels[9].capitalize() + ":"), ".fi"]
    elif kind == "leaders":
        out += heading + [".LP", ".nf", ".ta \\n[.l]uR", ".tc ."]
        page = 3
        for e in range(11):
            number = "%d." % (e // 3 + 1) if e % 3 == 0 else "%d.%d" % (e // 3 + 1, e % 3)
            entry = "%s %s" % (number, p.title(10 + e, 3 + e % 3))
            page += 2 + (e * 7 + n) % 9
            if e % 3 == 0:
                out.append("\\f[B]%s\\f[P]\t%d" % (esc(entry), page))
            else:
                out.append("\\h'1.5m'%s\t%d" % (esc(entry), page))
        out += [".tc", ".fi", ".sp", ".LP", esc(p.sentence(30)), ".sp", ".nf", ".in 1m", ".ta 3.6iR", ".tc ."]
        total = 0
        names = p.words(31, 5, shortest=4)
        for name in names:
            amount = money(n, names.index(name))
            total += int(amount.replace(".", ""))
            out.append("%s\t%s" % (esc(name.capitalize()), amount))
        out += ["\\h'2.4i'\\l'1.2i'", "\\f[B]Total\t%d.%02d\\f[P]" % (total // 100, total % 100), ".tc", ".in",
                ".fi"]
    elif kind == "receipt":
        out = [o for o in out if not o.startswith((".nr LL", ".nr PO"))] + [".nr LL 2.9i", ".nr PO 1.45i", ".LP"]
        out += [".nf", ".ta \\n[.l]uR"]
        for entry in receipt_lines(p, n, 32):
            text, align = entry[0], entry[1]
            if align == "rule":
                # Typed separator characters across the column.
                out.append("%s" % (text * (30 if spec["groff_family"] == "C" else 40)))
            elif align == "centre":
                out += [".ce 1", esc(text)]
            else:
                out.append("%s\t%s" % (esc(text), entry[2]))
        out += [".fi"]
    elif kind == "letter":
        words = p.words(0, 14, shortest=4)
        out += [".nf", "\\f[B]\\s[+4]%s\\s[0]\\f[P]" % " ".join(w.capitalize() for w in words[:2]),
                "\\v'-0.4v'\\D'l \\n[.l]u 0'", ".sp 0.5v"]
        out += ["%s %d" % (words[2].capitalize(), 3 + n % 60),
                "%05d %s" % (10000 + n * 379 % 89999, words[3].capitalize()), ".sp"]
        out += [".ta \\n[.l]uR", "\t%s, %d.%d.20%02d" % (words[4].capitalize(), 1 + n % 28, 1 + n % 12, 20 + n % 6),
                ".sp"]
        out += ["%s %s" % (words[5].capitalize(), words[6].capitalize()), "%s %d" % (words[7].capitalize(), 1 + n % 40),
                "%05d %s" % (20000 + n * 713 % 79999, words[8].capitalize()), ".sp", ".fi", ".LP"]
        out += [".UL \"%s\"" % esc(p.title(3, 4)).replace('"', "")]
        for k in range(3):
            out += [".PP", esc(p.sentence(4 + 2 * k)), esc(p.sentence(5 + 2 * k))]
        out += [".LP", esc(p.title(12, 2) + ","), ".sp 2", ".nf", "\\l'2.2i'", "%s %s" % (
            words[9].capitalize(), words[10].capitalize()), ".fi"]
        out += [".ds CF \\v'-1.2v'\\D'l \\n[.l]u 0'\\v'1.2v'\\h'-\\n[.l]u'\\s-2%s %s %d\\s0" % (
            words[11].capitalize(), words[12], 100 + n)]
    return "\n".join(out) + "\n"


def groff_page(spec, prose, glyphs):
    with tempfile.TemporaryDirectory(prefix="forms-page-") as folder:
        ps_path, intermediate = groff_pages.run_groff(groff_source(spec, prose), folder)
        out = os.path.join(folder, "page.png")
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r%d" % spec["dpi"],
                        "-sPAPERSIZE=a5", "-dFIXEDMEDIA", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                        "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + out, ps_path], check=True)
        with Image.open(out) as image:
            grey = numpy.asarray(image.convert("L"), numpy.float64)
    lines = groff_pages.lines_of(intermediate, 1, glyphs)
    return grey, lines


# ---------------------------------------------------------------- looks and the set

def degrade(spec, grey):
    """A photocopy's look: a little blur, grey paper, light noise and a few toner specks, from a
    generator seeded by the page."""
    if spec["look"] != "copied":
        return numpy.clip(grey, 0, 255).astype(numpy.uint8)
    rng = numpy.random.RandomState(5000 + spec["number"])
    image = Image.fromarray(numpy.clip(grey, 0, 255).astype(numpy.uint8))
    g = numpy.asarray(image.filter(ImageFilter.GaussianBlur(0.8 * spec["dpi"] / 300.0)), numpy.float64)
    g = g * 0.88 + 18 + rng.normal(0, 10, g.shape)
    g[rng.random_sample(g.shape) < 0.0004] = 50
    return numpy.clip(g, 0, 255).astype(numpy.uint8)


def page_truth(lines):
    """Truth lines with leader dots and separator runs folded away (a line of them alone is gone)."""
    out = []
    for line in lines:
        folded = " ".join(fold_rules(line).split())
        if folded:
            out.append(folded)
    return out


def page_name(spec):
    return "f%02d-%s-%s-%s-%s-%s-%dpt-%ddpi-%s" % (spec["number"], spec["kind"], spec["renderer"], spec["language"],
                                                   spec["face"].replace(" ", ""), spec["font"], spec["points"],
                                                   spec["dpi"], spec["look"])


def main():
    args = sys.argv[1:]
    out, chosen = output_and_pages(args, PAGES, __doc__)
    missing = ["%s (Debian package %s)" % (p, d) for p, d in PROGRAMS.items() if not shutil.which(p)]
    if missing:
        sys.exit("the page set needs " + ", ".join(missing))
    os.makedirs(out, exist_ok=True)
    glyphs = groff_pages.Glyphs()
    prose, rows = {}, []
    for i in chosen:
        spec = page_spec(i)
        if spec["language"] not in prose:
            prose[spec["language"]] = catalog_prose(spec["language"])
        if spec["renderer"] == "pango":
            grey, lines = pango_page(spec, prose[spec["language"]])
        else:
            grey, lines = groff_page(spec, prose[spec["language"]], glyphs)
        picture = write_page(out, page_name(spec), spec, degrade(spec, grey), page_truth(lines))
        rows.append([picture, spec["language"], spec["family"], spec["font"], spec["face"], str(spec["points"]),
                     str(spec["columns"]), str(spec["dpi"]), str(spec["declared"]), spec["look"], spec["kind"],
                     spec["renderer"]])
    write_table(out, ["picture", "language", "family", "font", "face", "points", "columns", "dpi", "declared", "look",
                      "kind", "renderer"], rows)


if __name__ == "__main__":
    main()
