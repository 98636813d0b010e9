#!/usr/bin/python3
# A JPEG as a phone or camera stores it: its pixels turned counter-clockwise by STORED degrees
# from how they were taken, and an EXIF Orientation tag (1 as stored, 3 a half turn, 6 a quarter
# turn clockwise, 8 a quarter turn counter-clockwise) telling a viewer how to show them. The
# picture is a page drawn by Pango/Cairo (--page SEED: a few paragraphs of a licence in a face
# the kit was not built from, at 200 dpi, its words beside it in OUT.txt; --words N sets only N
# words, a short page of a few lines) or a given photograph.
# usage: exif_picture.py (--page SEED [--words N] | SOURCE.png) OUT.jpg STORED EXIF_ORIENTATION
import random
import sys

import cairo
import gi
import numpy as np
from PIL import Image

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

EXIF_ORIENTATION = 0x0112


def page(seed, words_out, count=110):
    rng = random.Random(seed)
    width, height = 1400, 1000 if count > 40 else 360  # a half-letter page at 200 dpi, or a strip
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    cr = cairo.Context(surface)
    cr.set_source_rgb(0.98, 0.98, 0.96)
    cr.paint()
    cr.set_source_rgb(0.05, 0.05, 0.08)
    words = open("/usr/share/common-licenses/GPL-3", encoding="utf-8").read().split()
    start = rng.randrange(200, 3000)
    text = " ".join(words[start:start + count])
    layout = PangoCairo.create_layout(cr)
    PangoCairo.context_set_resolution(layout.get_context(), 200)
    layout.context_changed()
    layout.set_font_description(Pango.FontDescription(rng.choice(["TeX Gyre Pagella", "Gentium Basic"]) + " 12"))
    layout.set_width(int((width - 200) * Pango.SCALE))
    layout.set_wrap(Pango.WrapMode.WORD)
    layout.set_text(text, -1)
    cr.move_to(100, 100)
    PangoCairo.show_layout(cr, layout)
    surface.flush()
    data = np.ndarray((height, surface.get_stride() // 4, 4), np.uint8, surface.get_data())[:, :width, 2::-1]
    with open(words_out, "w", encoding="utf-8") as f:
        f.write(text + "\n")
    return Image.fromarray(data.copy())


def main():
    if sys.argv[1] == "--page":
        args = sys.argv[3:]
        count = 110
        if args[0] == "--words":
            count, args = int(args[1]), args[2:]
        out, stored, orientation = args[0], int(args[1]), int(args[2])
        picture = page(int(sys.argv[2]), out + ".txt", count)
    else:
        out, stored, orientation = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
        picture = Image.open(sys.argv[1]).convert("RGB")
    picture = picture.rotate(stored, expand=True)  # counter-clockwise
    exif = Image.Exif()
    exif[EXIF_ORIENTATION] = orientation
    picture.save(out, "JPEG", quality=92, exif=exif.tobytes(), dpi=(200, 200))


if __name__ == "__main__":
    main()
