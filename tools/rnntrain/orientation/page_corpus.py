#!/usr/bin/python3
"""A seeded corpus of pages for the script-and-orientation engine, and its judge.

Pages of every length (one, two and three lines, a paragraph, a full A4 page, a table of words
and figures, a table of figures alone, a receipt-like narrow strip) in Latin, Greek and Cyrillic,
drawn in faces the model was trained on and in faces it never saw (neither trained on nor used
to choose its page rules: `script_text.FACES`), by Pango/Cairo (the training's renderer) and by
FreeType through PIL (another one), regular, bold or italic, clean or roughened, each turned 0, 90, 180 and 270 degrees
counter-clockwise. Two parts: "tune" (seed 1, its own unseen faces) may be looked at while
mending; "check" (seed 2, other unseen faces) is only measured; "recheck" (seed 3, the check
part's faces), drawn when asked, judges a change chosen on what the check part showed; "fresh"
(seed 4, the check part's faces) likewise, drawn to judge the camera-trained model, and "fresh2"
(seed 5) to judge its second round, "fresh3" (seed 9) its third, "fresh4" (seed 10) its fourth,
"fresh5" (seed 11) its fifth, "fresh6" (seed 12) its seventh; "tune2" to "tune4" (seeds 6 to
8, the tuning part's faces) hold more pages to choose a camera round's epoch on. The real scanned
receipts of
../shared/data (upright as scanned) turned the same four ways are a third part, "real".

Texts: English from Debian's common licences, French, German and Spanish, Greek and Russian from
the fifth of the message catalogs the training never drew (`script_text.split(..., "judge")`);
tables and receipts from seeded figures, dates and words.

    page_corpus.py draw OUT [--parts tune,check,real] [--real DIR]
    page_corpus.py judge QUNE_OCR OUT [--parts ...] [--procs 4] [--road] [--resources DIR]
                   [--no-tesseract] [--by kind,turn]

draw writes OUT/PART/NAME.png (300 dpi), NAME.txt (its text, upright) and OUT/PART/manifest.tsv.
judge asks `qune-ocr --detect-orientation` and `tesseract --psm 0` (one thread) about every
picture, and with --road reads it with qune-ocr as a user would, noting whether the page road
turned it upright (what qune-ocr tells on standard error) and the reading's character error
rate. Answers are kept in OUT/PART/answers-*.tsv (Tesseract's once, ours for every run) and
the table printed: every part apart, the pictures counted by face group, renderer, kind and turn.
The same command draws the same files.
"""
import argparse
import csv
import glob
import os
import re
import subprocess
import sys
import textwrap
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ocrpages"))
import ocr_compare  # noqa: E402
import render  # noqa: E402
import script_text as st  # noqa: E402

TURNS = (0, 90, 180, 270)
DPI = 300

# Faces the model was trained on (script_text.FACES[...]["train"]) that carry Latin, Greek and
# Cyrillic, and faces it never saw, one set for each part.
TRAINED = {
    "LATIN": ["DejaVu Serif", "DejaVu Sans", "Liberation Serif", "Liberation Sans", "Nimbus Roman", "FreeSerif",
              "Noto Serif", "Liberation Mono", "DejaVu Sans Mono", "TeX Gyre Termes"],
    "LGC": ["DejaVu Serif", "DejaVu Sans", "Liberation Serif", "Liberation Sans", "FreeSerif", "Noto Serif"],
}
UNSEEN = {
    "tune": {"LATIN": ["Go", "Hack", "Comfortaa", "TeX Gyre Pagella", "Courier Prime", "Anonymous Pro", "Cardo"],
             "LGC": ["Go", "Hack", "Anonymous Pro"]},
    "check": {"LATIN": ["EB Garamond", "Fira Code", "Old Standard TT", "Inconsolata", "TeX Gyre Heros",
                        "TeX Gyre Schola", "Goudy Bookletter 1911", "mononoki"],
              "LGC": ["EB Garamond", "Fira Code", "Old Standard TT"]},
}
MONO = {"Liberation Mono", "DejaVu Sans Mono", "Hack", "Courier Prime", "Anonymous Pro", "Fira Code", "Inconsolata",
        "mononoki"}
