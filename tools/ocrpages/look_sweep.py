#!/usr/bin/python3
"""Draws a sweep of scan and camera looks: a few base pages drawn by Pango and Cairo (faces the
dictionary builders drew and faces they never saw, in several languages), each shown in every
look a scanner, a fax or a phone gives a page: 100 and 600 dpi, a large skew, a page turned a
quarter, half or three quarters of a turn, white text on a dark ground (the whole page, or a
heading band), coloured text on coloured paper, faded grey text on grey paper, a shadow band and
a vignette across the page, a fax's squeezed rows, a dithered bitonal page, a JPEG of low
quality, and a phone's photograph of the page lying on a desk (perspective, lens blur, sensor
noise). Each base page is drawn once, at 600 dpi, and every look takes it at its own resolution:
all looks of a base page hold the same lines. Each picture is written beside its truth: the text
as laid out, one line a line, in reading order, as on the Pango set.

usage: look_sweep.py OUTPUT_DIR [--only N,N,...]

--only draws the pages of those numbers alone, each as in the whole sweep.

pages.tsv lists the pages in the columns of the Pango set's list ("look" is the condition) and an
"options" column: the options our reading of that row takes. The photographs are listed twice,
read as they are and with --find-page (look "photo-find-page"). The same command writes the same
files: every choice is a function of the page's number and the noise comes from seeded
generators.
"""
import io
import os
import sys

import numpy
from PIL import Image, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pango_pages import catalog_prose, draw_page, output_and_pages, write_table  # noqa: E402

# The base pages: every look is applied to each of them. Liberation Serif and DejaVu Sans were
# drawn by the dictionary builders; Open Sans and TeX Gyre Pagella were not.
BASES = [
    dict(language="eng", face="Liberation Serif", family="serif", font="seen", points=10, columns=1),
    dict(language="deu", face="Open Sans", family="sans", font="unseen", points=10, columns=2),
    dict(language="fra", face="TeX Gyre Pagella", family="serif", font="unseen", points=11, columns=1),
    dict(language="rus", face="DejaVu Sans", family="sans", font="seen", points=10, columns=2),
]
LOOKS = ["clean", "dpi100", "dpi600", "skew-large", "turned90", "turned180", "turned270", "inverted",
         "inverted-heading", "colour", "faded", "shadow", "fax", "dithered", "jpeg-low", "photo"]
PAGES = len(BASES) * len(LOOKS)
# Every base page is drawn once at 600 dpi, and each look takes it at its own resolution (300 dpi
# for the looks not named), each pixel the mean of the drawn pixels under it as a scanner's is: so
# that every look holds the same lines, broken at the same words.
DRAWN_DPI = 600
LOOK_DPI = {"dpi100": 100, "dpi600": 600, "fax": 200, "photo": 200}
assert all(DRAWN_DPI % dpi == 0 for dpi in list(LOOK_DPI.values()) + [300])
SKEWS = [5.5, -7.0, 8.5, -10.0]
JPEG_QUALITY = [15, 20, 25, 18]
# (paper, ink) of the coloured pages, and the dark grounds of the inverted ones.
COLOURS = [((250, 236, 150), (20, 40, 140)), ((200, 225, 250), (150, 20, 20)),
           ((250, 210, 222), (20, 100, 40)), ((214, 240, 200), (90, 30, 120))]
DARK_GROUNDS = [(0, 0, 0), (20, 30, 90), (30, 30, 30), (90, 20, 30)]


