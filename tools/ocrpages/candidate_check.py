#!/usr/bin/python3
"""Judges a candidate build against main's kept readings and Tesseract's, on every corpus at once.

usage: candidate_check.py make --qune QUNE_OCR --out BASE [--procs N] [--steps S,...]
                               [--line-sets DIR] [--rcorp DIR] [--shared DIR]
       candidate_check.py judge --qune CANDIDATE_QUNE_OCR --base BASE --out OUT [--resources DIR]
                                [--procs N] [--main QUNE_OCR] [--line-sets DIR] [--rcorp DIR] [--shared DIR]
       candidate_check.py summary --base BASE --out OUT [--line-sets DIR] [--rcorp DIR]

make draws every corpus of the check into BASE (the same files every time: fixed seeds) and reads
them with the given build (main) and with Tesseract (one thread each): BASE/rcuts (the shared
scanned receipts' line cuts), BASE/corp/{FINAL,JUDGE,TILLC,TILLT}, BASE/pages (the page sweep's
sets), the book line sets (--line-sets, BASE/linesets by default: test and tune) and the drawn
receipts the tuning tools default to (--rcorp, BASE/rcorp by default: RC, RCF, RCL, RCB, rcbcuts);
the readings go to BASE/lines, BASE/f1, BASE/f1d, BASE/f1t, BASE/sweep-main, BASE/sweep-tess and
BASE/time-main.md. --steps runs only the named steps (see STEPS: each drawn corpus by its name,
then rcbcuts, linesets, pages and the readings read-*), in their order.

judge reads the same material with the candidate's qune-ocr (its build's qune-nn and rnnfeatures
beside it) in two lanes (lines then the sweep; receipts then their time), each with half of
--procs, and writes OUT/summary.md: main / candidate / Tesseract for every figure, better and
WORSE marked, and how many readings differ from main's. summary writes that page again from OUT.
A missing build or baseline stops at once with status 2, naming the path.
"""
import argparse
import csv
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import ocr_compare  # noqa: E402

PY = "/usr/bin/python3"
LINE_COMPARE = os.path.join(HERE, "line_compare.py")
RECEIPTS_F1 = os.path.join(HERE, "receipts_f1.py")
RECEIPT_PAGES = os.path.join(HERE, "receipt_pages.py")
LINE_CUTS = os.path.join(HERE, "receipt_line_cuts.py")
SWEEP = os.path.join(HERE, "sweep.py")
MAKE_LINES = os.path.join(TREE, "tools", "rnntrain", "make_lines.py")
EVAL_LINES = os.path.join(TREE, "tools", "rnntrain", "eval_lines.py")
RECEIPT_TIME = os.path.join(TREE, "bench", "receipt_time.py")

# The drawn receipt corpora of the check: (name, folder key, receipt_pages.py arguments).
DRAWN = [
    ("RC", "rcorp", ["--count", "40"]),
    ("RCF", "rcorp", ["--count", "40", "--parts", "fresh"]),
    ("RCL", "rcorp", ["--count", "40", "--parts", "later"]),
    ("RCB", "rcorp", ["--count", "40", "--parts", "tune", "--boxes"]),
    ("FINAL", "corp", ["--count", "40", "--parts", "final"]),
    ("JUDGE", "corp", ["--count", "40", "--parts", "judge"]),
    ("TILLC", "corp", ["--count", "40", "--parts", "check", "--layout", "till"]),
    ("TILLT", "corp", ["--count", "60", "--parts", "tune", "--layout", "till", "--boxes"]),
]
DRAWN_ARGS = dict((n, a) for n, _, a in DRAWN)
# The six drawn corpora read as pages in the check (TILLT is tuning material, read apart).
F1D = ["RC", "RCF", "RCL", "TILLC", "FINAL", "JUDGE"]
# The book line sets: (folder, generator set, lines, processes at most); the five judging splits
# share one folder and its lines.tsv, so they are drawn in turn.
LINE_SETS = [
    ("test", "test", 1500, 4), ("test", "oldbook", 300, 4), ("test", "fraktur", 150, 3),
    ("test", "cam720", 300, 4), ("test", "numbers", 300, 4),
    ("tune", "tune", 1500, 4), ("tune", "tune720", 300, 4),
]
# The sweep's generators, three at a time (draw alone starts all nine at once).
SWEEP_DRAWS = ["fonts,forms,fraktur", "groff,pango,sizes", "numbers,layout,look"]
STEPS = ["rcuts"] + [n for n, _, _ in DRAWN] + ["rcbcuts", "linesets", "pages",
         "read-rcuts", "read-test", "read-real", "read-tune", "read-rcbcuts",
         "read-f1", "read-f1d", "read-f1t", "read-sweep", "read-time"]
