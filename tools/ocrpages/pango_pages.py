#!/usr/bin/python3
"""Draws a page set with Pango and Cairo, a renderer the kit's own tools do not use, from prose
that Debian ships (the message catalogs of base packages), in ten languages, and writes each
picture beside its truth: the text as laid out, one line a line, in reading order (heading, the
columns left to right, the table row by row, the footnote).

usage: pango_pages.py OUTPUT_DIR [--only N,N,...] [--boxes]

--only draws the pages of those numbers alone, each as in the whole set.
--boxes also writes NAME.lines.tsv: the ink box of every drawn line (left, top, right, bottom in
pixels, right and bottom one past the ink; on a turned page the upright box of the turned line;
each table cell a line of its own), in the order the lines were drawn. The pictures are the same.

The same command writes the same files: every choice is a function of the page's number, and the
looks' noise comes from seeded generators. pages.tsv lists the pages and their groups (and whether
the page has a table).
"""
import gettext
import io
import math
import os
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

PAGE_INCHES = (5.5, 7.0)
MARGIN_INCHES = 0.45
GUTTER_INCHES = 0.25
PAGES = 48

LANGUAGES = ["eng", "fra", "deu", "spa", "ita", "por", "nld", "swe", "ell", "rus"]
LOCALE = {"fra": "fr", "deu": "de", "spa": "es", "ita": "it", "por": "pt", "nld": "nl", "swe": "sv",
          "ell": "el", "rus": "ru"}
CATALOGS = ["coreutils", "tar", "grep", "sed", "findutils", "diffutils", "dpkg", "apt", "bash", "gnupg2", "man-db"]

# Faces the dictionary builders drew ("seen") and faces they never saw ("unseen"), per alphabet.
# TeX Gyre Cursor is a clone of a builder's Courier, so it counts as seen.
LATIN_FONTS = {
    ("serif", "seen"): ["Liberation Serif", "DejaVu Serif", "Nimbus Roman", "TeX Gyre Termes", "Caladea", "Noto Serif"],
    ("serif", "unseen"): ["Gentium Basic", "C059", "P052", "TeX Gyre Pagella", "URW Bookman"],
    ("sans", "seen"): ["Liberation Sans", "DejaVu Sans", "FreeSans", "Nimbus Sans", "Noto Sans", "Carlito"],
    ("sans", "unseen"): ["Open Sans", "Linux Biolinum O"],
    ("mono", "seen"): ["Liberation Mono", "DejaVu Sans Mono", "FreeMono", "TeX Gyre Cursor"],
    ("mono", "unseen"): ["Linux Libertine Mono O"],
}
SCRIPT_FONTS = {
    ("serif", "seen"): ["Noto Serif", "DejaVu Serif", "Liberation Serif", "FreeSerif"],
    ("serif", "unseen"): ["C059", "P052", "URW Bookman", "Linux Libertine O"],
    ("sans", "seen"): ["Noto Sans", "DejaVu Sans", "Liberation Sans", "FreeSans"],
    ("sans", "unseen"): ["Open Sans", "Linux Biolinum O"],
    # No monospaced face outside the builders' carries Greek and Cyrillic here.
    ("mono", "seen"): ["DejaVu Sans Mono", "Liberation Mono", "FreeMono"],
    ("mono", "unseen"): [],
}
LOOKS = ["clean", "skewed", "blurred", "noisy", "jpeg", "uneven", "thin", "heavy", "clean"]
RESOLUTIONS = [300, 150, 400, 200]
BANNED = set("%\t`$<>{}|\\=_[]*#@^~\"'/")


