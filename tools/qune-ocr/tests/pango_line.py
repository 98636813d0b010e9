#!/usr/bin/python3
# One line of text set by Pango/Cairo (another renderer than the kit's own) on white paper, as a
# grey PNG of the given resolution, for the tool's reading of marks: its truth is the text itself.
# usage: pango_line.py OUT.png FONT POINTS DPI TEXT
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402

out, font, points, dpi, text = sys.argv[1:6]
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
cr.set_source_rgb(1, 1, 1)
cr.paint()
cr.set_source_rgb(0, 0, 0)
cr.move_to(margin, margin)
PangoCairo.show_layout(cr, layout_on(cr))
surface.write_to_png(out)
