#!/usr/bin/python3
"""qune-ocr --engine rnn --layout line hands the network the line the training tool prepares:
on every case, the normalized line the engine dumps equals, pixel for pixel, the one rnnfeatures
writes for the same picture (so the features, made from it by the same extractor, are equal).
The line road first cuts a picture as the page road cuts a one-line picture (its band of ink,
the ink box grown by half its height on every side, the picture's paper past its edges, the next
line's tips at its foot painted paper): both read the picture so cut, which the line road's own
cut leaves as it is.

rnnfeatures --line-road grown cuts a picture by the line road's own code: on the fixed lines as
given it writes the normalized line of the picture cut as the line road cuts it (which the engine
reads, above); on loose cuts that carry the tops of the line below it writes the clean line's
(the plain tool keeps the neighbour's ink), and on a cut carrying half the next line too, which
the road's cut alone (--line-road-cut-only) takes for no line, its first step leaving the
neighbours' large pieces out; "whole" is the other view; a blank picture gives none.

Cases: the fixed lines of LINES_DIR (clean, degraded and camera-like looks), and pictures made
here from one of them: light falling off across the line (Otsu's level of the whole picture
makes more of the dark end ink than the training tool's threshold), the same in colour, and a
bilevel picture. A faint line on grey paper, with no pixel as dark as the threshold: the
training tool finds its ink on the grey, the engine reads it (by Otsu's level) as the line it
was made from.

usage: check_line_road.py QUNE_OCR RNNFEATURES RESOURCES LINES_DIR WORKDIR
RESOURCES is the engine resources folder whose rnn/ holds lgc.rnn. Exit 0 on success, 1 on a
failure, 77 when numpy or PIL is missing.
"""
import os
import shutil
import subprocess
import sys

try:
    import numpy
    from PIL import Image
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

QUNE_OCR, RNNFEATURES, RESOURCES, LINES, WORK = sys.argv[1:6]
LANGUAGE = {"test-00005": "por", "test-00008": "ell", "test-00009": "rus", "test-00013": "spa",
            "test-00019": "rus", "test-00021": "fra", "test-00026": "nld", "test-00029": "rus"}
from checks import check, exit_status  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from dump_resources import dumping_resources  # noqa: E402


INK = 128  # the models' ink level


