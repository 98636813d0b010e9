#!/usr/bin/python3
"""Draws one clean page per installed font family that sets the Latin alphabet as text (and a bold
and an italic page of every sixth of them), with Pango and Cairo, from the prose of Debian's message
catalogs in the kit's Latin-script languages by turn, at 10 to 12 points and 300 dpi: a heading and
two paragraphs in one column. Each picture is written beside its truth (the text as laid out, one
line a line), as the Pango set is.

usage: font_sweep.py OUTPUT_DIR [--only N,N,...] [--list]

--only draws the pages of those numbers alone, each as in the whole set.
--list prints every installed family with what became of it (its pages, or why it was skipped)
and draws nothing.

pages.tsv lists the pages in the Pango set's columns; "font" says whose drawings the family was in:
"builders" (the faces the dictionary builders drew), "training" (the faces the line model's
training lines are drawn in) or "never". "style" is regular, bold or italic. The same command on
the same installed fonts writes the same files.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "rnntrain"))
import gi  # noqa: E402

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402

import make_lines  # noqa: E402
import pango_pages  # noqa: E402
from pango_pages import catalog_prose, layout_lines, pango_context, write_page, write_table  # noqa: E402

DPI = 300
PAGE_WIDTH_INCHES = 6.0
MARGIN_INCHES = 0.5
LANGUAGES = ["eng", "fra", "deu", "spa", "ita", "por", "nld", "swe"]
STYLED_EVERY = 6
SENTENCES_PER_PARAGRAPH = 3

BUILDERS = {f for (_, seen), faces in list(pango_pages.LATIN_FONTS.items()) + list(pango_pages.SCRIPT_FONTS.items())
            if seen == "seen" for f in faces}
TRAINING = set(make_lines.TRAIN_FAMILIES_LGC + make_lines.TRAIN_FAMILIES_LATIN + make_lines.GEOMETRIC_LATIN +
               make_lines.GEOMETRIC_LATIN_2 + make_lines.OLD_BOOK_FAMILIES_LGC +
               make_lines.OLD_BOOK_FAMILIES_LATIN_GREEK + make_lines.OLD_BOOK_FAMILIES_LATIN +
               make_lines.FRAKTUR_FAMILIES)

# Families left out by name, with the reason; families without Latin letters of their own, generic
# names and faces too short of letters for prose are found and left out by coverage.
SKIPPED = {
    "D050000L": "dingbats",
    "Standard Symbols PS": "symbols (Greek letters and signs on Latin code points)",
    "Noto Sans Symbols": "symbols",
    "Noto Sans Symbols2": "symbols",
    "Noto Music": "musical symbols",
    "Noto Sans Math": "mathematical symbols and alphabets",
    "Linux Biolinum Keyboard O": "keyboard key caps",
    "Linux Libertine Initials O": "decorated initials only",
    "Noto Sans CJK HK": "the Latin glyphs of Noto Sans CJK JP",
    "Noto Sans CJK KR": "the Latin glyphs of Noto Sans CJK JP",
    "Noto Sans CJK SC": "the Latin glyphs of Noto Sans CJK JP",
    "Noto Sans CJK TC": "the Latin glyphs of Noto Sans CJK JP",
    "Noto Serif CJK HK": "the Latin glyphs of Noto Serif CJK JP",
    "Noto Serif CJK KR": "the Latin glyphs of Noto Serif CJK JP",
    "Noto Serif CJK SC": "the Latin glyphs of Noto Serif CJK JP",
    "Noto Serif CJK TC": "the Latin glyphs of Noto Serif CJK JP",
    "Noto Sans Mono CJK HK": "the Latin glyphs of Noto Sans Mono CJK JP",
    "Noto Sans Mono CJK KR": "the Latin glyphs of Noto Sans Mono CJK JP",
    "Noto Sans Mono CJK SC": "the Latin glyphs of Noto Sans Mono CJK JP",
    "Noto Sans Mono CJK TC": "the Latin glyphs of Noto Sans Mono CJK JP",
    "WenQuanYi Zen Hei Sharp": "the Latin glyphs of WenQuanYi Zen Hei",
}
# Kinds of face by name; every other family is "text" or, when Pango calls it monospaced, "mono".
BLACKLETTER = {"Blankenburg_UNZ1A", "Gamaliel", "Jessen", "Fust & Schoeffer", "Zainer", "Rusch", "Hamlet",
               "Oldania ADF Std"}
SCRIPT = {"Z003", "TeX Gyre Chorus"}
# Revivals of the first roman types (fifteenth century): no digits, few accents, old letter shapes.
EARLY_ROMAN = {"Parix", "Ptolemy", "Rot", "Soufflet Vert", "Spira", "Sweynheim & Pannartz"}
LATIN_LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
# A face that can set fewer sentences of a language than this is not a face for its prose.
MIN_SENTENCES = 12


def face_distance(description, weight, style):
    """How far a face is from the wanted weight and style, a normal width first."""
    return (description.get_style() != style, description.get_stretch() != Pango.Stretch.NORMAL,
            abs(int(description.get_weight()) - weight))


def pick_face(family, weight, style):
    faces = [f for f in family.list_faces() if not f.is_synthesized()]
    if not faces:
        return None
    best = min(faces, key=lambda f: (face_distance(f.describe(), weight, style), f.get_face_name()))
    d = best.describe()
    if d.get_style() != style or abs(int(d.get_weight()) - weight) > 150:
        return None
    return best


class Drawable:
    """What one face can draw: the characters it covers by itself, from its own font file."""

    def __init__(self, context, description):
        d = description.copy()
        d.set_size(12 * Pango.SCALE)
        font = context.get_font_map().load_font(context, d)
        self.ok = font is not None and font.describe().get_family() == description.get_family()
        self.coverage = font.get_coverage(Pango.Language.from_string("en")) if self.ok else None

    def covers(self, text):
        return self.ok and all(c == " " or self.coverage.get(ord(c)) != Pango.CoverageLevel.NONE for c in text)


def families_and_pages(context):
    """(family name, what became of it) for every installed family, and the layout of every page."""
    fates, pages = [], []
    prose = {}
    usable = 0
    for family in sorted(context.get_font_map().list_families(), key=lambda f: f.get_name()):
        name = family.get_name()
        if name in SKIPPED:
            fates.append((name, "skipped: " + SKIPPED[name]))
            continue
        regular = pick_face(family, int(Pango.Weight.NORMAL), Pango.Style.NORMAL) or \
            pick_face(family, int(Pango.Weight.MEDIUM), Pango.Style.NORMAL)
        faces = [f for f in family.list_faces() if not f.is_synthesized()]
        if not faces:
            fates.append((name, "skipped: a generic name for another family"))
            continue
        # A family of one bold or italic face (OCRABold, Z003) is set in that face.
        only_style = None
        if regular is None:
            regular = min(faces, key=lambda f: (face_distance(f.describe(), int(Pango.Weight.NORMAL),
                                                               Pango.Style.NORMAL), f.get_face_name()))
            d = regular.describe()
            only_style = "italic" if d.get_style() != Pango.Style.NORMAL else "bold"
        drawable = Drawable(context, regular.describe())
        if not drawable.covers(LATIN_LETTERS):
            fates.append((name, "skipped: draws no Latin alphabet of its own"))
            continue
        language = LANGUAGES[usable % len(LANGUAGES)]
        sentences = []
        for tried in (language, "eng"):
            if tried not in prose:
                prose[tried] = catalog_prose(tried)
            sentences = [s for s in prose[tried] if drawable.covers(s)]
            if len(sentences) >= MIN_SENTENCES:
                language = tried
                break
        if len(sentences) < MIN_SENTENCES:
            fates.append((name, "skipped: too few glyphs for prose (digits, punctuation or accents missing)"))
            continue
        kind = "blackletter" if name in BLACKLETTER else "script" if name in SCRIPT else \
            "early-roman" if name in EARLY_ROMAN else \
            "mono" if family.is_monospace() or "Mono" in name.split() else "text"
        provenance = "builders" if name in BUILDERS else "training" if name in TRAINING else "never"
        styles = [(only_style or "regular", regular)]
        if usable % STYLED_EVERY == 0 and only_style is None:
            bold = pick_face(family, int(Pango.Weight.BOLD), Pango.Style.NORMAL)
            italic = pick_face(family, int(Pango.Weight.NORMAL), Pango.Style.ITALIC) or \
                pick_face(family, int(Pango.Weight.NORMAL), Pango.Style.OBLIQUE)
            styles += [(s, f) for s, f in (("bold", bold), ("italic", italic))
                       if f is not None and Drawable(context, f.describe()).covers(" ".join(sentences[:8]))]
        bold_face = pick_face(family, int(Pango.Weight.BOLD), Pango.Style.NORMAL)
        numbers = []
        for style, face in styles:
            heading_face = face if style != "regular" or bold_face is None else bold_face
            number = len(pages)
            numbers.append(number)
            pages.append(dict(number=number, family_name=name, kind=provenance, family=kind, style=style,
                              face=face.describe().to_string(), heading_face=heading_face.describe().to_string(),
                              language=language, points=10 + usable % 3, sentences=sentences, seed=usable))
        fates.append((name, "pages %s (%s, %s)" % (",".join(str(n) for n in numbers), provenance, kind)))
        usable += 1
    return fates, pages


def layout(context, description, points, width_px, text):
    d = Pango.FontDescription.from_string(description)
    d.set_size(int(points * Pango.SCALE))
    lay = Pango.Layout.new(context)
    lay.set_font_description(d)
    lay.set_width(int(width_px * Pango.SCALE))
    lay.set_wrap(Pango.WrapMode.WORD)
    attributes = Pango.AttrList()
    attributes.insert(Pango.attr_insert_hyphens_new(False))
    lay.set_attributes(attributes)
    lay.set_text(text, -1)
    return lay


def draw_page(spec):
    """The page's grey levels and its truth lines."""
    width = int(PAGE_WIDTH_INCHES * DPI)
    tall = int(11 * DPI)
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, tall)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.set_source_rgb(0, 0, 0)
    context = pango_context(ctx, DPI)
    sentences = spec["sentences"]
    n = len(sentences)
    start = (spec["seed"] * 7919) % n
    pick = lambda k: sentences[(start + k) % n]  # noqa: E731
    margin = MARGIN_INCHES * DPI
    text_width = width - 2 * margin
    points = spec["points"]
    em = points * DPI / 72.0
    heading = " ".join(pick(0).rstrip(".").split()[:5])
    blocks = [(spec["heading_face"], points * 1.4, heading, 0.8 * em)]
    for p in range(2):
        text = " ".join(pick(1 + p * SENTENCES_PER_PARAGRAPH + k) for k in range(SENTENCES_PER_PARAGRAPH))
        blocks.append((spec["face"], points, text, 0.6 * em))
    truth = []
    y = margin
    for face, size, text, gap in blocks:
        lay = layout(context, face, size, text_width, text)
        for line, drawn, top, height, baseline in layout_lines(lay, text):
            ctx.move_to(margin, y + baseline - top)
            PangoCairo.show_layout_line(ctx, line)
            truth.append(drawn)
            y += height
        y += gap
    surface.flush()
    height = min(tall, int(y - gap + margin))
    buffer = numpy.ndarray((tall, surface.get_stride() // 4, 4), numpy.uint8, surface.get_data())
    grey = 0.299 * buffer[:height, :width, 2] + 0.587 * buffer[:height, :width, 1] + 0.114 * buffer[:height, :width, 0]
    return numpy.clip(grey, 0, 255).astype(numpy.uint8), [t for t in truth if t]


def main():
    args = sys.argv[1:]
    listing = "--list" in args
    args = [a for a in args if a != "--list"]
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, 8, 8)
    context = pango_context(cairo.Context(surface), DPI)
    fates, pages = families_and_pages(context)
    if listing:
        for name, fate in fates:
            print("%s\t%s" % (name, fate))
        return
    out, chosen = pango_pages.output_and_pages(args, len(pages), __doc__)
    os.makedirs(out, exist_ok=True)
    rows = []
    for i in chosen:
        spec = pages[i]
        pixels, truth = draw_page(spec)
        name = "f%03d-%s-%s-%s-%dpt" % (i, spec["language"], re.sub(r"[^A-Za-z0-9]", "", spec["family_name"]),
                                        spec["style"], spec["points"])
        page = dict(spec, look="clean", declared=DPI)
        picture = write_page(out, name, page, pixels, truth)
        rows.append([picture, spec["language"], spec["family"], spec["kind"], spec["family_name"], spec["style"],
                     str(spec["points"]), "1", str(DPI), str(DPI), "clean"])
    write_table(out, ["picture", "language", "family", "font", "face", "style", "points", "columns", "dpi",
                      "declared", "look"], rows)


if __name__ == "__main__":
    main()
