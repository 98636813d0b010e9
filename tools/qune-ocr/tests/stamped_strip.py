#!/usr/bin/python3
# A till's strip set by Pango/Cairo (another renderer than the kit's own) as a grey PNG at 300 dpi,
# its rows in DejaVu Sans Mono 9 pt one under the other, with a faded stamp's specks and strokes
# (dots and short bars of random sizes, from a seeded generator) over a few rows' height: under
# the row given, from the strip's left margin, or beside it after a cell's space. An empty row is
# a blank one. Its truth is the rows' text.
# usage: stamped_strip.py OUT.png SEED ROW under|beside|none ROWS SPREAD TEXT|TEXT|...
import math
import random
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402

if len(sys.argv) != 8 or sys.argv[4] not in ("under", "beside", "none"):
    sys.exit("usage: stamped_strip.py OUT.png SEED ROW under|beside|none ROWS SPREAD TEXT|TEXT|...")
out, seed, marked, where, rows_high, spread = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], \
    int(sys.argv[5]), float(sys.argv[6])
rows = sys.argv[7].split("|")
rng = random.Random(seed)
dpi = 300
width, pitch, top, left = int(3.0 * dpi), int(0.16 * dpi), int(0.3 * dpi), int(0.25 * dpi)
surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, 2 * top + pitch * len(rows))
cr = cairo.Context(surface)
cr.set_source_rgb(1, 1, 1)
cr.paint()
cr.set_source_rgb(0, 0, 0)
for i, text in enumerate(rows):
    layout = PangoCairo.create_layout(cr)
    PangoCairo.context_set_resolution(layout.get_context(), dpi)
    layout.context_changed()
    layout.set_font_description(Pango.FontDescription("DejaVu Sans Mono 9"))
    layout.set_text(text, -1)
    cr.move_to(left, top + i * pitch)
    PangoCairo.show_layout(cr, layout)
    if i != marked or where == "none":
        continue
    w, h = layout.get_pixel_size()
    x0 = left if where == "under" else left + w + 2 * h
    for _ in range(60 * max(1, rows_high)):
        x = x0 + rng.uniform(0, spread * dpi)
        y = top + i * pitch + (h + rng.uniform(0, rows_high * pitch) if where == "under" else rng.uniform(0.1, 0.9) * h)
        r = rng.uniform(1.5, 0.18 * h)
        if rng.random() < 0.5:
            cr.arc(x, y, r, 0, 2 * math.pi)
            cr.fill()
        else:
            a = rng.uniform(0, math.pi)
            cr.set_line_width(rng.uniform(1.5, 3))
            cr.move_to(x, y)
            cr.line_to(x + 3 * r * math.cos(a), y + 3 * r * math.sin(a))
            cr.stroke()
surface.write_to_png(out)
