#!/usr/bin/python3
"""The learned choice of the line road (qune-ocr --engine rnn --layout line) between the general
line model's reading of a line alone and the receipt model's.

harvest: reads every listed picture of line folders (NAME.png beside NAME.gt.txt, lines.tsv) with
`qune-ocr --engine rnn --layout line --verbose`, which tells both models' readings and their mean
probabilities, and writes one JSON row a line: the set, the picture's groups, both readings,
their probabilities, which the road kept, and each reading's edits against the truth (capitals
folded with --fold-case, as the receipts' truths are written in capitals).
train: fits a logistic model (torch, LBFGS, one thread) of "the receipt model's reading has fewer
edits" on the lines whose readings differ in edits, each weighed by the edits the choice wins or
loses, and writes its weights as a C++ header (tools/qune-ocr/line_model_choice_weights.h).
evaluate: the character error of each set and group read four ways: the general model alone,
the receipt model alone, the margin (the receipt model kept where surer by MARGIN) and the
learned choice of a weights header.
"""
import argparse
import collections
import json
import math
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import receipt_choice
from ocr_compare import edit_distance, normalise
from receipt_choice import is_letter

TOLD = "qune-ocr: line readings:\t"
MARGIN = 0.045


def read_line(qune, resources, folder, name, language, fold):
    """(general text, its probability, receipt text, its probability, kept) of one picture, or None."""
    cmd = [qune] + (["--resources", resources] if resources else []) + [
        "--lang", language, "--engine", "rnn", "--layout", "line", "--verbose", os.path.join(folder, name + ".png"), "-"]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    for line in r.stderr.decode("utf-8", "replace").splitlines():
        if line.startswith(TOLD):
            cells = line[len(TOLD):].split("\t")
            if len(cells) == 10 and cells[0] == "general" and cells[3] == "receipt" and cells[8] == "log-odds":
                return dict(general=cells[2], generalP=float(cells[1]), receipt=cells[5], receiptP=float(cells[4]),
                            kept=cells[7], logOdds=float(cells[9]))
    return None


def harvest(args):
    jobs = []
    for folder in args.lines:
        with open(os.path.join(folder, "lines.tsv"), encoding="utf-8") as f:
            rows = [l.rstrip("\n").split("\t") for l in f if l.strip()]
        header, rows = rows[0], rows[1:][args.offset::max(1, args.every)]
        for r in rows:
            if args.only and r[1] != args.only:
                continue
            groups = ["%s:%s" % (h, v) for h, v in zip(header[2:], r[2:])]
            jobs.append((folder, r[0], r[1], groups))

    def one(job):
        folder, name, language, groups = job
        got = read_line(args.qune, args.resources, folder, name, args.lang or language, args.fold_case)
        if got is None:
            return None
        with open(os.path.join(folder, name + ".gt.txt"), encoding="utf-8") as f:
            truth = normalise(f.read())
        g, r = normalise(got["general"]), normalise(got["receipt"])
        if args.fold_case:
            truth, g, r = truth.upper(), g.upper(), r.upper()
        got.update(set=args.name or os.path.basename(os.path.normpath(folder)), name=name, groups=groups,
                   truthLength=len(truth), generalEdits=edit_distance(truth, g), receiptEdits=edit_distance(truth, r))
        return got

    with ThreadPoolExecutor(max(1, min(3, args.procs))) as pool:
        rows = [r for r in pool.map(one, jobs) if r is not None]
    with open(args.out, "w", encoding="utf-8") as out:
        for row in rows:
            out.write(json.dumps(row, ensure_ascii=False) + "\n")
    print("%d lines of %d read with both models" % (len(rows), len(jobs)))


# The measures, in the order line_model_choice_weights.h holds them; kept alike in
# recurrent_reading.cpp's line_choice_log_odds.
ODD = set("!|[]{}()<>;'\"`^~_\\")
STROKES = set("lI1|!i")
SURE_FLOOR = 1e-3   # 1 - p at least this: a line read at probability 1 stays finite
PRICE = re.compile(r"^[^0-9]{0,3}[0-9]+[.,][0-9][0-9][^0-9]{0,2}$")


def is_capital(ch):
    """The capitals of ASCII, Latin-1, Greek and Russian's Cyrillic."""
    o = ord(ch)
    return "A" <= ch <= "Z" or (0xC0 <= o <= 0xDE and o != 0xD7) or 0x391 <= o <= 0x3A9 or 0x400 <= o <= 0x42F