# "recheck" (seed 3, the check part's faces, other texts, styles and looks): drawn once a change
# had been chosen on what the check part showed, to judge that change on pages it was not made from.
UNSEEN["recheck"] = UNSEEN["check"]
# "fresh" (seed 4, the check part's faces): drawn once the model was trained for camera captures,
# to judge it (camera_pages.py) on pages none of its choices saw.
UNSEEN["fresh"] = UNSEEN["check"]
# "fresh2" (seed 5, the check part's faces): drawn once the second camera-trained model was made,
# to judge it on pages none of its choices, nor the first round's, saw.
UNSEEN["fresh2"] = UNSEEN["check"]
# "tune2" to "tune4" (seeds 6 to 8, the tuning part's faces): more pages to choose a camera
# round's epoch on (16 A4 pages a part are too few: the gain jumped between epochs).
for _part in ("tune2", "tune3", "tune4"):
    UNSEEN[_part] = UNSEEN["tune"]
# "fresh3" (seed 9, the check part's faces): drawn once the third camera round and the page vote's
# change were made, to judge them on pages none of their choices saw.
UNSEEN["fresh3"] = UNSEEN["check"]
# "fresh4" (seed 10, the check part's faces): drawn once the fourth camera round's lines were
# written, to judge its model on pages none of its choices saw.
UNSEEN["fresh4"] = UNSEEN["check"]
# "fresh5" (seed 11, the check part's faces): drawn once the fifth camera round's lines were
# written, to judge its model on pages none of its choices saw.
UNSEEN["fresh5"] = UNSEEN["check"]
# "fresh6" (seed 12, the check part's faces): drawn once the seventh camera round's lines were
# written and before any of its epochs was judged, to judge its model on pages none of its choices saw.
UNSEEN["fresh6"] = UNSEEN["check"]
SEEDS = {"tune": 1, "check": 2, "recheck": 3, "fresh": 4, "fresh2": 5, "tune2": 6, "tune3": 7, "tune4": 8,
         "fresh3": 9, "fresh4": 10, "fresh5": 11, "fresh6": 12}
KINDS = ["line1", "lines2", "lines3", "paragraph", "page", "table", "figures", "receipt"]
LGC_KINDS = ["lines3", "paragraph", "page"]
# Pictures of each (kind, face group, renderer) in a part.
PER_CELL = {"line1": 3, "lines2": 3, "lines3": 4, "paragraph": 3, "page": 2, "table": 3, "figures": 3, "receipt": 3}
LGC_PER_CELL = 1


def english_texts():
    out = []
    for path in sorted(glob.glob("/usr/share/common-licenses/*")):
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            words = f.read().split()
        for i in range(0, len(words) - 30, 30):
            s = " ".join(words[i:i + 30])
            if sum(c.isalpha() for c in s) > 0.7 * len(s):
                out.append(s)
    return out


def catalog_texts(script, locales):
    texts = []
    for loc in locales:
        saved = st.LOCALES[script]
        st.LOCALES[script] = [loc]
        try:
            texts += st.split(st.sentences(script), "judge")
        finally:
            st.LOCALES[script] = saved
    return texts


class Texts:
    def __init__(self):
        self.latin = {"en": english_texts(), "other": catalog_texts("LATIN", ["fr", "de", "es"])}
        self.greek = st.split(st.sentences("GREEK"), "judge")
        self.cyrillic = catalog_texts("CYRILLIC", ["ru"])

    def body(self, rng, script, chars):
        if script == "GREEK":
            pool = self.greek
        elif script == "CYRILLIC":
            pool = self.cyrillic
        else:
            pool = self.latin["en" if rng.random() < 0.6 else "other"]
        out = []
        while sum(len(t) + 1 for t in out) < chars:
            out.append(pool[int(rng.integers(len(pool)))])
        text = " ".join(out)
        return text[:chars].rsplit(" ", 1)[0] if len(text) > chars else text


