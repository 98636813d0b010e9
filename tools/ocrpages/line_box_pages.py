#!/usr/bin/python3
"""Draws A4 pages at 300 dpi with Pango and Cairo (a renderer the kit does not use) and writes
beside each picture the boxes of its lines and words as Pango laid them out: one column, two
columns, a slightly turned page, mixed sizes, French, Vietnamese and Thai with their marks above
and below the letters. The prose is the message catalogs that Debian ships.

usage: line_box_pages.py OUTPUT_DIR

Writes NAME.png (8-bit grey), NAME.lines.tsv and NAME.words.tsv (left, top, right, bottom in
pixels, right and bottom one past the last ink pixel) and pages.tsv (one page name a line).
The same command writes the same files.
"""
import gettext
import math
import os
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402
from PIL import Image  # noqa: E402

DPI = 300
WIDTH, HEIGHT = 2480, 3508  # A4
MARGIN = 180
GUTTER = 90
CATALOGS = ["coreutils", "tar", "grep", "sed", "findutils", "diffutils", "dpkg", "apt", "bash", "gnupg2", "man-db",
            "debconf", "adduser", "bison", "gettext-runtime", "glib20", "gtk30"]
BANNED = set("%\t`$<>{}|\\=_[]*#@^~\"'/&")


def prose(locale, seed, count):
    """Sentences of the locale's catalogs: translated messages of some length, in a fixed order."""
    out = []
    for domain in CATALOGS:
        path = f"/usr/share/locale/{locale}/LC_MESSAGES/{domain}.mo"
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)
        for key, value in sorted(catalog._catalog.items(), key=lambda kv: str(kv[0])):
            if not isinstance(value, str) or not key:
                continue
            text = " ".join(value.split())
            if len(text) < 40 or any(c in BANNED for c in text):
                continue
            out.append(text)
    if not out:
        raise SystemExit(f"no catalog text for {locale}")
    start = (seed * 7919) % len(out)
    picked = [out[(start + i * 37) % len(out)] for i in range(count)]
    return picked


def layout_for(ctx, font, text, width_px):
    layout = PangoCairo.create_layout(ctx)
    layout.set_font_description(Pango.FontDescription.from_string(font))
    layout.set_width(int(width_px * Pango.SCALE))
    layout.set_wrap(Pango.WrapMode.WORD)
    layout.set_spacing(int(4 * Pango.SCALE))
    layout.set_text(text, -1)
    return layout


def boxes_of(layout, text, x0, y0, transform):
    """Line ink boxes and word boxes (x from the glyph positions, y from the line's ink)."""
    lines, words = [], []
    raw = text.encode("utf-8")
    it = layout.get_iter()
    while True:
        ink, _ = it.get_line_extents()
        line = it.get_line_readonly()
        if ink.width > 0 and ink.height > 0:
            top = y0 + ink.y / Pango.SCALE
            bottom = top + ink.height / Pango.SCALE
            left = x0 + ink.x / Pango.SCALE
            right = left + ink.width / Pango.SCALE
            lines.append(transform(left, top, right, bottom))
            start, length = line.start_index, line.length
            segment = raw[start:start + length].decode("utf-8", "replace")
            offset = start
            for word in segment.split(" "):
                size = len(word.encode("utf-8"))
                if word.strip():
                    first = layout.index_to_pos(offset)
                    last = layout.index_to_pos(offset + size - len(word[-1].encode("utf-8")))
                    wl = x0 + min(first.x, last.x + last.width) / Pango.SCALE
                    wr = x0 + max(first.x + first.width, last.x + last.width) / Pango.SCALE
                    words.append(transform(max(wl, left), top, min(wr, right), bottom))
                offset += size + 1
        if not it.next_line():
            break
    return lines, words


