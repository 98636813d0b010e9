#!/usr/bin/python3
"""Draws a set of German book pages in blackletter (Fraktur and Schwabacher) with Pango and Cairo,
from the German prose Debian ships (the message catalogs, as on the Pango set), and writes each
picture beside its truth: the text as printed, one line a line, in reading order (running head,
heading, the columns left to right).

usage: fraktur_pages.py OUTPUT_DIR [--only N,N,...]

--only draws the pages of those numbers alone, each as in the whole set.

The pages are set as German books were: justified, paragraphs indented, the long s where the
spelling of Fraktur puts it (the truth keeps it as printed: ſ), the spelling of the 19th century
(daß, Verhältniß) or today's, the faces' own ligatures (ch, ck, tz; their discretionary ones on
some pages: the truth holds the letters), and on some pages a foreign quotation set in Antiqua
(a roman face) inside the Fraktur, as books set a Latin or French phrase or a name. Faces: the
blackletter faces the line model was trained with ("trained") and the one held back from it
("held-back"); looks: clean, old paper (yellowed and speckled, in colour), a book scan (slight
blur, uneven ink, a shadow at the gutter); 10 to 14 pt at 200 and 300 dpi, one and two columns.

The same command writes the same files: every choice is a function of the page's number, and the
looks' noise comes from seeded generators. pages.tsv lists the pages and their groups in the
columns of the Pango set's list (family: the face's name; font: trained or held-back) and the
columns spelling, longs and antiqua.
"""
import os
import re
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "rnntrain"))
from pango_pages import catalog_prose, check_face, output_and_pages, pango_context, write_table  # noqa: E402
from make_lines import fraktur_s, held_back_text, man_texts, old_spelling, sentences_of  # noqa: E402

PAGES = 40
PAGE_INCHES = (5.2, 7.6)
MARGIN_INCHES = 0.5
GUTTER_INCHES = 0.25
# The blackletter faces: those the line model was trained with, and the Schwabacher held back
# from it (its two cuts: Pango picks one by the family's name).
FACES = [("Blankenburg_UNZ1A", "trained"), ("Jessen", "held-back"), ("Gamaliel", "trained"),
         ("Oldania ADF Std", "trained"), ("Jessen", "held-back")]
# Roman faces for the Antiqua quotations.
ANTIQUA_FACES = ["Linux Libertine O", "TeX Gyre Schola"]
LOOKS = ["clean", "oldpaper", "bookscan", "bookscan", "oldpaper", "clean", "bookscan", "oldpaper"]
RESOLUTIONS = [300, 200]
POINTS = [10, 11, 12, 13, 14]
# The paper and ink of an old book (RGB), browned; its specks.
OLD_PAPER = (228.0, 214.0, 172.0)
OLD_INK = (46.0, 34.0, 26.0)