def figures_row(rng, columns):
    cells = []
    for _ in range(columns):
        k = rng.integers(4)
        if k == 0:
            cells.append("%d" % rng.integers(1, 99999))
        elif k == 1:
            cells.append("{:,.2f}".format(float(rng.uniform(0, 99999))))
        elif k == 2:
            cells.append("%02d/%02d/%04d" % (rng.integers(1, 29), rng.integers(1, 13), rng.integers(1990, 2030)))
        else:
            cells.append("%.1f%%" % float(rng.uniform(0, 100)))
    return cells


HEADINGS = ["Item", "Quantity", "Price", "Total", "Date", "Account", "Balance", "Rate", "Region", "Units",
            "Year", "Budget", "Actual", "Change", "Share", "Code"]
WARES = ["MILK 1L", "BREAD WHITE", "EGGS 10PK", "APPLES KG", "COFFEE 500G", "RICE 5KG", "SUGAR 1KG", "TEA BAGS",
         "BUTTER 250G", "CHEESE SLICE", "TOMATO KG", "ONION KG", "SOAP BAR", "TOOTHPASTE", "NOODLES", "CHICKEN KG",
         "WATER 1.5L", "JUICE ORANGE", "BISCUITS", "YOGURT CUP", "FLOUR 1KG", "OIL 2L", "SALT 500G", "PAPER TOWEL"]


def table_lines(rng, with_words):
    columns = int(rng.integers(3, 6))
    rows = int(rng.integers(6, 16))
    grid = []
    if with_words:
        grid.append([HEADINGS[int(i)] for i in rng.choice(len(HEADINGS), columns, replace=False)])
    for _ in range(rows):
        row = figures_row(rng, columns)
        if with_words:
            row[0] = WARES[int(rng.integers(len(WARES)))].title()
        grid.append(row)
    widths = [max(len(r[c]) for r in grid) for c in range(columns)]
    return ["   ".join(cell.rjust(w) if c else cell.ljust(w) for c, (cell, w) in enumerate(zip(r, widths)))
            for r in grid]


def receipt_lines(rng, width=32):
    lines = ["SUPERSTORE %d" % rng.integers(10, 999), "NO.%d JALAN %d" % (rng.integers(1, 99), rng.integers(1, 40)),
             "TEL %03d-%07d" % (rng.integers(1, 999), rng.integers(1, 9999999)),
             "%02d/%02d/%04d %02d:%02d" % (rng.integers(1, 29), rng.integers(1, 13), rng.integers(2015, 2030),
                                            rng.integers(0, 24), rng.integers(0, 60)), ""]
    total = 0.0
    for _ in range(int(rng.integers(6, 18))):
        ware = WARES[int(rng.integers(len(WARES)))]
        qty = int(rng.integers(1, 5))
        price = float(rng.uniform(0.5, 40))
        total += qty * price
        lines.append(ware)
        amount = "%d x %.2f" % (qty, price)
        cost = "%.2f" % (qty * price)
        lines.append(amount + cost.rjust(width - len(amount)))
    lines += ["-" * width, "TOTAL" + ("%.2f" % total).rjust(width - 5),
              "CASH" + ("%.2f" % (total + 10)).rjust(width - 4), "CHANGE" + "10.00".rjust(width - 6), "",
              "THANK YOU PLEASE COME AGAIN"]
    return lines


STYLES = {"regular": "Regular", "bold": "Bold", "italic": "Italic"}


def font_file(face, style="regular"):
    return subprocess.run(["fc-match", "-f", "%{file}", face + ":style=" + STYLES[style]], capture_output=True,
                          text=True).stdout.strip()