RCUT_GROUPS = ["all", "print:thermal", "print:dotmatrix", "ink:faded", "resolution:low", "cut:loose"]
TEST_GROUPS = ["all", "set:test", "set:oldbook", "set:fraktur", "set:cam720", "set:numbers"]
LOOKS = ["thermal", "dot-matrix", "faded", "loose cut", "low resolution"]
DRAWN_LABELS = [("RC-tune/all", "RC tune (tuned)"), ("RC-check/all", "RC check"), ("RCF-fresh/all", "RCF"),
                ("RCL-later/all", "RCL"), ("TILLC-check/all", "tills check TILLC"), ("FINAL-final/all", "FINAL"),
                ("JUDGE-judge/all", "JUDGE")]


class Missing(Exception):
    pass


def need(*paths, what=""):
    for p in paths:
        if not os.path.exists(p):
            raise Missing("%s%s is missing" % (what, p))


class Places:
    """Where every corpus and reading of a base lies."""

    def __init__(self, base, line_sets=None, rcorp=None, shared=None):
        self.base = os.path.abspath(base)
        self.line_sets = os.path.abspath(line_sets or os.path.join(self.base, "linesets"))
        self.rcorp = os.path.abspath(rcorp or os.path.join(self.base, "rcorp"))
        self.shared = os.path.abspath(shared or "/work/shared/data")

    def corpus(self, name):
        key = dict((n, k) for n, k, _ in DRAWN)[name]
        return os.path.join(self.rcorp if key == "rcorp" else os.path.join(self.base, "corp"), name)

    def rcuts(self):
        return os.path.join(self.base, "rcuts")

    def rcbcuts(self):
        return os.path.join(self.rcorp, "rcbcuts")

    def lines(self, name):
        return os.path.join(self.line_sets, name)

    def b(self, *parts):
        return os.path.join(self.base, *parts)

    def kept(self):
        """The baseline readings judge needs."""
        return [self.b("lines", "rcuts-main.tsv"), self.b("lines", "test-main.tsv"),
                self.b("lines", "real-main.md.json"), self.b("f1", "receipts.tsv"), self.b("f1d", "receipts.tsv"),
                self.b("sweep-main", "pages.tsv"), self.b("sweep-tess", "pages.tsv"),
                os.path.join(self.rcuts(), "lines.tsv"), os.path.join(self.lines("test"), "lines.tsv"),
                self.b("pages")] + [self.corpus(n) for n in F1D]


def run(cmd, stdout=None, log=None, ok=(0,)):
    """Runs one step from the tree's root; its stdout into a file when given. `ok`: the exit
    statuses that are answers, not failures."""
    print("+ " + " ".join(cmd), file=log or sys.stderr, flush=True)
    out = open(stdout, "w", encoding="utf-8") if stdout else (log or None)
    try:
        r = subprocess.run(cmd, cwd=TREE, stdout=out, stderr=log, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    finally:
        if stdout:
            out.close()
    if r.returncode not in ok:
        raise RuntimeError("%s failed (status %d)" % (" ".join(cmd[:2]), r.returncode))


def build_of(qune):
    """The build folder of a qune-ocr (BUILD/tools/qune-ocr/qune-ocr)."""
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(qune))))


def tools_of(qune, resources):
    build = build_of(qune)
    res = os.path.abspath(resources or os.path.join(build, "resources", "kit"))
    nn = os.path.join(build, "tools", "qune-nn", "qune-nn")
    feats = os.path.join(build, "tools", "rnntrain", "rnnfeatures")
    need(os.path.abspath(qune), os.path.join(res, "rnn", "lgc.rnn"), nn, feats)
    return os.path.abspath(qune), res, nn, feats


