"""Pango/Cairo drawing of text lines and pages for the script-and-orientation engine."""
import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy as np  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402


def _layout(ctx, face, px, text, width_px=None):
    layout = PangoCairo.create_layout(ctx)
    desc = Pango.FontDescription.from_string(face)
    desc.set_absolute_size(px * Pango.SCALE)
    layout.set_font_description(desc)
    if width_px:
        layout.set_width(int(width_px * Pango.SCALE))
        layout.set_wrap(Pango.WrapMode.WORD_CHAR)
    layout.set_text(text, -1)
    return layout


def draw(face, px, text, margin=8, width_px=None, line_spacing=None):
    """Grey picture (uint8, white paper) of the text; one line unless width_px wraps it."""
    probe = cairo.ImageSurface(cairo.FORMAT_A8, 8, 8)
    layout = _layout(cairo.Context(probe), face, px, text, width_px)
    if line_spacing:
        layout.set_spacing(int(line_spacing * Pango.SCALE))
    _, logical = layout.get_pixel_extents()
    w = max(1, logical.width) + 2 * margin
    h = max(1, logical.height) + 2 * margin
    if width_px:
        w = int(width_px) + 2 * margin
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    opts = cairo.FontOptions()
    opts.set_antialias(cairo.ANTIALIAS_GRAY)
    opts.set_hint_style(cairo.HINT_STYLE_NONE)
    PangoCairo.context_set_font_options(layout.get_context(), opts)
    layout.context_changed()
    ctx.set_source_rgb(0, 0, 0)
    ctx.move_to(margin - logical.x, margin - logical.y)
    PangoCairo.show_layout(ctx, layout)
    surface.flush()
    data = np.ndarray((h, surface.get_stride() // 4, 4), np.uint8, surface.get_data())[:, :w, 0]
    return data.copy()


def turn(grey, degrees_ccw):
    """The picture turned counter-clockwise by 0, 90, 180 or 270 degrees."""
    return np.ascontiguousarray(np.rot90(grey, k=(degrees_ccw // 90) % 4))


def roughen(rng, grey, amount):
    """Paper noise and a little contrast change, so that thresholding breaks some strokes."""
    g = grey.astype(np.float32)
    if amount > 0:
        g = g * rng.uniform(0.85, 1.0) + rng.uniform(0, 25)
        g += rng.normal(0, amount, g.shape)
    return np.clip(g, 0, 255).astype(np.uint8)


def sideways(face, px, text, degrees_ccw, margin=8, gap_ratio=0.08):
    """A horizontal row of the text's characters, each turned by 90 or 270 degrees
    counter-clockwise: what a column of a page's characters looks like once the column is
    turned to horizontal (the characters of a CJK page read across its lines, or a page turned a
    quarter turn read along the wrong axis, or the columns of a table of figures read as lines:
    there the characters stand a line's spacing apart, gap_ratio of the size or more)."""
    glyphs = []
    for c in text:
        if c == " ":
            glyphs.append(np.full((max(1, int(px)), max(1, int(px * 0.3))), 255, np.uint8))
            continue
        g = draw(face, px, c, margin=0)
        glyphs.append(turn(g, degrees_ccw))
    h = max(g.shape[0] for g in glyphs)
    gap = max(1, int(px * gap_ratio))
    cols = []
    for g in glyphs:
        top = (h - g.shape[0]) // 2
        tile = np.full((h, g.shape[1] + gap), 255, np.uint8)
        tile[top:top + g.shape[0], :g.shape[1]] = g
        cols.append(tile)
    row = np.concatenate(cols, axis=1)
    out = np.full((h + 2 * margin, row.shape[1] + 2 * margin), 255, np.uint8)
    out[margin:margin + h, margin:margin + row.shape[1]] = row
    return out


def degrade(rng, grey):
    """One of the ways a scan or a photo spoils a line: blur, a low resolution brought back
    up, a small skew, or nothing."""
    from PIL import Image, ImageFilter
    kind = rng.choice(["none", "none", "blur", "low", "skew"])
    img = Image.fromarray(grey)
    if kind == "blur":
        img = img.filter(ImageFilter.GaussianBlur(float(rng.uniform(0.5, 1.4))))
    elif kind == "low":
        f = float(rng.uniform(0.4, 0.7))
        small = img.resize((max(1, int(img.width * f)), max(1, int(img.height * f))), Image.BILINEAR)
        img = small.resize(img.size, Image.BILINEAR)
    elif kind == "skew":
        img = img.rotate(float(rng.uniform(-2.5, 2.5)), resample=Image.BILINEAR, expand=True, fillcolor=255)
    return np.asarray(img, np.uint8).copy()


# A page as a document camera captures it: its letters at 50 to 120 pixels an inch in the frame
# (a whole A4 page at 720p is some 57, a part of it or 1080p more), the lens's slight blur, the
# capture straightened at about twice the frame's span (bicubic), then kept as JPEG.
CAMERA_PPI = (50.0, 120.0)
CAMERA_BLUR = (0.35, 0.7)
CAMERA_STRAIGHTENED = (1.6, 2.4)
CAMERA_JPEG = (70, 95)
PAGE_DPI = 300.0


def camera(rng, grey):
    """The picture (drawn at a page's 300 dpi) as a document camera's straightened capture shows it."""
    import io
    from PIL import Image, ImageFilter
    img = Image.fromarray(grey)
    seen = float(rng.uniform(*CAMERA_PPI)) / PAGE_DPI
    small = img.resize((max(1, round(img.width * seen)), max(1, round(img.height * seen))), Image.Resampling.BOX)
    small = small.filter(ImageFilter.GaussianBlur(float(rng.uniform(*CAMERA_BLUR))))
    up = float(rng.uniform(*CAMERA_STRAIGHTENED))
    straightened = small.resize((max(1, round(small.width * up)), max(1, round(small.height * up))),
                                Image.Resampling.BICUBIC)
    buf = io.BytesIO()
    straightened.save(buf, "JPEG", quality=int(rng.integers(CAMERA_JPEG[0], CAMERA_JPEG[1] + 1)))
    buf.seek(0)
    return np.asarray(Image.open(buf).convert("L"), np.uint8).copy()
