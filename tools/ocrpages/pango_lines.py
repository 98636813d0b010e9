#!/usr/bin/python3
"""Draws single text lines with Pango and Cairo, cut tightly as lines cut from a book's scanned
page are: little margin, sometimes the edge of the next line's letters, grey or made bilevel as a
scanner's, in faces the dictionary builders never used, 300 and 400 dpi. Some lines carry a Greek
word in Latin-script prose, as editions of the classics do. Each picture is written beside its
truth (NAME.gt.txt); lines.tsv lists them with their groups (name, language, look, face, points,
dpi, margin, neighbour, greek).

usage: pango_lines.py OUTPUT_DIR [COUNT]

The same command writes the same files: every choice is a function of the line's number, and
the looks' noise comes from generators seeded by it.
"""
import importlib.util
import os
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("pango_pages", os.path.join(HERE, "pango_pages.py"))
pango_pages = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(pango_pages)

LANGUAGES = ["eng", "deu", "fra", "ita", "spa", "por", "nld", "swe"]
# Book faces the dictionary builders did not draw, upright and italic.
FACES = ["Gentium Basic", "C059", "P052", "TeX Gyre Pagella", "URW Bookman", "Linux Libertine O",
         "Gentium Basic Italic", "P052 Italic", "Linux Libertine O Italic"]
LOOKS = ["grey", "bilevel", "blurred", "noisy", "bilevel-thin", "bilevel-heavy"]
RESOLUTIONS = [300, 400]
LINE_INCHES = 4.2


def line_spec(i):
    return dict(number=i, language=LANGUAGES[i % len(LANGUAGES)], face=FACES[(i * 5 + i // 9) % len(FACES)],
                points=[9.5, 10.5, 11.5, 12.5][(i // 2) % 4], dpi=RESOLUTIONS[(i // 3) % 2],
                look=LOOKS[(i + i // 6) % len(LOOKS)], margin=[1, 3, 6, 10][(i // 4) % 4],
                neighbour=i % 5 == 3, greek=i % 4 == 1)


def words_that_fit(context, face, points, width_px, words):
    layout = Pango.Layout.new(context)
    layout.set_font_description(Pango.FontDescription.from_string("%s %g" % (face, points)))
    text = ""
    for w in words:
        trial = (text + " " + w).strip()
        layout.set_text(trial, -1)
        if layout.get_pixel_extents()[1].width > width_px and text:
            break
        text = trial
    return text


def draw(spec, text, above, below):
    """The line (and the edges of its neighbours) on a strip three lines tall, as grey."""
    dpi = spec["dpi"]
    width = int((LINE_INCHES + 0.6) * dpi)
    pitch = int(spec["points"] * 1.25 * dpi / 72)
    height = 3 * pitch + 40
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.set_source_rgb(0, 0, 0)
    context = pango_pages.pango_context(ctx, dpi)
    pango_pages.check_face(context, spec["face"].replace(" Italic", ""))
    font = Pango.FontDescription.from_string("%s %g" % (spec["face"], spec["points"]))
    tops = []
    for k, t in enumerate((above, text, below)):
        layout = Pango.Layout.new(context)
        layout.set_font_description(font)
        layout.set_text(t, -1)
        y = 20 + k * pitch
        ctx.move_to(0.3 * dpi, y)
        PangoCairo.show_layout(ctx, layout)
        tops.append(y)
    surface.flush()
    buffer = numpy.ndarray((height, surface.get_stride() // 4, 4), numpy.uint8, surface.get_data())
    grey = 0.299 * buffer[:, :width, 2] + 0.587 * buffer[:, :width, 1] + 0.114 * buffer[:, :width, 0]
    return grey.astype(numpy.float64), tops, pitch


def line_box(grey, top, pitch):
    """The ink box of the middle line alone (its own rows, from its layout's top)."""
    band = grey[top:top + pitch]
    rows = numpy.where((band < 160).any(axis=1))[0]
    cols = numpy.where((band < 160).any(axis=0))[0]
    return cols[0], cols[-1] + 1, top + rows[0], top + rows[-1] + 1


def apply_look(spec, grey):
    rng = numpy.random.RandomState(5000 + spec["number"])
    look, dpi = spec["look"], spec["dpi"]
    if look == "blurred":
        image = Image.fromarray(numpy.clip(grey, 0, 255).astype(numpy.uint8))
        grey = numpy.asarray(image.filter(ImageFilter.GaussianBlur(0.9 * dpi / 300.0)), numpy.float64)
    elif look == "noisy":
        grey = grey * 0.8 + 30 + rng.normal(0, 18, grey.shape)
        grey[rng.random_sample(grey.shape) < 0.001] = 50
    elif look.startswith("bilevel"):
        image = Image.fromarray(numpy.clip(grey, 0, 255).astype(numpy.uint8))
        if look == "bilevel-heavy":
            image = image.filter(ImageFilter.MinFilter(3))
        g = numpy.asarray(image, numpy.float64)
        cut = {"bilevel": 140, "bilevel-thin": 90, "bilevel-heavy": 190}[look]
        grey = numpy.where(g < cut, 0.0, 255.0)
    else:
        grey = grey * 0.9 + 15
    return numpy.clip(grey, 0, 255).astype(numpy.uint8)


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        sys.exit(0 if sys.argv[1:] in (["-h"], ["--help"]) else 2)
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 60
    os.makedirs(out, exist_ok=True)
    prose = {lang: pango_pages.catalog_prose(lang) for lang in LANGUAGES + ["ell"]}
    probe = PangoCairo.create_context(cairo.Context(cairo.ImageSurface(cairo.FORMAT_RGB24, 8, 8)))
    rows = ["name\tlanguage\tlook\tface\tpoints\tdpi\tmargin\tneighbour\tgreek"]
    for i in range(count):
        s = line_spec(i)
        PangoCairo.context_set_resolution(probe, s["dpi"])
        sentences = prose[s["language"]]
        words = sentences[(i * 7919) % len(sentences)].split()
        if s["greek"]:
            greek = prose["ell"][(i * 104729) % len(prose["ell"])].split()
            g = next((w.strip(".,;:") for w in greek if len(w.strip(".,;:")) >= 4), greek[0])
            at = min(len(words) - 1, 2 + i % 4)
            words = words[:at] + [g] + words[at:]
        width = LINE_INCHES * s["dpi"]
        text = words_that_fit(probe, s["face"], s["points"], width, words)
        others = sentences[(i * 7919 + 1) % len(sentences)].split()
        above = words_that_fit(probe, s["face"], s["points"], width, others)
        below = words_that_fit(probe, s["face"], s["points"], width, others[::-1])
        grey, tops, pitch = draw(s, text, above, below)
        x0, x1, y0, y1 = line_box(grey, tops[1], pitch)
        m = int(s["margin"] * s["dpi"] / 300)
        # A neighbour's edge: the cut goes a few rows into the line above's descenders.
        reach = int(0.12 * pitch) if s["neighbour"] else 0
        crop = grey[max(0, y0 - m - reach):y1 + m, max(0, x0 - m):x1 + m]
        picture = apply_look(s, crop)
        name = "line-%03d" % i
        Image.fromarray(picture).save(os.path.join(out, name + ".png"), dpi=(s["dpi"], s["dpi"]))
        with open(os.path.join(out, name + ".gt.txt"), "w", encoding="utf-8") as f:
            f.write(text + "\n")
        rows.append("\t".join(str(v) for v in (name, s["language"], s["look"], s["face"], s["points"], s["dpi"],
                                                s["margin"], int(s["neighbour"]), int(s["greek"]))))
    with open(os.path.join(out, "lines.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
