#!/usr/bin/python3
"""Lines of modern print as a scanner gives them, made another way than the line model's training
lines: pages typeset by groff in its PostScript book faces (Times, Palatino, Century Schoolbook,
Bookman, Avant Garde, Helvetica Narrow; roman and italic), rasterized by Ghostscript at 600 dpi,
spoilt as a whole page by ImageMagick along one of several scanning routes (blur and noise, toner
spread and cut to black and white, thin toner, a bitonal scan at 200 dpi, a soft grey scan, a
150 dpi JPEG), and every line cut from the spoilt page by its box: the ink box of the line alone,
found on a second rendering of the page in which every other line is set in white, with 1 to 4
pixels around. The neighbours' descenders and ascenders that reach into the box stay in it.

The texts are the held-back sentences of the line model's corpus (make_lines.py: never trained
on), in the eight Latin-script languages; groff's faces carry no Greek or Cyrillic.

usage: scanned_print_lines.py OUT [--pages N] [--only N,N,...] [--lines-per-page N] [--corpus DIR] [--procs N]

--only makes the pages of those numbers alone, each as in the whole set. --corpus names the folder
of the corpus caches (make_lines.py's; OUT/corpus by default), made there at its first use.

OUT gets NAME.png and NAME.gt.txt for each line and lines.tsv (name, language, look, face,
points, dpi) as make_lines.py's judging sets have, so that eval_lines.py --rendered reads it: the
look is "print-ROUTE", the face "groff FONT". The same command writes the same files (every choice
comes from the page's number).

Needs the Debian packages groff, ghostscript and imagemagick.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
from multiprocessing import Pool

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "rnntrain"))

PRINT_DPI = 600
# groff's font names and what they are.
FONTS = [("TR", "Times Roman"), ("PR", "Palatino Roman"), ("NR", "Century Schoolbook Roman"),
         ("BMR", "Bookman Light"), ("AR", "Avant Garde Book"), ("HNR", "Helvetica Narrow"),
         ("TI", "Times Italic"), ("PI", "Palatino Italic"), ("NI", "Century Schoolbook Italic")]
LANGUAGES = ["eng", "fra", "deu", "spa", "ita", "por", "nld", "swe"]
# Scanning routes: (name, the page's scale from PRINT_DPI, ImageMagick's options on the grey page,
# the file it is saved as before it is read back).
ROUTES = [
    ("blur-noise-300", 0.5, ["-gaussian-blur", "0x1.1", "-resize", "50%", "-attenuate", "0.5", "+noise", "Gaussian"],
     "jpg:75"),
    ("toner-bitonal-300", 0.5, ["-morphology", "Erode", "Disk:1.5", "-attenuate", "0.15", "+noise", "Impulse",
                                "-blur", "0x1", "-resize", "50%", "-threshold", "50%"], "png"),
    ("thin-toner-300", 0.5, ["-morphology", "Dilate", "Disk:1", "-gaussian-blur", "0x0.8", "-resize", "50%",
                             "-level", "8%,92%"], "jpg:60"),
    ("bitonal-200", 1.0 / 3.0, ["-gaussian-blur", "0x0.9", "-resize", "33.3333%", "-threshold", "55%"], "png"),
    ("soft-grey-400", 2.0 / 3.0, ["-gaussian-blur", "0x2.2", "-resize", "66.6667%", "-level", "0%,95%",
                                  "-attenuate", "0.7", "+noise", "Gaussian"], "jpg:50"),
    ("jpeg-150", 0.25, ["-gaussian-blur", "0x1.3", "-resize", "25%"], "jpg:40"),
]
SAFE = re.compile("^[A-Za-z0-9 ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜÝßàáâãäåæçèéêëìíîïñòóôõöøùúûüýÿŒœ"
                  ".,;:!?()\\[\\]/%&*+=@#$€£§°«»„“”‘’'\"–—…-]+$")


def sentences(language, cache):
    import make_lines
    return [s for s in make_lines.corpus(language, cache)["test"] if 25 <= len(s) <= 75 and SAFE.match(s)]


def escape(text):
    """The line as groff's input: its own characters, never a request or an escape."""
    text = text.replace("\\", "\\e").replace("'", "\\(aq").replace('"', "\\(dq").replace("`", "\\(ga")
    return "\\&" + text


