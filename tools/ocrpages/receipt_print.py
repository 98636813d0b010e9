#!/usr/bin/python3
"""The model that tells receipt print (thermal or dot-matrix) from book print by the look of a
line picture's ink, before any line model reads it: a logistic model over the measures
receipt_print_features gives (kit/rnn/rereading/receipt_print.cpp), learned in torch.

usage: receipt_print.py harvest --qune QUNE_OCR (--pictures DIR | --sweep PAGES) --out DIR [--procs N] [--report]
       receipt_print.py train --features TOOL --receipts DIR [--receipts DIR ...] --books DIR [--books DIR ...]
                              --out HEADER
       receipt_print.py page --weights HEADER --receipt-logs DIR ... --book-sweep DIR --bound B
       receipt_print.py judge --features TOOL --weights HEADER --receipts DIR ... --books DIR ...

The whole model, again: harvest the drawn receipts (receipt_pages.py RT --count 120 --parts tune)
and the sweep into HV_RT and HV_SW, draw the tune receipts' lines cut loosely by their boxes
(tools/rnntrain/receipt_box_lines.py BOXT --rnnfeatures R --tune 60), draw the narrow, hairline and
whole-sheet receipts (receipt_pages.py GT2 --count 60 --parts grey-tune --boxes --look
"thermal,condensed,thin print,high resolution" --look "thermal,condensed,high resolution" --look
"thermal,thin print,high resolution" --look "thermal,condensed,thin print") and cut their lines by
their boxes (receipt_line_cuts.py GT2 GT2CUTS), train on HV_RT/lines, BOXT and GT2CUTS against
HV_SW/lines and the tuning lines (/work/lines/tune), build with the header train
writes (its page model takes every page), read RT, the tills' tune receipts (receipt_pages.py TT
--count 60 --parts tune --layout till), the office scans' tune receipts (receipt_pages.py ST
--count 120 --parts scan-tune --boxes --look "thermal,office scan" --look "thermal,office scan"
--look "thermal,faded,office scan" --look "dot-matrix,office scan"), GT2 and the sweep with
--report-rereading (each receipt's log as NAME.log, e.g. by harvest --report; the sweep by sweep.py
run --option=--report-rereading or harvest --sweep --report), and run page with --receipt-logs
RT_LOGS --receipt-logs TT_LOGS --receipt-logs ST_LOGS --receipt-logs GT2_LOGS --book-sweep SWEEP_RUN
--bound 1.68 (0.43, the margin the bound was first set with, above the highest book page of the
tuning half, forms/f25 at 1.25; forms/f46 is a receipt page).

harvest reads pages with qune-ocr --rereading-debug, each into its own folder under OUT, whose
line.pgm files are the pictures of the lines the re-reading made: --pictures every *.jpg and
*.png of DIR (drawn receipts), --sweep the tuning half of a page sweep (sweep.py draw's PAGES,
rule_worth.judging_half false, the real sets left out); --report also keeps each page's
--report-rereading log as OUT/NAME.log (for page; with --sweep, in a sweep run's layout).
A DIR is a folder of line pictures (NAME.png, grey or colour), each cut at its Otsu level into a
binary PBM before it is measured, as the page's lines are cut into bits before the kit measures
them. train learns the line model's weights and writes them as HEADER (receipt_print_weights.h),
with a page model that takes every page; page then learns the page model from qune-ocr's
--report-rereading logs read with that HEADER built in ("receipt print look L on N lines spanning
S line heights": the look of every line of the page together, as lines_print_look gives it, and
the page width they span), the
receipts' logs (*.log under each --receipt-logs folder) against the book pages of a sweep run's
tuning half (--book-sweep, sweep.py run --option=--report-rereading), and writes it into HEADER
with its bound B (the page's log-odds above which it is read with the receipt model); judge
prints how the lines of each folder are told at log-odds 0.
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

FEATURES = 20
L2 = 1e-3
STEPS = 3000
SEED = 7


def otsu_bits(grey):
    """The picture cut at its Otsu level: True where ink."""
    hist = np.bincount(grey.ravel(), minlength=256).astype(np.float64)
    total = hist.sum()
    levels = np.arange(256)
    best, level = -1.0, 128
    w0 = np.cumsum(hist)
    m0 = np.cumsum(hist * levels)
    mean = m0[-1] / total
    for t in range(255):
        if w0[t] == 0 or w0[t] == total:
            continue
        a = w0[t] / total
        mu0 = m0[t] / w0[t]
        mu1 = (m0[-1] - m0[t]) / (total - w0[t])
        between = a * (1 - a) * (mu0 - mu1) ** 2
        if between > best:
            best, level = between, t
    del mean
    return grey <= level


def write_pbm(path, ink):
    h, w = ink.shape
    packed = np.packbits(ink.astype(np.uint8), axis=1)
    with open(path, "wb") as f:
        f.write(b"P4\n%d %d\n" % (w, h))
        f.write(packed.tobytes())


def pictures_of(folder):
    """The line pictures under a folder (PNG or PGM, at any depth: a page's re-reading debug folder
    holds one line.pgm a line read again), each with its page: the first folder under `folder`
    that holds it, or the folder itself."""
    found = []
    for path in sorted(glob.glob(os.path.join(folder, "**", "*.png"), recursive=True) +
                       glob.glob(os.path.join(folder, "**", "*.pgm"), recursive=True)):
        rel = os.path.relpath(path, folder).split(os.sep)
        found.append((path, rel[0] if len(rel) > 1 else "."))
    return found


def measures(tool, folders, pages=None):
    """The measures of every line picture of the folders that can be told: an array, one row a line
    (and, into `pages`, each told line's page)."""
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        paths, page_of = [], {}
        for folder in folders:
            for picture, page in pictures_of(folder):
                grey = np.asarray(Image.open(picture).convert("L"))
                pbm = os.path.join(tmp, "%06d.pbm" % len(paths))
                write_pbm(pbm, otsu_bits(grey))
                paths.append(pbm)
                page_of[pbm] = folder + "/" + page
        for at in range(0, len(paths), 500):
            out = subprocess.run([tool] + paths[at:at + 500], capture_output=True, check=True, text=True).stdout
            for line in out.splitlines():
                fields = line.split("\t")
                if len(fields) == FEATURES + 1:
                    rows.append([float(v) for v in fields[1:]])
                    if pages is not None:
                        pages.append(page_of[fields[0]])
    return np.array(rows, dtype=np.float64).reshape(-1, FEATURES)


def harvest(args):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import concurrent.futures
    work = []  # (name, command options, picture)
    if args.pictures:
        for picture in sorted(glob.glob(os.path.join(args.pictures, "*.jpg")) +
                              glob.glob(os.path.join(args.pictures, "*.png"))):
            work.append((os.path.splitext(os.path.basename(picture))[0], [], picture))
    else:
        import rule_worth
        import sweep
        every = argparse.Namespace(sets=None, real_lines_every=40, lines=[])
        for name in sweep.sets_of(every):
            if name in sweep.REAL:
                continue
            for stem, picture, _, language, _, options in sweep.items_of(name, args.sweep, None, every):
                if not rule_worth.judging_half(name, stem):
                    work.append((os.path.join(name, stem), list(options) + ["--lang", language], picture))
    env = dict(os.environ, OMP_THREAD_LIMIT="1")

    def one(entry):
        name, options, picture = entry
        folder = os.path.join(args.out, "lines", name.replace(os.sep, "-"))
        command = [os.path.abspath(args.qune), "--threads", "1", "--rereading-debug", folder]
        log = os.path.join(args.out, name + ".log")
        os.makedirs(os.path.dirname(log), exist_ok=True)
        run = subprocess.run(command + (["--report-rereading"] if args.report else []) + options + [picture, os.devnull],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, timeout=900)
        if args.report:
            with open(log, "wb") as f:
                f.write(run.stderr)
        return run.returncode
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.procs)) as pool:
        failed = sum(status != 0 for status in pool.map(one, work))
    if args.sweep and args.report:  # the layout sweep.load reads
        with open(os.path.join(args.out, "pages.tsv"), "w") as f:
            f.write("set\tpage\tstatus\tseconds\tcharacters\terrors\tmatched\ttruth_words\tread_words\tkeys\n")
            for name, _, _ in work:
                f.write("%s\t%s\t0\t0\t0\t0\t0\t0\t0\t\n" % tuple(name.split(os.sep, 1)))
    print("%d pages read, %d failed; their lines under %s" % (len(work), failed, os.path.join(args.out, "lines")))


