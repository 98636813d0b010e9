#!/usr/bin/python3
"""The learned choice between the classic and the receipt model's reading of a line of receipt print.

harvest: reads drawn receipts with `qune-ocr --rereading-debug`, and writes one row a span read
again: the measures the acceptance weighed, whether it took the reading, and whether the reading
is nearer the receipt's truth than the classic text (the truth's nearest stretch, edits counted).
train: fits a logistic model on the refused spans of receipt-print pages (torch, LBFGS, one
thread) and writes its weights as a C++ header.
"""
import argparse, json, math, os, re, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

from ocr_compare import edit_distance


def nearest_stretch(text, truth):
    """The stretch of `truth` nearest `text` (free start and end in the truth), and its edits."""
    n = len(text)
    prev = [(i, 0) for i in range(n + 1)]  # (edits, start in the truth)
    best = (n, 0, 0)
    for j, t in enumerate(truth, 1):
        cur = [(0, j)] + [None] * n
        for i in range(1, n + 1):
            cur[i] = min((prev[i][0] + 1, prev[i][1]), (cur[i - 1][0] + 1, cur[i - 1][1]),
                         (prev[i - 1][0] + (text[i - 1] != t), prev[i - 1][1]))
        if cur[n][0] < best[0]:
            best = (cur[n][0], cur[n][1], j)
        prev = cur
    return truth[best[1]:best[2]]


def fold(s):
    return " ".join(s.lower().split())


def edits_against_truth(classic, recurrent, truths):
    """Both readings' edits to one stretch of one truth line: of the stretches nearest either
    reading, the one both are nearest together, each reading's edits a share of the longer of it
    and the stretch (a lone speck of the classic text is near any stretch of one letter, and must
    not win by that)."""
    best, score = None, None
    for t in truths:
        for s in {nearest_stretch(classic, t), nearest_stretch(recurrent, t)}:
            c, r = edit_distance(classic, s), edit_distance(recurrent, s)
            here = c / max(1, len(classic), len(s)) + r / max(1, len(recurrent), len(s))
            if score is None or here < score:
                best, score = (c, r), here
    return best or (len(classic), len(recurrent))


def read_span(folder):
    rnn = open(os.path.join(folder, "rnn_reading.txt"), encoding="utf-8", errors="replace").read().split("\n")
    classic = open(os.path.join(folder, "vek_solution.txt"), encoding="utf-8", errors="replace").read()
    row = {"classic": classic, "recurrent": rnn[0][len("rnn: "):], "folder": folder}
    m = re.match(r"mean (\S+) least (\S+)$", rnn[1])
    row["mean"], row["least"] = (float(x) for x in m.groups())
    row["otherwise"] = float([l for l in rnn if l.startswith("least read otherwise ")][0].rsplit(" ", 1)[1])
    m = re.match(r"classic weight (\S+), (\d+) words", [l for l in rnn if l.startswith("classic weight")][0])
    row["weight"], row["classicWords"] = float(m.group(1)), int(m.group(2))
    for key, prefix in (("classicLex", "classic lexicon: "), ("recurrentLex", "rnn lexicon: ")):
        line = [l for l in rnn if l.startswith(prefix)][0]
        m = re.match(r"(\d+) known of (\d+) words, (\d+) spelled apart", line[len(prefix):])
        row[key] = [int(x) for x in m.groups()]
    row["receiptPrint"] = "receipt print" in rnn
    # The rules' own verdict where the learned choice weighed the reading too.
    rules = [l for l in rnn if l.startswith("rules ")]
    row["accepted"] = rules[0].startswith("rules accepted") if rules else "accepted" in rnn
    row["takenByChoice"] = bool(rules) and "accepted" in rnn and not row["accepted"]
    # A receipt line read sure stood as read: neither the rules nor the choice weighed it.
    if "read sure on the receipt road" in rnn:
        row["accepted"], row["takenByChoice"] = True, False
    row["choiceLogOdds"] = float(rules[0].rsplit(" ", 1)[1]) if rules else None
    return row