# The sheet: A4's width, as long as its lines need (a whole page would only cost rendering time).
SHEET_WIDTH = 8.27
MARGIN = 0.5


def sheet_length(leading, count):
    """The sheet's length in inches for count lines at leading points."""
    return round(2 * MARGIN + (count + 1) * leading / 72.0, 2)


def page_source(font, points, leading, lines, shown):
    """groff input of the page: no filling, one line a line, the lines whose index is not in shown
    set in white."""
    out = [".pl %gi" % sheet_length(leading, len(lines)), ".ll 7i", ".po 0.6i", ".nf", ".ft " + font, ".ps %g" % points, ".vs %gp" % leading,
           ".sp %gi" % MARGIN]
    for k, text in enumerate(lines):
        body = escape(text)
        out.append(body if k in shown else "\\m[white]" + body + "\\m[]")
    return "\n".join(out) + "\n"


def render(source, length, tmp, name):
    """The page rasterized at PRINT_DPI in grey (numpy, 0 ink .. 255 paper) and groff's baselines in
    pixels from the top."""
    src = os.path.join(tmp, name + ".tr")
    with open(src, "w", encoding="utf-8") as f:
        f.write(source)
    ps = subprocess.run(["groff", "-k", "-Tps", "-P-p%gi,%gi" % (length, SHEET_WIDTH), src], capture_output=True,
                        check=True).stdout
    inter = subprocess.run(["groff", "-k", "-Tps", "-Z", src], capture_output=True, check=True).stdout.decode("latin-1")
    png = os.path.join(tmp, name + ".png")
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r%d" % PRINT_DPI,
                    "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-o", png, "-"],
                   input=ps, check=True, capture_output=True)
    res = int(re.search(r"^x res (\d+)", inter, re.M).group(1))
    baselines, v, seen = [], 0, False
    for line in inter.split("\n"):
        if line.startswith("V"):
            v = int(line[1:])
        elif line.startswith("p") and seen:
            break  # the first page only
        elif line.startswith("p"):
            seen = True
        elif line[:1] in ("t", "C", "u") and (not baselines or baselines[-1] != v):
            baselines.append(v)
    return png, [b * PRINT_DPI / res for b in baselines]


def spoil(png, route, tmp, name, seed):
    """The page along the route, read back as grey (0 .. 255); seed: ImageMagick's noise."""
    _, scale, options, saved = route
    kind, _, quality = saved.partition(":")
    out = os.path.join(tmp, name + "." + kind)
    cmd = ["/usr/bin/convert", "-seed", str(seed), png, "-colorspace", "Gray"] + options
    if quality:
        cmd += ["-quality", quality]
    subprocess.run(cmd + [out], check=True, capture_output=True)
    return numpy.asarray(Image.open(out).convert("L"))


def ink_box(grey, top, bottom):
    band = grey[max(0, int(top)):int(bottom)] < 160
    rows, cols = numpy.nonzero(band)
    if rows.size == 0:
        return None
    return cols.min(), int(top) + rows.min(), cols.max() + 1, int(top) + rows.max() + 1