def train(args):
    import torch
    torch.manual_seed(SEED)
    pos, neg = measures(args.features, args.receipts), measures(args.features, args.books)
    x = np.concatenate([pos, neg])
    y = np.concatenate([np.ones(len(pos)), np.zeros(len(neg))])
    means, scales = x.mean(axis=0), x.std(axis=0)
    scales[scales < 1e-9] = 1.0
    xt = torch.tensor((x - means) / scales, dtype=torch.float64)
    yt = torch.tensor(y, dtype=torch.float64)
    # Each class weighs alike, however many lines it has.
    weight = torch.where(yt > 0, 0.5 / len(pos), 0.5 / len(neg))
    w = torch.zeros(FEATURES, dtype=torch.float64, requires_grad=True)
    b = torch.zeros(1, dtype=torch.float64, requires_grad=True)
    opt = torch.optim.LBFGS([w, b], max_iter=STEPS, line_search_fn="strong_wolfe")

    def closure():
        opt.zero_grad()
        z = xt @ w + b
        loss = (weight * torch.nn.functional.binary_cross_entropy_with_logits(z, yt, reduction="none")).sum()
        loss = loss + L2 * (w * w).sum()
        loss.backward()
        return loss
    opt.step(closure)
    z = (xt @ w + b).detach().numpy()
    print("lines: %d receipt, %d book; told right at 0: receipt %.1f %%, book %.1f %%" % (
        len(pos), len(neg), 100.0 * (z[y > 0] > 0).mean(), 100.0 * (z[y == 0] <= 0).mean()))
    write_header(args.out, means, scales, w.detach().numpy(), float(b.detach()[0]), (0.0, 1.0, 0.0, -1e9),
                 "%d receipt lines (%s), %d book lines (%s)" % (
                     len(pos), ", ".join(os.path.basename(os.path.normpath(d)) for d in args.receipts), len(neg),
                     ", ".join(os.path.basename(os.path.normpath(d)) for d in args.books)))


