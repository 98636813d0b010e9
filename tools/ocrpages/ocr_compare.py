#!/usr/bin/env python3
"""Reads the end-to-end page set with qune-ocr and with Tesseract in the same run and prints the
character error rate (edit distance over the length of the text as set, whitespace runs counted
as one space) per page group for both, with each engine's time per page.

usage: ocr_compare.py [--generator PROGRAM [--styled | --scripts]] --pages DIR --qune QUNE_OCR [--resources DIR] [--tesseract PROGRAM]
                      [--max-cer GROUP=CER ...] [--table FILE]

--max-cer fails the run (status 1) when our CER of a group is above the value: a floor the engine
meets today, so that a regression shows. Groups: all, look:*, language:*, family:*, points:*,
columns:*, fonts:seen|unseen, and on the styled set (--styled) style:bold|italic and style and
fonts together (style:bold/fonts:unseen).
"""
import argparse
import csv
import os
import subprocess
import sys
import time

TESSERACT_LANGUAGES = {"eng": "eng", "fra": "fra", "deu": "deu", "ell": "ell", "rus": "rus"}


def normalise(text):
    return " ".join(text.split())


def edit_distance(a, b):
    if len(a) < len(b):
        a, b = b, a
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        append = current.append
        for j, cb in enumerate(b, 1):
            append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def run(command, env=None):
    before = os.times()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=600)
    after = os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return result, cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", required=True)
    parser.add_argument("--generator", help="make the pages into --pages first")
    parser.add_argument("--styled", action="store_true", help="the generator makes the styled set")
    parser.add_argument("--scripts", action="store_true", help="the generator makes the Greek and Russian pages")
    parser.add_argument("--qune", required=True)
    parser.add_argument("--resources")
    parser.add_argument("--tesseract", default="tesseract")
    parser.add_argument("--max-cer", action="append", default=[])
    parser.add_argument("--table")
    args = parser.parse_args()

    if args.generator:
        chosen = ["--styled"] if args.styled else ["--scripts"] if args.scripts else []
        subprocess.run([args.generator, args.pages] + chosen, check=True, timeout=600)
    with open(os.path.join(args.pages, "pages.tsv"), encoding="utf-8") as f:
        pages = list(csv.DictReader(f, delimiter="\t"))
    if not pages:
        sys.exit("no pages in " + args.pages)

    tesseract_env = dict(os.environ, OMP_THREAD_LIMIT="1")
    groups = {}
    failures = []
    for page in pages:
        picture = os.path.join(args.pages, page["picture"])
        truth_path = os.path.splitext(picture)[0] + ".txt"
        with open(truth_path, encoding="utf-8") as f:
            truth = normalise(f.read())
        command = [args.qune, "--lang", page["language"], picture]
        if args.resources:
            command[1:1] = ["--resources", args.resources]
        ours, ours_cpu = run(command)
        if ours.returncode != 0:
            failures.append("%s: qune-ocr status %d: %s" % (page["picture"], ours.returncode,
                                                            ours.stderr.decode(errors="replace").strip()))
        theirs, theirs_cpu = run([args.tesseract, picture, "stdout", "-l", TESSERACT_LANGUAGES[page["language"]]],
                                 env=tesseract_env)
        if theirs.returncode != 0:
            failures.append("%s: tesseract status %d" % (page["picture"], theirs.returncode))
        ours_errors = edit_distance(truth, normalise(ours.stdout.decode("utf-8", errors="replace")))
        theirs_errors = edit_distance(truth, normalise(theirs.stdout.decode("utf-8", errors="replace")))
        print("%-44s ours %6.2f%%  tesseract %6.2f%%" % (page["picture"], 100.0 * ours_errors / len(truth),
                                                         100.0 * theirs_errors / len(truth)), flush=True)
        keys = ["all", "look:" + page["look"], "language:" + page["language"], "family:" + page["family"],
                "points:" + page["points"], "columns:" + page["columns"], "fonts:" + page["font"]]
        if page.get("style"):
            keys += ["style:" + page["style"], "style:%s/fonts:%s" % (page["style"], page["font"])]
        for key in keys:
            g = groups.setdefault(key, [0, 0, 0, 0, 0.0, 0.0])
            g[0] += 1
            g[1] += len(truth)
            g[2] += ours_errors
            g[3] += theirs_errors
            g[4] += ours_cpu
            g[5] += theirs_cpu

    lines = ["| group | pages | characters | CER ours | CER Tesseract | s/page ours | s/page Tesseract |",
             "|---|---|---|---|---|---|---|"]
    order = sorted(groups, key=lambda k: (k != "all", k.split(":")[0], k))
    for key in order:
        n, chars, ours_e, theirs_e, ours_t, theirs_t = groups[key]
        lines.append("| %s | %d | %d | %.2f%% | %.2f%% | %.2f | %.2f |" % (
            key, n, chars, 100.0 * ours_e / chars, 100.0 * theirs_e / chars, ours_t / n, theirs_t / n))
    table = "\n".join(lines)
    print(table)
    if args.table:
        with open(args.table, "w", encoding="utf-8") as f:
            f.write(table + "\n")

    for rule in args.max_cer:
        key, value = rule.split("=")
        if key not in groups:
            failures.append("no group " + key)
            continue
        n, chars, ours_e = groups[key][:3]
        cer = ours_e / chars
        if cer > float(value):
            failures.append("%s: our CER %.4f is above %s" % (key, cer, value))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
