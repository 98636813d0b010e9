#!/usr/bin/python3
"""Draws pages laid out as books, reports and magazines are: a photograph-like picture with its
caption under it, a bar or line chart with axis labels and a legend, a logo of big shapes with a
word in it, text wrapped around a figure on one side, a sidebar in a tinted box, a pull quote in
large italic between two bands of columns, a headline spanning two or three columns, running
headers and footers with page numbers, footnotes under a short rule, a drop capital, two columns
of unequal width, and a magazine-like page mixing them. Pango and Cairo draw the text; the
pictures are numpy fields (smooth gradients, filtered noise for texture, a few shapes with hard
edges) pasted into the page. The prose is Debian's message catalogs, as on the Pango and groff sets.

usage: layout_pages.py OUTPUT_DIR [--only N,N,...]

Each picture is written beside its truth: the text in the order a reader takes it, one line a line.
- A headline first, then the columns, each top to bottom, left to right.
- A figure's caption where the figure stands in its column's flow (after the text above it).
- A sidebar beside the main column is a column of its own, read in its turn from the left; a
  sidebar at a column's foot after that column's text; a pull quote after the band of columns
  above it and before the band below it.
- Running header first, footnotes after the body, the running footer last.
- A drop capital joins the rest of its word on the first line ("D" + "ieser" is "Dieser").
- The word in a logo is text (it is set large, and a reader reads it); a chart's axis labels, tick
  figures and legend are the picture's, no text (its caption says what it shows), and a
  photograph holds none. A reading that finds words in the chart pays them as insertions.
Order-free word F1 (ocr_compare.py prints it beside CER) judges the words apart from their order.

The same command writes the same files: every choice is a function of the page's number, and the
pictures' and the degraded look's noise come from generators seeded by it. pages.tsv lists the
pages with the columns of the other sets and "kind" and "renderer".

Needs the Debian packages python3-gi, gir1.2-pango-1.0, python3-cairo, python3-numpy, python3-pil
and the fonts named below.
"""
import os
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import PangoCairo  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import forms_pages  # noqa: E402
from forms_pages import Picks, degrade  # noqa: E402
from pango_pages import (catalog_prose, layout_lines, make_layout, output_and_pages,  # noqa: E402
                         write_page, write_table)

KINDS = ["photo", "chart", "logo", "wrap", "sidebar", "pullquote", "headline", "running", "unequal", "magazine"]
VARIANTS = 4
PAGES = len(KINDS) * VARIANTS
LANGUAGES = ["eng", "deu", "fra"]
PAGE_INCHES = (7.0, 9.4)
MARGIN = 0.55
FACES = {
    "seen": ["Liberation Serif", "DejaVu Sans", "Nimbus Sans", "Liberation Sans"],
    "unseen": ["Gentium Basic", "C059", "Open Sans", "Linux Biolinum O", "URW Bookman", "P052"],
}