def write_header(path, means, scales, weights, bias, page, lines_made_from, page_made_from=None):
    """The weights header: the line model, then the page model (bias, look weight, span weight, bound)."""
    def row(v):
        return ", ".join("%.9g" % t for t in v)
    with open(path, "w") as f:
        f.write("// Made by tools/ocrpages/receipt_print.py: do not edit.\n// The line model: %s.\n" % lines_made_from)
        if page_made_from:
            f.write("// The page model: %s.\n" % page_made_from)
        f.write("#pragma once\n\nnamespace rereading::receipt_print_model\n{\n")
        f.write("constexpr double MEANS[%d] = {%s};\n" % (FEATURES, row(means)))
        f.write("constexpr double SCALES[%d] = {%s};\n" % (FEATURES, row(scales)))
        f.write("constexpr double WEIGHTS[%d] = {%s};\n" % (FEATURES, row(weights)))
        f.write("constexpr double BIAS = %.9g;\n" % bias)
        for name, value in zip(("PAGE_BIAS", "PAGE_LOOK_WEIGHT", "PAGE_SPAN_WEIGHT", "PAGE_BOUND"), page):
            f.write("constexpr double %s = %.9g;\n" % (name, value))
        f.write("} // namespace rereading::receipt_print_model\n")


LOOK = re.compile(r"receipt print look (-?[0-9.e+-]+) on (\d+) lines spanning (-?[0-9.e+-]+) line heights")
LEAST_LINES = 5  # LEAST_RECEIPT_PRINT_LINES


def page_measures(log):
    """(the lines' look, log of the span in line heights) of a page's log, None where too few
    lines were measured."""
    m = LOOK.search(open(log, errors="replace").read())
    if not m or int(m.group(2)) < LEAST_LINES:
        return None
    return float(m.group(1)), float(np.log(max(1.0, float(m.group(3)))))


def page(args):
    import torch
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import rule_worth
    import sweep
    receipts = [m for d in args.receipt_logs for m in map(page_measures, sorted(glob.glob(os.path.join(d, "*.log"))))
                if m]
    books, names = [], []
    for (s, p), _ in sorted(sweep.load(args.book_sweep).items()):
        if s.startswith("real-") or s in args.not_books.split(",") or rule_worth.judging_half(s, p):
            continue
        m = page_measures(os.path.join(args.book_sweep, s, p + ".log"))
        if m:
            books.append(m)
            names.append(s + "/" + p)
    x = torch.tensor(receipts + books, dtype=torch.float64)
    y = torch.tensor([1.0] * len(receipts) + [0.0] * len(books), dtype=torch.float64)
    w = torch.zeros(2, dtype=torch.float64, requires_grad=True)
    b = torch.zeros(1, dtype=torch.float64, requires_grad=True)
    opt = torch.optim.LBFGS([w, b], max_iter=500, line_search_fn="strong_wolfe")

    def closure():
        opt.zero_grad()
        loss = torch.nn.functional.binary_cross_entropy_with_logits(x @ w + b, y) + L2 * (w * w).sum()
        loss.backward()
        return loss
    opt.step(closure)
    z = (x @ w + b).detach().numpy()
    zr, zb = z[:len(receipts)], z[len(receipts):]
    print("pages: %d receipts, %d book pages of the tuning half; over the bound %.2f: receipts %d, book pages %d" % (
        len(receipts), len(books), args.bound, (zr > args.bound).sum(), (zb > args.bound).sum()))
    for v, name in sorted(zip(zb, names), reverse=True)[:5]:
        print("   book page %+.2f %s" % (v, name))
    v = read_header(args.weights)
    made = open(args.weights).read().split("// The line model: ", 1)[1].split(".\n", 1)[0]
    write_header(args.weights, v["MEANS"], v["SCALES"], v["WEIGHTS"], v["BIAS"][0],
                 (float(b.detach()[0]), float(w.detach()[0]), float(w.detach()[1]), args.bound), made,
                 "%d receipt pages, %d book pages of the sweep's tuning half" % (len(receipts), len(books)))


