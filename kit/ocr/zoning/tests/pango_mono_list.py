#!/usr/bin/python3
# A page of justified text in a fixed-pitch face, set by Pango/Cairo in narrow columns: paragraphs
# and numbered list items whose words, every glyph one cell wide and the spaces stretched to the
# column's edges, line up from line to line like the columns of a table. Writes the page as a
# binary PGM (P5) and, beside it, the truth: one line per text line, "paragraph column x0 x1 y0 y1"
# of the line's box around its centre, in reading order. With "table", the page is instead a table
# without rules in the same face (words and figures in columns three cells apart), and the truth is
# one line "table ROWS COLUMNS x0 x1 y0 y1".
# usage: pango_mono_list.py OUT.pgm FONT POINTS DPI COLUMNS [table]
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402

out, font, points, dpi, columns = sys.argv[1:6]
points, dpi, columns = float(points), int(dpi), int(columns)
table = sys.argv[6:7] == ["table"]

# Prose Debian ships on every system, cut into short paragraphs and list items.
words = open("/usr/share/common-licenses/GPL-3", encoding="utf-8").read().split()[800:]
width, height = int(5.83 * dpi), int(8.27 * dpi)
margin, gutter = 0.6 * dpi, 0.3 * dpi
column_width = (width - 2 * margin - (columns - 1) * gutter) / columns

surface = cairo.ImageSurface(cairo.FORMAT_A8, width, height)
cr = cairo.Context(surface)
options = cairo.FontOptions()
options.set_antialias(cairo.ANTIALIAS_GRAY)
options.set_hint_style(cairo.HINT_STYLE_NONE)


def layout_of(text, indent, justify=True):
    layout = PangoCairo.create_layout(cr)
    PangoCairo.context_set_resolution(layout.get_context(), dpi)
    PangoCairo.context_set_font_options(layout.get_context(), options)
    layout.context_changed()
    layout.set_font_description(Pango.FontDescription(f"{font} {points}"))
    layout.set_width(int((column_width - indent) * Pango.SCALE))
    layout.set_wrap(Pango.WrapMode.WORD)
    layout.set_justify(justify)
    layout.set_text(text, -1)
    return layout


# Paragraphs of 14 to 30 words, every other group of three a numbered list.
paragraphs, used = [], 0
for k in range(40):
    n = 14 + (k * 7) % 17
    text = " ".join(words[used:used + n])
    used += n
    if (k // 3) % 2 == 1:
        text = "%d. %s" % (k % 3 + 1, text)
    paragraphs.append(text)

line_height = points * dpi / 72.0 * 1.2
truth = []


def draw_table():
    # Left-aligned words, right-aligned figures; a column is as wide as its longest entry.
    rows = []
    for r in range(10):
        w = [x.strip(".,;:()\"") for x in words[r * 7:r * 7 + 7]]
        rows.append([w[0][:10] or "item", w[1][:8] or "part", str((r * 7919) % 100000), "%d.%02d" % (r * 37 % 100, r * 13 % 100)])
    cell = layout_of("M", 0, False).get_pixel_extents()[1].width
    widths = [max(len(row[c]) for row in rows) * cell for c in range(4)]
    x0, y0 = margin, margin
    lefts = [x0]
    for c in range(3):
        lefts.append(lefts[-1] + widths[c] + 3 * cell)
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            layout = layout_of(value, 0, False)
            shift = 0 if c < 2 else widths[c] - len(value) * cell
            cr.move_to(lefts[c] + shift, y0 + r * line_height * 1.5)
            PangoCairo.show_layout(cr, layout)
    x1, y1 = lefts[3] + widths[3], y0 + (len(rows) - 1) * line_height * 1.5 + line_height
    truth.append(f"table {len(rows)} 4 {int(x0)} {int(x1)} {int(y0)} {int(y1)}")
    return True


column, y = 0, margin
full = draw_table() if table else False
column, y = 0, margin
full = False
for p, text in enumerate([] if table else paragraphs):
    indent = 0.25 * dpi if text[0].isdigit() else 0
    layout = layout_of(text, indent)
    it = layout.get_iter()
    while True:
        ink, logical = it.get_line_extents()
        if y + logical.height / Pango.SCALE > height - margin:
            column += 1
            y = margin
            if column >= columns:
                full = True
                break
        left = margin + column * (column_width + gutter) + indent
        cr.move_to(left + logical.x / Pango.SCALE, y + (it.get_baseline() - logical.y) / Pango.SCALE)
        PangoCairo.show_layout_line(cr, it.get_line_readonly())
        if ink.width > 0:
            x0 = left + ink.x / Pango.SCALE
            x1 = x0 + ink.width / Pango.SCALE
            y0 = y + (ink.y - logical.y) / Pango.SCALE
            y1 = y0 + ink.height / Pango.SCALE
            cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 4, (y1 - y0) / 4
            truth.append(f"{p} {column} {int(cx - hw)} {int(cx + hw)} {int(cy - hh)} {int(cy + hh)}")
        y += logical.height / Pango.SCALE
        if not it.next_line():
            break
    if full:
        break
    y += line_height * 0.6

surface.flush()
stride = surface.get_stride()
data = bytes(surface.get_data())
with open(out, "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (width, height))
    for row in range(height):
        f.write(data[row * stride:row * stride + width].translate(bytes(255 - v for v in range(256))))
with open(out + ".truth", "w", encoding="utf-8") as f:
    f.write("\n".join(truth) + "\n")
