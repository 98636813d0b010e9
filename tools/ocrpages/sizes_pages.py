#!/usr/bin/python3
"""Draws a page set of type sizes and spacings the body-text sets lack, with Pango and Cairo:
whole pages of small print (5-7 pt), a body with footnotes in small print, a title alone on the
page (36-60 pt), a poster of two big lines, pages mixing 6 pt and 40 pt, letters set apart
(tracking +20 % to +100 %: capital headings and words spaced out inside the prose), condensed
and squeezed text (a narrow face, tracking -5 %), wide and very tight line spacing (ascenders
touching the descenders above), small capitals, all-capital paragraphs, and raised and lowered
figures (footnote marks, m², H₂O, 1st). The prose is Debian's message catalogs, as on the Pango
set, in several languages; 200 and 300 dpi, clean and one mildly blurred look.

usage: sizes_pages.py OUTPUT_DIR [--only N,N,...]

Each picture is written beside its truth (the text as laid out, one line a line, in reading order;
small capitals as the capitals they show). pages.tsv lists the pages and their groups (the Pango
set's columns, with "style" holding the page's kind). The same command writes the same files.
"""
import os
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pango_pages import (LATIN_FONTS, SCRIPT_FONTS, apply_look, catalog_prose, check_face,  # noqa: E402
                         layout_lines, make_layout, output_and_pages, pango_context, write_page, write_table)

PAGE_INCHES = (5.5, 7.0)
MARGIN_INCHES = 0.45
KINDS = ["tiny", "footnotes", "title", "poster", "mixed", "tracked", "condensed", "leading-wide",
         "leading-tight", "small-caps", "all-caps", "raised"]
PAGES = 3 * len(KINDS)
LANGUAGES = ["eng", "deu", "fra", "spa", "rus", "ita", "nld", "ell", "swe", "por"]
# Narrow width variants of families the builders drew at their normal width only.
CONDENSED_FACES = ["Liberation Sans Narrow", "DejaVu Sans Condensed", "DejaVu Serif Condensed"]
# Raised and lowered figures as prose shows them, written with the characters a text holds.
RAISED = {"eng": ["1st", "2nd", "m²", "H₂O", "10³", "CO₂"], "deu": ["m²", "H₂O", "km²", "10³"],
          "fra": ["1er", "m²", "H₂O", "CO₂"], "spa": ["m²", "H₂O", "CO₂"], "rus": ["м²", "H₂O", "CO₂"],
          "ita": ["m²", "H₂O", "CO₂"], "nld": ["m²", "H₂O", "km²"], "ell": ["m²", "H₂O"], "swe": ["m²", "H₂O"],
          "por": ["m²", "H₂O", "CO₂"]}