def read_header(path):
    values = {}
    with open(path) as f:
        lines = f.read().splitlines()
    for line in lines:
        if line.startswith("constexpr double "):
            name, _, rest = line[len("constexpr double "):].partition("=")
            name = name.split("[")[0].strip()
            rest = rest.strip().rstrip(";").strip("{}")
            values[name] = np.array([float(v) for v in rest.split(",")])
    return values


def line_log_odds(v, x):
    """The line model's log-odds of measures `x` (a row a line), the weights `v` of read_header."""
    return ((x - v["MEANS"]) / v["SCALES"]) @ v["WEIGHTS"] + v["BIAS"][0]


def lines_print_look(odds):
    """The look of a page's lines together, as the kit's lines_print_look gives it: the mean of
    their log-odds from the median to the top eighth."""
    s = np.sort(np.asarray(odds, dtype=np.float64))
    if s.size == 0:
        return 0.0
    return float(s[s.size // 2:s.size - s.size // 8].mean())


def judge(args):
    v = read_header(args.weights)
    bound = v["PAGE_BOUND"][0]
    for label, folders in (("receipt", args.receipts), ("book", args.books)):
        for folder in folders:
            pages = []
            x = measures(args.features, [folder], pages)
            z = line_log_odds(v, x)
            told = (z > 0) if label == "receipt" else (z <= 0)
            print("%-8s %-50s %5d lines, told right %.1f %%, mean log-odds %+.2f" % (
                label, folder, len(z), 100.0 * told.mean() if len(z) else 0, z.mean() if len(z) else 0))
            by_page = {}
            for page, odds in zip(pages, z):
                by_page.setdefault(page, []).append(odds)
            means = sorted(((lines_print_look(o), p) for p, o in by_page.items() if len(o) >= 3), reverse=True)
            if len(means) > 1:
                over = sum(m > bound for m, _ in means)
                print("         pages of 3 lines or more: %d, over the bound %.2f: %d; highest: %s" % (
                    len(means), bound, over, ", ".join("%s %+.2f" % (os.path.basename(p), m) for m, p in means[:4])))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)
    for name in ("train", "judge"):
        q = sub.add_parser(name)
        q.add_argument("--features", required=True)
        q.add_argument("--receipts", action="append", default=[])
        q.add_argument("--books", action="append", default=[])
        if name == "train":
            q.add_argument("--out", required=True)
        else:
            q.add_argument("--weights", required=True)
    q = sub.add_parser("harvest")
    q.add_argument("--qune", required=True)
    q.add_argument("--pictures")
    q.add_argument("--sweep")
    q.add_argument("--out", required=True)
    q.add_argument("--procs", type=int, default=1)
    q.add_argument("--report", action="store_true")
    q = sub.add_parser("page")
    q.add_argument("--weights", required=True)
    q.add_argument("--receipt-logs", action="append", required=True)
    q.add_argument("--book-sweep", required=True)
    q.add_argument("--not-books", default="", help="sweep sets that are no book pages (none by default)")
    q.add_argument("--bound", type=float, required=True)
    args = p.parse_args()
    if args.command == "page":
        page(args)
        return
    if args.command == "harvest":
        if bool(args.pictures) == bool(args.sweep):
            sys.exit("receipt_print.py: give --pictures or --sweep")
        harvest(args)
        return
    if not args.receipts or not args.books:
        sys.exit("receipt_print.py: give --receipts and --books folders")
    train(args) if args.command == "train" else judge(args)


if __name__ == "__main__":
    main()
