#!/usr/bin/python3
"""orientation/recipe.py on a small recipe: a stage of more threads than the machine's share, or
training on a set the recipe does not draw, is refused; a run stopped after its data goes on with
the stages (the second from the first one's weights), a finished run runs nothing again, the
model's files are written and the card names the sets, their options and the stages' epochs.
The camera look of make_lines.py --camera: a line drawn at 300 dpi comes out at 50 to 120 pixels
an inch straightened at 1.6 to 2.4 times, softened. make_lines.py --sparse: another script's
messages with only their Latin words, figures and punctuation where they stood. --cut-spread: the
line's cut at 128 falls between its new ink and paper at 0.2 to 0.85 of the way, the contrast kept.
--turned-rows: the quarter-turn lines are whole rows labelled upright or upside down, which
Tesseract reads as such (the upside-down ones once turned), every other line as without it.
--dot-matrix: a line printed by a dot-matrix head stands in dots (many to a letter where they stand
apart), whose words Tesseract reads once blurred as a camera blurs them. --receipt-rows: rows cut
from the receipt maker's receipts, the same by seed, every turn labelled as the engine reads it,
their printed text Tesseract reads from them; --bent bows a row; --scraps: lines of lone dots and
specks, little ink left by the cut, every one trained towards the blank.

usage: check_orientation_recipe.py BUILD_DIR WORKDIR
Exit 0 on success, 1 on a failure, 77 when torch, numpy or the Pango bindings are missing.
"""
import os
import shutil
import subprocess
import sys

try:
    import numpy as np
    import torch  # noqa: F401
    import gi  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

BUILD, WORK = sys.argv[1:3]
HERE = os.path.dirname(os.path.abspath(__file__))
ORIENTATION = os.path.join(os.path.dirname(HERE), "orientation")
RECIPE_PY = os.path.join(ORIENTATION, "recipe.py")
sys.path.insert(0, HERE)
sys.path.insert(0, ORIENTATION)
from checks import check, exit_status  # noqa: E402

RECIPE = '''name = "tiny-orientation"
[start]
model = "resources/kit/rnn"
[[data]]
set = "A"
args = ["--per-class", 3, "--sideways", 1, "--seed", 7, "--scripts", "LATIN,GREEK", "--camera", 1.0]
group = "a"
[[data]]
set = "B"
args = ["--per-class", 3, "--sideways", 1, "--seed", 8, "--scripts", "CYRILLIC"]
group = "a"
[[stage]]
name = "one"
sets = ["A", "B"]
epochs = 1
lr = 1e-5
batch = 4
threads = 1
[[stage]]
name = "two"
sets = ["A", "A", "B"]
epochs = 1
lr = 1e-5
batch = 4
threads = 1
'''