def page_spec(i):
    face, seen = FACES[i % len(FACES)]
    dpi = RESOLUTIONS[(i // 2) % 2]
    points = POINTS[(i * 3 + i // 5) % len(POINTS)]
    columns = 2 if i % 4 == 3 or (i % 4 == 1 and points <= 11) else 1
    if columns == 2 and points > 12:
        points = 11
    return dict(number=i, language="deu", face=face, font=seen, dpi=dpi, declared=dpi, points=points,
                columns=columns, look=LOOKS[(i + i // 8) % len(LOOKS)],
                spelling="old" if i % 3 != 1 else "modern", longs="yes" if i % 6 != 4 else "no",
                antiqua="yes" if i % 2 == 0 else "no", dlig=i % 5 == 2,
                antiqua_face=ANTIQUA_FACES[(i // 2) % len(ANTIQUA_FACES)], head=["sides", "centre"][i % 2])


# A sentence a book could hold: no run of capitals (a program's placeholder, DATEI), no option
# (-r), no quotation marks or signs, which a book in Fraktur never sets; whole, with six words.
UNBOOKISH = re.compile(r"[A-ZÄÖÜ]{2,}|(^|\s)\(?-|[^\w\s.,;:!?()\-]")
WORD_LIST = "/usr/share/dict/ngerman"


def bookish(sentence, words):
    """Whether a book could print the sentence: besides the rule above, each word of four letters
    or more is in the German word list or has a marked letter (the manual pages' sentences lost
    the umlauts of some words, "fr" for "für", which their words then show)."""
    if UNBOOKISH.search(sentence) or not sentence[0].isupper() or sentence[-1] not in ".!?":
        return False
    if len(sentence.split()) < 6:
        return False
    for w in sentence.split():
        core = w.strip(".,;:!?()")
        if len(core) >= 4 and core.lower() not in words and not any(c in "äöüÄÖÜß" for c in core):
            return False
    return True


def german_prose():
    """Sentences a book could hold of the German catalogs and manual pages (as the line model's
    training splits them), those its training never read first."""
    if not os.path.exists(WORD_LIST):
        sys.exit("no German word list at %s (Debian package wngerman)" % WORD_LIST)
    with open(WORD_LIST, encoding="utf-8") as f:
        words = {w.strip().lower() for w in f}
    sentences = sentences_of(catalog_prose("deu") + man_texts("deu"))
    prose = [s for s in sentences if bookish(s, words)]
    held = [s for s in prose if held_back_text(s)]
    return held + [s for s in prose if not held_back_text(s)]


def as_printed(text, spec):
    """The text in the page's spelling, with the long s where Fraktur sets it."""
    if spec["spelling"] == "old":
        text = old_spelling(text)
    if spec["longs"] == "yes":
        text = fraktur_s(text)
    return text


def quotation(spec, prose_fra, k):
    """A foreign phrase of four to seven words, as a book quotes one in Antiqua."""
    s = prose_fra[(spec["number"] * 131 + k * 17) % len(prose_fra)].rstrip(".")
    words = s.split()
    n = 4 + (spec["number"] + k) % 4
    return " ".join(words[:n]).strip(",;:")


class Paragraph:
    """A paragraph's text and the stretches of it set in Antiqua (byte offsets, for Pango)."""

    def __init__(self):
        self.text, self.spans = "", []

    def add(self, piece, antiqua=False, before="", after=""):
        """Adds a piece after a space; an Antiqua piece keeps its marks around it in Fraktur."""
        self.text += (" " if self.text else "") + before
        start = len(self.text.encode("utf-8"))
        self.text += piece
        if antiqua:
            self.spans.append((start, len(self.text.encode("utf-8"))))
        self.text += after


def make_layout(context, spec, points, width_px, paragraph, indent_px=0, justify=True, centre=False):
    layout = Pango.Layout.new(context)
    layout.set_font_description(Pango.FontDescription.from_string("%s %g" % (spec["face"], points)))
    layout.set_width(int(width_px * Pango.SCALE))
    layout.set_wrap(Pango.WrapMode.WORD)
    layout.set_justify(justify)
    layout.set_indent(int(indent_px * Pango.SCALE))
    if centre:
        layout.set_alignment(Pango.Alignment.CENTER)
    attributes = Pango.AttrList()
    attributes.insert(Pango.attr_insert_hyphens_new(False))
    if spec["dlig"]:
        attributes.insert(Pango.attr_font_features_new("dlig=1"))
    for start, end in paragraph.spans:
        a = Pango.attr_family_new(spec["antiqua_face"])
        a.start_index, a.end_index = start, end
        attributes.insert(a)
        # Antiqua beside Fraktur of the same body looks larger: books set it a little smaller.
        s = Pango.attr_size_new(int(points * 0.92 * Pango.SCALE))
        s.start_index, s.end_index = start, end
        attributes.insert(s)
    layout.set_attributes(attributes)
    layout.set_text(paragraph.text, -1)
    return layout


def layout_lines(layout, text):
    """(line, text, left, top, height, baseline) of every line, in pixels from the layout's top
    left: a line's left holds its indent and its alignment's offset."""
    data = text.encode("utf-8")
    out = []
    it = layout.get_iter()
    while True:
        line = it.get_line_readonly()
        _, logical = it.get_line_extents()
        piece = data[line.start_index:line.start_index + line.length].decode("utf-8").strip()
        out.append((line, piece, logical.x / Pango.SCALE, logical.y / Pango.SCALE, logical.height / Pango.SCALE,
                    it.get_baseline() / Pango.SCALE))
        if not it.next_line():
            break
    return out


def body_paragraphs(spec, prose, prose_fra):
    # Each page its own stretch of the prose: pages share no sentence while the prose lasts.
    n = len(prose)
    start = (spec["number"] * 41) % n
    pick = lambda k: as_printed(prose[(start + k) % n], spec)  # noqa: E731
    out = []
    for p in range(12):
        para = Paragraph()
        for j in range(3):
            para.add(pick(4 + 3 * p + j))
            if spec["antiqua"] == "yes" and j == 0 and p % 2 == 0:
                para.add(quotation(spec, prose_fra, p), antiqua=True, before="\u201e", after="\u201c")
        out.append(para)
    return out, pick


def draw_page(spec, prose, prose_fra):
    dpi = spec["dpi"]
    width, height = int(PAGE_INCHES[0] * dpi), int(PAGE_INCHES[1] * dpi)
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.set_source_rgb(0, 0, 0)
    context = pango_context(ctx, dpi)
    check_face(context, spec["face"])
    check_face(context, spec["antiqua_face"])
    margin, gutter = MARGIN_INCHES * dpi, GUTTER_INCHES * dpi
    text_width = width - 2 * margin
    pt = dpi / 72.0
    paragraphs, pick = body_paragraphs(spec, prose, prose_fra)
    truth = []

    def show(lines, x, y_top):
        for line, _, left, _, _, baseline in lines:
            ctx.move_to(x + left, y_top + baseline)
            PangoCairo.show_layout_line(ctx, line)

    # Running head: a short title and the page number, a rule under them.
    title = " ".join(pick(0).rstrip(".").split()[:3]).strip(",;:")
    number = str(17 + spec["number"] * 3)
    head = Paragraph()
    head.add(title)
    hl = make_layout(context, spec, spec["points"], text_width, head, justify=False, centre=True)
    show(layout_lines(hl, head.text), margin, margin)
    num = Paragraph()
    num.add(number)
    nl = make_layout(context, spec, spec["points"], text_width, num, justify=False)
    number_left = spec["head"] == "sides" and spec["number"] % 4 == 0
    nw = nl.get_line_readonly(0).get_pixel_extents()[1].width
    show(layout_lines(nl, number), margin if number_left else margin + text_width - nw, margin)
    truth.append(number + " " + title if number_left else title + " " + number)
    head_height = hl.get_pixel_extents()[1].height
    ctx.set_line_width(max(1.0, dpi / 200.0))
    ctx.move_to(margin, margin + head_height + 0.04 * dpi)
    ctx.line_to(margin + text_width, margin + head_height + 0.04 * dpi)
    ctx.stroke()
    y = margin + head_height + 0.25 * dpi

    # The chapter's heading, larger, centred.
    heading = Paragraph()
    heading.add(" ".join(pick(1).rstrip(".").split()[:4]).strip(",;:"))
    gl = make_layout(context, spec, spec["points"] * 1.5, text_width, heading, justify=False, centre=True)
    glines = layout_lines(gl, heading.text)
    show(glines, margin, y)
    truth += [p for _, p, _, _, _, _ in glines]
    y += gl.get_pixel_extents()[1].height + spec["points"] * pt

    bottom = height - margin
    columns = spec["columns"]
    column_width = (text_width - gutter * (columns - 1)) / columns
    column, y_column, full = 0, y, False
    indent = 1.5 * spec["points"] * pt
    for para in paragraphs:
        pl = make_layout(context, spec, spec["points"], column_width, para, indent_px=indent)
        for line, piece, left, top, lh, baseline in layout_lines(pl, para.text):
            if y_column + lh > bottom:
                column += 1
                y_column = y
                if column >= columns:
                    full = True
                    break
            x = margin + column * (column_width + gutter)
            ctx.move_to(x + left, y_column + baseline - top)
            PangoCairo.show_layout_line(ctx, line)
            truth.append(piece)
            y_column += lh
        if full:
            break
    surface.flush()
    buffer = numpy.ndarray((height, surface.get_stride() // 4, 4), numpy.uint8, surface.get_data())
    grey = (0.299 * buffer[:, :width, 2] + 0.587 * buffer[:, :width, 1] + 0.114 * buffer[:, :width, 0])
    return grey.astype(numpy.float64), [t for t in truth if t]


def smooth_field(rng, shape, cells, low, high):
    """A field varying slowly over the page (a coarse random grid, enlarged smoothly), low..high."""
    h, w = shape
    coarse = rng.random_sample((cells, max(2, int(cells * w / h))))
    image = Image.fromarray((coarse * 255).astype(numpy.uint8)).resize((w, h), Image.BICUBIC)
    return low + (high - low) * numpy.asarray(image, numpy.float64) / 255.0


def apply_look(spec, grey):
    """The page as a book scan or a photograph of old paper shows it: greys (0 black) of a clean
    page in, a grey or RGB picture out; the noise from a generator seeded by the page."""
    rng = numpy.random.RandomState(4000 + spec["number"])
    dpi = spec["dpi"]
    ink = 1.0 - grey / 255.0  # 1 where the type is
    if spec["look"] == "clean":
        return numpy.clip(grey, 0, 255).astype(numpy.uint8)
    if spec["look"] == "oldpaper":
        # Browned paper, darker and blotched toward the edges; ink that did not take everywhere;
        # specks of dirt and foxing.
        h, w = grey.shape
        yy, xx = numpy.mgrid[0:h, 0:w]
        edge = numpy.minimum(numpy.minimum(xx, w - 1 - xx) / w, numpy.minimum(yy, h - 1 - yy) / h)
        brown = 1.0 - 0.12 * numpy.exp(-edge / 0.05) - smooth_field(rng, grey.shape, 6, 0.0, 0.06)
        take = smooth_field(rng, grey.shape, 40, 0.8, 1.0)
        ink = ink * take
        out = numpy.empty(grey.shape + (3,))
        for c in range(3):
            paper = OLD_PAPER[c] * brown
            out[..., c] = paper * (1 - ink) + OLD_INK[c] * ink + rng.normal(0, 5, grey.shape)
        specks = rng.random_sample(grey.shape) < 0.0006
        size = max(1, int(round(dpi / 150)))
        for dy in range(size):
            for dx in range(size):
                shifted = numpy.roll(numpy.roll(specks, dy, 0), dx, 1)
                out[shifted] *= 0.35
        foxing = smooth_field(rng, grey.shape, 48, 0.0, 1.0) > 0.95
        out[foxing] *= numpy.array([0.95, 0.9, 0.82])
        return numpy.clip(out, 0, 255).astype(numpy.uint8)
    # Book scan: ink pressed unevenly (thin in places, spread in others), a slight blur of the
    # scanner's optics, the paper's grey, the shadow of the binding at the gutter side.
    image = Image.fromarray(numpy.clip(grey, 0, 255).astype(numpy.uint8))
    spread = numpy.asarray(image.filter(ImageFilter.MinFilter(3)), numpy.float64) if dpi >= 250 else grey
    heavy = smooth_field(rng, grey.shape, 12, 0.0, 0.7)
    g = grey * (1 - heavy) + numpy.minimum(grey, spread) * heavy
    faint = smooth_field(rng, grey.shape, 30, 0.65, 1.0)
    g = 255 - (255 - g) * faint
    g = numpy.asarray(Image.fromarray(numpy.clip(g, 0, 255).astype(numpy.uint8)).filter(
        ImageFilter.GaussianBlur(0.8 * dpi / 300.0)), numpy.float64)
    h, w = g.shape
    xx = numpy.arange(w)[None, :]
    gutter_left = spec["number"] % 2 == 0
    distance = xx if gutter_left else (w - 1 - xx)
    shadow = 1.0 - 0.35 * numpy.exp(-distance / (0.12 * dpi))
    g = (g * 0.88 + 18) * shadow + rng.normal(0, 6, g.shape)
    return numpy.clip(g, 0, 255).astype(numpy.uint8)


def write_page(out, name, spec, pixels, truth):
    mode = "RGB" if pixels.ndim == 3 else "L"
    picture = name + ".png"
    Image.fromarray(pixels, mode).save(os.path.join(out, picture), "PNG", dpi=(spec["dpi"],) * 2)
    with open(os.path.join(out, name + ".txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(truth) + "\n")
    return picture


def main():
    out, chosen = output_and_pages(sys.argv[1:], PAGES, __doc__)
    os.makedirs(out, exist_ok=True)
    prose = german_prose()
    prose_fra = [s for s in catalog_prose("fra") if not UNBOOKISH.search(s)]
    rows = []
    for i in chosen:
        spec = page_spec(i)
        grey, truth = draw_page(spec, prose, prose_fra)
        pixels = apply_look(spec, grey)
        name = "f%02d-%s-%s-%dpt-%dcol-%ddpi-%s" % (i, spec["face"].replace(" ", "").replace("_", ""), spec["font"],
                                                   spec["points"], spec["columns"], spec["dpi"], spec["look"])
        picture = write_page(out, name, spec, pixels, truth)
        rows.append([picture, spec["language"], spec["face"], spec["font"], spec["face"], str(spec["points"]),
                     str(spec["columns"]), str(spec["dpi"]), str(spec["declared"]), spec["look"],
                     spec["spelling"], spec["longs"], spec["antiqua"]])
    write_table(out, ["picture", "language", "family", "font", "face", "points", "columns", "dpi", "declared",
                      "look", "spelling", "longs", "antiqua"], rows)


if __name__ == "__main__":
    main()
