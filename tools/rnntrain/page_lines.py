#!/usr/bin/python3
"""Training lines cut from pages as the page road cuts the lines it re-reads: pages of running text
are drawn in the training faces and texts (make_lines.py's), read by qune-ocr with the re-reading's
debug output on, and every line and word group the re-reading handed the recurrent reader is taken
as the reader saw it (the normalized picture its debug output writes, exactly the network's input),
labelled with the stretch of the page's truth it covers.

The page road reads only the lines and word groups whose classic reading it doubts, cut from the
page by the classic engine's line boxes: tight at the ink rows, word groups without the rest of
their line, neighbours' pieces painted out; no line drawn by make_lines.py is cut so. A model
fine-tuned on other lines read those pictures otherwise (the page sweep read worse where the
line sets read as before); these lines show it the page road's own.

usage: page_lines.py OUT_DIR --qune-ocr QUNE_OCR --resources RESOURCES --rnnfeatures RNNFEATURES
                     [--shards A:B] [--pages N] [--procs P] [--keep-pages]

Shard k (A <= k < B) is OUT_DIR/train-k.npz, from N pages (24 by default), each drawn from the
shard and page number alone (language, faces, sizes, layout, text and look), so the same command
makes the same pages; the re-reading's cut depends on the classic engine of the build that reads
them. RESOURCES is the engine's resources folder (its model reads the pages; the cut does not
depend on it). A line's meta: its text, language, look ("page-" and the page's look), face,
points, dpi, renderer "page" and kind "pageline". --keep-pages keeps each shard's pages, truths and
debug output in OUT_DIR/pages-k for inspection.
"""
import os
# One thread of BLAS and OpenMP a process (set before numpy and torch load them): the shards are
# made in parallel processes on a shared machine.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")
import argparse  # noqa: E402
import difflib
import glob
import hashlib
import io
import json
import random
import re
import shutil
import subprocess
import sys
import tempfile
from multiprocessing import Pool

import numpy
from PIL import Image, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_lines as ml  # noqa: E402
from dump_resources import dumping_resources  # noqa: E402

from gi.repository import Pango, PangoCairo  # noqa: E402
import cairo  # noqa: E402

LANGUAGE_WEIGHTS = [("eng", 0.2), ("fra", 0.1), ("deu", 0.12), ("spa", 0.08), ("ita", 0.08), ("por", 0.07),
                    ("nld", 0.07), ("swe", 0.08), ("ell", 0.1), ("rus", 0.1)]
# The faces of a page: the training faces (the geometric ones among them), Fraktur and old books.
FACE_KINDS = [("train", 0.75), ("fraktur", 0.12), ("oldbook", 0.13)]
# Looks of a whole page, as scanners, copiers, fax machines and the renderers of documents give
# them; a page takes one, some of them with a second fault.
PAGE_LOOKS = [("clean", 0.3), ("heavy", 0.1), ("thin", 0.06), ("blurred", 0.1), ("noisy", 0.1), ("jpeg", 0.08),
              ("lowres", 0.08), ("bilevel", 0.08), ("skewed", 0.05), ("oldpaper", 0.05)]
DPIS = [150, 200, 200, 300, 300, 300, 400]
PAGE_LINES = (14, 40)   # lines of text a page holds at most, drawn
MIN_LINE_SIMILARITY = 0.55  # a classic line taken for a truth line (difflib's ratio)
MAX_LABEL_EDITS = 0.34      # of a stretch's characters: the reading it was found by, so far off at most
MAX_PICTURE_EDITS = 0.4     # a picture's best path against its element's reading: the same line read
ENDS = re.compile(r"\s+")
# Shards from FIRST_NARROW_SHARD on set a share of their pages in narrow justified columns (two or
# three), as newspapers and faxed forms are set: their lines stretch a few words, or one, across
# the column, the wide gaps the re-reading cuts word groups at.
FIRST_NARROW_SHARD = 920
NARROW_SHARE = 0.6
NARROW_COLUMN_IN = (1.3, 2.2)
NARROW_COLUMNS = (2, 3)


def page_seed(shard, number):
    return int.from_bytes(hashlib.sha1(("page/%d/%d" % (shard, number)).encode()).digest()[:8], "little")


def pick(rng, table):
    return rng.choices([k for k, _ in table], [w for _, w in table])[0]


