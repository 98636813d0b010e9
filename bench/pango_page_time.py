#!/usr/bin/python3
"""Seconds a page on pages another renderer drew: `qune-ocr` (its default reading, classic +
re-reading) against `tesseract --psm 3` with the page's language, on the same Pango pages in the
same run, each command pinned to one core (taskset; OMP_THREAD_LIMIT=1 for Tesseract). Times are
each command's own processor seconds (start, resources, picture reading and recognition). Pages
are read in turn, ours then Tesseract's, so both see the same load. Prints, per group of the
page set (look, resolution, columns, language, points, fonts seen or unseen) and over all pages,
the seconds a page of both and the ratio ours / Tesseract.

usage: pango_page_time.py QUNE_OCR [--resources DIR] [--pages DIR] [--only N,N,...] [--core N]
                          [--tesseract PROGRAM] [--repeat K] [--real-page DIR] [--baseline QUNE_OCR]
                          [--accuracy ROAD]

--pages is a folder of the Pango set (drawn there by tools/ocrpages/pango_pages.py when it has
no pages.tsv yet); --only reads those page numbers alone (default: every page); --repeat reads
each page K times and keeps each command's smallest time; --real-page adds the scans of DIR (English,
each with its text beside it) as the group real-page, apart from the Pango groups; --baseline
also reads each page with another build of qune-ocr (the same resources), in turn with the other
two (the two builds going first by turns), so that a change's time is its ratio to Tesseract's against the build before it in one run;
--accuracy reads along that road of qune-ocr (both builds) instead of the default one.
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "tools", "ocrpages", "pango_pages.py")
TESSERACT_LANGUAGES = {"eng": "eng", "fra": "fra", "deu": "deu", "ell": "ell", "rus": "rus", "spa": "spa",
                       "ita": "ita", "por": "por", "nld": "nld", "swe": "swe"}


def cpu_seconds(command, env=None):
    """The command's processor seconds and its status (its output is not kept)."""
    p = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(p.pid, 0)
    return usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def groups_of(row):
    if row.get("real"):
        return ["real-page"]
    return ["all", "look:" + row["look"], "dpi:" + row["dpi"], "columns:" + row["columns"],
            "language:" + row["language"], "points:" + row["points"], "fonts:" + row["font"],
            "declared:" + ("wrong" if row["declared"] != row["dpi"] else "right")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qune")
    parser.add_argument("--resources")
    parser.add_argument("--pages")
    parser.add_argument("--only")
    parser.add_argument("--core", type=int, default=None, help="the core both commands run on")
    parser.add_argument("--tesseract", default="tesseract")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--real-page", help="a folder of real scans read as the group real-page")
    parser.add_argument("--baseline", help="another qune-ocr build, timed in the same run")
    parser.add_argument("--accuracy", help="qune-ocr --accuracy (the road read along, both builds)")
    args = parser.parse_args()

    # Pictures drawn for this run only are removed when it ends.
    drawn = None if args.pages else tempfile.TemporaryDirectory(prefix="pango_page_time_")
    folder = args.pages or drawn.name
    if not os.path.exists(os.path.join(folder, "pages.tsv")):
        subprocess.run([sys.executable, GENERATOR, folder], check=True, timeout=1200)
    with open(os.path.join(folder, "pages.tsv"), encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    if args.only:
        wanted = {int(n) for n in args.only.split(",")}
        rows = [r for r in rows if int(r["picture"][1:3]) in wanted]
    for row in rows:
        row["path"] = os.path.join(folder, row["picture"])
    if args.real_page:
        for name in sorted(os.listdir(args.real_page)):
            stem, ext = os.path.splitext(name)
            if ext.lower() in (".tif", ".tiff", ".png") and os.path.exists(os.path.join(args.real_page, stem + ".txt")):
                rows.append({"picture": name, "path": os.path.join(args.real_page, name), "language": "eng",
                             "real": True})
    if not rows:
        sys.exit("no page to read")
    core = args.core if args.core is not None else sorted(os.sched_getaffinity(0))[-1]
    pin = ["taskset", "-c", str(core)]
    tesseract_env = dict(os.environ, OMP_THREAD_LIMIT="1")

    sums = {}
    failures = []
    for turn, row in enumerate(rows):
        picture = row["path"]
        def qune_command(program):
            return pin + [program] + (["--resources", args.resources] if args.resources else []) + \
                (["--accuracy", args.accuracy] if args.accuracy else []) + ["--lang", row["language"], picture]

        ours_command = qune_command(args.qune)
        base_command = qune_command(args.baseline) if args.baseline else None
        theirs_command = pin + [args.tesseract, picture, "stdout", "--psm", "3", "-l",
                                TESSERACT_LANGUAGES[row["language"]]]
        ours = theirs = base = None
        for r in range(max(1, args.repeat)):
            # The two builds take turns at going first: the first after Tesseract ran measured
            # about a tenth slower, which would have been read as the change's cost or gain.
            builds = [("ours", ours_command)] + ([("baseline", base_command)] if base_command else [])
            if (turn + r) % 2:
                builds.reverse()
            for kind, command in builds:
                t, status = cpu_seconds(command)
                if kind == "ours":
                    if status != 0:
                        failures.append("%s: qune-ocr status %d" % (row["picture"], status))
                    ours = t if ours is None else min(ours, t)
                else:
                    if status != 0:
                        failures.append("%s: baseline status %d" % (row["picture"], status))
                    base = t if base is None else min(base, t)
            t, status = cpu_seconds(theirs_command, tesseract_env)
            if status != 0:
                failures.append("%s: tesseract status %d" % (row["picture"], status))
            theirs = t if theirs is None else min(theirs, t)
        print("%-60s ours %6.2f s  tesseract %6.2f s" % (row["picture"], ours, theirs) +
              ("  baseline %6.2f s" % base if base is not None else ""), flush=True)
        for g in groups_of(row):
            s = sums.setdefault(g, [0, 0.0, 0.0, 0.0])
            s[0] += 1
            s[1] += ours
            s[2] += theirs
            s[3] += base or 0.0

    print()
    baseline = bool(args.baseline)
    print("| group | pages | ours s/page | Tesseract s/page | ours / Tesseract |" +
          (" baseline s/page | baseline / Tesseract |" if baseline else ""))
    print("|---|---|---|---|---|" + ("---|---|" if baseline else ""))
    for g in sorted(sums, key=lambda k: (k != "all", k)):
        n, ours, theirs, base = sums[g]
        line = "| %s | %d | %.2f | %.2f | %.2f |" % (g, n, ours / n, theirs / n, ours / theirs if theirs else 0.0)
        if baseline:
            line += " %.2f | %.2f |" % (base / n, base / theirs if theirs else 0.0)
        print(line)
    for f in failures:
        print("failed: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