def shares(text):
    """Of the text's characters but spaces: letters and figures, odd marks, thin strokes, figures;
    and capitals of its letters."""
    t = [ch for ch in text if ch not in " \t\n\r"]
    n = max(1, len(t))
    letters = [ch for ch in t if is_letter(ch)]
    figures = sum("0" <= ch <= "9" for ch in t)
    return [(len(letters) + figures) / n, sum(ch in ODD for ch in t) / n, sum(ch in STROKES for ch in t) / n,
            figures / n, sum(is_capital(ch) for ch in letters) / max(1, len(letters))]


def greek_or_cyrillic(text):
    """The share of the text's letters that are Greek or Cyrillic (a line of another script than
    receipt print's, on a page read as Latin)."""
    letters = [ch for ch in text if is_letter(ch)]
    return sum(0x370 <= ord(ch) < 0x530 for ch in letters) / max(1, len(letters))


def is_price(token):
    """A sum as a receipt prints it: figures, a point or comma and two figures, at most three
    marks before (a currency) and two after (a tax code)."""
    return PRICE.match(token) is not None


def word_shares(text):
    """Of the text's words (split at spaces): sums, words of small letters alone (a book's prose:
    "the", "über", "και"), and words of a capital and small letters (a till's labels: "Total",
    "Amount", "Cash")."""
    words = text.split()
    n = max(1, len(words))
    small = sum(len(w) >= 2 and all(is_letter(ch) and not is_capital(ch) for ch in w) for w in words)
    title = sum(len(w) >= 2 and is_capital(w[0]) and all(is_letter(ch) and not is_capital(ch) for ch in w[1:])
                for w in words)
    return [sum(is_price(w) for w in words) / n, small / n, title / n]


def letter_run_length(text):
    """The mean length of the text's runs of letters (a book's words are longer than a till's
    abbreviations)."""
    runs, run = [], 0
    for ch in text + " ":
        if is_letter(ch):
            run += 1
        elif run:
            runs.append(run)
            run = 0
    return sum(runs) / max(1, len(runs))


def features(row):
    g, r = row["generalP"], row["receiptP"]
    ng, nr = len(row["general"]), len(row["receipt"])
    doubt = math.log(max(1.0 - g, SURE_FLOOR)) - math.log(max(1.0 - r, SURE_FLOOR))
    apart = edit_distance(row["general"], row["receipt"]) / max(1, ng, nr)
    gw, rw = word_shares(row["general"]), word_shares(row["receipt"])
    return ([g, r, doubt] + shares(row["general"]) + shares(row["receipt"]) +
            [math.log((nr + 1) / (ng + 1)), greek_or_cyrillic(row["general"])] + gw[:2] + rw[:2] +
            [math.log(1.0 + letter_run_length(row["general"])), apart, math.log(1.0 + len(row["general"].split())),
             gw[2], rw[2]])


NAMES = ["general probability", "receipt probability", "log doubt ratio (general over receipt)",
         "general letters and figures", "general odd marks", "general thin strokes", "general figures",
         "general capitals", "receipt letters and figures", "receipt odd marks", "receipt thin strokes",
         "receipt figures", "receipt capitals", "log length ratio (receipt over general)",
         "general Greek or Cyrillic letters", "general sums", "general small-letter words", "receipt sums",
         "receipt small-letter words", "log general letter run length", "readings apart", "log general words",
         "general capitalized words", "receipt capitalized words"]


def load_rows(files):
    return [json.loads(l) for f in files for l in open(f, encoding="utf-8") if l.strip()]