def paragraph_text(rng, language, pool):
    """A paragraph of running text: a few training sentences, some with a number, date, price or
    address set in, punctuated as running text is."""
    sentences = []
    for _ in range(rng.randint(2, 7)):
        words = rng.choice(pool).split()
        if rng.random() < 0.3:
            words.insert(rng.randint(0, len(words)), ml.special_token(rng, language, words))
        if rng.random() < 0.4:
            words = ml.punctuate(rng, language, words)
        sentences.append(" ".join(words))
    text = ml._clean(" ".join(sentences))
    return text if ml._usable(text) else ""


def page_face(rng, language, shard):
    kind = pick(rng, FACE_KINDS)
    if kind == "fraktur" and language not in ("ell", "rus"):
        face_list = ml.faces([ml.FRAKTUR_FAMILIES[rng.randrange(len(ml.FRAKTUR_FAMILIES))]])
    elif kind == "oldbook":
        families = ml.old_book_families(language, False)
        face_list = ml.faces([families[rng.randrange(len(families))]])
    else:
        face_list = ml.train_faces(language, shard)
        if language not in ("ell", "rus") and rng.random() < ml.GEOMETRIC_SHARE / 2:
            families = ml.geometric_families(shard)
            face_list = ml.faces([families[rng.randrange(len(families))]])
    family, face, description = face_list[rng.randrange(len(face_list))]
    return kind, family, face, description


