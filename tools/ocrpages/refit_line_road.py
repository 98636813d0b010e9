#!/usr/bin/python3
"""Fits again what the line road and the receipt road take from the receipt model's readings,
for a new receipt model (receipt.* in RESOURCES/rnn): the line road's learned choice between the
general model's reading of a line alone and the receipt model's (line_model_choice.py's weights,
tools/qune-ocr/line_model_choice_weights.h) and the receipt road's sure bound (RECEIPT_ROAD_SURE,
kit/rnn/rereading/receipt_road_sure.h). Tuning material only, never a judging set:

- the choice: both models' readings (line_model_choice.py harvest) of the book tuning lines
  (TUNE_LINES in their own languages, every 2nd and the lines between as two sets), its Greek and
  Russian lines read as Latin (a line of another script on a page read as Latin), the book lines
  of --more-book NAME=DIR (e.g. make_lines.py tunenumbers and tuneoldbook, each a set of its own),
  the drawn tune receipts' line cuts (RECEIPT_CUTS, capitals folded), the box cuts' tuning part
  (receipt_box_lines.py --tune 40, made in WORK when BOX_TUNE is not given) and receipt rows set
  by groff and spoilt by ImageMagick (groff_receipt_lines.py --part tune, every 2nd, capitals
  folded; made in WORK when GROFF_TUNE is not given); fitted (line_model_choice.py train); its
  bound the one of -2, -1.75, ..., 8 with the fewest characters wrong over all these tuning
  lines (book and receipt alike), among those at which all the book tuning lines together read
  no worse than with the general model alone (of equals, the highest);
- the sure bound: the drawn receipts' tune part (RECEIPTS' pages.tsv rows of part "tune") read as
  pages (receipts_f1.py) by the tree's qune-ocr built with each bound of SURE; the bound of the
  best word F1 is kept (of equals, the one in the tree, else the highest).

usage: refit_line_road.py --tree TREE --build BUILD --resources RESOURCES --work WORK
                          [--tune-lines DIR] [--more-book NAME=DIR ...] [--receipt-cuts DIR] [--box-tune DIR]
                          [--groff-tune DIR] [--receipts DIR]
                          [--sure B ...] [--procs N] [--write] [--skip-sure] [--without MEASURE ...]

The harvests and page readings are kept in WORK and not made again. Without --write the tree's
two headers are left as they were (and the build made again with them); with it both are
written, the build made with them. Prints the choice's tuning figures and the bounds' F1.
"""
import argparse
import collections
import csv
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import line_model_choice as lmc  # noqa: E402

PYTHON = "/usr/bin/python3"
WEIGHTS = os.path.join("tools", "qune-ocr", "line_model_choice_weights.h")
SURE_HEADER = os.path.join("kit", "rnn", "rereading", "receipt_road_sure.h")
SURE_LINE = re.compile(r"^(constexpr double RECEIPT_ROAD_SURE = )([0-9.]+)(;)$", re.M)
FIRST_BOUND = -2.0
BOUND_STEP = 0.25
LAST_BOUND = 8.0
# Points of character error the book tuning lines may lose for the receipt lines: none. A bound
# fitted on every 2nd tuning line and let lose 0.05 points there lost the lines between 0.10.
BOOK_SLACK = 0.0
BOX_TUNE_RECEIPTS = 40
GROFF_TUNE_SHEETS = 80
# The book tuning lines' sets (with those of --more-book): the bound keeps them whole together.
BOOK_SETS = ("tune", "tune-between", "tune-ell", "tune-rus")
# The fit's L2 hold: on halves of the tuning lines (fitted on one, read on the other), 0.03 read
# the other half's receipt lines best of 0.001 to 3 while it lost its book lines no more than the
# fit of the readings' shares alone did (46 characters against 50); 0.3 and over lose fewer book
# characters but keep the general reading of receipt lines as often as that fit.
L2 = 0.03


def run(cmd, **kw):
    print("$ " + " ".join(cmd), file=sys.stderr, flush=True)
    subprocess.run(cmd, check=True, **kw)


