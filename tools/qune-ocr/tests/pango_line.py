#!/usr/bin/python3
# One line of text set by Pango/Cairo (another renderer than the kit's own) on white paper, as a
# grey PNG of the given resolution, for the tool's reading of marks: its truth is the text itself.
# With --cut-at-ink the picture is cut at the line's ink on every side, as a scanner's line finder
# cuts a line (a final period at the last column). With --negative the line is white on black, as
# a slide's or a heading bar's line is printed.
# usage: pango_line.py [--cut-at-ink | --negative] OUT.png FONT POINTS DPI TEXT
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402

args = sys.argv[1:]
cut_at_ink = args[:1] == ["--cut-at-ink"]
negative = args[:1] == ["--negative"]
if cut_at_ink or negative:
    args = args[1:]
out, font, points, dpi, text = args[:5]
points, dpi = float(points), int(dpi)
margin = int(0.4 * dpi)

probe = cairo.Context(cairo.ImageSurface(cairo.FORMAT_A8, 1, 1))


def layout_on(cr):
    layout = PangoCairo.create_layout(cr)
    PangoCairo.context_set_resolution(layout.get_context(), dpi)
    layout.context_changed()
    layout.set_font_description(Pango.FontDescription(f"{font} {points}"))
    layout.set_text(text, -1)
    return layout


width, height = layout_on(probe).get_pixel_size()
surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width + 2 * margin, height + 2 * margin)
cr = cairo.Context(surface)
cr.set_source_rgb(*((0, 0, 0) if negative else (1, 1, 1)))
cr.paint()
cr.set_source_rgb(*((1, 1, 1) if negative else (0, 0, 0)))
cr.move_to(margin, margin)
PangoCairo.show_layout(cr, layout_on(cr))
if cut_at_ink:
    # Cairo's RGB24 rows: four bytes a pixel; ink is where the red byte is below the middle grey.
    stride, width, rows = surface.get_stride(), surface.get_width(), surface.get_height()
    data = surface.get_data()
    ink = [(x, y) for y in range(rows) for x in range(width) if data[y * stride + 4 * x + 2] < 128]
    if ink:
        x0, x1 = min(x for x, _ in ink), max(x for x, _ in ink)
        y0, y1 = min(y for _, y in ink), max(y for _, y in ink)
        cut = cairo.ImageSurface(cairo.FORMAT_RGB24, x1 + 1 - x0, y1 + 1 - y0)
        cc = cairo.Context(cut)
        cc.set_source_surface(surface, -x0, -y0)
        cc.paint()
        surface = cut
surface.write_to_png(out)
