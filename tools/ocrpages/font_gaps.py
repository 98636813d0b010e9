#!/usr/bin/python3
"""Per font family, our errors against Tesseract's on a page set read by ocr_compare.py --readings
(font_sweep.py's pages): the families with the widest gap first, then the totals of each "font"
group (whose drawings the family was in) and each kind of face.

usage: font_gaps.py PAGES_DIR READINGS_DIR [--top N]
"""
import argparse
import csv
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ocr_compare import edit_distance, normalise  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pages")
    parser.add_argument("readings")
    parser.add_argument("--top", type=int, default=15)
    args = parser.parse_args()
    with open(os.path.join(args.pages, "pages.tsv"), encoding="utf-8") as f:
        pages = list(csv.DictReader(f, delimiter="\t"))
    families, groups = {}, {}
    for page in pages:
        stem = os.path.splitext(page["picture"])[0]
        with open(os.path.join(args.pages, stem + ".txt"), encoding="utf-8") as f:
            truth = normalise(f.read())
        read = {}
        for who in ("qune", "tesseract"):
            path = os.path.join(args.readings, "%s.%s.txt" % (stem, who))
            if not os.path.exists(path):
                sys.exit("no reading " + path)
            with open(path, encoding="utf-8", errors="replace") as f:
                read[who] = normalise(f.read())
        ours, theirs = edit_distance(truth, read["qune"]), edit_distance(truth, read["tesseract"])
        for table, key in ((families, page["face"]), (groups, "font:" + page["font"]),
                           (groups, "kind:" + page["family"]), (groups, "style:" + page["style"]),
                           (groups, "all")):
            entry = table.setdefault(key, dict(pages=0, chars=0, ours=0, theirs=0, font=page["font"],
                                               kind=page["family"]))
            entry["pages"] += 1
            entry["chars"] += len(truth)
            entry["ours"] += ours
            entry["theirs"] += theirs
    print("| family | font | kind | pages | characters | our edits | Tesseract's | CER ours | CER Tesseract |")
    print("|---|---|---|---|---|---|---|---|---|")
    ranked = sorted(families.items(), key=lambda kv: (kv[1]["theirs"] - kv[1]["ours"], kv[0]))
    for name, e in ranked[:args.top]:
        print("| %s | %s | %s | %d | %d | %d | %d | %.2f%% | %.2f%% |" % (
            name, e["font"], e["kind"], e["pages"], e["chars"], e["ours"], e["theirs"],
            100.0 * e["ours"] / e["chars"], 100.0 * e["theirs"] / e["chars"]))
    print()
    print("| group | pages | characters | our edits | Tesseract's | CER ours | CER Tesseract | families we read worse |")
    print("|---|---|---|---|---|---|---|---|")
    for key in sorted(groups, key=lambda k: (k != "all", k)):
        e = groups[key]
        worse = sum(1 for f in families.values() if f["ours"] > f["theirs"] and (
            key == "all" or key == "font:" + f["font"] or key == "kind:" + f["kind"]))
        print("| %s | %d | %d | %d | %d | %.2f%% | %.2f%% | %s |" % (
            key, e["pages"], e["chars"], e["ours"], e["theirs"], 100.0 * e["ours"] / e["chars"],
            100.0 * e["theirs"] / e["chars"], worse if not key.startswith("style:") else ""))


if __name__ == "__main__":
    main()
