#!/usr/bin/python3
"""Prose set in three columns reads column by column, and a table on such a page stays a table.

usage: columns_check.py --qune QUNE_OCR --resources DIR --work DIR

Pages of the Pango set in three columns (headings, lists, paragraphs, footnotes; one of them with a
borderless table under its columns) are read with qune-ocr: the text must come out in reading
order (the character error rate against the text as laid out below MAX_CER: zoned as one table,
the columns' lines come out interleaved), and the page recognition's XML must hold exactly the
tables the page has.
"""
import argparse
import csv
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_compare  # noqa: E402

# 4: 14 pt at 150 dpi with a table below the columns; 5: 12 pt at 400 dpi declaring 72 dpi, no
# table; 10: 9 pt skewed at 300 dpi, with a table; 11: 14 pt blurred at 150 dpi, no table.
PAGES = "4,5,10,11"
MAX_CER = 0.10


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qune", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    pages = os.path.join(args.work, "pages")
    ocr_compare.draw_pango_pages(pages, PAGES)
    with open(os.path.join(pages, "pages.tsv"), encoding="utf-8") as f:
        listed = {row["picture"]: row for row in csv.DictReader(f, delimiter="\t")}
    failures = []
    for picture, truth_path, language, *_ in ocr_compare.read_pages(pages, ""):
        row = listed[os.path.basename(picture)]
        if row["columns"] != "3":
            failures.append("%s: not a page in three columns" % picture)
            continue
        with open(truth_path, encoding="utf-8") as f:
            truth = ocr_compare.normalise(f.read())
        stem = os.path.splitext(os.path.basename(picture))[0]
        status, text, told = ocr_compare.read_page(args.qune, args.resources, language, picture)
        if status != 0:
            failures.append("%s: qune-ocr status %d: %s" % (stem, status, told.strip()))
            continue
        cer = ocr_compare.edit_distance(truth, ocr_compare.normalise(text)) / len(truth)
        xml = os.path.join(args.work, stem + ".xml")
        status, _, told = ocr_compare.read_page(args.qune, args.resources, language, picture, "--format", "xml",
                                                 output=xml)
        if status != 0:
            failures.append("%s: qune-ocr --format xml status %d: %s" % (stem, status, told.strip()))
            continue
        with open(xml, encoding="utf-8", errors="replace") as f:
            tables = f.read().count("<TABLE")
        # The set draws a table on every third page (numbers 1, 4, 7, ...).
        expected = 1 if int(row["picture"][1:3]) % 3 == 1 else 0
        print("%s: CER %.2f%%, %d table zone(s), %d expected" % (stem, 100 * cer, tables, expected), flush=True)
        if cer > MAX_CER:
            failures.append("%s: CER %.2f%% above %.0f%%: %s" % (stem, 100 * cer, 100 * MAX_CER, text[:300]))
        if tables != expected:
            failures.append("%s: %d table zone(s), the page has %d" % (stem, tables, expected))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
