#!/usr/bin/python3
"""Seconds a picture on pictures of one text line another renderer drew (tools/ocrpages/
pango_lines.py: book faces the dictionary builders never used, cut tightly, grey and bilevel):
`qune-ocr` (its default reading) against `tesseract --psm 3` and `--psm 7` (one line) with the
line's language, on the same pictures in the same run, each command pinned to one core (taskset;
OMP_THREAD_LIMIT=1 for Tesseract). Times are each command's own processor seconds (start,
resources, picture reading and recognition); pictures are read in turn, ours then Tesseract's,
so that both see the same load. Prints, per group (look, resolution) and over all pictures, the
seconds a picture of each and the ratios ours / Tesseract.

usage: line_picture_time.py QUNE_OCR [--lines DIR] [--count N] [--core N] [--tesseract PROGRAM]
                            [--repeat K]

--lines is a folder of line pictures with their lines.tsv (drawn there, COUNT of them, when it
has none yet); --repeat reads each picture K times and keeps each command's smallest time.
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile

from pango_page_time import TESSERACT_LANGUAGES, cpu_seconds

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "tools", "ocrpages", "pango_lines.py")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qune")
    parser.add_argument("--lines")
    parser.add_argument("--count", type=int, default=36)
    parser.add_argument("--core", type=int, default=None, help="the core every command runs on")
    parser.add_argument("--tesseract", default="tesseract")
    parser.add_argument("--repeat", type=int, default=1)
    args = parser.parse_args()

    # Pictures drawn for this run only are removed when it ends.
    drawn = None if args.lines else tempfile.TemporaryDirectory(prefix="line_picture_time_")
    folder = args.lines or drawn.name
    if not os.path.exists(os.path.join(folder, "lines.tsv")):
        subprocess.run([sys.executable, GENERATOR, folder, str(args.count)], check=True, timeout=1200)
    with open(os.path.join(folder, "lines.tsv"), encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    if not rows:
        sys.exit("no picture to read")
    core = args.core if args.core is not None else sorted(os.sched_getaffinity(0))[-1]
    pin = ["taskset", "-c", str(core)]
    tesseract_env = dict(os.environ, OMP_THREAD_LIMIT="1")
    peers = {"psm 3": "3", "psm 7": "7"}

    sums = {}
    failures = []
    for row in rows:
        picture = os.path.join(folder, row["name"] + ".png")
        commands = {"ours": pin + [args.qune, "--lang", row["language"], picture]}
        for name, psm in peers.items():
            commands[name] = pin + [args.tesseract, picture, "stdout", "--psm", psm, "-l",
                                    TESSERACT_LANGUAGES[row["language"]]]
        best = {}
        for _ in range(max(1, args.repeat)):
            for name, command in commands.items():
                t, status = cpu_seconds(command, None if name == "ours" else tesseract_env)
                if status != 0:
                    failures.append("%s: %s status %d" % (row["name"], name, status))
                best[name] = min(best.get(name, t), t)
        print("%-12s ours %5.2f s  tesseract --psm 3 %5.2f s  --psm 7 %5.2f s" %
              (row["name"], best["ours"], best["psm 3"], best["psm 7"]), flush=True)
        for g in ["all", "look:" + row["look"], "dpi:" + row["dpi"]]:
            s = sums.setdefault(g, {"n": 0, "ours": 0.0, "psm 3": 0.0, "psm 7": 0.0})
            s["n"] += 1
            for name in best:
                s[name] += best[name]

    print()
    print("| group | pictures | ours s | Tesseract --psm 3 s | Tesseract --psm 7 s | ours / psm 3 | ours / psm 7 |")
    print("|---|---|---|---|---|---|---|")
    for g in sorted(sums, key=lambda k: (k != "all", k)):
        s = sums[g]
        n = s["n"]
        print("| %s | %d | %.3f | %.3f | %.3f | %.2f | %.2f |" %
              (g, n, s["ours"] / n, s["psm 3"] / n, s["psm 7"] / n, s["ours"] / s["psm 3"] if s["psm 3"] else 0.0,
               s["ours"] / s["psm 7"] if s["psm 7"] else 0.0))
    for f in failures:
        print("failed: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
