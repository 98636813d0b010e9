#!/usr/bin/python3
"""Words read with something glued to their front, in a kept receipts_f1.py run: a word of the
reading that is not in its page's truth but is once its first one or two characters are dropped
(a pen's tick before a row read as "/", "V" or "J" stuck to the row's first word). Counted per
corpus part, for our reading and Tesseract's.

usage: glued_words.py RUN_DIR
Exit status 0; 2 when RUN_DIR holds no readings.
"""
import collections
import glob
import os
import sys


def glued(reading, truth):
    """How many words of `reading` are a truth word with one or two characters before it."""
    words = collections.Counter(truth.upper().split())
    return sum(1 for w in reading.upper().split()
               if w not in words and any(len(w) > k + 1 and w[k:] in words for k in (1, 2)))


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    counts = collections.defaultdict(lambda: [0, 0, 0])
    for truth_path in sorted(glob.glob(os.path.join(argv[1], "*.truth.txt"))):
        stem = truth_path[:-len(".truth.txt")]
        part = os.path.basename(stem).rsplit("-", 1)[0]
        with open(truth_path, encoding="utf-8") as f:
            truth = f.read()
        row = counts[part]
        row[0] += 1
        for k, reader in ((1, "ours"), (2, "tesseract")):
            if os.path.exists(stem + ".%s.txt" % reader):
                with open(stem + ".%s.txt" % reader, encoding="utf-8") as f:
                    row[k] += glued(f.read(), truth)
    if not counts:
        print("glued_words.py: no readings in %s" % argv[1], file=sys.stderr)
        return 2
    print("| part | pages | words glued, ours | words glued, Tesseract |")
    print("|---|---|---|---|")
    for part, (pages, ours, tess) in sorted(counts.items()):
        print("| %s | %d | %d | %d |" % (part, pages, ours, tess))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