def recipe(text):
    path = os.path.join(WORK, "tiny.toml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def run(*args):
    return subprocess.run([sys.executable, RECIPE_PY] + list(args), capture_output=True, text=True)


def camera_look():
    import render
    rng = np.random.default_rng(3)
    line = render.draw("DejaVu Sans", 50, "Camera look of a line", margin=20)
    looks = [render.camera(rng, line) for _ in range(20)]
    check(all(seen.dtype == np.uint8 and seen.ndim == 2 for seen in looks), "a camera look is a grey picture")
    sizes = [seen.shape[1] / line.shape[1] for seen in looks]
    low = render.CAMERA_PPI[0] / render.PAGE_DPI * render.CAMERA_STRAIGHTENED[0]
    high = render.CAMERA_PPI[1] / render.PAGE_DPI * render.CAMERA_STRAIGHTENED[1]
    check(all(low * 0.97 <= s <= high * 1.03 for s in sizes) and max(sizes) - min(sizes) > 0.1,
          "a camera look brings a 300-dpi line to 50-120 pixels an inch at 1.6-2.4 times, sizes drawn apart "
          "(%.2f to %.2f)" % (min(sizes), max(sizes)))
    check((line == 0).mean() > 3 * (render.camera(rng, line) == 0).mean(), "a camera look softens the strokes")


def sparse_lines():
    import make_lines
    import script_text as st
    texts = make_lines.sparse_texts()
    check(len(texts) > 100, "Greek and Cyrillic messages with Latin words are found (%d)" % len(texts))
    theirs = [t for t in texts if any(st.script_of(c) in ("GREEK", "CYRILLIC") for c in t)]
    few = [t for t in texts if sum(st.script_of(c) == "LATIN" for c in t) < make_lines.SPARSE_LATIN]
    check(not theirs and not few, "a blanked message holds no Greek or Cyrillic letter and some Latin ones "
          "(%d with, %d without)" % (len(theirs), len(few)))
    rng = np.random.default_rng(5)
    lines = [make_lines.sparse_line(rng, texts) for _ in range(500)]
    latin = [sum(st.script_of(c) == "LATIN" for c in t) for t in lines]
    check(all(0 < len(t) <= 60 for t in lines), "a sparse line is 1 to 60 characters")
    # A line of a page in such a face may hold only punctuation; few do.
    check(sum(n >= make_lines.SPARSE_LATIN for n in latin) >= 0.9 * len(lines) and latin.count(0) <= 0.02 * len(lines),
          "sparse lines hold Latin letters (%d of 500 three or more, %d none)"
          % (sum(n >= make_lines.SPARSE_LATIN for n in latin), latin.count(0)))
    check(sum("   " in t for t in lines) > 50, "sparse lines keep the gaps the other script's words left "
          "(%d of 500)" % sum("   " in t for t in lines))


def spread_cuts():
    import make_lines
    import render
    line = render.camera(np.random.default_rng(2), render.draw("DejaVu Sans", 50, "Spread cut of a line", margin=20))
    own_ink, own_paper = float(line.min()), float(np.median(line))
    rng = np.random.default_rng(9)
    shares, contrasts, inked = [], [], []
    for _ in range(200):
        g = make_lines.spread_cut(rng, line).astype(np.float64)
        ink, paper = g.min(), np.median(g)
        shares.append((make_lines.BINARY_CUT - ink) / (paper - ink))
        contrasts.append(paper - ink)
        inked.append((g <= make_lines.BINARY_CUT).mean())
    lo, hi = make_lines.CUT_SPREAD
    check(all(lo - 0.02 <= s <= hi + 0.02 for s in shares) and max(shares) - min(shares) > 0.5,
          "the cut falls %.2f to %.2f of the way from the ink to the paper" % (min(shares), max(shares)))
    check(min(contrasts) >= make_lines.LEAST_CONTRAST - 2, "the ink stands at least 80 greys from the paper "
          "(least %.0f; the line's own %.0f)" % (min(contrasts), own_paper - own_ink))
    check(max(inked) > 2 * min(inked), "the cut's strokes come out thinner and thicker (ink %.3f to %.3f)"
          % (min(inked), max(inked)))


def turned_rows():
    import script_text as st
    features = os.path.join(BUILD, "tools", "rnntrain", "rnnfeatures")
    args = ["--per-class", "2", "--sideways", "4", "--seed", "5", "--scripts", "LATIN", "--figures", "0.5",
            "--upper", "0.5", "--faces", "Liberation Mono,DejaVu Sans Mono"]
    sets = {}
    for name, more in (("plain", []), ("turned", ["--turned-rows"])):
        out = os.path.join(WORK, "rows-" + name)
        r = subprocess.run([sys.executable, os.path.join(ORIENTATION, "make_lines.py"), features, out] + args + more,
                           capture_output=True, text=True)
        check(r.returncode == 0, "make_lines.py %s ends well (%s)" % (" ".join(more), r.stderr.strip()[-300:]))
        with open(os.path.join(out, "labels.tsv"), encoding="utf-8") as f:
            sets[name] = (out, {p[0]: p for p in (line.rstrip("\n").split("\t") for line in f)})
    (plain_dir, plain), (turned_dir, turned) = sets["plain"], sets["turned"]
    latin = st.ALPHABETS.index("LATIN")
    kept = [n for n in plain if plain[n][3] in ("0", "2")]
    check(len(kept) == 4 and all(turned.get(n) == plain[n] and np.array_equal(
        np.load(os.path.join(plain_dir, "npy", n + ".npy")), np.load(os.path.join(turned_dir, "npy", n + ".npy")))
        for n in kept), "the upright and upside-down lines are the same with --turned-rows")
    rows = [p for p in turned.values() if p[3] in ("1", "3")]
    check(len(rows) == 8 and all(int(p[1]) == 4 * latin + (1 if p[3] == "1" else 3) for p in rows),
          "a row turned counter-clockwise is labelled upright, one turned clockwise upside down")
    check(all(plain[p[0]][5] == p[5] and int(plain[p[0]][1]) == 4 * latin + 1 + int(p[3]) for p in rows),
          "without --turned-rows the same texts are rows of turned characters")
    if shutil.which("tesseract") is None:
        return
    from PIL import Image
    words = 0
    for p in rows:
        picture = Image.open(os.path.join(turned_dir, "png", p[0] + ".png"))
        if p[3] == "3":
            picture = picture.rotate(180)
        path = os.path.join(WORK, "row.png")
        picture.save(path)
        r = subprocess.run(["tesseract", path, "-", "--psm", "7"], capture_output=True, text=True,
                           env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        read = r.stdout.upper().split()
        words += sum(w in read for w in p[5].upper().split())
    total = sum(len(p[5].split()) for p in rows)
    check(words >= total // 2, "Tesseract reads the turned rows as upright lines (%d of %d words)" % (words, total))


def ink_pieces(grey):
    """Pieces of ink (grey under 128) joined across their edges."""
    ink = grey < 128
    seen = np.zeros_like(ink)
    pieces = 0
    for y0, x0 in zip(*np.nonzero(ink)):
        if seen[y0, x0]:
            continue
        pieces += 1
        stack = [(y0, x0)]
        seen[y0, x0] = True
        while stack:
            y, x = stack.pop()
            for v, u in ((y + 1, x), (y - 1, x), (y, x + 1), (y, x - 1)):
                if 0 <= v < ink.shape[0] and 0 <= u < ink.shape[1] and ink[v, u] and not seen[v, u]:
                    seen[v, u] = True
                    stack.append((v, u))
    return pieces


def dot_matrix_rows():
    import make_lines
    text = "TOTAL 12.50"
    letters = sum(c != " " for c in text)
    dotted = [make_lines.dot_matrix([3, n], "DejaVu Sans Mono", text, 6) for n in range(4)]
    plain = ink_pieces(make_lines.render.draw("DejaVu Sans Mono", 40, text, margin=6))
    counts = [ink_pieces(g) for g in dotted]
    check(plain <= letters + 1 and max(counts) >= 3 * letters and min(counts) >= letters,
          "a dot-matrix row stands in dots (%s pieces against %d letters, drawn whole %d)" % (counts, letters, plain))
    check(len({g.tobytes() for g in dotted}) == 4 and np.array_equal(dotted[0], make_lines.dot_matrix([3, 0],
          "DejaVu Sans Mono", text, 6)), "each line's dots are its own, and the same seed prints them again")
    if shutil.which("tesseract") is None:
        return
    from PIL import Image, ImageFilter
    path = os.path.join(WORK, "dots.png")
    read = []
    for g in dotted:
        seen = Image.fromarray(g).filter(ImageFilter.GaussianBlur(1.5))
        seen.resize((2 * seen.width, 2 * seen.height)).save(path)
        r = subprocess.run(["tesseract", path, "-", "--psm", "7"], capture_output=True, text=True,
                           env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        read.append(r.stdout.strip())
    check(all("TOTAL" in t.upper() for t in read), "Tesseract reads the dot-matrix rows blurred (%r)" % read)


def make_set(name, args):
    features = os.path.join(BUILD, "tools", "rnntrain", "rnnfeatures")
    out = os.path.join(WORK, name)
    r = subprocess.run([sys.executable, os.path.join(ORIENTATION, "make_lines.py"), features, out] + args,
                       capture_output=True, text=True)
    check(r.returncode == 0, "make_lines.py %s ends well (%s)" % (" ".join(args), r.stderr.strip()[-300:]))
    with open(os.path.join(out, "labels.tsv"), encoding="utf-8") as f:
        return out, [line.rstrip("\n").split("\t") for line in f]


def tesseract_words(folder, rows):
    """Words of each row's text Tesseract reads in it, the row turned upright first."""
    from PIL import Image
    found = total = 0
    for p in rows:
        picture = Image.open(os.path.join(folder, "png", p[0] + ".png"))
        if int(p[1]) % 4 == 3:  # upside down
            picture = picture.rotate(180)
        path = os.path.join(WORK, "row.png")
        picture.resize((2 * picture.width, 2 * picture.height)).save(path)
        r = subprocess.run(["tesseract", path, "-", "--psm", "7"], capture_output=True, text=True,
                           env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        read = r.stdout.upper().split()
        words = [w for w in p[5].upper().split() if len(w) >= 3]
        found += sum(w in read for w in words)
        total += len(words)
    return found, total


def receipt_rows():
    import script_text as st
    args = ["--per-class", "3", "--sideways", "3", "--seed", "5", "--scripts", "LATIN", "--receipt-rows", "1.0",
            "--receipt-dots", "0.5", "--bent", "0.5"]
    one, rows = make_set("receipt-rows", args)
    two, again = make_set("receipt-rows-again", args)
    check(len(rows) == 12 and rows == again and all(np.array_equal(
        np.load(os.path.join(one, "npy", p[0] + ".npy")), np.load(os.path.join(two, "npy", p[0] + ".npy")))
        for p in rows), "the same seed cuts the same receipt rows (%d rows)" % len(rows))
    latin = st.ALPHABETS.index("LATIN")
    want = {"0": 1, "1": 1, "2": 3, "3": 3}
    check(all(int(p[1]) == 4 * latin + want[p[3]] for p in rows),
          "every turn is labelled as the engine reads it: a row turned back upright, or upside down")
    check(all(p[4] == "receipt maker" and p[5].strip() for p in rows) and len({p[5] for p in rows}) >= 8,
          "each row carries the text the receipt maker printed there")
    if shutil.which("tesseract") is not None:
        found, total = tesseract_words(one, rows)
        check(total > 0 and found >= total // 3, "Tesseract reads the receipt rows turned upright (%d of %d words)"
              % (found, total))


def bent_rows():
    import make_lines
    import random
    # A bar of ink 10 rows thick across a row of paper: its middle row in every column.
    bar = np.full((40, 300), 250, np.uint8)
    bar[15:25] = 10

    def middles(grey):
        ink = grey < 128
        rows = np.arange(grey.shape[0])[:, None]
        return (rows * ink).sum(axis=0) / np.maximum(1, ink.sum(axis=0))
    spans = []
    for n in range(6):
        bent = make_lines.bent_line(random.Random(n), bar)
        m = middles(bent)
        spans.append(float(m.max() - m.min()))
        check(bent.shape[1] == bar.shape[1] and abs(int((bent < 128).sum()) - int((bar < 128).sum())) < 0.1 * (bar < 128).sum(),
              "a bent row keeps its length and its ink")
    check(min(spans) >= 1.0 and max(spans) <= 2 * 0.7 * 10 + 2,
          "the rows bend along a bow or a wave of up to 0.7 of the line's height (its middle moves by %s rows)"
          % ["%.1f" % v for v in spans])


def scraps():
    import importlib.util
    # The orientation network's trainer (the line models' train.py may come first on the path).
    spec = importlib.util.spec_from_file_location("orientation_train", os.path.join(ORIENTATION, "train.py"))
    train = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(train)
    out, rows = make_set("scraps", ["--per-class", "0", "--sideways", "0", "--seed", "5", "--scripts", "LATIN",
                                    "--scraps", "16", "--receipt-dots", "1.0"])
    check(len(rows) >= 14 and all(int(p[1]) == train.LABELS - 1 for p in rows),
          "every scrap is trained towards the blank, the network's last label")
    from PIL import Image
    inked = [float((np.asarray(Image.open(os.path.join(out, "png", p[0] + ".png")).convert("L")) < 128).mean())
             for p in rows]
    check(max(inked) < 0.1 and sum(v > 0 for v in inked) >= 12,
          "the cut leaves a scrap a little ink (%s)" % ", ".join("%.3f" % v for v in inked))
    kinds = {p[5] for p in rows}
    check(kinds == {"dots", "specks"}, "bands of lone dots and specks of pale print (%s)" % kinds)
    dots = [p for p in rows if p[5] == "dots"]
    pieces = [ink_pieces(np.asarray(Image.open(os.path.join(out, "png", p[0] + ".png")).convert("L"))) for p in dots]
    check(sum(n >= 10 for n in pieces) >= len(dots) // 2, "a band of dots stands in many lone pieces (%s)" % pieces)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    r = run("show", recipe(RECIPE.replace("threads = 1\n[[stage]]", "threads = 5\n[[stage]]")))
    check(r.returncode != 0 and "at most 4 threads" in r.stderr, "a stage of more than 4 threads is refused")
    r = run("show", recipe(RECIPE.replace('sets = ["A", "A", "B"]', 'sets = ["A", "C"]')))
    check(r.returncode != 0 and "does not draw: C" in r.stderr, "a stage on a set the recipe does not draw is refused")
    path = recipe(RECIPE)
    work = os.path.join(WORK, "work")
    build = ["--work", work, "--build", BUILD]
    r = run("run", path, "--until", "data", *build)
    check(r.returncode == 0, "the run of the data ends well (%s)" % r.stderr.strip()[-300:])
    check(all(os.path.exists(os.path.join(work, "data", s, "labels.tsv")) for s in "AB"), "both sets are drawn")
    check(not os.path.exists(os.path.join(work, "one")), "a run stopped after the data trains nothing")
    r = run("run", path, "--until", "train", *build)
    check(r.returncode == 0, "the run goes on to its end (%s)" % r.stderr.strip()[-300:])
    with open(os.path.join(work, "recipe.log"), encoding="utf-8") as f:
        log = f.read()
    check(log.count("make_lines.py") == 2, "the sets are drawn once")
    check("--init-model" in log and "--init %s" % os.path.join(work, "one", "orientation_torch.pt") in log,
          "the first stage starts from the start model, the second from the first")
    for name in ("orientation_net.prototxt", "orientation_weights.caffemodel"):
        check(os.path.exists(os.path.join(work, "model", name)), "the model's %s is written" % name)
    check(os.path.exists(os.path.join(work, "resources", "rnn", "orientation_weights.caffemodel.check")),
          "the checks' resources hold the model with its check file")
    card_path = os.path.join(work, "model", "CARD.md")
    card = open(card_path, encoding="utf-8").read() if os.path.exists(card_path) else ""
    check("# tiny-orientation" in card and "--camera 1.0" in card and "one: sets A,B, 1 epochs" in card
          and "two: sets A,A,B" in card and "epoch 0 loss" in card, "the card names the sets, the stages and their epochs")
    r = run("run", path, "--until", "train", *build)
    with open(os.path.join(work, "recipe.log"), encoding="utf-8") as f:
        again = f.read()
    check(r.returncode == 0 and again == log, "a finished run runs nothing again")
    camera_look()
    sparse_lines()
    spread_cuts()
    turned_rows()
    dot_matrix_rows()
    receipt_rows()
    bent_rows()
    scraps()
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
