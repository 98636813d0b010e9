#!/usr/bin/python3
"""Processor seconds a receipt: `qune-ocr` (its default reading) against `tesseract --psm 3`, on
the same receipts in one run, one thread each (OMP_THREAD_LIMIT=1, --threads 1). Each receipt is
read by both commands in turn (and by --baseline, another qune-ocr build, the commands' order
turning from one receipt to the next), so all see the same load. Times are each command's own
processor seconds (user and system: start, resources, picture reading and recognition). Prints
the seconds of each command over the receipts and the ratios ours / Tesseract (and the
baseline's), and, with --report, how many receipts each build read with the receipt model.

usage: receipt_time.py QUNE_OCR [--baseline QUNE_OCR] [--scanned DIR] [--corpus DIR ...] [--procs N]
                       [--tesseract PROGRAM] [--report]

--scanned is a folder of scanned receipts (NNN.jpg; ../shared/data/receipts-scanned by default),
--corpus a folder drawn by tools/ocrpages/receipt_pages.py (pages.tsv lists its pictures), each
timed as its own group; --procs reads that many receipts at once (default 1).
"""
import argparse
import concurrent.futures
import csv
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "ocrpages"))
from receipts_f1 import scanned_folder  # noqa: E402
ENV = dict(os.environ, OMP_THREAD_LIMIT="1")
READ_WITH = re.compile(r"receipt model surer on .*?, read with it")


def cpu_seconds(command, log=None):
    """The command's processor seconds and its status (its output is not kept, its standard error
    goes to `log` when given)."""
    err = open(log, "wb") if log else subprocess.DEVNULL
    try:
        p = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=err, env=ENV)
        _, status, usage = os.wait4(p.pid, 0)
    finally:
        if log:
            err.close()
    return usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def pictures(args):
    """(group, picture) of every receipt."""
    found = [("scanned", p) for p in sorted(glob.glob(os.path.join(args.scanned, "*.jpg")))]
    for corpus in args.corpus:
        with open(os.path.join(corpus, "pages.tsv"), encoding="utf-8") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                found.append((os.path.basename(os.path.normpath(corpus)), os.path.join(corpus, row["picture"])))
    return found


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("qune")
    p.add_argument("--baseline")
    p.add_argument("--scanned", default=None)
    p.add_argument("--corpus", action="append", default=[])
    p.add_argument("--procs", type=int, default=1)
    p.add_argument("--tesseract", default="tesseract")
    p.add_argument("--report", action="store_true", help="count the receipts read with the receipt model")
    args = p.parse_args()
    args.scanned = args.scanned or scanned_folder()
    builds = [("ours", os.path.abspath(args.qune))] + ([("baseline", os.path.abspath(args.baseline))]
                                                       if args.baseline else [])
    work = pictures(args)
    if not work:
        sys.exit("receipt_time.py: no receipts")
    tmp = tempfile.mkdtemp(prefix="receipt_time.")

    def one(entry):
        index, (group, picture) = entry
        commands = [(name, [q, "--threads", "1"] + (["--report-rereading"] if args.report else []) + [picture])
                    for name, q in builds]
        commands.append(("tesseract", [args.tesseract, picture, "stdout", "--psm", "3", "-l", "eng"]))
        shift = index % len(commands)
        out = {}
        for name, command in commands[shift:] + commands[:shift]:
            log = os.path.join(tmp, "%d.%s.log" % (index, name)) if name != "tesseract" else None
            seconds, status = cpu_seconds(command, log)
            if status != 0:
                print("%s: %s status %d" % (picture, name, status), file=sys.stderr)
            chosen = False
            if log:
                with open(log, encoding="utf-8", errors="replace") as f:
                    chosen = bool(READ_WITH.search(f.read()))
            out[name] = (seconds, chosen)
        return group, out

    totals = {}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.procs)) as pool:
            for group, out in pool.map(one, enumerate(work)):
                for g in (group, "all"):
                    t = totals.setdefault(g, {"receipts": 0})
                    t["receipts"] += 1
                    for name, (seconds, chosen) in out.items():
                        t[name] = t.get(name, 0.0) + seconds
                        t[name + " chosen"] = t.get(name + " chosen", 0) + chosen
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    names = [n for n, _ in builds]
    head = ["group", "receipts"] + ["%s s" % n for n in names] + ["tesseract s"] + \
        ["%s / tesseract" % n for n in names] + (["ours / baseline"] if args.baseline else []) + \
        (["read with the receipt model: %s" % n for n in names] if args.report else [])
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for g in sorted(totals, key=lambda g: (g != "all", g)):
        t = totals[g]
        row = [g, str(t["receipts"])] + ["%.1f" % t[n] for n in names] + ["%.1f" % t["tesseract"]]
        row += ["%.2f" % (t[n] / t["tesseract"]) for n in names]
        if args.baseline:
            row.append("%.2f" % (t["ours"] / t["baseline"]))
        if args.report:
            row += [str(t[n + " chosen"]) for n in names]
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
