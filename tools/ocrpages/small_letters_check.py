#!/usr/bin/python3
"""Pages whose letters are small read enlarged: qune-ocr reads Pango pages drawn at 150 dpi
(grey, and a 1-bit copy) under a character error rate, and its hOCR boxes stay within the page's
own pixels.

usage: small_letters_check.py --qune QUNE_OCR --resources DIR --work DIR

Read at their own size, the letters of such pages are 10-20 pixels high and lose their shapes
to the engine's templates (CER 15-40 %); enlarged they read like the same pages at 300 dpi.
"""
import argparse
import os
import re
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_compare  # noqa: E402

# Page number of the Pango set: its CER limits as grey and as 1-bit. Both 150 dpi, one column:
# 11 pt Caladea under noise, 13 pt Liberation Sans clean.
PAGES = {30: (0.25, 0.06), 36: (0.01, 0.01)}
BOX = re.compile(r'bbox (-?\d+) (-?\d+) (-?\d+) (-?\d+)')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qune", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    pages = os.path.join(args.work, "pages")
    ocr_compare.draw_pango_pages(pages, ",".join(str(p) for p in sorted(PAGES)))
    failures = []
    for picture, truth_path, language, *_ in ocr_compare.read_pages(pages, ""):
        number = int(os.path.basename(picture)[1:3])
        limits = PAGES[number]
        with open(truth_path, encoding="utf-8") as f:
            truth = ocr_compare.normalise(f.read())
        stem = os.path.splitext(os.path.basename(picture))[0]
        image = Image.open(picture)
        bilevel = os.path.join(args.work, stem + "-1bit.png")
        image.convert("L").point(lambda v: 255 if v > 128 else 0).convert("1").save(bilevel, dpi=image.info["dpi"])
        for (kind, copy), limit in zip((("grey", picture), ("1-bit", bilevel)), limits):
            status, text, told = ocr_compare.read_page(args.qune, args.resources, language, copy)
            if status != 0:
                failures.append("%s %s: qune-ocr status %d: %s" % (stem, kind, status, told.strip()))
                continue
            cer = ocr_compare.edit_distance(truth, ocr_compare.normalise(text)) / len(truth)
            print("%s %-5s: CER %.2f%% (limit %.2f%%)" % (stem, kind, 100 * cer, 100 * limit), flush=True)
            if cer > limit:
                failures.append("%s %s: CER %.2f%% above %.2f%%" % (stem, kind, 100 * cer, 100 * limit))
        # The boxes of an enlarged reading are brought back to the picture's pixels.
        status, hocr, told = ocr_compare.read_page(args.qune, args.resources, language, picture, "--format", "hocr")
        boxes = [tuple(map(int, m)) for m in BOX.findall(hocr)]
        if status != 0 or len(boxes) < 10:
            failures.append("%s: hOCR status %d with %d boxes: %s" % (stem, status, len(boxes), told.strip()))
            continue
        width, height = image.size
        if boxes[0] != (0, 0, width, height):
            failures.append("%s: hOCR page box %s for a %d x %d picture" % (stem, boxes[0], width, height))
        outside = [b for b in boxes[1:] if b[0] < 0 or b[1] < 0 or b[2] > width or b[3] > height]
        # Text reaches past the middle of the page in both directions: boxes not shrunk by the enlargement.
        reach = max(b[2] for b in boxes[1:]), max(b[3] for b in boxes[1:])
        if outside or reach[0] < width // 2 or reach[1] < height // 2:
            failures.append("%s: hOCR boxes outside the %d x %d page (%d, e.g. %s) or short of its middle (%s)" % (
                stem, width, height, len(outside), outside[:1], reach))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