def spoilt_cuts(font, points, leading, lines, route, rng, margins):
    """Every line of a sheet set in font at points on leading, spoilt along route as one sheet and
    cut from it by its own ink box (found with every other line set in white) with margins[0] to
    margins[1] pixels around each side (drawn from rng, after the spoiling's seed): the cut of
    each line (None where a line has no ink), or None where groff set another number of lines."""
    with tempfile.TemporaryDirectory() as tmp:
        length = sheet_length(leading, len(lines))
        whole, baselines = render(page_source(font, points, leading, lines, set(range(len(lines)))), length, tmp, "all")
        if len(baselines) != len(lines):
            return None
        boxes = {}
        vs = leading * PRINT_DPI / 72.0
        for parity in (0, 1):
            shown = set(range(parity, len(lines), 2))
            png, _ = render(page_source(font, points, leading, lines, shown), length, tmp, "part%d" % parity)
            alone = numpy.asarray(Image.open(png).convert("L"))
            for k in shown:
                boxes[k] = ink_box(alone, baselines[k] - 1.3 * vs, baselines[k] + 0.9 * vs)
        spoilt = spoil(whole, route, tmp, "spoilt", rng.randrange(1 << 30))
    scale = route[1]
    cuts = []
    for k in range(len(lines)):
        if boxes.get(k) is None:
            cuts.append(None)
            continue
        x0, y0, x1, y1 = boxes[k]
        m = [rng.randint(*margins) for _ in range(4)]
        cuts.append(spoilt[max(0, int(y0 * scale) - m[0]):min(spoilt.shape[0], int(numpy.ceil(y1 * scale)) + m[1]),
                           max(0, int(x0 * scale) - m[2]):min(spoilt.shape[1], int(numpy.ceil(x1 * scale)) + m[3])])
    return cuts


def make_page(job):
    number, out_dir, per_page, cache = job
    rng = random.Random(1000003 * number + 17)
    font, font_name = FONTS[number % len(FONTS)]
    route = ROUTES[(number // len(FONTS)) % len(ROUTES)]
    language = LANGUAGES[number % len(LANGUAGES)]
    pool = sentences(language, cache)
    lines = [pool[rng.randrange(len(pool))] for _ in range(per_page)]
    points = rng.choice([9, 9.5, 10, 10.5, 11, 12])
    leading = round(points * rng.uniform(1.12, 1.35), 1)
    rows = []
    cuts = spoilt_cuts(font, points, leading, lines, route, rng, (1, 4))
    if cuts is None:
        print("page %d: groff set another number of lines than %d, left out" % (number, per_page), file=sys.stderr)
        return rows
    for k, (text, cut) in enumerate(zip(lines, cuts)):
        if cut is None:
            continue
        name = "print-%03d-%02d" % (number, k)
        Image.fromarray(cut).save(os.path.join(out_dir, name + ".png"))
        with open(os.path.join(out_dir, name + ".gt.txt"), "w", encoding="utf-8") as f:
            f.write(text + "\n")
        rows.append("\t".join([name, language, "print-" + route[0], "groff " + font_name, str(points),
                               str(int(round(PRINT_DPI * route[1])))]))
    return rows


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("out")
    p.add_argument("--pages", type=int, default=len(FONTS) * len(ROUTES))
    p.add_argument("--only", help="the pages of these numbers alone")
    p.add_argument("--lines-per-page", type=int, default=12)
    p.add_argument("--corpus")
    p.add_argument("--procs", type=int, default=3)
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    cache = a.corpus or os.path.join(a.out, "corpus")
    os.makedirs(cache, exist_ok=True)
    for language in LANGUAGES:  # the corpus caches once, before the workers read them
        sentences(language, cache)
    numbers = [int(n) for n in a.only.split(",")] if a.only else range(a.pages)
    with Pool(a.procs) as pool:
        rows = [r for part in pool.map(make_page, [(n, a.out, a.lines_per_page, cache) for n in numbers])
                for r in part]
    with open(os.path.join(a.out, "lines.tsv"), "w", encoding="utf-8") as f:
        f.write("name\tlanguage\tlook\tface\tpoints\tdpi\n")
        f.write("\n".join(sorted(rows)) + "\n")
    print("%d lines" % len(rows), file=sys.stderr)


if __name__ == "__main__":
    main()