def draw_freetype(face, style, px, lines, margin):
    """The lines drawn by FreeType through PIL: its own rasterizer, hinting and spacing."""
    font = ImageFont.truetype(font_file(face, style), int(round(px)))
    ascent, descent = font.getmetrics()
    step = int((ascent + descent) * 1.15)
    width = max(1, max(int(font.getlength(t)) for t in lines))
    img = Image.new("L", (width + 2 * margin, step * len(lines) + 2 * margin), 255)
    d = ImageDraw.Draw(img)
    for i, t in enumerate(lines):
        d.text((margin, margin + i * step), t, font=font, fill=0)
    return np.asarray(img, np.uint8).copy()


def wrap_freetype(face, px, text, width_px):
    font = ImageFont.truetype(font_file(face), int(round(px)))
    lines, line = [], ""
    for word in text.split(" "):
        trial = (line + " " + word).strip()
        if line and font.getlength(trial) > width_px:
            lines.append(line)
            line = word
        else:
            line = trial
    if line:
        lines.append(line)
    return lines


def wrap_chars(text, chars):
    return textwrap.wrap(text, chars) or [text]


def picture(rng, texts, script, kind, face, style, renderer):
    """The upright grey picture of one page, and its text."""
    px = float(rng.uniform(36, 54))  # 9 to 13 points at 300 dpi
    margin = int(rng.integers(40, 160))
    if kind in ("line1", "lines2", "lines3"):
        n = int(kind[-1])
        chars = int(rng.integers(35, 70))
        lines = [texts.body(rng, script, chars) for _ in range(n)]
    elif kind == "paragraph":
        width = int(rng.integers(900, 1900))
        body = texts.body(rng, script, int(rng.integers(350, 800)))
        lines = wrap_freetype(face, px, body, width)
    elif kind == "page":
        px = float(rng.uniform(38, 46))
        body = texts.body(rng, script, 3600)
        lines = wrap_freetype(face, px, body, 2480 - 2 * 200)
        lines = lines[:int((3508 - 400) / (px * 1.3))]
        margin = 200
    elif kind in ("table", "figures"):
        lines = table_lines(rng, kind == "table")
    else:  # receipt
        lines = receipt_lines(rng)
        px = float(rng.uniform(30, 40))
        margin = int(rng.integers(30, 60))
    if kind in ("table", "figures", "receipt") and face not in MONO:
        pass  # a proportional face draws the columns ragged, as many printed tables are
    if renderer == "pango":
        described = face + ("" if style == "regular" else " " + STYLES[style])
        grey = render.draw(described, px, "\n".join(lines), margin=margin, line_spacing=px * 0.15)
    else:
        grey = draw_freetype(face, style, px, lines, margin)
    if kind == "page":
        page = np.full((3508, 2480), 255, np.uint8)
        h, w = min(grey.shape[0], 3508), min(grey.shape[1], 2480)
        page[:h, :w] = grey[:h, :w]
        grey = page
    return grey, "\n".join(lines)


def roughen(rng, grey):
    """Half the pictures look scanned: paper noise, a slight blur or a smaller scan brought back."""
    look = ["clean", "clean", "noise", "blur", "low"][int(rng.integers(5))]
    if look == "noise":
        grey = render.roughen(rng, grey, float(rng.uniform(6, 16)))
    elif look == "blur":
        grey = np.asarray(Image.fromarray(grey).filter(ImageFilter.GaussianBlur(float(rng.uniform(0.6, 1.2)))))
    elif look == "low":
        img = Image.fromarray(grey)
        f = float(rng.uniform(0.5, 0.7))
        img = img.resize((max(1, int(img.width * f)), max(1, int(img.height * f))), Image.BILINEAR)
        grey = np.asarray(img.resize((grey.shape[1], grey.shape[0]), Image.BILINEAR))
    return np.ascontiguousarray(grey, np.uint8), look