def page_spec(i):
    kind = KINDS[i % len(KINDS)]
    variant = i // len(KINDS)
    language = LANGUAGES[(i + 3 * variant) % len(LANGUAGES)]
    fonts_seen = "seen" if (i + variant) % 2 == 0 else "unseen"
    family = ["serif", "sans"][(i // 2 + variant) % 2]
    table = SCRIPT_FONTS if language in ("ell", "rus") else LATIN_FONTS
    faces = table[(family, fonts_seen)]
    face = faces[(i // 3) % len(faces)]
    if kind == "condensed":
        face = CONDENSED_FACES[variant % len(CONDENSED_FACES)]
        family, fonts_seen = ("serif" if "Serif" in face else "sans"), "unseen"
    dpi = [300, 200][(i + variant) % 2]
    points = {"tiny": [5, 6, 7], "footnotes": [10, 11, 10], "title": [48, 60, 36], "poster": [72, 60, 66],
              "mixed": [11, 10, 12]}.get(kind, [10, 11, 9])[variant]
    look = "blurred" if variant == 2 else "clean"
    return dict(number=i, kind=kind, variant=variant, language=language, family=family, font=fonts_seen,
                face=face, dpi=dpi, declared=dpi, points=points, columns=1, look=look)


def with_attributes(layout, text, attributes):
    """The layout with extra attributes, each (make, start, end) over character offsets of text."""
    data = text.encode("utf-8")
    attribute_list = layout.get_attributes() or Pango.AttrList()
    for make, start, end in attributes:
        a = make()
        a.start_index = len(text[:start].encode("utf-8"))
        a.end_index = len(text[:end].encode("utf-8")) if end is not None else len(data)
        attribute_list.insert(a)
    layout.set_attributes(attribute_list)
    layout.set_text(text, -1)
    return layout


class Page:
    """A Cairo page at a resolution: draws layouts line by line, keeps the truth in drawing order."""

    def __init__(self, spec):
        self.spec = spec
        self.dpi = spec["dpi"]
        self.width, self.height = int(PAGE_INCHES[0] * self.dpi), int(PAGE_INCHES[1] * self.dpi)
        self.surface = cairo.ImageSurface(cairo.FORMAT_RGB24, self.width, self.height)
        self.ctx = cairo.Context(self.surface)
        self.ctx.set_source_rgb(1, 1, 1)
        self.ctx.paint()
        self.ctx.set_source_rgb(0, 0, 0)
        self.context = pango_context(self.ctx, self.dpi)
        # "Condensed" in a face's name is its width, which Pango's font description reads as such.
        check_face(self.context, spec["face"].replace(" Condensed", ""))
        self.margin = MARGIN_INCHES * self.dpi
        self.text_width = self.width - 2 * self.margin
        self.truth = []

    def px(self, points):
        return points * self.dpi / 72.0

    def layout(self, text, points, bold=False, attributes=(), width=None):
        # A comma ends the family: "Nimbus Roman 10" would read "Roman" as the style and fall back.
        face = self.spec["face"] if "Condensed" in self.spec["face"] else self.spec["face"] + ","
        layout = make_layout(self.context, face, points, width or self.text_width, text, bold=bold)
        return with_attributes(layout, text, attributes)

    def fitted(self, text, points, bold=False):
        """A layout of big type, smaller until its widest word fits the measure: Pango never breaks
        a word, and a word cut at the page's edge would leave the truth holding letters not drawn."""
        while True:
            layout = self.layout(text, points, bold=bold)
            if layout.get_pixel_extents()[0].width <= self.text_width or points < 8:
                return layout
            points *= 0.9

    def block(self, layout, text, y, pitch=None, bottom=None, shown=None, x=None):
        """Draws the layout's lines from y (their tops), `pitch` pixels apart if given; stops before
        a line that would pass `bottom`. Returns the y below the last line drawn."""
        bottom = self.height - self.margin if bottom is None else bottom
        for line, piece, top, height, baseline in layout_lines(layout, text):
            step = pitch or height
            if y + max(step, height) > bottom:
                break
            self.ctx.move_to(self.margin if x is None else x, y + baseline - top)
            PangoCairo.show_layout_line(self.ctx, line)
            if piece:
                self.truth.append(shown(piece) if shown else piece)
            y += step
        return y

    def grey(self):
        self.surface.flush()
        buffer = numpy.ndarray((self.height, self.surface.get_stride() // 4, 4), numpy.uint8,
                               self.surface.get_data())
        w = self.width
        grey = 0.299 * buffer[:, :w, 2] + 0.587 * buffer[:, :w, 1] + 0.114 * buffer[:, :w, 0]
        return grey.astype(numpy.float64)


def letter_spacing(points_px, share):
    return lambda: Pango.attr_letter_spacing_new(int(share * points_px * Pango.SCALE))


def spaced_words(rng_seed, paragraph, every, share, em_px):
    """Letter-spacing attributes over every `every`-th word of the paragraph, as old books set a
    word apart for emphasis."""
    out, at = [], 0
    for k, word in enumerate(paragraph.split(" ")):
        if (k + rng_seed) % every == every - 1 and len(word) > 3:
            out.append((letter_spacing(em_px, share), at, at + len(word)))
        at += len(word) + 1
    return out


def draw(spec, prose):
    page = Page(spec)
    n = len(prose)
    start = (spec["number"] * 6133) % n
    pick = lambda k: prose[(start + k) % n]  # noqa: E731
    kind, points, variant = spec["kind"], spec["points"], spec["variant"]
    paragraphs = [" ".join(pick(1 + 3 * p + k) for k in range(3)) for p in range(12)]
    heading = " ".join(pick(0).rstrip(".").split()[:4])
    m = page.margin
    y = m

    def body(y, size, bottom=None, pitch_factor=None, attributes=lambda p: (), shown=None, gap=0.5):
        for paragraph in paragraphs:
            if y >= (bottom or page.height - m) - page.px(size):
                break
            layout = page.layout(paragraph, size, attributes=attributes(paragraph))
            pitch = page.px(size) * pitch_factor if pitch_factor else None
            y = page.block(layout, paragraph, y, pitch=pitch, bottom=bottom, shown=shown)
            y += page.px(size) * gap
        return y

    if kind == "tiny":
        y = page.block(page.layout(heading, points + 2, bold=True), heading, y) + page.px(points)
        body(y, points)
    elif kind == "footnotes":
        notes = ["%d %s" % (k + 1, pick(30 + k)) for k in range(3)]
        note_points = [6, 7, 6][variant]
        note_layouts = [page.layout(t, note_points) for t in notes]
        notes_height = sum(lay.get_pixel_extents()[1].height for lay in note_layouts) + page.px(note_points) * 2
        bottom = page.height - m - notes_height
        y = page.block(page.layout(heading, points * 1.4, bold=True), heading, y) + page.px(points)
        body(y, points, bottom=bottom)
        # A short rule above the notes, as books set it.
        page.ctx.rectangle(m, bottom + page.px(note_points) * 0.6, page.text_width * 0.3, max(1, page.dpi / 200))
        page.ctx.fill()
        y = bottom + page.px(note_points) * 1.5
        for lay, t in zip(note_layouts, notes):
            y = page.block(lay, t, y)
    elif kind == "title":
        # One title line alone, at a third of the page's height.
        title = " ".join(pick(0).rstrip(".").split()[:2 + variant % 2])
        page.block(page.fitted(title, points, bold=variant == 1), title, page.height / 3)
    elif kind == "poster":
        words = pick(0).rstrip(".").split()
        for k, line in enumerate([" ".join(words[:2]), " ".join(words[2:4]) or words[0]]):
            y = page.block(page.fitted(line, points, bold=True), line, y + page.px(points) * 0.5 * (k + 1))
    elif kind == "mixed":
        big = [40, 36, 44][variant]
        y = page.block(page.fitted(heading, big, bold=True), heading, y) + page.px(8)
        note = pick(20)
        y = page.block(page.layout(note, 6), note, y) + page.px(10)
        body(y, points)
    elif kind == "tracked":
        share = [0.2, 0.5, 1.0][variant]
        caps = heading.upper()
        y = page.block(page.layout(caps, points * 1.4, bold=True, attributes=[(letter_spacing(page.px(points * 1.4),
                       share), 0, None)]), caps, y) + page.px(points)
        em = page.px(points)
        body(y, points, attributes=lambda p: spaced_words(spec["number"], p, 5, max(0.3, share), em))
    elif kind == "condensed":
        y = page.block(page.layout(heading, points * 1.4, bold=True), heading, y) + page.px(points)
        squeeze = [-0.05, 0.0, -0.05][variant]
        em = page.px(points)
        body(y, points, attributes=lambda p: [(letter_spacing(em, squeeze), 0, None)] if squeeze else [])
    elif kind == "leading-wide":
        y = page.block(page.layout(heading, points * 1.4, bold=True), heading, y) + page.px(points)
        body(y, points, pitch_factor=[2.2, 2.6, 2.0][variant], gap=1.0)
    elif kind == "leading-tight":
        y = page.block(page.layout(heading, points * 1.4, bold=True), heading, y) + page.px(points)
        # Below the face's own height: ascenders touch the descenders of the line above.
        body(y, points, pitch_factor=[0.92, 0.86, 0.95][variant], gap=0.0)
    elif kind == "small-caps":
        y = page.block(page.layout(heading, points * 1.4, bold=True), heading, y) + page.px(points)
        small = lambda p: [(lambda: Pango.attr_variant_new(Pango.Variant.SMALL_CAPS), 0, None)]  # noqa: E731
        first = paragraphs[0]
        y = page.block(page.layout(first, points, attributes=small(first)), first, y, shown=str.upper)
        y += page.px(points) * 0.5
        del paragraphs[0]
        body(y, points)
    elif kind == "all-caps":
        y = page.block(page.layout(heading.upper(), points * 1.4, bold=True), heading.upper(), y) + page.px(points)
        for k in range(len(paragraphs)):
            if k % 2 == 0:
                paragraphs[k] = paragraphs[k].upper()
        body(y, points)
    elif kind == "raised":
        y = page.block(page.layout(heading, points * 1.4, bold=True), heading, y) + page.px(points)
        tokens = RAISED[spec["language"]]
        for k in range(len(paragraphs)):
            words = paragraphs[k].split(" ")
            words.insert(min(len(words) - 1, 3 + k % 5), tokens[k % len(tokens)])
            paragraphs[k] = " ".join(words)
        # Footnote marks: a figure raised and made smaller after a sentence's end, kept as a figure.
        rise = lambda: Pango.attr_rise_new(int(page.px(points) * 0.35 * Pango.SCALE))  # noqa: E731
        smaller = lambda: Pango.attr_scale_new(0.65)  # noqa: E731

        def marks(p):
            out, at = [], 0
            for k, word in enumerate(p.split(" ")):
                at += len(word)
                if word.endswith(".") and word[-2:-1].isdigit():
                    out += [(rise, at - 2, at - 1), (smaller, at - 2, at - 1)]
                at += 1
            return out
        for k in range(len(paragraphs)):
            sentences = paragraphs[k].split(". ")
            paragraphs[k] = ". ".join(s + (str(1 + (k + j) % 9) if j < len(sentences) - 1 else "")
                                      for j, s in enumerate(sentences))
            paragraphs[k] = paragraphs[k][:-1] + str(1 + k % 9) + "." if paragraphs[k].endswith(".") else paragraphs[k]
        body(y, points, attributes=marks)
    else:
        raise ValueError(kind)
    return page.grey(), page.truth


def main():
    out, chosen = output_and_pages(sys.argv[1:], PAGES, __doc__)
    os.makedirs(out, exist_ok=True)
    prose, rows = {}, []
    for i in chosen:
        spec = page_spec(i)
        if spec["language"] not in prose:
            prose[spec["language"]] = catalog_prose(spec["language"])
        grey, truth = draw(spec, prose[spec["language"]])
        pixels = apply_look(spec, grey)
        name = "s%02d-%s-%s-%s-%s-%dpt-%ddpi-%s" % (
            i, spec["kind"], spec["language"], spec["face"].replace(" ", ""), spec["font"], spec["points"],
            spec["dpi"], spec["look"])
        picture = write_page(out, name, spec, pixels, truth)
        rows.append([picture, spec["language"], spec["family"], spec["font"], spec["face"], str(spec["points"]),
                     str(spec["columns"]), str(spec["dpi"]), str(spec["declared"]), spec["look"], spec["kind"]])
    write_table(out, ["picture", "language", "family", "font", "face", "points", "columns", "dpi", "declared",
                      "look", "style"], rows)


if __name__ == "__main__":
    main()