def render(name, blocks, angle_degrees=0.0):
    """blocks: (font, text, x, y, width); returns the picture and the truth."""
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, WIDTH, HEIGHT)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    a = math.radians(angle_degrees)
    cx, cy = WIDTH / 2, HEIGHT / 2

    def turn(px, py):
        dx, dy = px - cx, py - cy
        return cx + dx * math.cos(a) - dy * math.sin(a), cy + dx * math.sin(a) + dy * math.cos(a)

    def transform(left, top, right, bottom):
        corners = [turn(left, top), turn(right, top), turn(left, bottom), turn(right, bottom)]
        xs, ys = [c[0] for c in corners], [c[1] for c in corners]
        return (math.floor(min(xs)), math.floor(min(ys)), math.ceil(max(xs)), math.ceil(max(ys)))

    ctx.translate(cx, cy)
    ctx.rotate(a)
    ctx.translate(-cx, -cy)
    ctx.set_source_rgb(0, 0, 0)
    all_lines, all_words = [], []
    for font, text, x, y, width in blocks:
        layout = layout_for(ctx, font, text, width)
        ctx.move_to(x, y)
        PangoCairo.show_layout(ctx, layout)
        lines, words = boxes_of(layout, text, x, y, transform)
        all_lines += lines
        all_words += words
    surface.flush()
    data = numpy.ndarray((HEIGHT, surface.get_stride() // 4, 4), numpy.uint8, surface.get_data())
    grey = data[:, :WIDTH, 1].copy()
    return Image.fromarray(grey, "L"), all_lines, all_words


def fill_column(font, sentences, x, y, width, bottom, ctx_probe):
    """As many sentences as fit between y and bottom, in paragraphs of three."""
    text = ""
    for i, s in enumerate(sentences):
        candidate = text + ("\n" if i and i % 3 == 0 else (" " if text else "")) + s
        if layout_for(ctx_probe, font, candidate, width).get_pixel_size()[1] > bottom - y:
            break
        text = candidate
    return (font, text, x, y, width)


def pages():
    probe = cairo.Context(cairo.ImageSurface(cairo.FORMAT_RGB24, 8, 8))
    body = WIDTH - 2 * MARGIN
    column = (body - GUTTER) // 2
    bottom = HEIGHT - MARGIN
    eng = prose("en_GB", 1, 300)
    out = {
        "one_column": ([fill_column("Liberation Serif 11", eng, MARGIN, MARGIN, body, bottom, probe)], 0.0),
        "two_columns": ([fill_column("DejaVu Sans 9", eng, MARGIN, MARGIN, column, bottom, probe),
                         fill_column("DejaVu Sans 9", eng[60:], MARGIN + column + GUTTER, MARGIN, column, bottom,
                                     probe)], 0.0),
        "turned": ([fill_column("Liberation Sans 11", eng[20:], MARGIN, MARGIN, body, bottom, probe)], 0.4),
        "mixed_sizes": ([("Noto Serif Bold 22", " ".join(eng[5:7]), MARGIN, MARGIN, body),
                         fill_column("Noto Serif 11", eng[40:], MARGIN, MARGIN + 360, body, bottom - 500, probe),
                         fill_column("Noto Sans 7", eng[90:], MARGIN, bottom - 420, body, bottom, probe)], 0.0),
        "french": ([fill_column("Noto Serif 12", prose("fr", 2, 300), MARGIN, MARGIN, body, bottom, probe)], 0.0),
        "vietnamese": ([fill_column("Noto Serif 12", prose("vi", 3, 300), MARGIN, MARGIN, body, bottom, probe)],
                       0.0),
        "thai": ([fill_column("Noto Sans Thai 14", prose("th", 4, 300), MARGIN, MARGIN, body, bottom, probe)], 0.0),
    }
    return out


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        raise SystemExit(0 if sys.argv[1:] in (["-h"], ["--help"]) else 2)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    names = []
    for name, (blocks, angle) in pages().items():
        picture, lines, words = render(name, blocks, angle)
        picture.save(os.path.join(folder, name + ".png"), dpi=(DPI, DPI))
        for suffix, boxes in (("lines", lines), ("words", words)):
            with open(os.path.join(folder, f"{name}.{suffix}.tsv"), "w") as f:
                for b in boxes:
                    f.write("\t".join(str(int(v)) for v in b) + "\n")
        names.append(name)
    with open(os.path.join(folder, "pages.tsv"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