def cells(part):
    """(script, kind, face group, faces) of a part, in a fixed order."""
    out = []
    for kind in KINDS:
        out.append(("LATIN", kind, "trained", TRAINED["LATIN"]))
        out.append(("LATIN", kind, "unseen", UNSEEN[part]["LATIN"]))
    for script in ("GREEK", "CYRILLIC"):
        for kind in LGC_KINDS:
            out.append((script, kind, "trained", TRAINED["LGC"]))
            out.append((script, kind, "unseen", UNSEEN[part]["LGC"]))
    return out


def draw_part(out, part, texts):
    rng = np.random.default_rng(SEEDS[part])
    folder = os.path.join(out, part)
    os.makedirs(folder, exist_ok=True)
    rows = []
    for script, kind, group, faces in cells(part):
        per = PER_CELL[kind] if script == "LATIN" else LGC_PER_CELL
        for renderer in ("pango", "freetype"):
            for n in range(per):
                face = faces[int(rng.integers(len(faces)))]
                if kind in ("table", "figures", "receipt") and rng.random() < 0.5:
                    mono = [f for f in faces if f in MONO]
                    face = mono[int(rng.integers(len(mono)))] if mono else face
                style = ["regular", "regular", "regular", "bold", "italic"][int(rng.integers(5))]
                grey, text = picture(rng, texts, script, kind, face, style, renderer)
                grey, look = roughen(rng, grey)
                base = "%s_%s_%s_%s_%d" % (script.lower(), kind, group, renderer, n)
                with open(os.path.join(folder, base + ".txt"), "w", encoding="utf-8") as f:
                    f.write(text + "\n")
                for turn in TURNS:
                    name = "%s_%03d.png" % (base, turn)
                    Image.fromarray(render.turn(grey, turn)).save(os.path.join(folder, name), dpi=(DPI, DPI))
                    rows.append([name, part, script, kind, group, face, style, renderer, look, str(turn),
                                 base + ".txt"])
    write_manifest(folder, rows)
    return len(rows)


