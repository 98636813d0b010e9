#!/usr/bin/python3
"""The words of the scanned receipts' printed lines that one reading holds and the other loses,
sorted by cause, from a kept `receipt_losses.py run` folder (its lines.tsv, pages' text and hOCR)
and, for the classic engine's choice, the pages read again with `--rereading-debug`.

A truth word (case folded) is held by a reading where the words read at its line's place hold it;
a word held at no place but somewhere in the page's text is "elsewhere" (no loss to word F1). A
word lost is put down to the first cause that explains it:

- dropped: nothing read at the line's place;
- split: the line's words read, but not held by one line of the page's text, and the word
  not at its place (a zone or a cell's line took it off);
- space: the word's letters read there, but joined to a neighbour's or parted (spaces aside, the
  place holds it);
- choice (ours only): the line model's re-reading of the page's line held the word, the page kept
  the classic engine's words;
- page picture: misread at its place but read right alone (the line cut by its box);
- letters: misread alone as well (the line model's own confusion; the letters confused are
  counted by aligning the word with the nearest word read at its place).

usage: receipt_word_losses.py table [--look thermal] [--rereading DIR] [--list N] LOSSES_DIR
       receipt_word_losses.py rereading --qune QUNE_OCR --out DIR [--look thermal] [--procs N]
"""
import argparse
import collections
import concurrent.futures
import csv
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rnntrain"))
import error_kinds  # noqa: E402
import ocr_compare  # noqa: E402
import receipt_losses  # noqa: E402
import receipts_f1  # noqa: E402

CAUSES = ("dropped", "split", "space", "choice", "page picture", "letters")


def bag(text):
    return collections.Counter(text.split())


def take(counts, word):
    if counts.get(word, 0) > 0:
        counts[word] -= 1
        return True
    return False


def page_words(out, receipt, who):
    path = os.path.join(out, "%s.%s.txt" % (receipt, who))
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            return bag(receipt_losses.fold(f.read()))
    with open(os.path.join(out, "%s.%s.hocr" % (receipt, who)), "rb") as f:
        lines = receipt_losses.hocr_lines(f.read())
    return bag(receipt_losses.fold(" ".join(w for words in lines for w, _ in words)))


def rereadings(folder, receipt):
    """[(classic words, line model's words)] of the page's lines whose re-reading was refused (the
    classic engine's words kept), folded, from the page's `--rereading-debug` folder."""
    root = os.path.join(folder, receipt, "roviv_posprocessing") if folder else ""
    if not root or not os.path.isdir(root):
        return []
    out = []
    for line in sorted(os.listdir(root)):
        try:
            with open(os.path.join(root, line, "rnn_reading.txt"), encoding="utf-8", errors="replace") as f:
                report = f.read().split("\n")
            with open(os.path.join(root, line, "vek_solution.txt"), encoding="utf-8", errors="replace") as f:
                classic = f.read()
        except OSError:
            continue
        if "refused" in report and report[0].startswith("rnn: "):
            out.append((receipt_losses.fold(classic), receipt_losses.fold(report[0][len("rnn: "):])))
    return out


def alignment_pairs(truth, read):
    """(truth letters, read letters) of each edit in one cheapest alignment; edits side by side are
    one pair ("m" read "rn" is ("m", "rn"))."""
    pairs, end = [], None
    for t, r, tc, rc in error_kinds.align(read, truth):
        if end == (t, r):  # no letter read right since the last edit
            pairs[-1] = (pairs[-1][0] + tc, pairs[-1][1] + rc)
        else:
            pairs.append((tc, rc))
        end = (t + len(tc), r + len(rc))
    return pairs


def nearest(word, words):
    best = None
    for w in words:
        e = ocr_compare.edit_distance(word, w)
        if best is None or e < best[0]:
            best = (e, w)
    return best[1] if best else ""


def classify(row, who, word, place_words, alone_words, page_line_split, reread):
    if not row[who + "_read"] or not place_words:
        return "dropped"
    if page_line_split:
        return "split"
    if word in "".join(place_words):
        return "space"
    if reread is not None and word in reread:
        return "choice"
    if word in alone_words:
        return "page picture"
    return "letters"