def harvest(a, rows):
    """The choice's tuning rows, each harvest once: the files."""
    q = os.path.join(a.build, "tools", "qune-ocr", "qune-ocr")
    base = [PYTHON, os.path.join(HERE, "line_model_choice.py"), "harvest", "--qune", q, "--resources", a.resources,
            "--procs", str(a.procs)]
    box_tune = a.box_tune or os.path.join(a.work, "box-tune")
    if not a.box_tune and not os.path.exists(os.path.join(box_tune, "lines.tsv")):
        run([PYTHON, os.path.join(a.tree, "tools", "rnntrain", "receipt_box_lines.py"), box_tune,
             "--tune", str(BOX_TUNE_RECEIPTS), "--procs", "1"])
    groff_tune = a.groff_tune or os.path.join(a.work, "groff-tune")
    if not a.groff_tune and not os.path.exists(os.path.join(groff_tune, "lines.tsv")):
        run([PYTHON, os.path.join(HERE, "groff_receipt_lines.py"), groff_tune, "--part", "tune",
             "--pages", str(GROFF_TUNE_SHEETS), "--procs", str(a.procs)])
    jobs = [("tune", ["--lines", a.tune_lines, "--every", "2", "--name", "tune"]),
            ("tune-between", ["--lines", a.tune_lines, "--every", "2", "--offset", "1", "--name", "tune-between"]),
            ("tune-ell", ["--lines", a.tune_lines, "--only", "ell", "--lang", "eng", "--name", "tune-ell"]),
            ("tune-rus", ["--lines", a.tune_lines, "--only", "rus", "--lang", "eng", "--name", "tune-rus"])]
    jobs += [(name, ["--lines", folder, "--name", name]) for name, folder in a.more_book]
    jobs += [("rcbcuts", ["--lines", a.receipt_cuts, "--fold-case", "--name", "rcbcuts"]),
             ("tune-boxcut", ["--lines", box_tune, "--name", "tune-boxcut"]),
             ("groff-tune", ["--lines", groff_tune, "--every", "2", "--fold-case", "--name", "groff-tune"])]
    for name, args in jobs:
        out = os.path.join(rows, name + ".jsonl")
        if not os.path.exists(out):
            run(base + args + ["--out", out + ".part"])
            os.replace(out + ".part", out)
    return [os.path.join(rows, name + ".jsonl") for name, _ in jobs]


def best_bound(weights, rows, book_sets=BOOK_SETS):
    """The bound with the fewest edits over every tuning row, among those at which the book
    tuning lines (the rows of book_sets) read at most BOOK_SLACK points worse than the general
    model alone (the least bound at which they read no worse keeps the general reading of receipt
    lines too often): the bound, the book lines' edits at it, the general model's, every row's
    edits at it."""
    book = lambda r: r["set"] in book_sets  # noqa: E731
    book_length = sum(r["truthLength"] for r in rows if book(r))
    general = sum(r["generalEdits"] for r in rows if book(r))
    odds = [lmc.log_odds(weights, r) for r in rows]
    best = None
    for step in range(int(round((LAST_BOUND - FIRST_BOUND) / BOUND_STEP)) + 1):
        bound = FIRST_BOUND + step * BOUND_STEP
        chosen = [r["receiptEdits"] if z > bound else r["generalEdits"] for r, z in zip(rows, odds)]
        edits = sum(e for r, e in zip(rows, chosen) if book(r))
        if 100.0 * (edits - general) > BOOK_SLACK * book_length:
            continue
        if best is None or sum(chosen) <= best[3]:
            best = (bound, edits, general, sum(chosen))
    if best is None:
        sys.exit("no bound keeps the book tuning lines within %.2f points of the general model" % BOOK_SLACK)
    return best


def fit_choice(a, files):
    """The weights header fitted on the rows, its bound set (in WORK); its path."""
    first = os.path.join(a.work, "choice-unbound.h")
    without = [x for m in a.without for x in ("--without", m)]
    run([PYTHON, os.path.join(HERE, "line_model_choice.py"), "train", "--l2", repr(L2), "--out", first] + without +
        [x for f in files for x in ("--rows", f)])
    rows = lmc.load_rows(files)
    ws, b, _ = lmc.read_weights(first)
    bound, edits, general, every = best_bound((ws, b, 0.0), rows, BOOK_SETS + tuple(n for n, _ in a.more_book))
    print("choice bound %.2f: book tuning lines %d edits (general model alone %d), all tuning lines %d edits"
          % (bound, edits, general, every))
    out = os.path.join(a.work, "line_model_choice_weights.h")
    run([PYTHON, os.path.join(HERE, "line_model_choice.py"), "train", "--l2", repr(L2), "--bound", repr(bound),
         "--out", out] + without + [x for f in files for x in ("--rows", f)])
    run([PYTHON, os.path.join(HERE, "line_model_choice.py"), "evaluate", "--weights", out] +
        [x for f in files for x in ("--rows", f)])
    return out


def tune_receipts(a):
    """A corpus folder of the receipts' tune part alone (links to its pictures and truths)."""
    out = os.path.join(a.work, "tune-receipts")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(a.receipts, "pages.tsv"), encoding="utf-8") as f:
        rows = list(csv.reader(f, delimiter="\t"))
    keep = [rows[0]] + [r for r in rows[1:] if len(r) > 2 and r[2] == "tune"]
    for r in keep[1:]:
        for name in r[:2]:
            link = os.path.join(out, name)
            if not os.path.lexists(link):
                os.symlink(os.path.abspath(os.path.join(a.receipts, name)), link)
    with open(os.path.join(out, "pages.tsv"), "w", encoding="utf-8", newline="") as f:
        csv.writer(f, delimiter="\t", lineterminator="\n").writerows(keep)
    return out, len(keep) - 1


