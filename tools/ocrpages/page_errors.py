#!/usr/bin/python3
"""Sorts the errors of page readings by kind, and lists the words read wrong most often, so that
the largest error classes can be found before one is mended.

usage: page_errors.py READINGS --pages DIR [--real-page DIR] [--group KEY=VALUE] [--top N]
                      [--show CLASS] [--out FILE]

READINGS is the folder that bench/page_readings.py writes (<key>.txt: the text read, then its
status); --pages the page set it read (pages.tsv beside the pictures and their .txt truths),
--real-page the folder of scanned pages with their .txt truths. Each reading is aligned with its
truth word by word (a least-cost match of the words), then letter by letter inside every run of
words that differ, and each edit is given the kind error_kinds.py gives it; a run of words that
differ is also given a class of its own:

  split      the truth's word read as several words (spaces put inside it: "Pl N" for PIN)
  joined     the truth's words read as fewer words (a space dropped)
  mark       the same letters but a mark (accent, ring, diaeresis) lost, added or changed
  case       the same letters but the case of some
  quote      a quotation mark or apostrophe lost, added or read otherwise
  punct      other punctuation lost, added or read otherwise
  other      anything else (letters read otherwise, words dropped or added)

The tables give, for seen and unseen fonts apart and by language, the edits of each kind (in %
of the truth's characters, as the CER counts them) and the runs of each class; then the runs
that cost the most edits (--show: of one class), with the times they were read so and their pages.
"""
import argparse
import collections
import csv
import difflib
import os
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rnntrain"))
import error_kinds  # noqa: E402  (the edit kinds and the letter alignment)

CLASSES = ["split", "joined", "mark", "case", "quote", "punct", "other"]
QUOTES = set("\"'«»‘’‚‛“”„‟‹›`´")


def reading_of(path):
    """The text of a page_readings.py file, without its status line."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    tail = text.rfind("\n-- status ")
    return text[:tail] if tail >= 0 else text


def bare(text):
    return "".join(c for c in unicodedata.normalize("NFD", text) if not unicodedata.combining(c))


def class_of(truth_words, read_words):
    t, r = " ".join(truth_words), " ".join(read_words)
    if t.replace(" ", "") == r.replace(" ", ""):
        return "split" if len(read_words) > len(truth_words) else "joined"
    if len(t) == len(r) and bare(t) == bare(r):
        return "mark"
    if t.lower() == r.lower() or bare(t).lower() == bare(r).lower():
        return "case"
    strip_quotes = lambda s: "".join(c for c in s if c not in QUOTES)  # noqa: E731
    if strip_quotes(t) == strip_quotes(r):
        return "quote"
    letters = lambda s: "".join(c for c in s if c.isalnum())  # noqa: E731
    if letters(t) == letters(r) and len(truth_words) == len(read_words):
        return "punct"
    return "other"


def runs_of(truth, read):
    """The runs of words that differ: (truth words, read words)."""
    tw, rw = truth.split(), read.split()
    matcher = difflib.SequenceMatcher(None, tw, rw, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag != "equal":
            yield tw[i1:i2], rw[j1:j2]


def pages_of(args):
    """(key in the readings folder, truth file, group keys) of every page."""
    out = []
    if args.pages:
        with open(os.path.join(args.pages, "pages.tsv"), encoding="utf-8") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                truth = os.path.join(args.pages, os.path.splitext(row["picture"])[0] + ".txt")
                groups = {"all": "all", "fonts": row["font"], "language": row["language"]}
                # the print's other keys select pages too (family=mono, points=13, look=heavy, table=yes)
                groups.update({k: row[k] for k in ("family", "points", "columns", "dpi", "look", "table") if k in row})
                out.append(("pango-" + row["picture"], truth, groups))
    if args.real_page:
        for name in sorted(os.listdir(args.real_page)):
            if name.lower().endswith((".tif", ".tiff", ".png")):
                truth = os.path.join(args.real_page, os.path.splitext(name)[0] + ".txt")
                out.append(("real-page-" + name, truth, {"all": "real", "fonts": "real", "language": "eng"}))
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("readings")
    p.add_argument("--pages")
    p.add_argument("--real-page")
    p.add_argument("--group", action="append", default=[], help="only pages of this group (fonts=seen, language=swe)")
    p.add_argument("--top", type=int, default=40, help="runs shown in the list of runs read wrong")
    p.add_argument("--show", choices=CLASSES, help="list the runs of this class alone")
    p.add_argument("--out")
    a = p.parse_args()
    wanted = [g.split("=", 1) for g in a.group]
    if any(len(g) != 2 for g in wanted):
        sys.exit("--group takes KEY=VALUE")
    edits = collections.defaultdict(collections.Counter)
    runs = collections.defaultdict(collections.Counter)
    chars = collections.Counter()
    seen_runs = collections.Counter()
    run_edits = collections.Counter()
    where = collections.defaultdict(set)
    read_any = False
    for key, truth_file, groups in pages_of(a):
        if any(groups.get(k) != v for k, v in wanted):
            continue
        reading = os.path.join(a.readings, key + ".txt")
        if not os.path.exists(reading):
            continue
        read_any = True
        with open(truth_file, encoding="utf-8") as f:
            truth = error_kinds_normal(f.read())
        read = error_kinds_normal(reading_of(reading))
        cells = ["all:" + groups["all"], "fonts:" + groups["fonts"], "language:" + groups["language"]]
        for cell in cells:
            chars[cell] += len(truth)
        for tw, rw in runs_of(truth, read):
            counted = error_kinds.kinds(" ".join(rw), " ".join(tw))
            cls = class_of(tw, rw)
            for cell in cells:
                edits[cell].update(counted)
                runs[cell][cls] += 1
            run = (cls, " ".join(tw), " ".join(rw))
            seen_runs[run] += 1
            run_edits[run] += sum(counted.values())
            where[run].add(key.split("-")[1])
    if not read_any:
        sys.exit("no readings of those pages in " + a.readings)

    out = ["| group | chars | " + " | ".join(error_kinds.KINDS) + " | CER | " + " | ".join(CLASSES) + " |",
           "|" + "---|" * (len(error_kinds.KINDS) + len(CLASSES) + 3)]
    for cell in sorted(chars):
        e = edits[cell]
        out.append("| %s | %d | %s | %.2f | %s |" % (
            cell, chars[cell], " | ".join("%.2f" % (100.0 * e[k] / chars[cell]) for k in error_kinds.KINDS),
            100.0 * sum(e.values()) / chars[cell], " | ".join(str(runs[cell][c]) for c in CLASSES)))
    out += ["", "| class | truth | read | times | edits | pages |", "|---|---|---|---|---|---|"]
    shown = [(run, n) for run, n in run_edits.most_common() if not a.show or run[0] == a.show]
    for run, n in shown[:a.top]:
        cls, t, r = run
        out.append("| %s | `%s` | `%s` | %d | %d | %s |" % (cls, t, r, seen_runs[run], n, " ".join(sorted(where[run]))))
    text = "\n".join(out) + "\n"
    if a.out:
        with open(a.out, "w", encoding="utf-8") as f:
            f.write(text)
    print(text, end="")


def error_kinds_normal(text):
    # Whitespace runs count as one space, as the page tables count them.
    return " ".join(text.split())


if __name__ == "__main__":
    main()
