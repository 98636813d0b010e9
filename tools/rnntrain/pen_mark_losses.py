"""Where the marked receipt lines lose their print: each marked line beside its unmarked twin,
read by the line road with the normalized pictures dumped (dump_resources.py), told by two
measures of its preparation.

- The measured height: the rows the normalizer scaled the line by, in the picture's own pixels
  (32 normalized rows over the normalized width less its borders, times the cut picture's width
  at its enlargement). A marked line measured 1.5 times its twin's height or more is squeezed.
- The line picture's cut: the line-picture step's tone measure, taken again here the same way
  (the paper of stretches three heights wide, the ink's depth that of the darkest hundredth of the
  pixels, the fixed level kept while it lies well inside that depth). A twin cut anew beside a
  marked line cut at the fixed level lost its print to the pen's depth.

usage: pen_mark_losses.py MARKCUT MARKCUT_UNMARKED GROUPS.tsv MARKED.tsv UNMARKED.tsv DUMPS
  MARKED.tsv, UNMARKED.tsv: line_compare.py --readings of the two (mode rnn); DUMPS: a folder with
  markcut/NAME/ and markcut-unmarked/NAME/ holding each line's original_line.0.png and
  normalized_line.0.png.
"""
import os
import sys

import numpy as np
from PIL import Image

NORMALIZED_ROWS = 32
BORDER_COLUMNS = 16  # both sides' white borders, in normalized columns
FIXED_LEVEL = 128


def picture_cut(grey):
    """The line-picture step's ink at its cut: (ink mask, recut) where recut says the fixed level
    did not fit and the picture was cut at its paper less half its ink's depth."""
    h, w = grey.shape
    span = max(8, 3 * h)
    stretches = (w + span - 1) // span
    paper = []
    for i in range(stretches):
        s = np.sort(grey[:, i * span:min(w, i * span + span)].ravel())
        paper.append(int(s[max(1, s.size * 80 // 100) - 1]))
    column_paper = np.zeros(w, int)
    for x in range(w):
        at = (x + 0.5) / span - 0.5
        i = min(max(int(np.floor(at)), 0), stretches - 1)
        j = min(stretches - 1, i + 1)
        t = min(max(at - i, 0.0), 1.0)
        column_paper[x] = round(paper[i] * (1 - t) + paper[j] * t)
    depths = np.sort(np.maximum(0, column_paper[None, :] - grey.astype(int)).ravel())[::-1]
    depth = int(depths[max(1, depths.size * 10 // 1000) - 1])
    fits = all(p - depth + depth // 8 <= FIXED_LEVEL <= p - depth // 8 for p in paper)
    if depth < 32 or fits:
        return grey <= FIXED_LEVEL, False
    return grey.astype(int) - (column_paper[None, :] - depth // 2) <= 0, True


def measured_height(line, dump):
    rows = Image.open(line).size[1]
    original = Image.open(os.path.join(dump, "original_line.0.png"))
    normalized = Image.open(os.path.join(dump, "normalized_line.0.png"))
    enlarged = 1
    while original.size[1] / enlarged > rows:
        enlarged += 1
    return NORMALIZED_ROWS * (original.size[0] / enlarged) / max(1, normalized.size[0] - BORDER_COLUMNS)


def readings(path):
    out = {}
    for line in open(path, encoding="utf-8"):
        r = line.rstrip("\n").split("\t")
        if r[1] == "rnn":
            out[r[0]] = int(r[2])
    return out


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    marked_dir, twin_dir, groups, marked_tsv, twin_tsv, dumps = sys.argv[1:]
    marked, twin = readings(marked_tsv), readings(twin_tsv)
    group = {r.split("\t")[0]: r.rstrip("\n").split("\t") for r in open(groups, encoding="utf-8")}
    lines = []
    for name in marked:
        if group[name][2] != "yes":
            continue
        with open(os.path.join(marked_dir, name + ".gt.txt"), encoding="utf-8") as f:
            truth = f.read().strip()
        pictures = [os.path.join(d, name + ".png") for d in (marked_dir, twin_dir)]
        greys = [np.array(Image.open(p).convert("L")) for p in pictures]
        (ink, recut), (_, twin_recut) = picture_cut(greys[0]), picture_cut(greys[1])
        heights = [measured_height(p, os.path.join(dumps, kind, name))
                   for p, kind in zip(pictures, ("markcut", "markcut-unmarked"))]
        lines.append({
            "whole": marked[name] >= len(truth) / 2 and twin[name] <= len(truth) / 4,
            "extra": marked[name] - twin[name],
            "squeezed": heights[0] >= 1.5 * heights[1],
            "ratio": heights[0] / heights[1],
            "cut": twin_recut and not recut,
            "spans": (ink.sum(1) > 0).mean() >= 0.95,
        })
    tests = (("measured 1.5 times the twin's height or more", lambda o: o["squeezed"]),
             ("cut at the fixed level by the pen's depth (twin cut anew)", lambda o: o["cut"]),
             ("ink at the cut on 95 % of the rows or more", lambda o: o["spans"]),
             ("squeezed or cut by the pen", lambda o: o["squeezed"] or o["cut"]),
             ("neither", lambda o: not (o["squeezed"] or o["cut"])))
    print("| marked lines | lines | extra edits | " + " | ".join(t[0] for t in tests) + " | median height ratio |")
    print("|---|---|---|" + "---|" * (len(tests) + 1))
    for whole in (True, False):
        part = [o for o in lines if o["whole"] == whole]
        cells = ["%d (%d)" % (sum(1 for o in part if f(o)), sum(o["extra"] for o in part if f(o))) for _, f in tests]
        print("| %s | %d | %d | %s | %.2f |" % ("half or more lost, twin within a quarter" if whole else "the rest",
              len(part), sum(o["extra"] for o in part), " | ".join(cells),
              float(np.median([o["ratio"] for o in part]))))


if __name__ == "__main__":
    main()
