#!/usr/bin/python3
"""What two readings of the page sweep read otherwise, stretch by stretch, each change sorted by the
kinds of its errors (error_kinds.py's kinds): which words of which pages a new model reads worse or
better, and whether as letters, marks, case, punctuation or spaces.

usage: page_changes.py OLD NEW --pages ROOT [--sets S,...] [--examples N] [--out FILE]

OLD and NEW are folders `sweep.py run` wrote (their pages.tsv and texts); ROOT the drawn pages
with their truths (the real sets' truths are found as sweep.py finds them). Each page read
otherwise is cut into stretches where the two texts differ (words, as the scoring takes them); a
stretch's truth is the truth's words that the old text's words there align with. The table counts,
per set and kind, the errors the new text adds there and those it mends; --examples lists that many
stretches read worse and better, with their truth.
"""
import argparse
import collections
import csv
import difflib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "ocrpages"))
import error_kinds  # noqa: E402
import ocr_compare  # noqa: E402
import sweep  # noqa: E402


def read_rows(folder):
    with open(os.path.join(folder, "pages.tsv"), encoding="utf-8") as f:
        return {(r["set"], r["page"]): r for r in csv.DictReader(f, delimiter="\t")}


def truth_paths(root, sets, real_data):
    """(set, page) -> (truth file, group keys), as sweep.py reads them."""
    out = {}
    for name in sets:
        for stem, _, truth, _, keys, _ in sweep.items_of(name, root, real_data):
            out[name, stem] = truth, keys
    return out


def text_of(path):
    with open(path, encoding="utf-8") as f:
        return ocr_compare.normalise(f.read())


def scored_text(path, truth, keys):
    """A reading as sweep.py scores it against its truth (the real page's typing, a form's rules folded)."""
    read = text_of(path)
    if any(k.startswith("real-page/") for k in keys):
        read = ocr_compare.as_typed(read, truth)
    if any("kind:" in k for k in keys):
        read = ocr_compare.normalise(ocr_compare.fold_rules(read))
    return read


def word_map(source, target):
    """For each word index of source, the index of target's word it aligns with (None where none)."""
    out = [None] * len(source)
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, source, target, autojunk=False).get_opcodes():
        if tag in ("equal", "replace"):
            for k in range(i2 - i1):
                out[i1 + k] = min(j1 + k, j2 - 1) if j2 > j1 else None
    return out


def changes(old, new, truth):
    """(truth stretch, old stretch, new stretch) of each place where old and new texts differ."""
    o, n, t = old.split(), new.split(), truth.split()
    to_truth = word_map(o, t)
    out = []
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, o, n, autojunk=False).get_opcodes():
        if tag == "equal":
            continue
        # The truth under the old words, a word either side so that a split or joined word is seen whole.
        a, b = max(0, i1 - 1), min(len(o), i2 + 1)
        mapped = [to_truth[k] for k in range(a, b) if to_truth[k] is not None]
        if not mapped:
            continue
        ts = " ".join(t[min(mapped):max(mapped) + 1])
        os_ = " ".join(o[a:b])
        ns = " ".join(o[a:i1] + n[j1:j2] + o[i2:b])
        out.append((ts, os_, ns))
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--pages", required=True)
    p.add_argument("--sets")
    p.add_argument("--real-data", default=sweep.real_data_folder())
    p.add_argument("--examples", type=int, default=0)
    p.add_argument("--out")
    a = p.parse_args()
    old_rows, new_rows = read_rows(a.old), read_rows(a.new)
    keys = sorted(k for k in old_rows if k in new_rows and old_rows[k]["errors"] != new_rows[k]["errors"])
    sets = sorted({k[0] for k in keys} & set(a.sets.split(",") if a.sets else sweep.ALL_SETS))
    truths = truth_paths(a.pages, sets, a.real_data)
    added = collections.defaultdict(collections.Counter)
    mended = collections.defaultdict(collections.Counter)
    worse, better = [], []
    for key in keys:
        if key[0] not in sets or key not in truths:
            continue
        path, groups = truths[key]
        truth = text_of(path)
        old = scored_text(os.path.join(a.old, key[0], key[1] + ".txt"), truth, groups)
        new = scored_text(os.path.join(a.new, key[0], key[1] + ".txt"), truth, groups)
        for ts, os_, ns in changes(old, new, truth):
            ko, kn = error_kinds.kinds(os_, ts), error_kinds.kinds(ns, ts)
            added[key[0]].update(kn - ko)
            mended[key[0]].update(ko - kn)
            delta = sum(kn.values()) - sum(ko.values())
            (worse if delta > 0 else better).append((delta, "/".join(key), ts, os_, ns))
    kinds = error_kinds.KINDS
    out = ["| set | | " + " | ".join(kinds) + " | all |", "|" + "---|" * (len(kinds) + 3)]
    for s in sets:
        for what, counts in (("added", added[s]), ("mended", mended[s])):
            out.append("| %s | %s | %s | %d |" % (s, what, " | ".join(str(counts[k]) for k in kinds),
                                                   sum(counts.values())))
    out += ["", "Errors the new reading adds and mends where the two readings differ, by kind."]
    if a.examples:
        for title, rows, order in (("worse", worse, -1), ("better", better, 1)):
            out += ["", "## Read %s" % title, ""]
            for delta, page, ts, os_, ns in sorted(rows, key=lambda r: order * r[0])[:a.examples]:
                out += ["%+d %s" % (delta, page), "  truth: " + ts, "  old:   " + os_, "  new:   " + ns]
    text = "\n".join(out) + "\n"
    print(text)
    if a.out:
        with open(a.out, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