def page_spec(i):
    kind = KINDS[i % len(KINDS)]
    k = KINDS.index(kind)
    v = i // len(KINDS)
    seen = "seen" if (v + k) % 2 == 0 else "unseen"
    faces = FACES[seen]
    columns = {"headline": 3 if v % 2 else 2, "pullquote": 2, "sidebar": 1, "unequal": 2, "magazine": 2}.get(kind, 1)
    return dict(number=i, kind=kind, renderer="pango", font=seen, face=faces[(i // 3) % len(faces)],
                family="prop", dpi=[300, 200][(v + k // 2) % 2], declared=0, look="copied" if v == 3 else "clean",
                points=[10, 11, 9][(v + k) % 3] if columns < 3 else 9, language=LANGUAGES[(i + v) % 3],
                variant=v, columns=columns)


# ---------------------------------------------------------------- pictures

def smooth_noise(rng, h, w, radius):
    """Noise low-passed to blobs about radius pixels across, scaled to -1..1."""
    field = rng.normal(0, 1, (h, w))
    image = Image.fromarray(numpy.clip(field * 40 + 128, 0, 255).astype(numpy.uint8))
    g = numpy.asarray(image.filter(ImageFilter.GaussianBlur(radius)), numpy.float64) - 128
    return g / max(1e-6, numpy.abs(g).max())


def photo(rng, h, w):
    """A photograph's grey: a sky-like gradient, a textured ground, a few shapes with hard and soft
    edges and fine grain; dark and light areas both, as a printed halftone photo's."""
    y, x = numpy.mgrid[0:h, 0:w].astype(numpy.float64)
    horizon = h * (0.45 + 0.2 * rng.random_sample()) + 0.08 * h * numpy.sin(x / w * 6.28 * rng.uniform(0.5, 1.5))
    sky = 200 - 70 * y / h + 25 * smooth_noise(rng, h, w, max(4, w / 12))
    ground = 95 + 45 * smooth_noise(rng, h, w, max(2, w / 40)) + 20 * smooth_noise(rng, h, w, 1.5)
    g = numpy.where(y < horizon, sky, ground)
    for _ in range(3 + rng.randint(3)):
        cx, cy, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0.05, 0.2) * min(h, w)
        tone = rng.uniform(20, 230)
        inside = (x - cx) ** 2 + (y - cy) ** 2 < r * r
        g = numpy.where(inside, tone + 15 * smooth_noise(rng, h, w, 3), g)
    for _ in range(2):
        x0, y0 = rng.randint(0, w * 3 // 4), rng.randint(h // 3, h - 10)
        bw, bh = rng.randint(w // 10, w // 4), rng.randint(h // 8, h // 3)
        g[y0:y0 + bh, x0:x0 + bw] = rng.uniform(10, 80)
    g += rng.normal(0, 9, (h, w))
    image = Image.fromarray(numpy.clip(g, 0, 255).astype(numpy.uint8)).filter(ImageFilter.GaussianBlur(0.7))
    return numpy.asarray(image, numpy.float64)


class Sheet(forms_pages.Sheet):
    """A Cairo page, the pictures pasted on it and the truth lines drawn on it, in reading order."""
    page_inches, margin_inches = PAGE_INCHES, MARGIN

    def __init__(self, spec):
        super().__init__(spec)
        self.rng = numpy.random.RandomState(9100 + spec["number"])
        self.gutter = 0.25 * self.dpi

    def layout(self, text, width, points=None, bold=False, italic=False):
        layout = make_layout(self.context, self.spec["face"], points or self.spec["points"], width, text, bold=bold)
        if italic:
            description = layout.get_font_description()
            description.set_style(gi.repository.Pango.Style.ITALIC)
            layout.set_font_description(description)
        return layout

    def paragraph(self, x, y, width, text, points=None, bold=False, italic=False, align="left", truth=True):
        """Wrapped text from y; its lines go to the truth. Returns the y under it."""
        layout = self.layout(text, width, points, bold, italic)
        start = y
        for line, piece, top, h, baseline in layout_lines(layout, text):
            if start + top + h > self.height - self.margin:
                break  # Under the bottom margin nothing is drawn, so the truth holds no more.
            lx = x
            if align == "centre":
                lx = x + (width - line.get_pixel_extents()[1].width) / 2
            self.ctx.move_to(lx, start + baseline)
            PangoCairo.show_layout_line(self.ctx, line)
            if truth:
                self.truth.append(piece)
            y = start + top + h
        return y

    def flow(self, text, y, bottom, place, points=None, lead=""):
        """Sets text line by line, each at the (x, width) place(y) gives for its top, down to bottom;
        the first line's truth starts with lead (a drop capital). Returns (y under it, text left over)."""
        first = True
        while text and y < bottom:
            x, width = place(y)
            layout = self.layout(text, width, points)
            line, piece, top, h, baseline = layout_lines(layout, text)[0]
            if y + h > bottom:
                break
            self.ctx.move_to(x, y + baseline)
            PangoCairo.show_layout_line(self.ctx, line)
            self.truth.append((lead if first else "") + piece)
            first = False
            text = text.encode("utf-8")[line.start_index + line.length:].decode("utf-8").lstrip()
            y += h
        return y, text

    def line_height(self, points=None):
        layout = self.layout("Hg", 1000, points)
        return layout_lines(layout, "Hg")[0][3]

    def paste(self, x, y, grey):
        """Pastes a grey picture with its top left at (x, y)."""
        h, w = grey.shape
        rgb = numpy.zeros((h, w, 4), numpy.uint8)
        g = numpy.clip(grey, 0, 255).astype(numpy.uint8)
        rgb[:, :, 0] = rgb[:, :, 1] = rgb[:, :, 2] = g
        picture = cairo.ImageSurface.create_for_data(memoryview(numpy.ascontiguousarray(rgb)), cairo.FORMAT_RGB24,
                                                     w, h, w * 4)
        self.ctx.save()
        self.ctx.set_source_surface(picture, int(x), int(y))
        self.ctx.paint()
        self.ctx.restore()

    def tint(self, x, y, w, h, level):
        self.ctx.save()
        self.ctx.set_source_rgb(level, level, level)
        self.ctx.rectangle(x, y, w, h)
        self.ctx.fill()
        self.ctx.restore()

    # ------------------------------------------------------------ figures

    def photo(self, x, y, w, h):
        self.paste(x, y, photo(self.rng, int(h), int(w)))

    def chart(self, x, y, w, h, words, bars):
        """A bar or line chart with tick figures, axis labels and a legend: the picture's, no truth."""
        c = self.ctx
        small = max(6, self.spec["points"] - 3)
        left, bottom = x + self.pt(26), y + h - self.pt(24)
        top, right = y + self.pt(6), x + w - self.pt(70)
        c.set_line_width(max(1.0, self.dpi / 150.0))
        self.rule(left, top, left, bottom)
        self.rule(left, bottom, right, bottom)
        values = [self.rng.uniform(0.2, 1.0) for _ in range(6)]
        for t in range(5):
            ty = bottom - (bottom - top) * t / 4
            self.rule(left - self.pt(3), ty, left, ty)
            self.label(left - self.pt(4), ty, str(t * 25), small, "right")
        step = (right - left) / len(values)
        for k, v in enumerate(values):
            bx = left + step * (k + 0.2)
            if bars:
                self.tint(bx, bottom - (bottom - top) * v, step * 0.6, (bottom - top) * v, 0.35 + 0.1 * (k % 2))
            self.label(bx + step * 0.3, bottom + self.pt(2), str(2015 + k), small, "centre", below=True)
        if not bars:
            for series, shade in ((values, 0.0), (values[::-1], 0.5)):
                c.set_source_rgb(shade, shade, shade)
                c.set_line_width(self.pt(1.5))
                for k, v in enumerate(series):
                    px, py = left + step * (k + 0.5), bottom - (bottom - top) * v
                    (c.move_to if k == 0 else c.line_to)(px, py)
                c.stroke()
            c.set_source_rgb(0, 0, 0)
        self.label((left + right) / 2, bottom + self.pt(12), words[0].lower(), small, "centre", below=True)
        for k, word in enumerate(words[1:3]):
            ly = top + self.pt(4 + 14 * k)
            self.tint(right + self.pt(8), ly - self.pt(3), self.pt(8), self.pt(6), 0.35 + 0.15 * k)
            self.label(right + self.pt(20), ly, word.lower(), small, "left")

    def label(self, x, y, text, points, align, below=False):
        """A word of a figure, set but not in the truth: centred on y, or its top at y when below."""
        layout = self.layout(text, 10 * self.width, points)
        line, _, _, h, baseline = layout_lines(layout, text)[0]
        w = line.get_pixel_extents()[1].width
        x = x - w if align == "right" else x - w / 2 if align == "centre" else x
        self.ctx.move_to(x, (y if below else y - h / 2) + baseline)
        PangoCairo.show_layout_line(self.ctx, line)

    def logo(self, x, y, w, h, word):
        """Big shapes, and a word in white over them; the word is text."""
        c = self.ctx
        c.save()
        c.set_source_rgb(0.15, 0.15, 0.15)
        c.arc(x + h / 2, y + h / 2, h / 2, 0, 6.2832)
        c.fill()
        c.set_source_rgb(0.45, 0.45, 0.45)
        c.move_to(x + h * 0.6, y + h)
        c.line_to(x + h * 1.2, y)
        c.line_to(x + h * 1.8, y + h)
        c.fill()
        c.rectangle(x + h * 1.1, y + h * 0.25, w - h * 1.1, h * 0.5)
        c.set_source_rgb(0.1, 0.1, 0.1)
        c.fill()
        c.restore()
        layout = self.layout(word, 10 * self.width, self.spec["points"] * 2.2, bold=True)
        line, _, _, lh, baseline = layout_lines(layout, word)[0]
        c.save()
        c.set_source_rgb(1, 1, 1)
        c.move_to(x + h * 1.3, y + h / 2 - lh / 2 + baseline)
        PangoCairo.show_layout_line(c, line)
        c.restore()
        self.truth.append(word)


def text_of(p, k, n):
    """About 3n sentences of the prose, block k's own (blocks on a page do not share sentences)."""
    return " ".join(p.sentence(97 * k + j) for j in range(3 * n))


def columns_at(s, count, widths=None):
    """(x, width) of count columns across the text width; widths are their shares."""
    widths = widths or [1] * count
    room = s.text_width - s.gutter * (count - 1)
    out, x = [], s.margin
    for share in widths:
        w = room * share / sum(widths)
        out.append((x, w))
        x += w + s.gutter
    return out


def fill_columns(s, cols, y, bottom, text, points=None):
    """Flows text down the columns in turn; returns what is left."""
    for x, w in cols:
        _, text = s.flow(text, y, bottom, lambda _y, x=x, w=w: (x, w), points)
    return text


def figure_in_column(s, x, w, y, p, k, draw, height):
    """A figure with its caption under it; returns the y under the caption."""
    draw(x, y, w, height)
    y += height + s.pt(4)
    caption = "%s %d. %s" % ({"eng": "Figure", "deu": "Abbildung", "fra": "Figure"}[s.spec["language"]],
                              k % 9 + 1, p.sentence(k))
    return s.paragraph(x, y, w, caption, points=s.spec["points"] - 1, italic=True) + s.pt(8)


def draw_photo(s, p, n):
    y = s.paragraph(s.margin, s.margin, s.text_width, text_of(p, 0, 3)) + s.pt(10)
    w = s.text_width * [0.8, 1.0, 0.6, 0.9][n % 4]
    x = s.margin + (s.text_width - w) / 2
    y = figure_in_column(s, x, w, y, p, 3, s.photo, w * 0.55)
    s.flow(text_of(p, 4, 8), y, s.height - s.margin, lambda _y: (s.margin, s.text_width))


def draw_chart(s, p, n):
    y = s.paragraph(s.margin, s.margin, s.text_width, text_of(p, 0, 2)) + s.pt(10)
    w = s.text_width * 0.85
    x = s.margin + (s.text_width - w) / 2
    words = p.words(5, 3, shortest=4, longest=9)
    y = figure_in_column(s, x, w, y, p, 2, lambda x, y, w, h: s.chart(x, y, w, h, words, n % 2 == 0), w * 0.5)
    s.flow(text_of(p, 6, 8), y, s.height - s.margin, lambda _y: (s.margin, s.text_width))


def draw_logo(s, p, n):
    word = p.words(3, 1, shortest=5, longest=9)[0].upper()
    h = s.pt(40)
    s.logo(s.margin, s.margin, s.text_width * 0.7, h, word)
    y = s.margin + h + s.pt(16)
    y = s.paragraph(s.margin, y, s.text_width, p.title(0, 5), points=s.spec["points"] + 5, bold=True) + s.pt(8)
    s.flow(text_of(p, 1, 10), y, s.height - s.margin, lambda _y: (s.margin, s.text_width))


def draw_wrap(s, p, n):
    """Text wrapped around a picture on one side: beside it the lines are short."""
    fw, fh = s.text_width * 0.45, s.text_width * 0.4
    right = n % 2 == 0
    top = s.margin + s.line_height() * 4
    fx = s.margin + s.text_width - fw if right else s.margin
    (s.photo if n % 3 else lambda x, y, w, h: s.chart(x, y, w, h, p.words(5, 3, 4, 9), True))(fx, top, fw, fh)
    gap = s.pt(10)

    def place(y):
        beside = top - s.line_height() < y < top + fh + gap
        if not beside:
            return s.margin, s.text_width
        return (s.margin, s.text_width - fw - gap) if right else (s.margin + fw + gap, s.text_width - fw - gap)
    s.flow(text_of(p, 0, 14), s.margin, s.height - s.margin, place)


def draw_sidebar(s, p, n):
    """A main column and a sidebar in a tinted box beside it: a column of its own, read in its turn
    from the left (before the main column when it stands left of it)."""
    side_w = s.text_width * 0.33
    main_w = s.text_width - side_w - s.gutter
    left_side = n % 2 == 1
    mx = s.margin + side_w + s.gutter if left_side else s.margin
    sx = s.margin if left_side else s.margin + main_w + s.gutter
    s.flow(text_of(p, 0, 12), s.margin, s.height - s.margin, lambda _y: (mx, main_w))
    main = s.truth
    s.truth = []
    pad = s.pt(6)
    sy = s.margin + s.line_height() * 3
    title = p.title(12, 3)
    # Drawn into a measure first so the tint goes under the text.
    layout = s.layout(text_of(p, 13, 1), side_w - 2 * pad, s.spec["points"] - 1)
    body_h = layout.get_pixel_extents()[1].height + s.line_height() * 2
    s.tint(sx, sy, side_w, body_h + 2 * pad, [0.85, 0.9, 0.8, 0.88][n])
    y = s.paragraph(sx + pad, sy + pad, side_w - 2 * pad, title, bold=True) + s.pt(3)
    s.paragraph(sx + pad, y, side_w - 2 * pad, text_of(p, 13, 1), points=s.spec["points"] - 1)
    s.truth = s.truth + main if left_side else main + s.truth


def draw_pullquote(s, p, n):
    """Two bands of two columns with a large italic quote set across them between the bands."""
    cols = columns_at(s, 2)
    mid = s.margin + (s.height - 2 * s.margin) * 0.42
    left = fill_columns(s, cols, s.margin, mid, text_of(p, 0, 12))
    quote = "\u201c%s\u201d" % p.sentence(20) if n % 2 else p.sentence(20)
    qy = mid + s.pt(10)
    s.rule(s.margin + s.text_width * 0.15, qy, s.margin + s.text_width * 0.85, qy)
    qy = s.paragraph(s.margin + s.text_width * 0.15, qy + s.pt(6), s.text_width * 0.7, quote,
                     points=s.spec["points"] * 1.7, italic=True, align="centre") + s.pt(6)
    s.rule(s.margin + s.text_width * 0.15, qy, s.margin + s.text_width * 0.85, qy)
    fill_columns(s, cols, qy + s.pt(14), s.height - s.margin, left)


def draw_headline(s, p, n):
    y = s.paragraph(s.margin, s.margin, s.text_width, p.title(0, 6), points=s.spec["points"] * 2.4, bold=True)
    y = s.paragraph(s.margin, y + s.pt(4), s.text_width, p.sentence(1), points=s.spec["points"] * 1.3) + s.pt(12)
    fill_columns(s, columns_at(s, s.spec["columns"]), y, s.height - s.margin, text_of(p, 2, 16))


def running_parts(s, p, n):
    """Running header and footer; returns (top of the body, bottom of the body, footer drawer)."""
    points = s.spec["points"] - 1
    number = 17 + n * 23
    head = p.title(30, 4)
    layout = s.layout(head, s.text_width, points, italic=True)
    s.paragraph(s.margin, s.margin, s.text_width, head, points=points, italic=True, truth=False)
    w = layout.get_pixel_extents()[1].width
    s.truth.append(head + " " + str(number) if n % 2 == 0 else head)
    num_layout = s.layout(str(number), 1000, points)
    nw = num_layout.get_pixel_extents()[1].width
    if n % 2 == 0:
        s.paragraph(s.margin + s.text_width - nw, s.margin, 1000, str(number), points=points, truth=False)
    _ = w
    lh = s.line_height(points)
    s.rule(s.margin, s.margin + lh + s.pt(2), s.margin + s.text_width, s.margin + lh + s.pt(2), s.pt(0.5))

    def footer():
        if n % 2 == 1:
            s.paragraph(s.margin + (s.text_width - nw) / 2, s.height - s.margin - lh, 1000, str(number),
                        points=points)
    return s.margin + lh + s.pt(14), s.height - s.margin - lh * 2, footer


def footnotes(s, p, bottom, k, count):
    """Footnotes under a short rule, set small, their tops ending at bottom; returns their top."""
    points = s.spec["points"] - 2
    notes = ["%d %s" % (j + 1, p.sentence(k + j)) for j in range(count)]
    heights = [s.layout(t, s.text_width, points).get_pixel_extents()[1].height for t in notes]
    top = bottom - sum(heights) - s.pt(4) * count
    s.rule(s.margin, top - s.pt(6), s.margin + s.text_width * 0.3, top - s.pt(6), s.pt(0.5))
    y = top
    for t in notes:
        y = s.paragraph(s.margin, y, s.text_width, t, points=points) + s.pt(4)
    return top


def drop_cap(s, x, width, y, bottom, text):
    """A paragraph opened by a capital three lines tall; the lines beside it are set in."""
    lh = s.line_height()
    cap, rest = text[0], text[1:]
    layout = s.layout(cap, 1000, s.spec["points"] * 3.6)
    line = layout_lines(layout, cap)[0][0]
    ink = line.get_pixel_extents()[0]
    # Its foot sits on the third line's baseline.
    s.ctx.move_to(x - ink.x, y + 2 * lh + s.line_baseline())
    PangoCairo.show_layout_line(s.ctx, line)
    indent = ink.width + s.pt(4)
    return s.flow(rest, y, bottom, lambda _y: (x + indent, width - indent) if _y < y + 3 * lh - 1 else (x, width),
                  lead=cap)


def line_baseline(s):
    layout = s.layout("Hg", 1000)
    return layout_lines(layout, "Hg")[0][4]


Sheet.line_baseline = line_baseline


def draw_running(s, p, n):
    top, bottom, footer = running_parts(s, p, n)
    body = s.truth
    s.truth = []
    notes_top = footnotes(s, p, bottom, 40, 1 + n % 2)
    notes = s.truth
    s.truth = []
    y, left = drop_cap(s, s.margin, s.text_width, top, notes_top - s.pt(14), text_of(p, 0, 4))
    if left == "":
        s.flow(text_of(p, 4, 8), y + s.pt(6), notes_top - s.pt(14), lambda _y: (s.margin, s.text_width))
    s.truth = body + s.truth + notes
    footer()


def draw_unequal(s, p, n):
    shares = [[2, 1], [1, 2], [3, 2], [2, 3]][n]
    fill_columns(s, columns_at(s, 2, shares), s.margin, s.height - s.margin, text_of(p, 0, 18))


def draw_magazine(s, p, n):
    """A headline over two columns, a picture with its caption in the first, a sidebar box at the
    second's foot, running footer with the page number."""
    y = s.paragraph(s.margin, s.margin, s.text_width, p.title(0, 5), points=s.spec["points"] * 2.2, bold=True)
    y += s.pt(10)
    cols = columns_at(s, 2, [[1, 1], [3, 2], [1, 1], [2, 3]][n])
    bottom = s.height - s.margin - s.line_height() * 2
    (x0, w0), (x1, w1) = cols
    fh = w0 * 0.6
    yy, left = s.flow(text_of(p, 1, 16), y, y + s.line_height() * 6, lambda _y: (x0, w0))
    yy = figure_in_column(s, x0, w0, yy + s.pt(6), p, 4,
                          s.photo if n % 2 == 0 else lambda x, y, w, h: s.chart(x, y, w, h, p.words(5, 3, 4, 9),
                                                                                  False), fh)
    _, left = s.flow(left, yy, bottom, lambda _y: (x0, w0))
    side_top = bottom - s.line_height() * 9
    _, left = s.flow(left, y, side_top - s.pt(10), lambda _y: (x1, w1))
    main = s.truth
    s.truth = []
    pad = s.pt(6)
    s.tint(x1, side_top, w1, bottom - side_top, 0.86)
    yy = s.paragraph(x1 + pad, side_top + pad, w1 - 2 * pad, p.title(25, 3), bold=True)
    s.flow(p.sentence(26) + " " + p.sentence(27), yy + s.pt(2), bottom - pad, lambda _y: (x1 + pad, w1 - 2 * pad),
           points=s.spec["points"] - 1)
    s.truth = main + s.truth
    number = str(3 + n * 11)
    s.paragraph(s.margin + s.text_width / 2 - s.pt(6), s.height - s.margin - s.line_height(), 1000, number)


DRAW = {"photo": draw_photo, "chart": draw_chart, "logo": draw_logo, "wrap": draw_wrap, "sidebar": draw_sidebar,
        "pullquote": draw_pullquote, "headline": draw_headline, "running": draw_running, "unequal": draw_unequal,
        "magazine": draw_magazine}


def page_truth(lines):
    return [" ".join(line.split()) for line in lines if line.strip()]


def page_name(spec):
    return "l%02d-%s-%s-%s-%s-%dpt-%ddpi-%s" % (spec["number"], spec["kind"], spec["language"],
                                               spec["face"].replace(" ", ""), spec["font"], spec["points"],
                                               spec["dpi"], spec["look"])


def main():
    args = sys.argv[1:]
    out, chosen = output_and_pages(args, PAGES, __doc__)
    os.makedirs(out, exist_ok=True)
    prose, rows = {}, []
    for i in chosen:
        spec = page_spec(i)
        spec["declared"] = spec["dpi"]
        if spec["language"] not in prose:
            prose[spec["language"]] = catalog_prose(spec["language"])
        s = Sheet(spec)
        DRAW[spec["kind"]](s, Picks(prose[spec["language"]], i), spec["variant"])
        picture = write_page(out, page_name(spec), spec, degrade(spec, s.grey()), page_truth(s.truth))
        rows.append([picture, spec["language"], spec["family"], spec["font"], spec["face"], str(spec["points"]),
                     str(spec["columns"]), str(spec["dpi"]), str(spec["declared"]), spec["look"], spec["kind"],
                     spec["renderer"]])
    write_table(out, ["picture", "language", "family", "font", "face", "points", "columns", "dpi", "declared", "look",
                      "kind", "renderer"], rows)


if __name__ == "__main__":
    main()