def layout_paragraph(text, description, points, dpi, width_px, justify, spacing, break_words=False):
    """The paragraph laid out by Pango within width_px: (surface, [(line text, top, bottom)], height).
    break_words: a word wider than the column is broken (no hyphen), not left to run past it."""
    fd = Pango.FontDescription.from_string(description)
    fd.set_size(int(points * Pango.SCALE))

    def made(ctx):
        layout = PangoCairo.create_layout(ctx)
        PangoCairo.context_set_resolution(layout.get_context(), dpi)
        options = cairo.FontOptions()
        options.set_antialias(cairo.ANTIALIAS_GRAY)
        options.set_hint_style(cairo.HINT_STYLE_NONE)
        options.set_hint_metrics(cairo.HINT_METRICS_OFF)
        PangoCairo.context_set_font_options(layout.get_context(), options)
        layout.set_font_description(fd)
        layout.set_width(int(width_px * Pango.SCALE))
        layout.set_wrap(Pango.WrapMode.WORD_CHAR if break_words else Pango.WrapMode.WORD)
        layout.set_justify(justify)
        layout.set_spacing(int(spacing * Pango.SCALE))
        attrs = Pango.AttrList()
        if hasattr(Pango, "attr_insert_hyphens_new"):
            attrs.insert(Pango.attr_insert_hyphens_new(False))
        layout.set_attributes(attrs)
        layout.set_text(text, -1)
        return layout
    probe = made(cairo.Context(cairo.ImageSurface(cairo.FORMAT_A8, 4, 4)))
    _, logical = probe.get_pixel_extents()
    data = text.encode("utf-8")
    lines = []
    it = probe.get_iter()
    while True:
        line = it.get_line_readonly()
        start = line.start_index
        piece = data[start:start + line.length].decode("utf-8", "replace").strip()
        top, bottom = it.get_line_yrange()
        if piece:
            lines.append((piece, top // Pango.SCALE, bottom // Pango.SCALE))
        if not it.next_line():
            break
    height = logical.height + 4
    surface = cairo.ImageSurface(cairo.FORMAT_A8, int(width_px) + 8, height)
    ctx = cairo.Context(surface)
    ctx.move_to(0, 0)
    PangoCairo.show_layout(ctx, made(ctx))
    surface.flush()
    a = numpy.ndarray((height, surface.get_stride()), numpy.uint8, surface.get_data())[:, :int(width_px) + 8]
    return a.astype(numpy.float32) / 255.0, lines, height


def draw_page(shard, number, pool_of):
    """(grey page 0..1, truth lines, page meta) of one page, every draw from its seed."""
    rng = random.Random(page_seed(shard, number))
    language = pick(rng, LANGUAGE_WEIGHTS)
    pool = pool_of(language)
    kind, family, face, description = page_face(rng, language, shard)
    points = rng.uniform(8, 14) if kind == "train" else rng.uniform(9, 14)
    dpi = rng.choice(DPIS)
    columns = 2 if rng.random() < 0.25 else 1
    column_in = rng.uniform(2.4, 3.4) if columns == 2 else rng.uniform(3.5, 6.5)
    narrow = shard >= FIRST_NARROW_SHARD and rng.random() < NARROW_SHARE
    if narrow:
        columns, column_in = rng.choice(NARROW_COLUMNS), rng.uniform(*NARROW_COLUMN_IN)
    width = int(column_in * dpi)
    gutter = int(rng.uniform(0.25, 0.5) * dpi)
    margin = int(rng.uniform(0.3, 0.8) * dpi)
    justify = rng.random() < 0.5 or narrow
    em = points * dpi / 72.0
    spacing = em * rng.uniform(0.05, 0.5)
    most = rng.randint(*PAGE_LINES)
    blocks, truth, count = [], [], 0
    for _ in range(40):
        if count >= most:
            break
        text = paragraph_text(rng, language, pool)
        if not text:
            continue
        if rng.random() < 0.08:  # a heading in capitals
            text = " ".join(text.split()[:rng.randint(2, 6)]).upper()
        cover, lines, height = layout_paragraph(text, description, points, dpi, width, justify, spacing, narrow)
        blocks.append((cover, lines, height))
        count += len(lines)
    # The blocks in columns, a paragraph's gap between them.
    gap = int(em * rng.uniform(0.4, 1.2))
    per_column = max(1, (count + columns - 1) // columns)
    placed, column, y, in_column = [], 0, 0, 0
    for cover, lines, height in blocks:
        if column < columns - 1 and in_column >= per_column:
            column, y, in_column = column + 1, 0, 0
        placed.append((column, y, cover, lines))
        y += height + gap
        in_column += len(lines)
    page_h = max(top + cover.shape[0] for _, top, cover, _ in placed) + 2 * margin
    page_w = columns * (width + 8) + (columns - 1) * gutter + 2 * margin
    ink, paper = rng.uniform(0.0, 0.15), rng.uniform(0.88, 1.0)
    cover_page = numpy.zeros((page_h, page_w), numpy.float32)
    for column, top, cover, lines in placed:
        x0 = margin + column * (width + 8 + gutter)
        y0 = margin + top
        cover_page[y0:y0 + cover.shape[0], x0:x0 + cover.shape[1]] = numpy.maximum(
            cover_page[y0:y0 + cover.shape[0], x0:x0 + cover.shape[1]], cover)
        truth += [t for t, _, _ in lines]
    grey = paper + (ink - paper) * cover_page
    look = pick(rng, PAGE_LOOKS)
    grey, dpi_read = page_look(rng, grey, look, dpi)
    meta = dict(language=language, family=family, face=face, points=round(points, 1), dpi=int(dpi_read),
                look="page-" + look, columns=columns)
    return grey, truth, meta


def jpeg(image, quality):
    buf = io.BytesIO()
    image.save(buf, "JPEG", quality=quality)
    return Image.open(buf)


def page_look(rng, grey, look, dpi):
    """The page as scanned, copied or faxed: (grey, the resolution it is read at)."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    image = ml.to_image(grey)
    if look == "heavy":
        image = image.filter(ImageFilter.MinFilter(3))
    elif look == "thin" and dpi >= 200:
        image = image.filter(ImageFilter.MaxFilter(3))
    elif look == "blurred":
        image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.6, 1.6) * dpi / 300.0))
    elif look == "noisy":
        g = ml.from_image(image.filter(ImageFilter.GaussianBlur(0.5)))
        g = g + nprng.normal(0, rng.uniform(0.04, 0.12), g.shape).astype(numpy.float32)
        image = ml.to_image(g)
    elif look == "jpeg":
        image = jpeg(image, rng.randint(15, 55))
    elif look == "lowres":
        # Drawn small (a fax's or a screen's 72 to 100 dpi) and enlarged again to the page's size.
        low = rng.uniform(72, 110)
        w, h = image.size
        small = image.resize((max(8, int(w * low / dpi)), max(8, int(h * low / dpi))), Image.BOX)
        image = small.resize((w, h), Image.BICUBIC if rng.random() < 0.5 else Image.NEAREST)
    elif look == "bilevel":
        g = ml.from_image(image.filter(ImageFilter.GaussianBlur(rng.uniform(0.0, 0.8))))
        level = rng.uniform(0.4, 0.7)
        image = ml.to_image(numpy.where(g < level, 0.0, 1.0).astype(numpy.float32))
    elif look == "skewed":
        image = image.rotate(rng.uniform(-1.2, 1.2), Image.BICUBIC, expand=True, fillcolor=int(255 * float(grey.max())))
    elif look == "oldpaper":
        g = ml.from_image(image)
        h, w = g.shape
        blotch = nprng.normal(0, 1, (max(2, h // 40), max(2, w // 40))).astype(numpy.float32)
        blotch = ml.from_image(ml.to_image(0.5 + 0.1 * blotch).resize((w, h), Image.BICUBIC)) - 0.5
        paper, ink = rng.uniform(0.6, 0.85), rng.uniform(0.1, 0.35)
        lo, hi = float(g.min()), float(g.max())
        g = paper + (ink - paper) * (hi - g) / max(hi - lo, 1e-6) + rng.uniform(0.3, 0.8) * blotch
        image = ml.to_image(g).filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 0.9)))
    if look != "jpeg" and rng.random() < 0.25:
        image = jpeg(image, rng.randint(40, 85))
    return ml.from_image(image), dpi


# ---------------------------------------------------------------------------------------------
# Labels: the stretch of a truth line an element the re-reading read covers.

def stretch_of(reading, line):
    """(start, end, edits) of the stretch of `line` that `reading` matches best (free ends in the
    line), snapped to whole words; None when it is empty."""
    a, b = reading, line
    n, m = len(a), len(b)
    if n == 0 or m == 0:
        return None
    prev = [0] * (m + 1)
    start_prev = list(range(m + 1))
    for i in range(1, n + 1):
        cur = [i] + [0] * m
        start_cur = [0] * (m + 1)
        for j in range(1, m + 1):
            diag = prev[j - 1] + (a[i - 1] != b[j - 1])
            up = prev[j] + 1
            left = cur[j - 1] + 1
            best = min(diag, up, left)
            cur[j] = best
            start_cur[j] = start_prev[j - 1] if best == diag else start_prev[j] if best == up else start_cur[j - 1]
        prev, start_prev = cur, start_cur
    end = min(range(m + 1), key=lambda j: (prev[j], -j))
    start = start_prev[end]
    # Whole words: the stretch grows to the spaces about it.
    while start > 0 and b[start - 1] != " ":
        start -= 1
    while end < m and b[end] != " ":
        end += 1
    while start < end and b[start] == " ":
        start += 1
    while end > start and b[end - 1] == " ":
        end -= 1
    if end <= start:
        return None
    return start, end, prev[min(range(m + 1), key=lambda j: (prev[j], -j))]


def one_spaced(text):
    return ENDS.sub(" ", text).strip()


def classic_lines(debug):
    """ID -> classic text of every line the re-reading saw."""
    path = os.path.join(debug, "lines_seen_by_roviv.txt")
    out = {}
    if not os.path.exists(path):
        return out
    text, current = open(path, encoding="utf-8", errors="replace").read().split("\n"), None
    for row in text:
        if row.startswith("VEK string: "):
            current = row[len("VEK string: "):]
        elif row.strip().startswith("ID: = ") and current is not None:
            out[int(row.strip()[len("ID: = "):])] = current
            current = None
    return out


def element_readings(folder):
    """The classic text of an element and the recurrent reading of it, one-spaced."""
    classic = open(os.path.join(folder, "vek_solution.txt"), encoding="utf-8", errors="replace").read()
    recurrent = ""
    path = os.path.join(folder, "rnn_reading.txt")
    if os.path.exists(path):
        first = open(path, encoding="utf-8", errors="replace").read().split("\n", 1)[0]
        if first.startswith("rnn: "):
            recurrent = first[len("rnn: "):]
    return one_spaced(classic), one_spaced(recurrent)


def element_pictures(debug):
    """(element folder, [its normalized pictures]) of a page's debug output. The reader writes a
    read's normalized picture into the folder of the element read before it (the element's own
    folder is named to the reader after its first read): in the order the elements' classic texts
    were written, the last picture written before an element's text is that element's first read,
    the pictures before it its predecessor's later reads (a second view, the line with paper)."""
    elements = sorted((os.stat(os.path.join(f, "vek_solution.txt")).st_mtime_ns, f)
                      for f in glob.glob(os.path.join(debug, "line_id_*")) + glob.glob(os.path.join(debug, "line_id_*", "word_id_*"))
                      if os.path.exists(os.path.join(f, "vek_solution.txt")))
    pictures = sorted((os.stat(p).st_mtime_ns, p) for p in glob.glob(os.path.join(debug, "**", "normalized_line.*.png"),
                                                                      recursive=True))
    owned = {f: [] for _, f in elements}
    k = 0
    for i, (written, folder) in enumerate(elements):
        before = []
        while k < len(pictures) and pictures[k][0] <= written:
            before.append(pictures[k][1])
            k += 1
        if before:
            owned[folder].append(before[-1])
            if i > 0:
                owned[elements[i - 1][1]] += before[:-1]
    if elements:
        owned[elements[-1][1]] += [p for _, p in pictures[k:]]
    return [(f, owned[f]) for _, f in elements]


def labelled_pictures(debug, truth):
    """(normalized picture, label, the element's recurrent reading) of every element of a page's
    debug output whose stretch of the truth is found."""
    lines = classic_lines(debug)
    out = []
    for folder, pictures in element_pictures(debug):
        line_dir = folder if os.path.basename(folder).startswith("line_id_") else os.path.dirname(folder)
        whole = one_spaced(lines.get(int(line_dir.rsplit("_", 1)[1]), ""))
        if not whole or not pictures or not truth:
            continue
        scores = [difflib.SequenceMatcher(None, whole, t, autojunk=False).ratio() for t in truth]
        best = max(range(len(truth)), key=lambda j: scores[j])
        if scores[best] < MIN_LINE_SIMILARITY:
            continue
        line = truth[best]
        classic, recurrent = element_readings(folder)
        found = [s for s in (stretch_of(r, line) for r in (classic, recurrent) if r) if s]
        if not found or not recurrent:
            continue
        start, end, edits = min(found, key=lambda s: s[2])
        label = line[start:end]
        if edits <= MAX_LABEL_EDITS * len(label):
            out += [(p, label, recurrent) for p in pictures]
    return out


class Reader:
    """The start model's best path on stored lines, to tell each picture its element's reading:
    a picture another read wrote into the folder (a piece read alone) reads otherwise."""

    def __init__(self, resources):
        import torch
        import alphabet as alpha
        import export
        torch.set_num_threads(1)
        self.torch = torch
        self.net, _ = export.read_kit(export.schema(export.DEFAULT_PROTO), os.path.join(resources, "rnn", "lgc_net.prototxt"),
                                      os.path.join(resources, "rnn", "lgc.caffemodel"))
        self.net.eval()
        self.chars = alpha.alphabet(ml.MODEL)
        self.blank = alpha.blank(ml.MODEL)

    def read(self, grey):
        x = 1.0 - self.torch.from_numpy(grey.T.copy()).float().unsqueeze(0) / 128.0
        with self.torch.no_grad():
            logits, n = self.net(x, [grey.shape[0]])
        best = logits[:int(n[0]), 0].argmax(-1).tolist()
        out, prev = [], -1
        for k in best:
            if k != prev and k != self.blank:
                out.append(self.chars[k])
            prev = k
        return "".join(out)


def edit_share(a, b):
    a, b = one_spaced(a), one_spaced(b)
    if not a and not b:
        return 0.0
    return ml_edit_distance(a, b) / max(len(a), len(b), 1)


def ml_edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        cur = [i] + [0] * len(b)
        for j in range(1, len(b) + 1):
            cur[j] = min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1]))
        prev = cur
    return prev[-1]