def train(args):
    import torch
    torch.set_num_threads(1)
    rows = [r for r in load_rows(args.rows) if r["generalEdits"] != r["receiptEdits"]]
    kept = [k for k, n in enumerate(NAMES) if n not in args.without]
    x = torch.tensor([[f[k] for k in kept] for f in map(features, rows)], dtype=torch.float64)
    y = torch.tensor([1.0 if r["receiptEdits"] < r["generalEdits"] else 0.0 for r in rows], dtype=torch.float64)
    gain = torch.tensor([abs(r["receiptEdits"] - r["generalEdits"]) for r in rows], dtype=torch.float64)
    # Each set weighs alike: the book lines outnumber the receipts' many times over.
    sets = collections.Counter(r["set"] for r in rows)
    share = torch.tensor([1.0 / sets[r["set"]] for r in rows], dtype=torch.float64)
    fitted, br = receipt_choice.fit_logistic(x, y, gain * share, args.l2)
    wr = [0.0] * len(NAMES)
    for k, v in zip(kept, fitted):
        wr[k] = v
    print("%d lines whose readings differ in edits (%s)" % (len(rows), ", ".join("%s %d" % kv for kv in sorted(sets.items()))))
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("// Made by tools/ocrpages/line_model_choice.py train; do not edit by hand.\n")
        if args.without:
            out.write("// Fitted without: %s (their weights nought).\n" % "; ".join(args.without))
        out.write("#pragma once\n\n")
        out.write("// Weights of the measures, in order: " + "; ".join(NAMES) + ".\n")
        out.write("constexpr double LINE_CHOICE_WEIGHTS[] = {\n")
        for v, n in zip(wr, NAMES):
            out.write("    %r, // %s\n" % (v, n))
        out.write("};\n")
        out.write("constexpr double LINE_CHOICE_BIAS = %r;\n" % br)
        out.write("constexpr double LINE_CHOICE_BOUND = %r; // the log-odds over which the receipt model's reading is kept\n"
                  % args.bound)


def read_weights(path):
    text = open(path, encoding="utf-8").read()
    ws = [float(v) for v in re.findall(r"^\s+(\S+), //", text, re.M)]
    b = float(re.search(r"LINE_CHOICE_BIAS = (\S+);", text).group(1))
    bound = float(re.search(r"LINE_CHOICE_BOUND = (\S+);", text).group(1))
    return ws, b, bound


def log_odds(weights, row):
    ws, b, _ = weights
    return b + sum(a * f for a, f in zip(ws, features(row)))


def evaluate(args):
    weights = read_weights(args.weights) if args.weights else None
    ways = ["general", "receipt", "margin"] + (["learned"] if weights else [])
    totals = collections.defaultdict(lambda: collections.Counter())
    for r in load_rows(args.rows):
        chosen = {"general": r["generalEdits"], "receipt": r["receiptEdits"],
                  "margin": r["receiptEdits"] if r["receiptP"] > r["generalP"] + MARGIN else r["generalEdits"]}
        if weights:
            chosen["learned"] = r["receiptEdits"] if log_odds(weights, r) > weights[2] else r["generalEdits"]
        for g in ["all"] + (r["groups"] if args.groups else []):
            t = totals[(r["set"], g)]
            t["length"] += r["truthLength"]
            t["lines"] += 1
            for way in ways:
                t[way] += chosen[way]
    print("| set | group | lines | " + " | ".join(ways) + " |")
    print("|---|---|---|" + "---|" * len(ways))
    for (s, g), t in sorted(totals.items(), key=lambda kv: (kv[0][0], kv[0][1] != "all", kv[0][1])):
        print("| %s | %s | %d | " % (s, g, t["lines"]) +
              " | ".join("%.2f" % (100.0 * t[w] / max(1, t["length"])) for w in ways) + " |")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    h = sub.add_parser("harvest")
    h.add_argument("--qune", required=True)
    h.add_argument("--resources")
    h.add_argument("--lines", action="append", required=True)
    h.add_argument("--name", help="the set's name in the rows (the folder's name by default)")
    h.add_argument("--every", type=int, default=1)
    h.add_argument("--offset", type=int, default=0, help="with --every N, start at this line of every N (the lines between)")
    h.add_argument("--fold-case", action="store_true")
    h.add_argument("--lang", help="read every line as of this language (a Greek line on a page read as Latin)")
    h.add_argument("--only", help="only the lines of this language in the list")
    h.add_argument("--out", required=True)
    h.add_argument("--procs", type=int, default=3)
    t = sub.add_parser("train")
    t.add_argument("--rows", action="append", required=True)
    t.add_argument("--out", required=True)
    t.add_argument("--l2", type=float, default=1e-3)
    t.add_argument("--bound", type=float, default=0.0)
    t.add_argument("--without", action="append", default=[], choices=NAMES, metavar="MEASURE",
                   help="fit without this measure (its weight nought); e.g. the receipt model's own sureness, "
                        "which a fine-tune can lower on real print while drawn tuning lines do not show it")
    e = sub.add_parser("evaluate")
    e.add_argument("--rows", action="append", required=True)
    e.add_argument("--weights")
    e.add_argument("--groups", action="store_true", help="each group of the sets' lists too")
    args = ap.parse_args()
    {"harvest": harvest, "train": train, "evaluate": evaluate}[args.cmd](args)


if __name__ == "__main__":
    sys.exit(main())
