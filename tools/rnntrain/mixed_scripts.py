#!/usr/bin/python3
"""Words written in two alphabets (Latin, Greek, Cyrillic) in each reader's texts of eval_lines runs.

    mixed_scripts.py [--examples N] RUN.md.json [RUN.md.json ...]

Reads the JSON that `eval_lines.py --out RUN.md` writes beside its table and prints, per set of
lines (the name's prefix: test, oldbook, fraktur, cam720, numbers, tune; `real` for the scanned
lines), how many words of two alphabets the truths and every reader's texts hold (the readers of
a run after the first named RUN/reader). --examples prints that many mixed words of each reader.
"""

import argparse
import collections
import json
import os
import sys


def alphabet(c):
    o = ord(c)
    if ("a" <= c <= "z") or ("A" <= c <= "Z") or (0xC0 <= o <= 0x24F and o not in (0xD7, 0xF7)):
        return "latin"
    if 0x370 <= o <= 0x3FF or 0x1F00 <= o <= 0x1FFF:
        return "greek"
    if 0x400 <= o <= 0x4FF:
        return "cyrillic"
    return None


def is_mixed(word):
    return len({a for a in map(alphabet, word) if a}) > 1


def set_of(name):
    if "/" in name:
        return "real"
    return name.split("-")[0]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("runs", nargs="+")
    p.add_argument("--examples", type=int, default=0)
    a = p.parse_args()
    counts = collections.defaultdict(collections.Counter)  # set -> reader -> mixed words
    words = collections.defaultdict(collections.Counter)
    examples = collections.defaultdict(list)
    for k, path in enumerate(a.runs):
        tag = "" if k == 0 else os.path.basename(path).split(".")[0] + "/"
        try:
            with open(path, encoding="utf-8") as f:
                rows = json.load(f)
        except (OSError, ValueError) as e:
            sys.exit("mixed_scripts.py: %s: %s" % (path, e))
        for row in rows:
            s = set_of(row["name"])
            for reader, text in row.items():
                if reader == "name" or text is None or (k > 0 and reader == "truth"):
                    continue
                label = reader if reader == "truth" else tag + reader
                for w in text.split():
                    words[s][label] += 1
                    if is_mixed(w):
                        counts[s][label] += 1
                        if len(examples[label]) < a.examples:
                            examples[label].append(w)
    readers = sorted({r for s in words for r in words[s]}, key=lambda r: (r != "truth", r))
    print("| set | " + " | ".join(readers) + " |")
    print("|---|" + "---|" * len(readers))
    for s in sorted(words):
        print("| %s | " % s + " | ".join(str(counts[s][r]) for r in readers) + " |")
    for r in readers:
        if examples[r]:
            print("%s: %s" % (r, " ".join(examples[r])))


if __name__ == "__main__":
    main()