def harvest_one(qune, page, work, reuse=False):
    name = os.path.splitext(os.path.basename(page))[0]
    dbg = os.path.join(work, name)
    out = os.path.join(work, name + ".txt")
    if not (reuse and os.path.isdir(dbg)):
        subprocess.run([qune, "--threads", "1", "--rereading-debug", dbg, page, out],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    truth_path = os.path.splitext(page)[0] + ".txt"
    truths = [fold(l) for l in open(truth_path, encoding="utf-8").read().split("\n") if l.strip()]
    rows = []
    for root, _dirs, files in os.walk(dbg):
        if "rnn_reading.txt" in files and "vek_solution.txt" in files:
            try:
                row = read_span(root)
            except (AttributeError, IndexError, ValueError):
                continue
            c, r = fold(row["classic"]), fold(row["recurrent"])
            row["classicEdits"], row["recurrentEdits"] = edits_against_truth(c, r, truths)
            row["page"] = name
            rows.append(row)
    return rows


def harvest(args):
    pages = sorted(os.path.join(c, f) for c in args.corpus for f in os.listdir(c)
                   if f.endswith(".jpg") and f.startswith(args.prefix))
    os.makedirs(args.work, exist_ok=True)
    with ThreadPoolExecutor(args.procs) as pool:
        results = list(pool.map(lambda p: harvest_one(args.qune, p, args.work, args.reuse), pages))
    with open(args.out, "w", encoding="utf-8") as out:
        for rows in results:
            for row in rows:
                out.write(json.dumps(row, ensure_ascii=False) + "\n")
    rows = [r for rs in results for r in rs]
    refused = [r for r in rows if r["receiptPrint"] and not r["accepted"]]
    better = [r for r in refused if r["recurrentEdits"] < r["classicEdits"]]
    print(f"{len(pages)} pages, {len(rows)} spans, receipt print refused {len(refused)}, reading nearer {len(better)}")


# The measures, in the order receipt_choice_weights.h holds them; kept alike in rereading_acceptance.cpp.
ODD = set("!|[]{}()<>;'\"`^~_\\\x1f")
STROKES = set("lI1|!i")


def is_letter(ch):
    """As the kit's is_letter: Latin, then Latin-1 letters, Greek, Cyrillic and kin."""
    o = ord(ch)
    return ch.isascii() and ch.isalpha() or (0xC0 <= o < 0x2000 and o not in (0xD7, 0xF7))


def shares(text):
    """Of the text's characters but spaces: letters and figures, odd marks and rejects, thin strokes."""
    t = [ch for ch in text if ch not in " \t"]
    n = max(1, len(t))
    alnum = sum(is_letter(ch) or "0" <= ch <= "9" for ch in t)
    odd = sum(ch in ODD for ch in t)
    strokes = sum(ch in STROKES for ch in t)
    return alnum / n, odd / n, strokes / n


def features(row):
    ca, co, cs = shares(row["classic"])
    ra, ro, rs = shares(row["recurrent"])
    cl, rl = row["classicLex"], row["recurrentLex"]
    otherwise = row["otherwise"] if row["otherwise"] <= 1 else row["least"]
    nc, nr = len(row["classic"]), len(row["recurrent"])
    return [row["mean"], row["least"], otherwise, min(row["weight"], 1000.0) / 1000.0,
            ca, co, cs, ra, ro, rs,
            cl[0] / max(1, cl[1]), rl[0] / max(1, rl[1]), float(rl[0] - cl[0]),
            math.log((nr + 1) / (nc + 1))]


NAMES = ["mean", "least", "least read otherwise", "classic weight / 1000", "classic letters and figures",
         "classic odd marks", "classic thin strokes", "reading letters and figures", "reading odd marks",
         "reading thin strokes", "classic known share",
         "reading known share", "known words gained", "log length ratio"]


def fit_logistic(x, y, weight, l2):
    """Weights and bias of a logistic model of y (0 or 1) on the measures x (torch float64 rows),
    each row weighed by `weight`, fitted on the measures standardized (LBFGS, an L2 hold of l2) and
    given back for the measures as they are."""
    import torch
    mu, sd = x.mean(0), x.std(0).clamp_min(1e-6)
    xs = (x - mu) / sd
    w = torch.zeros(x.shape[1], dtype=torch.float64, requires_grad=True)
    b = torch.zeros(1, dtype=torch.float64, requires_grad=True)
    opt = torch.optim.LBFGS([w, b], max_iter=500)

    def closure():
        opt.zero_grad()
        z = xs @ w + b
        loss = (torch.nn.functional.binary_cross_entropy_with_logits(z, y, reduction="none") * weight).sum() / weight.sum()
        loss = loss + l2 * (w * w).sum()
        loss.backward()
        return loss

    opt.step(closure)
    with torch.no_grad():
        return (w / sd).tolist(), float(b - (w * mu / sd).sum())


def train(args):
    import torch
    torch.set_num_threads(1)
    rows = [json.loads(l) for f in args.rows for l in open(f, encoding="utf-8")]
    rows = [r for r in rows if r["receiptPrint"] and not r["accepted"] and r["recurrentEdits"] != r["classicEdits"]]
    x = torch.tensor([features(r) for r in rows], dtype=torch.float64)
    y = torch.tensor([1.0 if r["recurrentEdits"] < r["classicEdits"] else 0.0 for r in rows], dtype=torch.float64)
    # Each row weighs the characters the choice wins or loses.
    gain = torch.tensor([abs(r["recurrentEdits"] - r["classicEdits"]) for r in rows], dtype=torch.float64)
    wr, br = fit_logistic(x, y, gain, args.l2)
    with torch.no_grad():
        z = x @ torch.tensor(wr, dtype=torch.float64) + br
        take = z > args.bound
        won = float(((y == 1) & take).double().mul(gain).sum())
        lost = float(((y == 0) & take).double().mul(gain).sum())
        print(f"{len(rows)} refused spans that differ, nearer {int(y.sum())}; taken {int(take.sum())}: "
              f"characters won {won:.0f}, lost {lost:.0f}")
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("// Made by tools/ocrpages/receipt_choice.py train; do not edit by hand.\n#pragma once\n\n")
        out.write("namespace rereading\n{\n\n")
        out.write("// Weights of the measures, in order: " + "; ".join(NAMES) + ".\n")
        out.write("constexpr double RECEIPT_CHOICE_WEIGHTS[] = {\n")
        for v, n in zip(wr, NAMES):
            out.write(f"    {v!r}, // {n}\n")
        out.write("};\n")
        out.write(f"constexpr double RECEIPT_CHOICE_BIAS = {br!r};\n")
        out.write(f"constexpr double RECEIPT_CHOICE_BOUND = {args.bound!r}; // the log-odds over which the reading is taken\n")
        out.write("\n} // namespace rereading\n")


def evaluate(args):
    """Characters won and lost by the written weights on rows not trained on."""
    rows = [json.loads(l) for f in args.rows for l in open(f, encoding="utf-8")]
    rows = [r for r in rows if r["receiptPrint"] and not r["accepted"]]
    txt = open(args.weights).read()
    ws = [float(v) for v in re.findall(r"^\s+(\S+), //", txt, re.M)]
    b = float(re.search(r"RECEIPT_CHOICE_BIAS = (\S+);", txt).group(1))
    bound = float(re.search(r"RECEIPT_CHOICE_BOUND = (\S+);", txt).group(1))
    won = lost = taken = 0
    for r in rows:
        z = sum(a * f for a, f in zip(ws, features(r))) + b
        if z > bound:
            taken += 1
            d = r["classicEdits"] - r["recurrentEdits"]
            won += max(d, 0)
            lost += max(-d, 0)
    print(f"{len(rows)} refused spans of receipt print, taken {taken}: characters won {won}, lost {lost}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    h = sub.add_parser("harvest")
    h.add_argument("--qune", required=True)
    h.add_argument("--corpus", action="append", required=True)
    h.add_argument("--prefix", default="tune-")
    h.add_argument("--work", required=True)
    h.add_argument("--out", required=True)
    h.add_argument("--procs", type=int, default=3)
    h.add_argument("--reuse", action="store_true", help="take the debug folders of an earlier run in WORK")
    t = sub.add_parser("train")
    t.add_argument("--rows", action="append", required=True)
    t.add_argument("--out", required=True)
    t.add_argument("--l2", type=float, default=1e-3)
    t.add_argument("--bound", type=float, default=0.0)
    e = sub.add_parser("evaluate")
    e.add_argument("--rows", action="append", required=True)
    e.add_argument("--weights", required=True)
    args = ap.parse_args()
    {"harvest": harvest, "train": train, "evaluate": evaluate}[args.cmd](args)


if __name__ == "__main__":
    main()