def kit_grey(picture):
    """The grey the engine reads a picture as: the mean of the channels of a colour one."""
    image = Image.open(picture)
    if image.mode in ("RGB", "RGBA"):
        rgb = numpy.asarray(image.convert("RGB"), numpy.int32)
        return (rgb.sum(axis=2) // 3).astype(numpy.uint8)
    return numpy.asarray(image.convert("L"), numpy.uint8)


def tone_measure(grey):
    """The grey the line road measures a picture on: the picture itself where the models' ink
    level lies well between its ink and its paper all along it, else the grey shifted so that
    the level is its own cut (the paper's tone per stretch of three picture heights, ink what lies
    deeper below it than half the depth of the darkest hundredth)."""
    h, w = grey.shape
    g = grey.astype(numpy.int64)
    span = max(8, 3 * h)
    stretches = (w + span - 1) // span
    paper = []
    for i in range(stretches):
        values = numpy.sort(g[:, i * span:min(w, i * span + span)].ravel())
        paper.append(int(values[max(1, len(values) * 80 // 100) - 1]))
    at = (numpy.arange(w) + 0.5) / span - 0.5
    i = numpy.clip(numpy.floor(at).astype(numpy.int64), 0, stretches - 1)
    j = numpy.minimum(stretches - 1, i + 1)
    t = numpy.clip(at - i, 0.0, 1.0)
    p = numpy.asarray(paper, numpy.float64)
    # Rounded half away from zero, as the engine's lround.
    column = numpy.floor(p[i] * (1 - t) + p[j] * t + 0.5).astype(numpy.int64)
    depths = numpy.sort(numpy.maximum(0, column[None, :] - g).ravel())[::-1]
    depth = int(depths[max(1, h * w * 10 // 1000) - 1])
    if depth < 32:
        return grey
    margin = depth // 8
    if all(q - depth + margin <= INK <= q - margin for q in paper):
        return grey
    cut = column - depth // 2
    return numpy.clip(INK + g - cut[None, :], 0, 255).astype(numpy.uint8)


def line_band(grey):
    """The rows [first, last] of the picture's one band of ink (rows with a tenth of the inkiest
    row's ink, runs an eighth of the tallest apart joined), None unless there is one."""
    counts = (grey <= INK).sum(axis=1)
    most = int(counts.max())
    if most == 0:
        return None
    runs = []
    for y, c in enumerate(counts):
        if 10 * int(c) >= most:
            if runs and runs[-1][1] == y - 1:
                runs[-1][1] = y
            else:
                runs.append([y, y])
    tallest = max(b - a + 1 for a, b in runs)
    merged = []
    for r in runs:
        if merged and 8 * (r[0] - merged[-1][1] - 1) <= tallest:
            merged[-1][1] = r[1]
        else:
            merged.append(list(r))
    band = max(merged, key=lambda r: r[1] - r[0] + 1)
    rows = band[1] - band[0] + 1
    return band if sum(2 * (b - a + 1) >= rows for a, b in merged) == 1 else None


def foot_tips(grey, band):
    """The ink joined to the bottom row, wholly below the band and a quarter of it tall at most."""
    h, w = grey.shape
    ink = grey <= INK
    seen = numpy.zeros_like(ink)
    tips = numpy.zeros_like(ink)
    rows = band[1] - band[0] + 1
    for sx in range(w):
        if not ink[h - 1, sx] or seen[h - 1, sx]:
            continue
        todo, blot, seen[h - 1, sx] = [(sx, h - 1)], [], True
        while todo:
            x, y = todo.pop()
            blot.append((x, y))
            for ny in range(max(0, y - 1), min(h, y + 2)):
                for nx in range(max(0, x - 1), min(w, x + 2)):
                    if ink[ny, nx] and not seen[ny, nx]:
                        seen[ny, nx] = True
                        todo.append((nx, ny))
        top = min(y for _, y in blot)
        if top > band[1] and 4 * (h - top) <= rows:
            for x, y in blot:
                tips[y, x] = True
    return tips


def cut_as_line_road(picture, out):
    """The picture cut as the line road cuts it, written to `out` in the picture's own mode
    (colour, grey or bilevel); False when it is not one line."""
    image = Image.open(picture)
    picture_grey = kit_grey(picture)
    grey = tone_measure(picture_grey)
    band = line_band(grey)
    if band is None:
        return False
    edges = lambda a: numpy.concatenate([a[0], a[-1], a[1:-1, 0], a[1:-1, -1]])
    edge = edges(picture_grey)
    edge = numpy.sort(edge[edges(grey) > INK])
    paper = int(edge[len(edge) // 2]) if len(edge) else 255
    tips = foot_tips(grey, band)
    inked = (grey <= INK) & ~tips
    ys, xs = numpy.nonzero(inked)
    if len(xs) == 0:
        return False
    left, right, top, bottom = xs.min(), xs.max() + 1, ys.min(), ys.max() + 1
    grow = max(1, (bottom - top) // 2)
    x0, y0, x1, y1 = left - grow, top - grow, right + grow, bottom + grow
    mode = "1" if image.mode == "1" else "RGB" if image.mode in ("RGB", "RGBA") else "L"
    pixels = numpy.asarray(image.convert("L" if mode == "1" else mode), numpy.uint8).copy()
    pixels[tips] = paper
    shape = (y1 - y0, x1 - x0) + pixels.shape[2:]
    cut = numpy.full(shape, paper, numpy.uint8)
    h, w = grey.shape
    sx0, sy0, sx1, sy1 = max(0, x0), max(0, y0), min(w, x1), min(h, y1)
    cut[sy0 - y0:sy1 - y0, sx0 - x0:sx1 - x0] = pixels[sy0:sy1, sx0:sx1]
    result = Image.fromarray(cut, "L" if mode == "1" else mode)
    (result.convert("1") if mode == "1" else result).save(out)
    return True


def made_pictures(base):
    """Pictures made from one fixed line: (name, path, language)."""
    grey = numpy.asarray(Image.open(base).convert("L"), numpy.float32) / 255.0
    h, w = grey.shape
    out = []

    def save(name, array, mode="L"):
        path = os.path.join(WORK, name + ".png")
        Image.fromarray(numpy.clip(array * 255.0 + 0.5, 0, 255).astype(numpy.uint8), mode).save(path)
        out.append((name, path, "eng"))

    ramp = numpy.linspace(1.0, 0.65, w, dtype=numpy.float32)[None, :]
    save("dark-end", grey * ramp)
    tint = numpy.stack([grey * ramp, grey * ramp * 0.9, grey * ramp * 0.7], axis=-1)
    save("dark-end-colour", tint, "RGB")
    bilevel = os.path.join(WORK, "bilevel.png")
    Image.fromarray(grey > 0.5).convert("1").save(bilevel)
    out.append(("bilevel", bilevel, "eng"))
    return out


def loose_cuts(base):
    """The line of `base` over the tops of a line below (another fixed line's upper part, a quarter,
    a third or a half of it), as a loose box cut carries them: (name, path)."""
    line = numpy.asarray(Image.open(base).convert("L"), numpy.uint8)
    other = numpy.asarray(Image.open(os.path.join(LINES, "test-00005.png")).convert("L"), numpy.uint8)
    out = []
    for name, below in (("loose-quarter", 4), ("loose-third", 3), ("loose-half", 2)):
        parts = [line, other[:other.shape[0] // below, :]]
        width = max(p.shape[1] for p in parts)
        stacked = numpy.concatenate([numpy.pad(p, ((0, 0), (0, width - p.shape[1])), constant_values=255)
                                     for p in parts], axis=0)
        path = os.path.join(WORK, name + ".png")
        Image.fromarray(stacked, "L").save(path)
        out.append((name, path))
    return out


def normalized(args, picture, name):
    """The normalized line rnnfeatures writes with `args`, None when it writes none."""
    out_dir = os.path.join(WORK, "tool")
    os.makedirs(out_dir, exist_ok=True)
    f = subprocess.run([RNNFEATURES] + args + ["--normalized", out_dir, picture, os.path.join(out_dir, name + ".npy")],
                       capture_output=True)
    png = os.path.join(out_dir, name + ".png")
    ok = f.returncode == 0 and os.path.exists(png)
    return numpy.asarray(Image.open(png).convert("L"), numpy.int32) if ok else None


def same(a, b):
    return a is not None and b is not None and a.shape == b.shape and int(numpy.abs(a - b).max()) == 0


# A line whose neighbour's ink was made paper keeps at most the fragments' faint rims: a pixel in
# this many differs from the clean line's by more than a quarter of the grey scale.
RIM_PIXELS = 200


def near(a, b):
    return a is not None and b is not None and a.shape == b.shape and \
        RIM_PIXELS * int((numpy.abs(a - b) > 64).sum()) <= a.size


# The neighbours' pieces made paper before the cut leave its band a row or two taller or shorter
# (their rims' grey): the normalized line is then the clean line's within a hundredth of its length.
def as_long(a, b):
    return a is not None and b is not None and 100 * abs(a.shape[1] - b.shape[1]) <= b.shape[1]


def road_cuts(fixed):
    """rnnfeatures --line-road cuts pictures as the line road does (the engine reads the cut
    pictures as the plain tool does, above)."""
    for name, picture in fixed:
        cut = os.path.join(WORK, name + ".once.png")
        if not cut_as_line_road(picture, cut):
            continue
        road = normalized(["--line-road", "grown"], picture, name + "-road")
        check(same(road, normalized([], cut, name + "-cut")),
              "%s: rnnfeatures --line-road grown writes the line road's first view" % name)
    base = os.path.join(LINES, "test-00000.png")
    clean = normalized(["--line-road", "grown"], base, "clean-road")
    for name, picture in loose_cuts(base):
        road = normalized(["--line-road", "grown"], picture, name + "-road")
        plain = normalized([], picture, name + "-plain")
        check(as_long(road, clean) and plain is not None and not as_long(plain, clean),
              "%s: the tops of the line below are left out, as the road leaves them (the plain tool's line is "
              "shrunk by them)" % name)
    # The road's first step, the neighbours' large pieces left out, comes before its cut: half of
    # the next line's height is a band of its own to the cut alone, which takes the picture for no line.
    half = os.path.join(WORK, "loose-half.png")
    check(normalized(["--line-road", "grown", "--line-road-cut-only"], half, "loose-half-cut") is None,
          "loose-half: the road's cut alone takes it for no line (the pieces' step comes first)")
    for name, picture in loose_cuts(base)[:2]:
        cut_only = normalized(["--line-road", "grown", "--line-road-cut-only"], picture, name + "-cut")
        check(near(cut_only, clean), "%s: the road's cut alone leaves out the small tops too" % name)
    whole = normalized(["--line-road", "whole"], os.path.join(WORK, "loose-third.png"), "loose-third-whole")
    road = normalized(["--line-road", "grown"], os.path.join(WORK, "loose-third.png"), "loose-third-road")
    check(whole is not None and road is not None and not same(whole, road),
          "loose-third: --line-road whole (the picture's own margins) is another view than grown")
    blank = os.path.join(WORK, "blank.png")
    Image.fromarray(numpy.full((40, 300), 250, numpy.uint8), "L").save(blank)
    check(normalized(["--line-road", "grown"], blank, "blank") is None,
          "a picture without a line: rnnfeatures --line-road writes nothing")


def read(picture, language, res):
    r = subprocess.run([QUNE_OCR, "--engine", "rnn", "--layout", "line", "--lang", language, "--resources", res,
                        picture], capture_output=True)
    return r.returncode, r.stdout.decode("utf-8", "replace").strip(), r.stderr.decode("utf-8", "replace").strip()


def faint_line(res, kit):
    base = os.path.join(LINES, "test-00000.png")
    grey = numpy.asarray(Image.open(base).convert("L"), numpy.float32) / 255.0
    faint = os.path.join(WORK, "faint-on-grey.png")
    Image.fromarray(numpy.clip((0.55 + 0.3 * grey) * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L").save(faint)
    f = subprocess.run([RNNFEATURES, faint, os.path.join(kit, "faint.npy")], capture_output=True)
    check(f.returncode == 0, "faint-on-grey: the training tool finds its ink on the grey (exit %d)" % f.returncode)
    code, text, err = read(faint, "eng", res)
    _, original, _ = read(base, "eng", res)
    check(code == 0 and text == original and text != "",
          "faint-on-grey: the engine reads %r (exit %d %s), the line it was made from %r" % (text, code, err, original))


def main():
    os.makedirs(WORK, exist_ok=True)
    dump = os.path.join(WORK, "dump")
    res = dumping_resources(RESOURCES, os.path.join(WORK, "resources"), dump)
    fixed = sorted(f[:-4] for f in os.listdir(LINES) if f.endswith(".png"))
    cases = [(n, os.path.join(LINES, n + ".png"), LANGUAGE.get(n, "eng")) for n in fixed]
    cases += made_pictures(os.path.join(LINES, "test-00000.png"))
    kit = os.path.join(WORK, "kit")
    os.makedirs(kit, exist_ok=True)
    for name, picture, language in cases:
        cut = os.path.join(WORK, name + ".cut.png")
        if not cut_as_line_road(picture, cut):
            check(False, "%s: the picture is one line" % name)
            continue
        # Where the tones put the ink level wrong the engine measures the picture in stretches of
        # its own width, so a cut may be cut again: cut until the cut is the engine's own.
        for _ in range(3):
            again = os.path.join(WORK, name + ".again.png")
            if not cut_as_line_road(cut, again) or Image.open(again).size == Image.open(cut).size:
                break
            os.replace(again, cut)
        picture = cut
        shutil.rmtree(dump, ignore_errors=True)
        code, _, err = read(picture, language, res)
        engine_png = os.path.join(dump, "normalized_line.0.png")
        f = subprocess.run([RNNFEATURES, "--normalized", kit, picture, os.path.join(kit, name + ".npy")],
                           capture_output=True)
        kit_png = os.path.join(kit, name + ".png")
        if code != 0 or f.returncode != 0 or not os.path.exists(engine_png) or not os.path.exists(kit_png):
            check(False, "%s: qune-ocr exit %d, rnnfeatures exit %d (%s %s)" % (
                name, code, f.returncode, err, f.stderr.decode(errors="replace").strip()))
            continue
        a = numpy.asarray(Image.open(engine_png).convert("L"), numpy.int32)
        b = numpy.asarray(Image.open(kit_png).convert("L"), numpy.int32)
        same = a.shape == b.shape and int(numpy.abs(a - b).max()) == 0
        detail = "%d columns" % a.shape[1] if a.shape == b.shape else "engine %s, rnnfeatures %s" % (a.shape, b.shape)
        if a.shape == b.shape and not same:
            detail += ", %d pixels differ" % int((a != b).sum())
        check(same, "%s: the engine's normalized line is the training tool's (%s)" % (name, detail))
    faint_line(res, kit)
    road_cuts([(n, os.path.join(LINES, n + ".png")) for n in fixed])
    # Light falling off along the line (the paper under the model's ink level at the colour
    # line's end): the line reads as the line it was made from.
    _, original, _ = read(os.path.join(LINES, "test-00000.png"), "eng", res)
    for name, picture, language in made_pictures(os.path.join(LINES, "test-00000.png")):
        if name.startswith("dark-end"):
            code, text, err = read(picture, language, res)
            check(code == 0 and text == original,
                  "%s: the engine reads %r (exit %d %s), the line it was made from %r" % (name, text, code, err, original))
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