# ---------------------------------------------------------------- make
def make(args):
    pl = Places(args.out, args.line_sets, args.rcorp, args.shared)
    steps = args.steps.split(",") if args.steps else STEPS
    for s in steps:
        if s not in STEPS:
            print("candidate_check.py: no step %s (steps: %s)" % (s, ",".join(STEPS)), file=sys.stderr)
            return 2
    q, res, nn, feats = tools_of(args.qune, None)
    need(pl.shared)
    procs = max(1, args.procs)
    p3 = str(min(3, procs))
    os.makedirs(pl.b("lines"), exist_ok=True)
    with open(pl.b("made-with.txt"), "a", encoding="utf-8") as f:
        f.write("%s\t%s\n" % (" ".join(steps), q))
    scanned = os.path.join(pl.shared, "receipts-scanned")
    for step in [s for s in STEPS if s in steps]:
        if step == "rcuts":
            run([PY, LINE_CUTS, scanned, pl.rcuts(), "--margin", "3", "--every", "9"])
        elif step in DRAWN_ARGS:
            run([PY, RECEIPT_PAGES, pl.corpus(step)] + DRAWN_ARGS[step])
        elif step == "rcbcuts":
            run([PY, LINE_CUTS, pl.corpus("RCB"), pl.rcbcuts(), "--every", "3"])
        elif step == "linesets":
            for folder, name, count, most in LINE_SETS:
                run([PY, MAKE_LINES, name, pl.lines(folder), "--lines", str(count), "--procs", str(min(most, procs))])
        elif step == "pages":
            for sets in SWEEP_DRAWS:
                run([PY, SWEEP, "draw", pl.b("pages"), "--sets", sets])
        elif step == "read-rcuts":
            run([PY, LINE_COMPARE, "--qune", q, "--lines", pl.rcuts(), "--modes", "rnn,tesseract-line", "--fold-case",
                 "--procs", p3, "--readings", pl.b("lines", "rcuts-main.tsv")], stdout=pl.b("lines", "rcuts-main.md"))
        elif step in ("read-test", "read-tune"):
            name = step[5:]
            run([PY, LINE_COMPARE, "--qune", q, "--lines", pl.lines(name), "--modes", "rnn,ours", "--procs", p3,
                 "--readings", pl.b("lines", name + "-main.tsv")], stdout=pl.b("lines", name + "-main.md"))
        elif step == "read-real":
            run([PY, EVAL_LINES, "--model", os.path.join(res, "rnn", "lgc.rnn"), "--qune-nn", nn,
                 "--rnnfeatures", feats, "--qune-ocr", q, "--resources", res, "--real", os.path.join(pl.shared, "ocr-lines-real", "data"),
                 "--real-every", "3", "--readers", "ours-ocr,tesseract", "--procs", p3,
                 "--out", pl.b("lines", "real-main.md")])
        elif step == "read-rcbcuts":
            run([PY, LINE_COMPARE, "--qune", q, "--lines", pl.rcbcuts(), "--modes", "rnn,tesseract-line", "--fold-case",
                 "--procs", p3, "--readings", pl.b("lines", "rcbcuts-main.tsv")],
                stdout=pl.b("lines", "rcbcuts-main.md"))
        elif step == "read-f1":
            run([PY, RECEIPTS_F1, "run", "--qune", q, "--out", pl.b("f1"), "--procs", p3], stdout=pl.b("f1.md"))
        elif step == "read-f1d":
            corpora = sum((["--corpus", pl.corpus(n)] for n in F1D), [])
            run([PY, RECEIPTS_F1, "run", "--qune", q, "--no-scanned"] + corpora +
                ["--out", pl.b("f1d"), "--procs", p3], stdout=pl.b("f1d.md"))
        elif step == "read-f1t":
            run([PY, RECEIPTS_F1, "run", "--qune", q, "--no-scanned", "--corpus", pl.corpus("TILLT"),
                 "--out", pl.b("f1t"), "--procs", p3], stdout=pl.b("f1t.md"))
        elif step == "read-sweep":
            run([PY, SWEEP, "tesseract", "--pages", pl.b("pages"), "--out", pl.b("sweep-tess"), "--procs", p3])
            run([PY, SWEEP, "run", "--qune", q, "--pages", pl.b("pages"), "--out", pl.b("sweep-main"), "--procs", p3])
            run([PY, SWEEP, "table", pl.b("sweep-main"), "--tesseract", pl.b("sweep-tess")],
                stdout=pl.b("sweep-table.md"))
        elif step == "read-time":
            run([PY, RECEIPT_TIME, q], stdout=pl.b("time-main.md"))
    return 0