def losses(out, look, reread_folder):
    """{who: Counter(cause)}, {who: Counter(confusion)}, [(who, cause, receipt, word, read)]."""
    rows = []
    with open(os.path.join(out, "lines.tsv"), encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            if not look or ("scanned/look:" + look) in row["keys"].split("|"):
                rows.append(row)
    by_receipt = collections.defaultdict(list)
    for row in rows:
        by_receipt[row["receipt"]].append(row)
    causes = {w: collections.Counter() for w in ("ours", "tesseract")}
    confusions = {w: collections.Counter() for w in ("ours", "tesseract")}
    listing, held = [], collections.Counter()
    for receipt, lines in sorted(by_receipt.items()):
        pages = {who: page_words(out, receipt, who) for who in ("ours", "tesseract")}
        reports = rereadings(reread_folder, receipt)
        for row in lines:
            truth = receipt_losses.fold(row["text"]).split()
            state = {}
            for who in ("ours", "tesseract"):
                place = bag(row[who + "_place_text"])
                state[who] = [take(place, w) for w in truth]
            for who, other in (("ours", "tesseract"), ("tesseract", "ours")):
                place_words = row[who + "_place_text"].split()
                alone = receipt_losses.fold(row[who + "_box_text"]).split()
                chars = int(row["chars"])
                split = int(row[who + "_whole"]) > receipt_losses.HELD * chars >= int(row[who + "_place"])
                reread = None
                if who == "ours" and reports:
                    # The re-reading of the page's line nearest the words read at this place.
                    placed = " ".join(place_words)

                    def apart(p):
                        return ocr_compare.edit_distance(p[0], placed)
                    nearest_report = min(reports, key=apart)
                    if apart(nearest_report) <= len(placed) // 3:
                        reread = nearest_report[1].split()
                for k, word in enumerate(truth):
                    if state[who][k]:
                        held[who] += 1
                        continue
                    if not state[other][k]:
                        continue
                    if pages[who].get(word, 0) > 0:
                        causes[who]["elsewhere"] += 1
                        continue
                    cause = classify(row, who, word, place_words, alone, split, reread)
                    causes[who][cause] += 1
                    read = nearest(word, place_words) if cause in ("page picture", "letters", "choice") else ""
                    if cause in ("letters", "page picture"):
                        for pair in alignment_pairs(word, read):
                            confusions[who][pair] += 1
                    listing.append((who, cause, receipt, row["line"], word, read))
    return causes, confusions, listing, held


def marks(text):
    return all(c in ".,:;'()-/" for c in text)


# The kinds of a misread word's letters, the first that one of its edits shows.
LETTER_KINDS = [
    ("M read N, H or RN", lambda t, r: t == "m"),
    ("capital letters read as figures", lambda t, r: t.isalpha() and r.isdigit()),
    ("D read O", lambda t, r: (t, r) == ("d", "o")),
    ("figures read as other figures", lambda t, r: t.isdigit() and r.isdigit()),
    ("figures read as letters", lambda t, r: t.isdigit() and r.isalpha()),
    ("% @ & misread", lambda t, r: any(c in t for c in "%@&")),
    ("marks . , : ; ' lost or changed", lambda t, r: (t and marks(t)) or (not t and r and marks(r))),
]


def letter_kind(word, read):
    pairs = alignment_pairs(word, read)
    for name, test in LETTER_KINDS:
        if any(test(t, r) for t, r in pairs):
            return name
    return "other letters"


def cmd_table(args):
    causes, confusions, listing, held = losses(args.dir, args.look, args.rereading)
    print("| cause | words ours loses that Tesseract holds | words Tesseract loses that ours holds |")
    print("|---|---|---|")
    for cause in ("elsewhere",) + CAUSES:
        print("| %s | %d | %s |" % (cause, causes["ours"][cause],
                                    "-" if cause == "choice" else causes["tesseract"][cause]))
    lost = {w: sum(v for k, v in causes[w].items() if k != "elsewhere") for w in causes}
    print("| lost, all | %d | %d |" % (lost["ours"], lost["tesseract"]))
    print("| held at their place | %d | %d |" % (held["ours"], held["tesseract"]))
    for who in ("ours", "tesseract"):
        print("\n%s: letters confused in misread words (truth -> read), the commonest" % who)
        print(", ".join("%s->%s %d" % (t or "_", r or "_", n) for (t, r), n in confusions[who].most_common(args.top)))
    kinds = {who: collections.Counter(letter_kind(word, read) for w, cause, _, _, word, read in listing
                                      if w == who and cause == "letters") for who in ("ours", "tesseract")}
    print("\n| the line model's letters: kind | ours | Tesseract |")
    print("|---|---|---|")
    for name in [k for k, _ in LETTER_KINDS] + ["other letters"]:
        print("| %s | %d | %d |" % (name, kinds["ours"][name], kinds["tesseract"][name]))
    if args.list:
        for who, cause, receipt, line, word, read in listing:
            if args.list == "all" or args.list == cause:
                print("\t".join((who, cause, receipt, line, word, read)))


def cmd_rereading(args):
    os.makedirs(args.out, exist_ok=True)
    items = [(key, picture) for key, picture, _, keys in receipts_f1.scanned_items(args.scanned or receipts_f1.scanned_folder())
             if not args.look or "scanned/look:" + args.look in keys]

    def one(item):
        key, picture = item
        folder = os.path.join(args.out, key)
        os.makedirs(folder, exist_ok=True)
        ocr_compare.run([os.path.abspath(args.qune), "--lang", "eng", "--rereading-debug", folder, picture],
                        env=receipt_losses.ENV)
        return key

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.procs)) as pool:
        for _ in pool.map(one, items):
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    t = sub.add_parser("table")
    t.add_argument("dir")
    t.add_argument("--look", default="thermal")
    t.add_argument("--rereading", help="a folder of `rereading` reports")
    t.add_argument("--list", help="a cause, or all: list each lost word")
    t.add_argument("--top", type=int, default=30)
    t.set_defaults(run=cmd_table)
    r = sub.add_parser("rereading")
    r.add_argument("--qune", required=True)
    r.add_argument("--out", required=True)
    r.add_argument("--scanned")
    r.add_argument("--look", default="thermal")
    r.add_argument("--procs", type=int, default=3)
    r.set_defaults(run=cmd_rereading)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