def page_spec(i):
    base_index, look = i % len(BASES), LOOKS[i // len(BASES)]
    spec = dict(BASES[base_index], base=base_index, number=5 + 11 * base_index, look=look,
                condition=look, table=False, footnote=True, justify=base_index % 2 == 1,
                numbered=base_index % 2 == 0)
    spec["dpi"] = LOOK_DPI.get(look, 300)
    spec["declared"] = spec["dpi"]
    return spec


def base_page(spec, prose, drawn):
    """The base page of the look at the look's resolution: (grey, truth, line boxes), the base
    drawn once into `drawn` at DRAWN_DPI."""
    b = spec["base"]
    if b not in drawn:
        grey, truth, boxes = draw_page(dict(spec, look="clean", dpi=DRAWN_DPI, declared=DRAWN_DPI), prose)
        drawn[b] = (grey.astype(numpy.float32), truth, boxes)
    grey, truth, boxes = drawn[b]
    k = DRAWN_DPI // spec["dpi"]
    h, w = grey.shape[0] // k * k, grey.shape[1] // k * k
    reduced = grey[:h, :w].reshape(h // k, k, w // k, k).mean(axis=(1, 3), dtype=numpy.float64)
    return reduced, truth, [tuple(v // k for v in box) for box in boxes]


def colourize(grey, paper, ink):
    """An RGB page: each pixel's share of ink (from the grey page, 0 white .. 255 black) mixes the
    ink's colour into the paper's."""
    share = (255.0 - grey)[:, :, None] / 255.0
    return numpy.asarray(paper, numpy.float64) * (1 - share) + numpy.asarray(ink, numpy.float64) * share


def to_image(pixels):
    pixels = numpy.clip(numpy.rint(pixels), 0, 255).astype(numpy.uint8)
    return Image.fromarray(pixels, "RGB" if pixels.ndim == 3 else "L")


def heading_band(boxes, truth_heading_lines, shape, dpi):
    """The rows and columns of a dark band behind the heading's lines."""
    heading = boxes[:truth_heading_lines]
    pad = int(0.08 * dpi)
    top = max(0, min(b[1] for b in heading) - pad)
    bottom = min(shape[0], max(b[3] for b in heading) + pad)
    return top, bottom, int(0.3 * dpi), shape[1] - int(0.3 * dpi)


def perspective_coefficients(source, target):
    """PIL's perspective transform taking each target corner back to its source corner."""
    rows = []
    for (x, y), (u, v) in zip(target, source):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y])
    return numpy.linalg.solve(numpy.asarray(rows, numpy.float64), numpy.asarray(source, numpy.float64).ravel())


def photograph(grey, spec, rng):
    """The page as a phone photographs it lying on a desk: warm paper, the lens's blur, a mild
    perspective, the desk around it, uneven light and the sensor's noise."""
    page = to_image(colourize(grey, (246, 241, 230), (25, 25, 30)))
    page = page.filter(ImageFilter.GaussianBlur(1.0))
    h, w = grey.shape
    margin = int(0.09 * max(w, h))
    width, height = w + 2 * margin, h + 2 * margin
    # The corners where the page lands: a camera held a little off square, never the same way twice.
    jitter = lambda k: (rng.uniform(-0.035, 0.035) * w, rng.uniform(-0.03, 0.03) * h)  # noqa: E731
    corners = [(margin, margin), (margin + w, margin), (margin + w, margin + h), (margin, margin + h)]
    target = [(x + dx, y + dy) for (x, y), (dx, dy) in zip(corners, (jitter(k) for k in range(4)))]
    source = [(0, 0), (w, 0), (w, h), (0, h)]
    warped = page.transform((width, height), Image.PERSPECTIVE, tuple(perspective_coefficients(source, target)),
                            Image.BICUBIC, fillcolor=(0, 0, 0))
    mask = Image.new("L", (w, h), 255).transform((width, height), Image.PERSPECTIVE,
                                                 tuple(perspective_coefficients(source, target)), Image.BILINEAR,
                                                 fillcolor=0)
    desk = numpy.empty((height, width, 3))
    desk[:] = (92, 72, 55)
    desk += rng.normal(0, 9, (height, width, 1))
    share = numpy.asarray(mask, numpy.float64)[:, :, None] / 255.0
    photo = numpy.asarray(warped, numpy.float64) * share + desk * (1 - share)
    yy, xx = numpy.mgrid[0:height, 0:width]
    light = 1.0 - 0.28 * (((xx - 0.4 * width) / width) ** 2 + ((yy - 0.35 * height) / height) ** 2) * 2
    photo = photo * light[:, :, None] + rng.normal(0, 3.0, photo.shape)
    return photo


def apply_condition(spec, grey, boxes, heading_lines):
    """The page in its look: (pixels, image mode, PNG or JPEG, declared dpi as (x, y))."""
    rng = numpy.random.RandomState(2000 + spec["number"] + 97 * LOOKS.index(spec["look"]))
    look, dpi, b = spec["look"], spec["dpi"], spec["base"]
    if look == "skew-large":
        image = to_image(grey).rotate(SKEWS[b], Image.BICUBIC, expand=True, fillcolor=255)
        return numpy.asarray(image, numpy.float64), "PNG", (dpi, dpi)
    if look.startswith("turned"):
        # Turned clockwise by the look's degrees, as a page fed sideways or upside down.
        return numpy.rot90(grey, -int(look[len("turned"):]) // 90), "PNG", (dpi, dpi)
    if look == "inverted":
        return colourize(255.0 - grey, (255, 255, 255), DARK_GROUNDS[b]), "PNG", (dpi, dpi)
    if look == "inverted-heading":
        top, bottom, left, right = heading_band(boxes, heading_lines, grey.shape, dpi)
        g = grey.copy()
        g[top:bottom, left:right] = 255.0 - g[top:bottom, left:right]
        ground = DARK_GROUNDS[b]
        rgb = colourize(g, (255, 255, 255), (0, 0, 0))
        band = colourize(255.0 - grey[top:bottom, left:right], (255, 255, 255), ground)
        rgb[top:bottom, left:right] = band
        return rgb, "PNG", (dpi, dpi)
    if look == "colour":
        paper, ink = COLOURS[b]
        return colourize(grey, paper, ink) + rng.normal(0, 3, grey.shape + (3,)), "PNG", (dpi, dpi)
    if look == "faded":
        return 195.0 - (255.0 - grey) / 255.0 * 60.0 + rng.normal(0, 4, grey.shape), "PNG", (dpi, dpi)
    if look == "shadow":
        h, w = grey.shape
        yy, xx = numpy.mgrid[0:h, 0:w]
        vignette = 1.0 - 0.5 * (((xx - 0.5 * w) / (0.5 * w)) ** 2 + ((yy - 0.5 * h) / (0.5 * h)) ** 2) / 2
        # A hand's or a lamp's shadow: a soft band across the page at a slant.
        across = (xx * 0.35 + yy - (0.35 + 0.1 * b) * h) / (0.09 * h)
        shadow = 1.0 - 0.55 * numpy.exp(-across ** 2)
        return grey * vignette * shadow + rng.normal(0, 3, grey.shape), "PNG", (dpi, dpi)
    if look == "fax":
        # A fax scans 200 dots across and 100 rows down an inch: each row is the mean of two
        # rows of the page, cut to black and white.
        h = grey.shape[0] // 2 * 2
        rows = grey[:h].reshape(h // 2, 2, grey.shape[1]).mean(axis=1)
        return numpy.where(rows < 140, 0.0, 255.0), "1", (200, 100)
    if look == "dithered":
        # A scanner's dithered black and white of a grey page: light grey paper, dark grey ink.
        g = 228.0 - (255.0 - grey) / 255.0 * 170.0
        return g, "dither", (dpi, dpi)
    if look == "jpeg-low":
        return grey, "JPEG%d" % JPEG_QUALITY[b], (dpi, dpi)
    if look == "photo":
        # A phone's photograph declares 72 dpi whatever the page is.
        return photograph(grey, spec, rng), "JPEG85", (72, 72)
    return grey, "PNG", (dpi, dpi)


def write_picture(out, name, pixels, kind, dpi):
    """The picture file (through a buffer, so that a failed save never leaves a truncated picture
    beside its truth); returns its file name."""
    image = to_image(pixels)
    buffer = io.BytesIO()
    if kind.startswith("JPEG"):
        picture = name + ".jpg"
        image.save(buffer, "JPEG", quality=int(kind[4:]), dpi=dpi)
    else:
        picture = name + ".png"
        if kind == "1":
            image = image.convert("1", dither=Image.Dither.NONE)
        elif kind == "dither":
            image = image.convert("1", dither=Image.Dither.FLOYDSTEINBERG)
        image.save(buffer, "PNG", dpi=dpi, optimize=False)
    with open(os.path.join(out, picture), "wb") as f:
        f.write(buffer.getvalue())
    return picture


def main():
    out, chosen = output_and_pages(sys.argv[1:], PAGES, __doc__)
    os.makedirs(out, exist_ok=True)
    prose = {}
    drawn = {}
    rows = []
    for i in chosen:
        spec = page_spec(i)
        if spec["language"] not in prose:
            prose[spec["language"]] = catalog_prose(spec["language"])
        grey, truth, boxes = base_page(spec, prose[spec["language"]], drawn)
        # The heading is drawn first, in letters half as large again as the body's.
        heights = sorted(b[3] - b[1] for b in boxes)
        heading_lines = 1
        while heading_lines < len(boxes) and boxes[heading_lines][3] - boxes[heading_lines][1] > 1.25 * heights[len(heights) // 2]:
            heading_lines += 1
        pixels, kind, dpi = apply_condition(spec, grey, boxes, heading_lines)
        name = "l%02d-%s-%s-%s-%s" % (i, spec["look"], spec["language"], spec["face"].replace(" ", ""), spec["font"])
        picture = write_picture(out, name, pixels, kind, dpi)
        with open(os.path.join(out, name + ".txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(truth) + "\n")
        row = [picture, spec["language"], spec["family"], spec["font"], spec["face"], str(spec["points"]),
               str(spec["columns"]), str(dpi[0]), str(dpi[0]), spec["look"], "no", ""]
        rows.append(row)
        if spec["look"] == "photo":
            rows.append(row[:9] + ["photo-find-page", "no", "--find-page"])
    write_table(out, ["picture", "language", "family", "font", "face", "points", "columns", "dpi", "declared",
                      "look", "table", "options"], rows)


if __name__ == "__main__":
    main()
