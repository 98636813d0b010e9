#!/usr/bin/python3
# A page of prose in columns set by Pango/Cairo (not the kit's renderer) and turned by a small
# angle, as a sheet lies on a scanner. Writes the page as a binary PGM (P5) and, beside it, the
# truth: one line per text line, "column x0 x1 y0 y1" of the line's box around its centre on the
# turned page, in reading order.
# usage: pango_columns.py OUT.pgm ANGLE_DEGREES FONT POINTS DPI COLUMNS GUTTER_INCHES
import math
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402

out, angle, font, points, dpi, columns, gutter = sys.argv[1:8]
angle, points, dpi, columns, gutter = float(angle), float(points), int(dpi), int(columns), float(gutter)

# Prose Debian ships on every system, cut into one passage a column.
words = open("/usr/share/common-licenses/GPL-3", encoding="utf-8").read().split()[300:]
width, height = int(8.27 * dpi), int(11.69 * dpi)
margin = 0.8 * dpi
column_width = (width - 2 * margin - (columns - 1) * gutter * dpi) / columns

surface = cairo.ImageSurface(cairo.FORMAT_A8, width, height)
cr = cairo.Context(surface)
turn = cairo.Matrix()
turn.translate(width / 2, height / 2)
turn.rotate(math.radians(angle))
turn.translate(-width / 2, -height / 2)
cr.set_matrix(turn)
options = cairo.FontOptions()
options.set_antialias(cairo.ANTIALIAS_GRAY)
options.set_hint_style(cairo.HINT_STYLE_NONE)

truth = []
used = 0
for c in range(columns):
    layout = PangoCairo.create_layout(cr)
    PangoCairo.context_set_resolution(layout.get_context(), dpi)
    PangoCairo.context_set_font_options(layout.get_context(), options)
    layout.context_changed()
    layout.set_font_description(Pango.FontDescription(f"{font} {points}"))
    layout.set_width(int(column_width * Pango.SCALE))
    layout.set_wrap(Pango.WrapMode.WORD)
    passage = " ".join(words[used:used + 900])
    layout.set_text(passage, -1)
    left, top = margin + c * (column_width + gutter * dpi), margin
    it = layout.get_iter()
    last = 0
    while True:
        line = it.get_line_readonly()
        ink, logical = it.get_line_extents()
        if (logical.y + logical.height) / Pango.SCALE + top > height - margin:
            break
        cr.move_to(left + logical.x / Pango.SCALE, top + it.get_baseline() / Pango.SCALE)
        PangoCairo.show_layout_line(cr, line)
        last = line.start_index + line.length
        if ink.width > 0:
            x0 = left + ink.x / Pango.SCALE
            x1 = x0 + ink.width / Pango.SCALE
            y0 = top + ink.y / Pango.SCALE
            y1 = y0 + ink.height / Pango.SCALE
            cx, cy = turn.transform_point((x0 + x1) / 2, (y0 + y1) / 2)
            hw, hh = (x1 - x0) / 4, (y1 - y0) / 4
            truth.append(f"{c} {int(cx - hw)} {int(cx + hw)} {int(cy - hh)} {int(cy + hh)}")
        if not it.next_line():
            break
    used += len(passage.encode("utf-8")[:last].decode("utf-8").split())

surface.flush()
stride = surface.get_stride()
data = bytes(surface.get_data())
with open(out, "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (width, height))
    for y in range(height):
        f.write(data[y * stride:y * stride + width].translate(bytes(255 - v for v in range(256))))
with open(out + ".truth", "w", encoding="utf-8") as f:
    f.write("\n".join(truth) + "\n")