def draw_real(out, real):
    """The real scanned receipts, upright as scanned, turned four ways (their text from the boxes' file)."""
    folder = os.path.join(out, "real")
    os.makedirs(folder, exist_ok=True)
    rows = []
    for path in sorted(glob.glob(os.path.join(real, "*.jpg"))):
        stem = os.path.splitext(os.path.basename(path))[0]
        grey = np.asarray(Image.open(path).convert("L"))
        lines = []
        with open(os.path.splitext(path)[0] + ".csv", encoding="utf-8", errors="replace") as f:
            for row in csv.reader(f):
                if len(row) >= 9:
                    lines.append(",".join(row[8:]))
        with open(os.path.join(folder, stem + ".txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        for turn in TURNS:
            name = "receipt_%s_%03d.png" % (stem, turn)
            Image.fromarray(render.turn(grey, turn)).save(os.path.join(folder, name))
            rows.append([name, "real", "LATIN", "receipt", "real", "scan", "regular", "scanner", "scanned",
                         str(turn), stem + ".txt"])
    write_manifest(folder, rows)
    return len(rows)


FIELDS = ["name", "part", "script", "kind", "group", "face", "style", "renderer", "look", "turn", "text"]


def write_manifest(folder, rows):
    with open(os.path.join(folder, "manifest.tsv"), "w", encoding="utf-8") as f:
        f.write("\t".join(FIELDS) + "\n")
        for r in rows:
            f.write("\t".join(r) + "\n")


def read_manifest(folder):
    with open(os.path.join(folder, "manifest.tsv"), encoding="utf-8") as f:
        head = f.readline().rstrip("\n").split("\t")
        return [dict(zip(head, line.rstrip("\n").split("\t"))) for line in f if line.strip()]


# ---- judging ---------------------------------------------------------------------------------

def one_thread_env():
    return dict(os.environ, OMP_THREAD_LIMIT="1", OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")


def ask_ours(qune, resources, path):
    extra = ["--resources", resources] if resources else []
    t0 = time.perf_counter()
    p = subprocess.run([qune] + extra + ["--detect-orientation", path], capture_output=True, text=True,
                       timeout=600, env=one_thread_env())
    t = time.perf_counter() - t0
    m = re.match(r"alphabet=(\w+) orientation=(\d+) confidence=([\d.]+)", p.stdout)
    if p.returncode != 0 or not m:
        return ["error", "-1", "0", "%.3f" % t]
    return [m.group(1).replace("_ALPHABET", ""), m.group(2), m.group(3), "%.3f" % t]


def ask_tesseract(path):
    t0 = time.perf_counter()
    p = subprocess.run(["tesseract", path, "-", "--psm", "0", "--dpi", str(DPI)], capture_output=True, text=True,
                       timeout=600, env=one_thread_env())
    t = time.perf_counter() - t0
    rotate = re.search(r"Rotate: (\d+)", p.stdout)
    script = re.search(r"Script: (\w+)", p.stdout)
    if p.returncode != 0 or not rotate:
        return ["none", "-1", "%.3f" % t]
    # "Rotate" is the clockwise turn that sets the page upright: the page's own counter-clockwise turn.
    return [script.group(1) if script else "", rotate.group(1), "%.3f" % t]


def cer(truth, text):
    t = " ".join(truth.split())
    o = " ".join(text.split())
    if not t:
        return 0.0
    if len(t) * len(o) > 4e6:  # a full page: its first 2000 characters, enough for a verdict on its turn
        return min(1.0, ocr_compare.edit_distance(t[:2000], o[:2000]) / len(t[:2000]))
    return min(1.0, ocr_compare.edit_distance(t, o) / len(t))


LANGUAGE = {"LATIN": "eng", "GREEK": "ell", "CYRILLIC": "rus"}


def read_road(qune, resources, path, script, truth):
    extra = ["--resources", resources] if resources else []
    p = subprocess.run([qune] + extra + ["--lang", LANGUAGE[script], path], capture_output=True, text=True,
                       timeout=900, env=one_thread_env())
    m = re.search(r"the page is turned (\d+) degrees counter-clockwise", p.stderr)
    turned = int(m.group(1)) if m else 0
    return [str(turned), "%.3f" % cer(truth, p.stdout) if p.returncode == 0 else "1.000"]


def judge_part(a, part):
    folder = os.path.join(a.out, part)
    items = read_manifest(folder)
    tess_file = os.path.join(folder, "answers-tesseract.tsv")
    tess = {}
    if os.path.exists(tess_file):
        with open(tess_file) as f:
            for line in f:
                k, *v = line.rstrip("\n").split("\t")
                tess[k] = v
    todo = [it for it in items if it["name"] not in tess] if not a.no_tesseract else []

    def run_one(it):
        path = os.path.join(folder, it["name"])
        o = ask_ours(a.qune_ocr, a.resources, path)
        r = []
        if a.road:
            with open(os.path.join(folder, it["text"]), encoding="utf-8") as f:
                r = read_road(a.qune_ocr, a.resources, path, it["script"], f.read())
        return it["name"], o, r

    with ThreadPoolExecutor(a.procs) as pool:
        if todo:
            for name, v in zip([t["name"] for t in todo], pool.map(lambda t: ask_tesseract(os.path.join(folder, t["name"])), todo)):
                tess[name] = v
            with open(tess_file, "w") as f:
                for k, v in tess.items():
                    f.write("\t".join([k] + v) + "\n")
        ours = {name: (o, r) for name, o, r in pool.map(run_one, items)}
    with open(os.path.join(folder, "answers-%s.tsv" % a.label), "w") as f:
        for name, (o, r) in ours.items():
            f.write("\t".join([name] + o + r) + "\n")
    return items, ours, tess


TESS_SCRIPT = {"LATIN": "Latin", "GREEK": "Greek", "CYRILLIC": "Cyrillic"}


def table(items, ours, tess, by, road):
    groups = {}
    for it in items:
        key = tuple(it[k] for k in by)
        g = groups.setdefault(key, {"n": 0, "ours": 0, "ours_script": 0, "tess": 0, "tess_answered": 0,
                                    "road": 0, "road_cer": [], "t_ours": [], "t_tess": []})
        g["n"] += 1
        o, r = ours[it["name"]]
        turn = int(it["turn"])
        g["ours"] += int(o[1]) == turn
        g["ours_script"] += o[0] == it["script"]
        g["t_ours"].append(float(o[3]))
        t = tess.get(it["name"])
        if t:
            g["tess_answered"] += t[1] != "-1"
            g["tess"] += int(t[1]) == turn
            g["t_tess"].append(float(t[2]))
        if road and r:
            g["road"] += int(r[0]) == turn
            g["road_cer"].append(float(r[1]))
    head = " | ".join(by) + " | n | ours turn right | ours script right | tesseract turn right | tesseract answered"
    head += " | road read upright | road CER median" if road else ""
    print("| " + head + " |")
    print("|" + "---|" * (len(by) + (7 if road else 5)))
    total = {"n": 0, "ours": 0, "tess": 0, "road": 0}
    for key in sorted(groups, key=lambda k: tuple((KINDS.index(x) if x in KINDS else 99, x) for x in k)):
        g = groups[key]
        pct = lambda v: "%d (%.0f%%)" % (v, 100.0 * v / max(1, g["n"]))  # noqa: E731
        cols = list(key) + [str(g["n"]), pct(g["ours"]), pct(g["ours_script"]), pct(g["tess"]), pct(g["tess_answered"])]
        if road:
            cols += [pct(g["road"]), "%.3f" % (float(np.median(g["road_cer"])) if g["road_cer"] else 0)]
        print("| " + " | ".join(cols) + " |")
        for k in total:
            total[k] += g[k]
    print("| all" + " |" * len(by) + " %d | %.1f%% | | %.1f%% | |%s" % (
        total["n"], 100.0 * total["ours"] / max(1, total["n"]), 100.0 * total["tess"] / max(1, total["n"]),
        (" %.1f%% | |" % (100.0 * total["road"] / max(1, total["n"]))) if road else ""))


def shared_data():
    """The first shared/data up from this folder (a worktree may stand deeper than the main checkout)."""
    folder = os.path.dirname(os.path.abspath(__file__))
    while True:
        candidate = os.path.join(folder, "shared", "data")
        if os.path.isdir(candidate) or os.path.dirname(folder) == folder:
            return candidate
        folder = os.path.dirname(folder)


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="command", required=True)
    d = sub.add_parser("draw")
    d.add_argument("out")
    d.add_argument("--parts", default="tune,check,real")
    d.add_argument("--real", default=os.path.join(shared_data(), "receipts-scanned"))
    j = sub.add_parser("judge")
    j.add_argument("qune_ocr")
    j.add_argument("out")
    j.add_argument("--parts", default="tune,check,real")
    j.add_argument("--procs", type=int, default=4)
    j.add_argument("--road", action="store_true")
    j.add_argument("--resources", default=None)
    j.add_argument("--no-tesseract", action="store_true")
    j.add_argument("--by", default="group,kind,turn")
    j.add_argument("--label", default="ours")
    a = ap.parse_args()
    if a.command == "draw":
        texts = None
        for part in a.parts.split(","):
            if part == "real":
                n = draw_real(a.out, a.real)
            else:
                texts = texts or Texts()
                n = draw_part(a.out, part, texts)
            print("%s: %d pictures" % (part, n))
        return 0
    for part in a.parts.split(","):
        items, ours, tess = judge_part(a, part)
        print("\n### %s part\n" % part)
        table(items, ours, tess, a.by.split(","), a.road)
        t_o = [float(ours[i["name"]][0][3]) for i in items]
        t_t = [float(tess[i["name"]][2]) for i in items if i["name"] in tess]
        if t_t:
            print("\nseconds a picture (whole commands, one thread, not pinned): ours median %.3f, tesseract "
                  "median %.3f, ratio of the sums %.3f" % (np.median(t_o), np.median(t_t), sum(t_o) / sum(t_t)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