def set_sure(tree, value):
    path = os.path.join(tree, SURE_HEADER)
    text = open(path, encoding="utf-8").read()
    new, n = SURE_LINE.subn(lambda m: m.group(1) + value + m.group(3), text)
    if n != 1:
        sys.exit("%s: no RECEIPT_ROAD_SURE line" % path)
    with open(path, "w", encoding="utf-8") as f:
        f.write(new)


def tree_sure(tree):
    m = SURE_LINE.search(open(os.path.join(tree, SURE_HEADER), encoding="utf-8").read())
    return m.group(2)


def build(a):
    run(["cmake", "--build", a.build, "--parallel", "4", "--target", "qune-ocr"], stdout=subprocess.DEVNULL)


def tune_f1(table):
    """The tune part's word F1 from receipts_f1.py's table."""
    for line in table.splitlines():
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) > 4 and cells[0].endswith("-tune/all"):
            return float(cells[3].rstrip(" %"))
    return None


def fit_sure(a):
    """Each bound's word F1 on the tune part; the one kept."""
    corpus, n = tune_receipts(a)
    f1 = collections.OrderedDict()
    for value in a.sure:
        out = os.path.join(a.work, "sure-%s" % value)
        table = os.path.join(out, "table.md")
        if not os.path.exists(table):
            set_sure(a.tree, value)
            build(a)
            r = subprocess.run([PYTHON, os.path.join(HERE, "receipts_f1.py"), "run", "--qune",
                                os.path.join(a.build, "tools", "qune-ocr", "qune-ocr"), "--resources", a.resources,
                                "--no-scanned", "--corpus", corpus, "--out", out, "--procs", str(a.procs)],
                               capture_output=True, text=True, check=True)
            with open(table, "w", encoding="utf-8") as f:
                f.write(r.stdout)
        f1[value] = tune_f1(open(table, encoding="utf-8").read())
        print("sure bound %s: tune part (%d receipts) word F1 %s %%" % (value, n, f1[value]), flush=True)
    best = max(v for v in f1.values() if v is not None)
    tied = [k for k, v in f1.items() if v == best]
    return tied[0] if len(tied) == 1 else (a.current_sure if a.current_sure in tied else max(tied, key=float))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tree", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--resources", required=True, help="the kit's resources with the receipt model to fit for")
    p.add_argument("--work", required=True)
    p.add_argument("--tune-lines", default="/work/lines/tune")
    p.add_argument("--more-book", action="append", default=[], metavar="NAME=DIR",
                   help="more book tuning lines, a set of their own (every line)")
    p.add_argument("--receipt-cuts", default="/work/rcorp/rcbcuts")
    p.add_argument("--groff-tune", help="groff_receipt_lines.py's tune part (made in WORK without it)")
    p.add_argument("--box-tune")
    p.add_argument("--receipts", default="/work/rcorp/RC")
    p.add_argument("--sure", nargs="+", default=["0", "0.9", "0.95"])
    p.add_argument("--procs", type=int, default=3)
    p.add_argument("--write", action="store_true", help="write both into the tree")
    p.add_argument("--skip-sure", action="store_true", help="fit the choice alone")
    p.add_argument("--without", action="append", default=[], choices=lmc.NAMES, metavar="MEASURE",
                   help="fit the choice without this measure (line_model_choice.py train --without)")
    a = p.parse_args()
    if a.procs > 4:
        sys.exit("at most 4 processes")
    a.tree, a.build, a.resources, a.work = (os.path.abspath(x) for x in (a.tree, a.build, a.resources, a.work))
    more = []
    for m in a.more_book:
        name, _, folder = m.partition("=")
        if not name or not folder or name in BOOK_SETS or not os.path.exists(os.path.join(folder, "lines.tsv")):
            sys.exit("--more-book %s: NAME=DIR of a line folder with lines.tsv, NAME not one of %s" % (m, ", ".join(BOOK_SETS)))
        more.append((name, os.path.abspath(folder)))
    a.more_book = more
    os.makedirs(os.path.join(a.work, "rows"), exist_ok=True)
    weights = fit_choice(a, harvest(a, os.path.join(a.work, "rows")))
    a.current_sure = tree_sure(a.tree)
    sure = a.current_sure
    if not a.skip_sure:
        try:
            sure = fit_sure(a)
        finally:
            set_sure(a.tree, a.current_sure)
        print("sure bound kept: %s (the tree's %s)" % (sure, a.current_sure))
    if a.write:
        with open(weights, encoding="utf-8") as f, open(os.path.join(a.tree, WEIGHTS), "w", encoding="utf-8") as g:
            g.write(f.read())
        set_sure(a.tree, sure)
        print("written: %s, %s" % (WEIGHTS, SURE_HEADER))
    build(a)


if __name__ == "__main__":
    main()