def write_shard(job):
    shard, pages, out_dir, qune, resources, rnnfeatures, keep = job
    path = os.path.join(out_dir, "train-%05d.npz" % shard)
    if os.path.exists(path):
        return path
    ml.CACHE = os.path.join(out_dir, "corpus")
    pools = {}

    def pool_of(language):
        if language not in pools:
            pools[language] = ml.corpus(language, ml.CACHE)["train"]
        return pools[language]
    work = os.path.join(out_dir, "pages-%05d" % shard) if keep else tempfile.mkdtemp(dir=out_dir)
    os.makedirs(work, exist_ok=True)
    items = []  # (picture, label, meta)
    try:
        for n in range(pages):
            grey, truth, meta = draw_page(shard, n, pool_of)
            picture = os.path.join(work, "page-%03d.png" % n)
            ml.to_image(grey).save(picture, dpi=(meta["dpi"], meta["dpi"]))
            with open(os.path.join(work, "page-%03d.gt.txt" % n), "w", encoding="utf-8") as f:
                f.write("\n".join(truth) + "\n")
            debug = os.path.join(work, "debug-%03d" % n)
            shutil.rmtree(debug, ignore_errors=True)
            r = subprocess.run([qune, "--resources", resources, "--lang", meta["language"], "--dpi", str(meta["dpi"]),
                                "--rereading-debug", debug, picture, os.path.join(work, "page-%03d.txt" % n)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=900,
                               env=dict(os.environ, OMP_THREAD_LIMIT="1"))
            if r.returncode != 0:
                print("shard %d page %d: qune-ocr failed (%d): %s" % (shard, n, r.returncode, r.stderr[-300:]),
                      file=sys.stderr)
                continue
            for normalized, label, recurrent in labelled_pictures(os.path.join(debug, "roviv_posprocessing"), truth):
                items.append((normalized, label, recurrent, meta))
        feats = features(rnnfeatures, [item[0] for item in items], work)
        reader = Reader(resources)
        keep_rows = [(label, meta, f) for (_, label, recurrent, meta), f in zip(items, feats)
                     if f is not None and f.shape[0] >= 2 * len(label) + 2 and ml.alpha.encode(label, ml.MODEL)
                     and edit_share(reader.read(f), recurrent) <= MAX_PICTURE_EDITS]
        lengths = numpy.array([f.shape[0] for _, _, f in keep_rows], numpy.int32)
        grey = numpy.concatenate([f for _, _, f in keep_rows], axis=0) if keep_rows else numpy.zeros((0, 32), numpy.uint8)
        metas = [dict(text=label, language=m["language"], look=m["look"], family=m["family"], face=m["face"],
                      points=m["points"], dpi=m["dpi"], renderer="page", kind="pageline") for label, m, _ in keep_rows]
        tmp_path = path + ".tmp.npz"
        numpy.savez_compressed(tmp_path, grey=grey, lengths=lengths,
                               meta=numpy.array(json.dumps(metas, ensure_ascii=False)))
        os.replace(tmp_path, path)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    return path


def features(rnnfeatures, pictures, work):
    """The network input of each normalized picture (rnnfeatures --from-normalized), as stored grey."""
    out = [None] * len(pictures)
    chunk = 400
    for first in range(0, len(pictures), chunk):
        args, outs = [rnnfeatures, "--from-normalized"], []
        for k, p in enumerate(pictures[first:first + chunk]):
            npy = os.path.join(work, "f-%06d.npy" % (first + k))
            args += [p, npy]
            outs.append(npy)
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for k, npy in enumerate(outs):
            if os.path.exists(npy):
                v = numpy.load(npy)
                out[first + k] = numpy.clip(numpy.rint((1.0 - v) * 128.0), 0, 255).astype(numpy.uint8)
                os.remove(npy)
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--qune-ocr", required=True)
    p.add_argument("--resources", required=True)
    p.add_argument("--rnnfeatures", required=True)
    p.add_argument("--shards", default="700:720")
    p.add_argument("--pages", type=int, default=24)
    p.add_argument("--procs", type=int, default=2)
    p.add_argument("--keep-pages", action="store_true")
    a = p.parse_args()
    if a.procs > 4:
        sys.exit("at most 4 processes")
    os.makedirs(a.out, exist_ok=True)
    ml.CACHE = os.path.join(a.out, "corpus")
    os.makedirs(ml.CACHE, exist_ok=True)
    for language in ml.LANGUAGES:  # the corpus caches made once, before the workers read them
        ml.corpus(language, ml.CACHE)
    try:
        resources = dumping_resources(a.resources, os.path.join(a.out, "resources-dump"))
    except ValueError as e:
        sys.exit("page_lines.py: %s" % e)
    first, last = (int(x) for x in a.shards.split(":"))
    jobs = [(k, a.pages, a.out, os.path.abspath(a.qune_ocr), resources, os.path.abspath(a.rnnfeatures), a.keep_pages)
            for k in range(first, last)]
    with Pool(a.procs) as pool:
        for path in pool.imap_unordered(write_shard, jobs):
            print(path, file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
