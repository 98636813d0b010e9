#!/usr/bin/python3
"""Reads a folder of single-line pictures four ways in one run and prints, per group, the
character error rate (edit distance over the truth's length, whitespace runs as one space) and
the processor seconds a line: qune-ocr's page road (classic + re-reading, its default), the
classic engine alone (--rereading off), the recurrent line recognizer alone (--engine rnn
--layout line) and Tesseract (--psm 3, its Debian language data; "tesseract-line" reads with --psm 7,
one text line).

usage: line_compare.py --qune QUNE_OCR [--resources DIR] --lines DIR [--generator SCRIPT [--count N]]
                       [--receipts DIR] [--list lines.tsv]
                       [--every N] [--procs N] [--tesseract PROGRAM] [--readings FILE]
                       [--modes ours,classic,rnn,rnn-beam,tesseract,tesseract-line] [--max-cer GROUP=CER ...]
                       [--max-cer-of MODE GROUP=CER ...] [--fold-case]

The folder holds NAME.png beside NAME.gt.txt; the list (DIR/lines.tsv unless given) names them
with their language and groups: a header row "name language COLUMN..." and one row a picture,
tab-separated; every other column is a group ("look:bilevel", "face:C059", ...). --every reads
every N-th picture of the list. --readings writes every reading (name, mode, errors, length,
seconds, text) as tab-separated rows. --generator draws the lines into DIR first (pango_lines.py,
COUNT of them); --receipts cuts the lines of scanned receipts into DIR first (receipt_line_cuts.py,
3 pixels around each box, every N-th line of them by --every). --max-cer fails the run (status 1)
when our reading's CER of a group is above the value: a floor met today, so that a regression
shows; --max-cer-of does so for another mode's reading (the line recognizer alone: "--max-cer-of
rnn all=0.02"). --fold-case compares truths and readings in capitals (truths written in capitals
throughout, as the receipts' are).
"""
import argparse
import collections
import concurrent.futures
import os
import subprocess
import sys

from ocr_compare import edit_distance, normalise

TESSERACT_LANGUAGES = {"eng": "eng", "fra": "fra", "deu": "deu", "ell": "ell", "rus": "rus", "spa": "spa",
                       "ita": "ita", "por": "por", "nld": "nld", "swe": "swe"}
MODES = {"ours": [], "classic": ["--rereading", "off"], "rnn": ["--engine", "rnn", "--layout", "line"],
         "rnn-beam": ["--engine", "rnn", "--layout", "line", "--decoder", "beam"]}
# Tesseract's page segmentation modes: a page, and one text line.
TESSERACT_MODES = {"tesseract": "3", "tesseract-line": "7"}


def run(command):
    """Standard output and the child's own processor seconds."""
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                         env=env)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return out.decode("utf-8", "replace"), usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qune", required=True)
    parser.add_argument("--resources", help="qune-ocr's resources (its own by default)")
    parser.add_argument("--lines", required=True)
    parser.add_argument("--list")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--procs", type=int, default=1)
    parser.add_argument("--tesseract", default="tesseract")
    parser.add_argument("--readings")
    parser.add_argument("--modes", default="ours,classic,rnn,tesseract")
    parser.add_argument("--generator")
    parser.add_argument("--count", type=int, default=72)
    parser.add_argument("--receipts")
    parser.add_argument("--max-cer", action="append", default=[])
    parser.add_argument("--fold-case", action="store_true")
    parser.add_argument("--max-cer-of", nargs=2, action="append", default=[], metavar=("MODE", "GROUP=CER"))
    args = parser.parse_args()
    if args.generator:
        subprocess.run([sys.executable, args.generator, args.lines, str(args.count)], check=True)
    every = max(1, args.every)
    if args.receipts:
        subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "receipt_line_cuts.py"),
                        args.receipts, args.lines, "--every", str(every)], check=True)
        every = 1
    modes = args.modes.split(",")
    if any(m not in MODES and m not in TESSERACT_MODES for m in modes):
        sys.exit("modes: " + ", ".join(list(MODES) + list(TESSERACT_MODES)))
    listing = args.list or os.path.join(args.lines, "lines.tsv")
    with open(listing, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    header, rows = rows[0], rows[1:][::every]
    pictures = []
    for r in rows:
        groups = ["all"] + ["%s:%s" % (h, v) for h, v in zip(header[1:], r[1:])]
        pictures.append((r[0], r[1], groups))

    def read(job):
        (name, language, groups), mode = job
        image = os.path.join(args.lines, name + ".png")
        if mode in TESSERACT_MODES:
            command = [args.tesseract, image, "stdout", "--psm", TESSERACT_MODES[mode], "-l",
                       TESSERACT_LANGUAGES[language]]
        else:
            command = [args.qune, "--lang", language] + MODES[mode] + [image]
            if args.resources:
                command[1:1] = ["--resources", args.resources]
        text, seconds = run(command)
        with open(os.path.join(args.lines, name + ".gt.txt"), encoding="utf-8") as f:
            truth = normalise(f.read())
        got = normalise(text)
        if args.fold_case:
            truth, got = truth.upper(), got.upper()
        return name, groups, mode, edit_distance(truth, got), len(truth), seconds, got

    jobs = [(p, m) for p in pictures for m in modes]
    with concurrent.futures.ThreadPoolExecutor(max(1, min(3, args.procs))) as pool:
        results = list(pool.map(read, jobs))
    totals = collections.defaultdict(lambda: [0, 0, 0.0, 0])
    for name, groups, mode, errors, length, seconds, _ in results:
        for g in groups:
            t = totals[(g, mode)]
            t[0] += errors
            t[1] += length
            t[2] += seconds
            t[3] += 1
    order = sorted({g for g, _ in totals}, key=lambda g: (g != "all", g))
    print("| group | lines | " + " | ".join("CER %s" % m for m in modes) + " | " +
          " | ".join("s/line %s" % m for m in modes) + " |")
    print("|---|---|" + "---|" * (2 * len(modes)))
    for g in order:
        cells = [totals[(g, m)] for m in modes]
        print("| %s | %d | " % (g, cells[0][3]) +
              " | ".join("%.2f%%" % (100.0 * c[0] / max(1, c[1])) for c in cells) + " | " +
              " | ".join("%.2f" % (c[2] / max(1, c[3])) for c in cells) + " |")
    failed = False
    floors = [("ours", f) for f in args.max_cer] + [tuple(f) for f in args.max_cer_of]
    for mode, floor in floors:
        group, _, value = floor.partition("=")
        t = totals.get((group, mode))
        if t is None:
            sys.exit("--max-cer: no group %s read by the %s reading" % (group, mode))
        try:
            limit = float(value)
        except ValueError:
            sys.exit("--max-cer: %s is no error rate" % floor)
        cer = t[0] / max(1, t[1])
        if cer > limit:
            print("%s: the %s reading's CER %.2f%% is above the floor %.2f%%" % (group, mode, 100 * cer, 100 * limit))
            failed = True
    if args.readings:
        with open(args.readings, "w", encoding="utf-8") as f:
            for name, _, mode, errors, length, seconds, got in results:
                f.write("\t".join((name, mode, str(errors), str(length), "%.3f" % seconds, got)) + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