# ---------------------------------------------------------------- judge
def judge(args):
    pl = Places(args.base, args.line_sets, args.rcorp, args.shared)
    q, res, nn, feats = tools_of(args.qune, args.resources)
    for p in pl.kept():
        need(p, what="the baseline ")
    main_q = args.main
    if not main_q:
        made = pl.b("made-with.txt")
        main_q = None
        if os.path.exists(made):
            with open(made, encoding="utf-8") as f:
                rows = [r.rstrip("\n").split("\t") for r in f if r.strip()]
            main_q = rows[-1][-1] if rows else None
        if not main_q:
            raise Missing("%s (which build made the base; or give --main) is missing" % made)
    need(main_q, what="main's qune-ocr ")
    out = os.path.abspath(args.out)
    os.makedirs(os.path.join(out, "lines"), exist_ok=True)
    os.makedirs(os.path.join(out, "logs"), exist_ok=True)
    p = str(max(1, min(3, args.procs // 2)))
    # receipt_time.py takes no --resources: resources given apart go through a wrapper that execs
    # qune-ocr (the processor seconds stay qune-ocr's own).
    time_q = q
    if args.resources:
        time_q = os.path.join(out, "qune-ocr-with-resources")
        with open(time_q, "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\nexec "%s" --resources "%s" "$@"\n' % (q, res))
        os.chmod(time_q, 0o755)
    o = lambda *parts: os.path.join(out, *parts)  # noqa: E731
    lines_lane = [
        ([PY, LINE_COMPARE, "--qune", q, "--resources", res, "--lines", pl.rcuts(), "--modes", "rnn", "--fold-case",
          "--procs", p, "--readings", o("lines", "rcuts.tsv")], o("lines", "rcuts.md")),
        ([PY, LINE_COMPARE, "--qune", q, "--resources", res, "--lines", pl.lines("test"), "--modes", "rnn,ours",
          "--procs", p, "--readings", o("lines", "test.tsv")], o("lines", "test.md")),
        ([PY, EVAL_LINES, "--model", os.path.join(res, "rnn", "lgc.rnn"), "--qune-nn", nn, "--rnnfeatures", feats,
          "--qune-ocr", q, "--resources", res, "--real", os.path.join(pl.shared, "ocr-lines-real", "data"),
          "--real-every", "3", "--readers", "ours-ocr", "--procs", p,
          "--reuse", pl.b("lines", "real-main.md.json") + "=main@ours-ocr",
          "--reuse", pl.b("lines", "real-main.md.json") + "@tesseract", "--out", o("lines", "real.md")], None),
        ([PY, SWEEP, "run", "--qune", q, "--resources", res, "--pages", pl.b("pages"), "--out", o("sweep"),
          "--procs", p], o("logs", "sweep.log")),
        ([PY, SWEEP, "cmp", pl.b("sweep-main"), o("sweep")], o("sweep-cmp.txt")),
        # `same` answers 1 when some page reads otherwise: the summary counts them, the lane goes on.
        ([PY, SWEEP, "same", pl.b("sweep-main"), o("sweep")], o("sweep-same.txt"), (0, 1)),
        ([PY, SWEEP, "table", o("sweep"), "--tesseract", pl.b("sweep-tess")], o("sweep-table.md")),
    ]
    corpora = sum((["--corpus", pl.corpus(n)] for n in F1D), [])
    receipts_lane = [
        ([PY, RECEIPTS_F1, "run", "--qune", q, "--resources", res, "--out", o("f1"), "--procs", p,
          "--tesseract-from", pl.b("f1")], o("f1.md")),
        ([PY, RECEIPTS_F1, "run", "--qune", q, "--resources", res, "--no-scanned"] + corpora +
         ["--out", o("f1d"), "--procs", p, "--tesseract-from", pl.b("f1d")], o("f1d.md")),
        ([PY, RECEIPT_TIME, time_q, "--baseline", main_q], o("time.md")),
    ]
    start = time.time()
    lanes = []
    for name, steps in (("lines", lines_lane), ("receipts", receipts_lane)):
        pid = os.fork()
        if pid == 0:
            with open(o("logs", name + ".log"), "w", encoding="utf-8") as log:
                try:
                    for cmd, stdout, *ok in steps:
                        run(cmd, stdout=stdout, log=log, ok=ok[0] if ok else (0,))
                except RuntimeError as e:
                    print(e, file=log)
                    os._exit(1)
            os._exit(0)
        lanes.append((name, pid))
    failed = []
    for name, pid in lanes:
        _, status = os.waitpid(pid, 0)
        if status != 0:
            failed.append(name)
    path = summary(pl, out)
    with open(path, "a", encoding="utf-8") as f:
        f.write("judging took %d min\n" % ((time.time() - start) // 60))
    print(path)
    for name in failed:
        print("candidate_check.py: the %s lane failed (see %s)" % (name, o("logs", name + ".log")), file=sys.stderr)
    return 1 if failed else 0


# ---------------------------------------------------------------- summary
def line_groups(lines_dir):
    with open(os.path.join(lines_dir, "lines.tsv"), encoding="utf-8") as f:
        rows = [r.rstrip("\n").split("\t") for r in f if r.strip()]
    head, rows = rows[0], rows[1:]
    out = {}
    for r in rows:
        g = ["all"] + ["%s:%s" % (h, v) for h, v in zip(head[1:], r[1:])]
        g.append("set:" + r[0].split("-")[0])
        out[r[0]] = g
    return out


def line_cer(readings, groups, mode):
    """CER % a group from line_compare.py --readings rows (name, mode, errors, length, s, text)."""
    errors, length = {}, {}
    with open(readings, encoding="utf-8") as f:
        for row in f:
            p = row.rstrip("\n").split("\t")
            if len(p) < 4 or p[1] != mode:
                continue
            for g in groups.get(p[0], []):
                errors[g] = errors.get(g, 0) + int(p[2])
                length[g] = length.get(g, 0) + int(p[3])
    return {g: 100.0 * errors[g] / max(1, length[g]) for g in errors}


def mark(main, cand, lower_is_better, step):
    if cand is None or abs(cand - main) < step:
        return ""
    return " (better)" if (cand < main) == lower_is_better else " (WORSE)"


def lines_table(md, title, lines_dir, main_file, cand_file, modes, peer_mode, shown):
    groups = line_groups(lines_dir)
    md.append("## %s\n" % title)
    md.append("| group | " + " | ".join("main %s | candidate %s" % (m, m) for m in modes) +
              (" | Tesseract %s" % peer_mode if peer_mode else "") + " |")
    md.append("|---|" + "---|---|" * len(modes) + ("---|" if peer_mode else ""))
    main = {m: line_cer(main_file, groups, m) for m in modes}
    cand = {m: line_cer(cand_file, groups, m) if os.path.exists(cand_file) else {} for m in modes}
    peer = line_cer(main_file, groups, peer_mode) if peer_mode else {}
    for g in shown:
        if g not in main[modes[0]]:
            continue
        cells = []
        for m in modes:
            c = cand[m].get(g)
            cells += ["%.2f" % main[m][g], ("%.2f" % c if c is not None else "-") + mark(main[m][g], c, True, 0.005)]
        if peer_mode:
            cells.append("%.2f" % peer.get(g, float("nan")))
        md.append("| %s | %s |" % (g, " | ".join(cells)))
    md.append("")


def md_rows(path):
    """The first markdown table of a page: its rows by their first cell."""
    rows, head = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("|"):
                if head:
                    break
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if head is None:
                head = cells
            elif not cells[0].startswith("---"):
                rows[cells[0]] = dict(zip(head, cells))
    return rows


F1_FIELDS = ("truth_words", "ours_matched", "ours_read_words", "tesseract_matched", "tesseract_read_words",
             "ours_joints", "ours_kept", "tesseract_joints", "tesseract_kept")


def f1_groups(path):
    groups = {}
    with open(path, encoding="utf-8") as f:
        for r in csv.DictReader(f, delimiter="\t"):
            for g in r["keys"].split("|"):
                s = groups.setdefault(g, {"n": 0})
                s["n"] += 1
                for k in F1_FIELDS:
                    s[k] = s.get(k, 0) + float(r[k])
    return groups


def f1(s, who):
    return 100 * ocr_compare.word_f1(s[who + "_matched"], s["truth_words"], s[who + "_read_words"])


def joints(s, who):
    return 100.0 * s[who + "_kept"] / max(1, s[who + "_joints"])


def receipts_table(md, title, main_path, cand_path, shown):
    md.append("## %s\n" % title)
    if not os.path.exists(cand_path):
        md.append("(not read)\n")
        return
    main, cand = f1_groups(main_path), f1_groups(cand_path)
    md.append("| group | receipts | main | candidate | Tesseract |")
    md.append("|---|---|---|---|---|")
    for g, label, fn in shown:
        if g not in main:
            continue
        a, t = fn(main[g], "ours"), fn(main[g], "tesseract")
        b = fn(cand[g], "ours") if g in cand else None
        md.append("| %s | %d | %.1f | %s%s | %.1f |" % (label, main[g]["n"], a, "%.1f" % b if b is not None else "-",
                                                       mark(a, b, False, 0.05), t))
    md.append("")


def sweep_sets(path):
    sets = {}
    with open(path, encoding="utf-8") as f:
        for r in csv.DictReader(f, delimiter="\t"):
            s = sets.setdefault(r["set"], [0, 0, 0])
            s[0] += int(r["errors"])
            s[1] += int(r["characters"])
            s[2] += 1
    return sets


def readings_of(path, modes):
    out = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for row in f:
                p = row.rstrip("\n").split("\t")
                if len(p) >= 6 and p[1] in modes:
                    out[(p[0], p[1])] = p[5]
    return out


def texts_of(folder, suffix):
    out = {}
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            if name.endswith(suffix):
                with open(os.path.join(folder, name), "rb") as f:
                    out[name] = f.read()
    return out


def differ(a, b):
    return sum(1 for k in a if a[k] != b.get(k)), len(a)


def summary(pl, out):
    """Writes OUT/summary.md from main's kept readings under the base and the candidate's in OUT."""
    md = []
    base = pl.base
    lines_table(md, "The 634 shared receipt lines (`--engine rnn --layout line`, case folded, CER %)",
                pl.rcuts(), pl.b("lines", "rcuts-main.tsv"), os.path.join(out, "lines", "rcuts.tsv"),
                ["rnn"], "tesseract-line", RCUT_GROUPS)
    lines_table(md, "Held-back line sets %s (CER %%)" % pl.lines("test"), pl.lines("test"),
                pl.b("lines", "test-main.tsv"),
                os.path.join(out, "lines", "test.tsv"), ["rnn", "ours"], None, TEST_GROUPS)

    real = os.path.join(out, "lines", "real.md")
    md.append("## Shared real lines (`eval_lines.py --real-every 3 --readers ours-ocr`, CER %)\n")
    if os.path.exists(real):
        rows = md_rows(real)
        md.append("| group | lines | main | candidate | Tesseract --psm 7 |")
        md.append("|---|---|---|---|---|")
        for g in ("real latin-only", "real all"):
            r = rows.get(g)
            if r:
                md.append("| %s | %s | %s | %s | %s |" % (g, r["lines"], r.get("main/ours-ocr", "-"),
                                                        r.get("ours-ocr", "-"), r.get("tesseract", "-")))
    else:
        md.append("(not read)")
    md.append("")

    receipts_table(md, "Shared scanned receipts as pages (word F1 %, case folded; joints = item-price joints kept %)",
                   pl.b("f1", "receipts.tsv"), os.path.join(out, "f1", "receipts.tsv"),
                   [("scanned/all", "all, word F1", f1)] + [("scanned/look:" + k, k, f1) for k in LOOKS] +
                   [("scanned/all", "item-price joints kept", joints)])
    receipts_table(md, "Drawn receipts as pages (word F1 %)", pl.b("f1d", "receipts.tsv"),
                   os.path.join(out, "f1d", "receipts.tsv"), [(g, l, f1) for g, l in DRAWN_LABELS])

    md.append("## Page sweep (CER % a set; `sweep.py cmp` and `same` against main's readings)\n")
    cand_sweep = os.path.join(out, "sweep", "pages.tsv")
    if os.path.exists(cand_sweep):
        main, cand, tess = (sweep_sets(p) for p in (pl.b("sweep-main", "pages.tsv"), cand_sweep,
                                                     pl.b("sweep-tess", "pages.tsv")))
        md.append("| set | pages | main | candidate | Tesseract |")
        md.append("|---|---|---|---|---|")
        for name in sorted(main):
            a, b, t = main[name], cand.get(name, [0, 0, 0]), tess.get(name, [0, 0, 0])
            md.append("| %s | %d | %.2f | %.2f | %.2f |" % (name, a[2], 100.0 * a[0] / max(1, a[1]),
                                                           100.0 * b[0] / max(1, b[1]), 100.0 * t[0] / max(1, t[1])))
        for name in ("sweep-cmp.txt", "sweep-same.txt"):
            path = os.path.join(out, name)
            if os.path.exists(path):
                with open(path, encoding="utf-8") as fh:
                    text = fh.read().rstrip("\n").split("\n")
                md.append("\n`%s` (first lines):\n\n    " % name + "\n    ".join(text[:12]))
    else:
        md.append("(not read)")
    md.append("")

    md.append("## Readings not the same as main's\n")
    md.append("| item | differ | of |")
    md.append("|---|---|---|")
    for label, main_file, cand_file, modes in (
            ("634 receipt lines (rnn)", "lines/rcuts-main.tsv", "lines/rcuts.tsv", ("rnn",)),
            ("held-back line sets (rnn, ours)", "lines/test-main.tsv", "lines/test.tsv", ("rnn", "ours"))):
        a, b = readings_of(os.path.join(base, main_file), modes), readings_of(os.path.join(out, cand_file), modes)
        if b:
            d, n = differ(a, b)
            md.append("| %s | %d | %d |" % (label, d, n))
    real_json = os.path.join(out, "lines", "real.md.json")
    if os.path.exists(real_json):
        with open(pl.b("lines", "real-main.md.json"), encoding="utf-8") as f:
            a = {r["name"]: r.get("ours-ocr") for r in json.load(f)}
        with open(real_json, encoding="utf-8") as f:
            b = {r["name"]: r.get("ours-ocr") for r in json.load(f)}
        d, n = differ(a, b)
        md.append("| real lines (ours-ocr) | %d | %d |" % (d, n))
    for label, sub in (("shared receipts as pages", "f1"), ("drawn receipts as pages", "f1d")):
        a, b = texts_of(os.path.join(base, sub), ".ours.txt"), texts_of(os.path.join(out, sub), ".ours.txt")
        if b:
            d, n = differ(a, b)
            md.append("| %s | %d | %d |" % (label, d, n))
    same = os.path.join(out, "sweep-same.txt")
    if os.path.exists(same):
        with open(same, encoding="utf-8") as f:
            md.append("| page sweep (`sweep.py same`) | %s | |" % f.readline().strip())
    md.append("")

    md.append("## Receipt time (`bench/receipt_time.py CANDIDATE --baseline MAIN`, shared receipts, one at a time)\n")
    t = os.path.join(out, "time.md")
    if os.path.exists(t):
        with open(t, encoding="utf-8") as f:
            md.append(f.read())
        r = md_rows(t).get("all")
        if r:
            md.append("\nmain / Tesseract %.2f, candidate / Tesseract %s, candidate / main %s" % (
                float(r["baseline s"]) / float(r["tesseract s"]), r["ours / tesseract"], r["ours / baseline"]))
    else:
        md.append("(not timed)")
    md.append("")
    path = os.path.join(out, "summary.md")
    with open(path, "w", encoding="utf-8") as f:
        f.write("# Candidate against main and Tesseract\n\n" + "\n".join(md) + "\n")
    return path


def summary_only(args):
    pl = Places(args.base, args.line_sets, args.rcorp, None)
    for p in (pl.b("lines", "rcuts-main.tsv"), pl.b("lines", "test-main.tsv"), pl.b("f1", "receipts.tsv"),
              pl.b("f1d", "receipts.tsv"), os.path.join(pl.rcuts(), "lines.tsv"),
              os.path.join(pl.lines("test"), "lines.tsv")):
        need(p, what="the baseline ")
    need(args.out)
    print(summary(pl, os.path.abspath(args.out)))
    return 0


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("--qune", required=True)
    m.add_argument("--out", required=True)
    m.add_argument("--steps")
    j = sub.add_parser("judge")
    j.add_argument("--qune", required=True)
    j.add_argument("--base", required=True)
    j.add_argument("--out", required=True)
    j.add_argument("--resources")
    j.add_argument("--main")
    s = sub.add_parser("summary")
    s.add_argument("--base", required=True)
    s.add_argument("--out", required=True)
    for p in (m, j, s):
        p.add_argument("--line-sets")
        p.add_argument("--rcorp")
    for p in (m, j):
        p.add_argument("--procs", type=int, default=6)
        p.add_argument("--shared")
    args = ap.parse_args(argv)
    try:
        return {"make": make, "judge": judge, "summary": summary_only}[args.command](args)
    except Missing as e:
        print("candidate_check.py: %s" % e, file=sys.stderr)
        return 2
    except RuntimeError as e:
        print("candidate_check.py: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