def catalog_prose(language):
    """Whole sentences of the catalogs, in a fixed order: their translations, or for English
    their original text."""
    sentences, seen = [], set()
    for name in CATALOGS:
        locale = LOCALE.get(language, "fr")
        path = "/usr/share/locale/%s/LC_MESSAGES/%s.mo" % (locale, name)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        for key in sorted(k for k in catalog if isinstance(k, str)):
            text = key if language == "eng" else catalog[key]
            if not isinstance(text, str) or not key:
                continue
            lines = text.split("\n")
            if any(line.startswith(" ") for line in lines) or "--" in text or "  " in text:
                continue
            s = " ".join(line.strip() for line in lines).strip()
            if not 40 <= len(s) <= 360 or s in seen or any(c in BANNED for c in s):
                continue
            if not s[0].isalpha() or not s[0].isupper() or s[-1] != ".":
                continue
            letters = sum(c.isalpha() for c in s)
            if letters < 0.8 * sum(not c.isspace() for c in s) or len(s.split()) < 6:
                continue
            seen.add(s)
            sentences.append(s)
    if len(sentences) < 30:
        sys.exit("too little prose for %s in the message catalogs" % language)
    return sentences


def page_spec(i):
    language = LANGUAGES[i % len(LANGUAGES)] if i < 40 else ["eng", "fra", "deu", "rus", "ell", "spa", "eng", "deu"][i - 40]
    family = ["serif", "sans", "serif", "mono", "sans"][(i // 2 + i) % 5]
    fonts_seen = "seen" if i % 3 == 0 else "unseen"
    table = SCRIPT_FONTS if language in ("ell", "rus") else LATIN_FONTS
    if not table[(family, fonts_seen)]:
        family = "sans"
    faces = table[(family, fonts_seen)]
    face = faces[(i // 3) % len(faces)]
    dpi = RESOLUTIONS[(i + i // 4) % 4]
    declared = dpi
    if i % 8 == 5:
        declared = 72 if (i // 8) % 2 == 0 else 96
    columns = 1 + (i // 2) % 3
    points = 8 + (i * 5) % 7
    if family == "mono" and columns == 3:
        columns = 2
    if dpi == 150 and points < 10:
        points += 2
    look = LOOKS[i % len(LOOKS)]
    return dict(number=i, language=language, family=family, font=fonts_seen, face=face, dpi=dpi,
                declared=declared, columns=columns, points=points, look=look,
                table=i % 3 == 1, footnote=i % 4 != 3, justify=i % 5 == 2, numbered=i % 2 == 0)


def make_layout(context, face, points, width_px, text, bold=False, justify=False):
    layout = Pango.Layout.new(context)
    description = Pango.FontDescription.from_string("%s, %g" % (face, points))
    if bold:
        description.set_weight(Pango.Weight.BOLD)
    layout.set_font_description(description)
    layout.set_width(int(width_px * Pango.SCALE))
    layout.set_wrap(Pango.WrapMode.WORD)
    layout.set_justify(justify)
    attributes = Pango.AttrList()
    attributes.insert(Pango.attr_insert_hyphens_new(False))
    layout.set_attributes(attributes)
    layout.set_text(text, -1)
    return layout


def layout_lines(layout, text):
    """(line, text, top, height, baseline) of every line, in pixels from the layout's top."""
    data = text.encode("utf-8")
    out = []
    it = layout.get_iter()
    while True:
        line = it.get_line_readonly()
        _, logical = it.get_line_extents()
        piece = data[line.start_index:line.start_index + line.length].decode("utf-8").strip()
        out.append((line, piece, logical.y / Pango.SCALE, logical.height / Pango.SCALE,
                    it.get_baseline() / Pango.SCALE))
        if not it.next_line():
            break
    return out


def pango_context(ctx, dpi):
    """A Pango context drawing on ctx at dpi: grey antialiasing, no hinting, as a scan sees type."""
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_NONE)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    context = PangoCairo.create_context(ctx)
    PangoCairo.context_set_resolution(context, dpi)
    PangoCairo.context_set_font_options(context, options)
    return context


def check_face(context, face):
    families = {f.get_name() for f in context.get_font_map().list_families()}
    if face not in families:
        sys.exit("the font family %r is not installed" % face)


def draw_page(spec, prose):
    dpi = spec["dpi"]
    width, height = int(PAGE_INCHES[0] * dpi), int(PAGE_INCHES[1] * dpi)
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    if spec["look"] == "skewed":
        angle = (1.5 + (spec["number"] % 4) * 0.5) * (1 if spec["number"] % 2 else -1)
        spec["skew"] = angle
        ctx.translate(width / 2, height / 2)
        ctx.rotate(math.radians(angle))
        ctx.translate(-width / 2, -height / 2)
    ctx.set_source_rgb(0, 0, 0)
    context = pango_context(ctx, dpi)
    check_face(context, spec["face"])

    n = len(prose)
    start = (spec["number"] * 7919) % n
    pick = lambda k: prose[(start + k) % n]  # noqa: E731
    margin, gutter = MARGIN_INCHES * dpi, GUTTER_INCHES * dpi
    text_width = width - 2 * margin
    truth = []
    boxes = []
    angle = math.radians(spec.get("skew", 0.0))

    def turned(px, py):
        dx, dy = px - width / 2, py - height / 2
        return (width / 2 + dx * math.cos(angle) - dy * math.sin(angle),
                height / 2 + dx * math.sin(angle) + dy * math.cos(angle))

    def note_box(line, x, y_baseline):
        ink = line.get_extents()[0]
        if ink.width <= 0 or ink.height <= 0:
            return
        left, top = x + ink.x / Pango.SCALE, y_baseline + ink.y / Pango.SCALE
        right, bottom = left + ink.width / Pango.SCALE, top + ink.height / Pango.SCALE
        corners = [turned(left, top), turned(right, top), turned(left, bottom), turned(right, bottom)]
        xs, ys = [c[0] for c in corners], [c[1] for c in corners]
        boxes.append((max(0, math.floor(min(xs))), max(0, math.floor(min(ys))),
                      min(width, math.ceil(max(xs))), min(height, math.ceil(max(ys)))))

    def show(lines, x, y_top):
        for line, piece, top, _, baseline in lines:
            ctx.move_to(x, y_top + baseline)
            PangoCairo.show_layout_line(ctx, line)
            note_box(line, x, y_top + baseline)

    # Heading: the first words of a sentence, larger and bold, across the page.
    heading = " ".join(pick(0).rstrip(".").split()[:5])
    hl = make_layout(context, spec["face"], spec["points"] * 1.5, text_width, heading, bold=True)
    hlines = layout_lines(hl, heading)
    show(hlines, margin, margin)
    truth += [p for _, p, _, _, _ in hlines]
    y = margin + hl.get_pixel_extents()[1].height + spec["points"] * dpi / 72.0

    # Footnote and table sizes first: the columns fill what is left.
    foot_lines, foot_height = [], 0
    if spec["footnote"]:
        foot_text = "1 " + pick(1)
        fl = make_layout(context, spec["face"], max(7, spec["points"] - 2), text_width, foot_text)
        foot_lines = layout_lines(fl, foot_text)
        foot_height = fl.get_pixel_extents()[1].height + 0.15 * dpi
    table_rows, table_height = [], 0
    if spec["table"]:
        words = [w.strip(".,;:") for w in pick(2).split() if len(w.strip(".,;:")) > 2][:6]
        while len(words) < 6:
            words.append(words[-1])
        table_rows = [words[:3]] + [[words[3 + r], str((spec["number"] * 37 + r * 113) % 1000),
                                     "%d,%d" % ((r + 2) * 7 % 10, (spec["number"] + r) % 10)] for r in range(3)]
        row_height = spec["points"] * 2.0 * dpi / 72.0
        table_height = row_height * len(table_rows) + spec["points"] * dpi / 72.0

    bottom = height - margin - foot_height - table_height
    columns = spec["columns"]
    column_width = (text_width - gutter * (columns - 1)) / columns
    body = []
    items = [pick(3 + k) for k in range(8)]
    list_items = [("%d. " % (k + 1) if spec["numbered"] else "- ") + pick(11 + k) for k in range(3)]
    paragraphs = [" ".join(items[:4]), *list_items, " ".join(items[4:])]
    for k in range(12):
        paragraphs.append(" ".join(pick(20 + 3 * k + j) for j in range(3)))
    column, y_column = 0, y
    gap = spec["points"] * 0.6 * dpi / 72.0
    full = False
    for paragraph in paragraphs:
        indent = column_width * 0.06 if paragraph[:2] in ("- ",) or paragraph[:1].isdigit() else 0
        pl = make_layout(context, spec["face"], spec["points"], column_width - indent, paragraph,
                         justify=spec["justify"])
        for line, piece, top, lh, baseline in layout_lines(pl, paragraph):
            if y_column + lh > bottom:
                column += 1
                y_column = y
                if column >= columns:
                    full = True
                    break
            x = margin + column * (column_width + gutter) + indent
            ctx.move_to(x, y_column + baseline - top)
            PangoCairo.show_layout_line(ctx, line)
            note_box(line, x, y_column + baseline - top)
            body.append(piece)
            y_column += lh
        if full:
            break
        y_column += gap
    truth += body

    if table_rows:
        ty = bottom + spec["points"] * 0.5 * dpi / 72.0
        row_height = spec["points"] * 2.0 * dpi / 72.0
        cell = text_width / 3
        ctx.set_line_width(max(1.0, dpi / 150.0))
        for r, row in enumerate(table_rows):
            for c, value in enumerate(row):
                cl = make_layout(context, spec["face"], spec["points"], cell - 0.1 * dpi, value, bold=r == 0)
                lines = layout_lines(cl, value)
                show(lines[:1], margin + c * cell + 0.05 * dpi, ty + r * row_height + spec["points"] * 0.4 * dpi / 72.0)
            truth.append(" ".join(row))
        for r in range(len(table_rows) + 1):
            ctx.move_to(margin, ty + r * row_height)
            ctx.line_to(margin + text_width, ty + r * row_height)
        for c in range(4):
            ctx.move_to(margin + c * cell, ty)
            ctx.line_to(margin + c * cell, ty + len(table_rows) * row_height)
        ctx.stroke()

    if foot_lines:
        fy = height - margin - foot_height + 0.1 * dpi
        ctx.set_line_width(max(1.0, dpi / 200.0))
        ctx.move_to(margin, fy - 0.05 * dpi)
        ctx.line_to(margin + text_width * 0.3, fy - 0.05 * dpi)
        ctx.stroke()
        show(foot_lines, margin, fy)
        truth += [p for _, p, _, _, _ in foot_lines]

    surface.flush()
    buffer = numpy.ndarray((height, surface.get_stride() // 4, 4), numpy.uint8, surface.get_data())
    grey = (0.299 * buffer[:, :width, 2] + 0.587 * buffer[:, :width, 1] + 0.114 * buffer[:, :width, 0])
    return grey.astype(numpy.float64), [t for t in truth if t], boxes


def apply_look(spec, grey):
    """The look as a scanner or copier would give it; noise from a generator seeded by the page."""
    rng = numpy.random.RandomState(1000 + spec["number"])
    dpi = spec["dpi"]
    look = spec["look"]
    if look == "blurred":
        image = Image.fromarray(numpy.clip(grey, 0, 255).astype(numpy.uint8))
        grey = numpy.asarray(image.filter(ImageFilter.GaussianBlur(1.1 * dpi / 300.0)), numpy.float64)
    elif look == "noisy":
        grey = grey * 0.85 + 20 + rng.normal(0, 22, grey.shape)
        speckles = rng.random_sample(grey.shape) < 0.0015
        grey[speckles] = 40
    elif look == "uneven":
        h, w = grey.shape
        yy, xx = numpy.mgrid[0:h, 0:w]
        light = 0.55 + 0.45 * numpy.exp(-(((xx - 0.2 * w) / (0.9 * w)) ** 2 + ((yy - 0.15 * h) / (1.1 * h)) ** 2))
        grey = (grey * 0.9 + 15) * light
    elif look in ("thin", "heavy"):
        image = Image.fromarray(numpy.clip(grey, 0, 255).astype(numpy.uint8))
        # Thin ink: only the stroke cores survive the copier's cut; heavy ink: strokes spread.
        if look == "heavy" and dpi >= 250:
            image = image.filter(ImageFilter.MinFilter(3))
        g = numpy.asarray(image, numpy.float64)
        # A copier's hard contrast, its grey paper and its toner specks.
        cut = 100 if look == "thin" else 200
        g = numpy.where(g < cut, 25.0, 235.0) + rng.normal(0, 8, g.shape)
        if look == "heavy":
            g[rng.random_sample(g.shape) < 0.0008] = 30
        grey = g
    return numpy.clip(grey, 0, 255).astype(numpy.uint8)


def write_page(out, name, spec, pixels, truth):
    """Writes the page's picture (JPEG for the jpeg look, PNG otherwise, both declaring the page's
    declared resolution) and its truth; returns the picture's file name."""
    image = Image.fromarray(pixels, "L")
    if spec["look"] == "jpeg":
        picture = name + ".jpg"
        image.save(os.path.join(out, picture), "JPEG", quality=35, dpi=(spec["declared"],) * 2)
    else:
        picture = name + ".png"
        # Through a buffer so that a failed save never leaves a truncated picture beside its truth.
        buffer = io.BytesIO()
        image.save(buffer, "PNG", dpi=(spec["declared"],) * 2, optimize=False)
        with open(os.path.join(out, picture), "wb") as f:
            f.write(buffer.getvalue())
    with open(os.path.join(out, name + ".txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(truth) + "\n")
    return picture


def write_table(out, header, rows):
    with open(os.path.join(out, "pages.tsv"), "w", encoding="utf-8") as f:
        f.write("\t".join(header) + "\n")
        for r in rows:
            f.write("\t".join(r) + "\n")


def output_and_pages(args, pages, doc):
    """The output folder and the page numbers of "OUTDIR [--only N,N...]"; usage and exit otherwise."""
    chosen = range(pages)
    if len(args) == 3 and args[1] == "--only":
        try:
            chosen = sorted({int(n) for n in args[2].split(",")})
        except ValueError:
            sys.exit("--only takes page numbers")
        if not chosen or chosen[0] < 0 or chosen[-1] >= pages:
            sys.exit("--only takes numbers from 0 to %d" % (pages - 1))
        args = args[:1]
    if len(args) != 1 or args[0].startswith("-"):
        # An option is never an output folder: "--help" would otherwise fill a folder of that name.
        print(doc, file=sys.stderr)
        sys.exit(0 if args in (["-h"], ["--help"]) else 2)
    return args[0], chosen


def main():
    args = sys.argv[1:]
    write_boxes = "--boxes" in args
    args = [a for a in args if a != "--boxes"]
    out, chosen = output_and_pages(args, PAGES, __doc__)
    os.makedirs(out, exist_ok=True)
    prose = {}
    rows = []
    for i in chosen:
        spec = page_spec(i)
        if spec["language"] not in prose:
            prose[spec["language"]] = catalog_prose(spec["language"])
        grey, truth, boxes = draw_page(spec, prose[spec["language"]])
        pixels = apply_look(spec, grey)
        name = "p%02d-%s-%s-%s-%dpt-%dcol-%ddpi%s-%s" % (
            i, spec["language"], spec["face"].replace(" ", ""), spec["font"], spec["points"], spec["columns"],
            spec["dpi"], "" if spec["declared"] == spec["dpi"] else "-as%d" % spec["declared"], spec["look"])
        picture = write_page(out, name, spec, pixels, truth)
        if write_boxes:
            with open(os.path.join(out, name + ".lines.tsv"), "w") as f:
                for b in boxes:
                    f.write("\t".join(str(int(v)) for v in b) + "\n")
        rows.append([picture, spec["language"], spec["family"], spec["font"], spec["face"], str(spec["points"]),
                     str(spec["columns"]), str(spec["dpi"]), str(spec["declared"]), spec["look"],
                     "yes" if spec["table"] else "no"])
    write_table(out, ["picture", "language", "family", "font", "face", "points", "columns", "dpi", "declared",
                      "look", "table"], rows)


if __name__ == "__main__":
    main()
