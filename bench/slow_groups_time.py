#!/usr/bin/python3
"""Seconds a page on the groups of pages where our reading took longest against Tesseract's:
pages scanned at 100 dpi (the look sweep), tables of contents with dotted leaders and narrow
receipts (the forms set). `qune-ocr` (its default reading, classic + re-reading) against
`tesseract --psm 3` with the page's language, on the same pages in the same run, each command
pinned to one core (taskset; OMP_THREAD_LIMIT=1 for Tesseract), each command's own processor
seconds. The pages are drawn by the sets' generators into a folder of this run (another renderer
than the kit's: Pango and Cairo, groff and Ghostscript), or read from --look and --forms folders
the generators drew before. Prints each page's seconds and, per group and over all, the seconds a
page of both and the ratio ours / Tesseract.

usage: slow_groups_time.py QUNE_OCR [--resources DIR] [--look DIR] [--forms DIR] [--repeat K]
                           [--baseline QUNE_OCR] [--core N] [--tesseract PROGRAM]

--repeat reads each page K times and keeps each command's smallest time (the machine's other
work only ever adds); --baseline also reads each page with another build of qune-ocr, the two
builds going first by turns, so that a change is seen as its ratio to Tesseract's against the
build before it in one run.
"""
import argparse
import csv
import os
import queue
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from pango_page_time import TESSERACT_LANGUAGES, cpu_seconds  # noqa: E402

GENERATORS = os.path.join(HERE, "..", "tools", "ocrpages")
# (set, generator, page numbers, the pages.tsv column and value that name the group)
GROUPS = [
    ("look", "look_sweep.py", [4, 5, 6, 7], "look", "dpi100"),
    ("forms", "forms_pages.py", [5, 13, 21, 29, 37, 45], "kind", "leaders"),
    ("forms", "forms_pages.py", [6, 14, 22, 30, 38, 46], "kind", "receipt"),
]


def pages_of(folder, numbers, column, value):
    """The rows of the group's pages in the set's `folder`."""
    with open(os.path.join(folder, "pages.tsv"), encoding="utf-8") as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if r.get(column) == value]
    rows = [r for r in rows if int(r["picture"][1:3]) in numbers]
    for r in rows:
        r["path"] = os.path.join(folder, r["picture"])
        r["group"] = "%s:%s" % (column, value)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qune")
    parser.add_argument("--resources")
    parser.add_argument("--look", help="a folder the look sweep's generator drew")
    parser.add_argument("--forms", help="a folder the forms set's generator drew")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--baseline", help="another qune-ocr build, timed in the same run")
    parser.add_argument("--core", type=int, default=None, help="the core every command runs on")
    parser.add_argument("--tesseract", default="tesseract")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="slow_groups_time_") as drawn:
        folders = {"look": args.look or os.path.join(drawn, "look"), "forms": args.forms or os.path.join(drawn, "forms")}
        # Each set is drawn once with the pages of all its groups.
        wanted = {}
        for kind, generator, numbers, _, _ in GROUPS:
            wanted.setdefault(kind, (generator, []))[1].extend(numbers)
        for kind, (generator, numbers) in wanted.items():
            if not os.path.exists(os.path.join(folders[kind], "pages.tsv")):
                os.makedirs(folders[kind], exist_ok=True)
                subprocess.run([sys.executable, os.path.join(GENERATORS, generator), folders[kind], "--only",
                                ",".join(str(n) for n in sorted(numbers))], check=True, timeout=1200)
        rows = []
        for kind, _, numbers, column, value in GROUPS:
            rows += pages_of(folders[kind], numbers, column, value)
        if not rows:
            sys.exit("no page to read")
        return time_pages(args, rows)


def page_times(args, row, core, turn):
    """Each command's smallest processor seconds on the page (ours, tesseract and, with
    --baseline, baseline), every command pinned to `core`, and the failures met."""
    pin = ["taskset", "-c", str(core)]
    tesseract_env = dict(os.environ, OMP_THREAD_LIMIT="1")
    options = row.get("options") or []
    options = options.split() if isinstance(options, str) else list(options)

    def qune_command(program):
        return pin + [program] + (["--resources", args.resources] if args.resources else []) + options + \
            ["--lang", row["language"], row["path"]]

    builds = [("ours", qune_command(args.qune))] + \
        ([("baseline", qune_command(args.baseline))] if args.baseline else [])
    theirs_command = pin + [args.tesseract, row["path"], "stdout", "--psm", "3", "-l",
                            TESSERACT_LANGUAGES[row["language"]]]
    best, failures = {}, []
    for r in range(max(1, args.repeat)):
        # The builds take turns at going first: the first after Tesseract ran measured slower.
        for kind, command in (builds if (turn + r) % 2 == 0 else builds[::-1]):
            t, status = cpu_seconds(command)
            if status != 0:
                failures.append("%s: %s status %d" % (row["picture"], kind, status))
            best[kind] = min(best.get(kind, t), t)
        t, status = cpu_seconds(theirs_command, tesseract_env)
        if status != 0:
            failures.append("%s: tesseract status %d" % (row["picture"], status))
        best["tesseract"] = min(best.get("tesseract", t), t)
    return best, failures


def time_pages(args, rows, cores=None, shown=None):
    """Times every row (its "groups", or "all" and its "group") on the cores given (one page at a
    time on each, both engines of a page on the same core), prints each page's seconds and the
    table of the groups (those in `shown` alone when given); the status: 1 when a command failed."""
    if cores is None:
        cores = [args.core if args.core is not None else sorted(os.sched_getaffinity(0))[-1]]
    work = queue.Queue()
    for turn, row in enumerate(rows):
        work.put((turn, row))
    sums, failures = {}, []
    lock = threading.Lock()

    def worker(core):
        while True:
            try:
                turn, row = work.get_nowait()
            except queue.Empty:
                return
            best, failed = page_times(args, row, core, turn)
            with lock:
                failures.extend(failed)
                print("%-64s ours %6.2f s  tesseract %6.2f s" % (row["picture"], best["ours"], best["tesseract"]) +
                      ("  baseline %6.2f s" % best["baseline"] if "baseline" in best else ""), flush=True)
                for g in row.get("groups") or ("all", row["group"]):
                    s = sums.setdefault(g, {"pages": 0, "ours": 0.0, "tesseract": 0.0, "baseline": 0.0})
                    s["pages"] += 1
                    for k in ("ours", "tesseract", "baseline"):
                        s[k] += best.get(k, 0.0)

    threads = [threading.Thread(target=worker, args=(core,)) for core in cores]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    baseline = bool(args.baseline)
    print()
    print("| group | pages | ours s/page | Tesseract s/page | ours / Tesseract |" +
          (" baseline s/page | baseline / Tesseract |" if baseline else ""))
    print("|---|---|---|---|---|" + ("---|---|" if baseline else ""))
    for g in sorted(sums, key=lambda k: (k != "all", k)):
        if shown is not None and g not in shown:
            continue
        s = sums[g]
        n = s["pages"]
        line = "| %s | %d | %.2f | %.2f | %.2f |" % (g, n, s["ours"] / n, s["tesseract"] / n,
                                                    s["ours"] / s["tesseract"] if s["tesseract"] else 0.0)
        if baseline:
            line += " %.2f | %.2f |" % (s["baseline"] / n, s["baseline"] / s["tesseract"] if s["tesseract"] else 0.0)
        print(line)
    for f in failures:
        print("failed: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
