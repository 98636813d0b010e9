#!/usr/bin/python3
"""A page whose file declares a resolution that does not fit its letters reads as the same page
declaring the right one.

usage: resolution_check.py --qune QUNE_OCR [--qune15-road ROAD] --resources DIR --work DIR [--real PICTURE]

Pages of the Pango set drawn at 300 dpi are written again declaring 300, 96 and 72 dpi (grey and
1-bit); each copy is read with qune-ocr, and the character error rate of every wrong declaration
must be within 0.1 point of the right one's, with qune-ocr saying what it read at instead; the
1-bit copy read at the right declaration must be within half a point of the grey one. With
--qune15-road the grey copies are read the same way through the program's document road (the
kit's core framework: load, deskew, source type, perspective of a photograph, recognition), which
must take every copy for a flat page. --real names
a real scan (read at its own declaration): copies of it declaring 72 and 96 dpi must read, and
find the words of the right reading.
"""
import argparse
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_compare  # noqa: E402

PAGES = "0,26,45"  # 300 dpi: 8 pt serif, 12 pt sans in two columns, 9 pt serif declared 96
TOLERANCE = 0.001
BITS_TOLERANCE = 0.005


def read(args, picture, language):
    return ocr_compare.read_page(args.qune, args.resources, language, picture)


def read_road(args, picture, language):
    return ocr_compare.read_page(args.qune15_road, args.resources, language, picture)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qune", required=True)
    parser.add_argument("--qune15-road")
    parser.add_argument("--resources", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--real")
    args = parser.parse_args()
    pages = os.path.join(args.work, "pages")
    ocr_compare.draw_pango_pages(pages, PAGES)
    failures = []
    for page in ocr_compare.read_pages(pages, ""):
        picture, truth_path, language = page[:3]
        with open(truth_path, encoding="utf-8") as f:
            truth = ocr_compare.normalise(f.read())
        stem = os.path.splitext(os.path.basename(picture))[0]
        image = Image.open(picture).convert("L")
        right = {}  # each kind's CER at the right declaration
        for kind, pixels in (("grey", image), ("1-bit", image.point(lambda v: 255 if v > 128 else 0).convert("1"))):
            cer = {}
            for dpi in (300, 96, 72):
                copy = os.path.join(args.work, "%s-%s-%d.png" % (stem, kind, dpi))
                pixels.save(copy, dpi=(dpi, dpi))
                status, text, told = read(args, copy, language)
                if status != 0:
                    failures.append("%s %s declaring %d dpi: qune-ocr status %d: %s" % (stem, kind, dpi, status,
                                                                                        told.strip()))
                    continue
                if dpi != 300 and "does not fit its letters: read at" not in told:
                    failures.append("%s %s declaring %d dpi: qune-ocr does not say what it read at: %r" % (
                        stem, kind, dpi, told.strip()))
                cer[dpi] = ocr_compare.edit_distance(truth, ocr_compare.normalise(text)) / len(truth)
                print("%s %-5s declaring %3d dpi: CER %.2f%%" % (stem, kind, dpi, 100 * cer[dpi]), flush=True)
            if 300 in cer:
                right[kind] = cer[300]
            for dpi in (96, 72):
                if 300 in cer and dpi in cer and abs(cer[dpi] - cer[300]) > TOLERANCE:
                    failures.append("%s %s: CER %.2f%% declaring %d dpi against %.2f%% declaring 300 dpi" % (
                        stem, kind, 100 * cer[dpi], dpi, 100 * cer[300]))
            # A clean page thresholded to bits reads as its grey copy: the bits' letters are a pixel
            # thinner or thicker, which must not change how the page's columns are found.
            if kind == "1-bit" and "grey" in right and "1-bit" in right and right["1-bit"] - right["grey"] > BITS_TOLERANCE:
                failures.append("%s: CER %.2f%% of the 1-bit copy against %.2f%% of the grey one" % (
                    stem, 100 * right["1-bit"], 100 * right["grey"]))
            if not args.qune15_road or kind != "grey":
                continue
            road = {}
            for dpi in (300, 96, 72):
                copy = os.path.join(args.work, "%s-%s-%d.png" % (stem, kind, dpi))
                status, text, told = read_road(args, copy, language)
                if status != 0:
                    failures.append("%s declaring %d dpi: document road status %d: %s" % (stem, dpi, status,
                                                                                        told.strip()))
                    continue
                if "flat page" not in told:
                    failures.append("%s declaring %d dpi: the document road took it for %r" % (stem, dpi,
                                                                                              told.strip()))
                road[dpi] = ocr_compare.edit_distance(truth, ocr_compare.normalise(text)) / len(truth)
                print("%s road  declaring %3d dpi: CER %.2f%% (%s)" % (stem, dpi, 100 * road[dpi], told.strip()),
                      flush=True)
            for dpi in (96, 72):
                if 300 in road and dpi in road and abs(road[dpi] - road[300]) > TOLERANCE:
                    failures.append("%s document road: CER %.2f%% declaring %d dpi against %.2f%% declaring 300 dpi" % (
                        stem, 100 * road[dpi], dpi, 100 * road[300]))
    if args.real:
        status, right, told = read(args, args.real, "eng")
        if status != 0 or not right.split():
            failures.append("%s: no reading at its own resolution (%d): %s" % (args.real, status, told.strip()))
        else:
            image = Image.open(args.real)
            for dpi in (72, 96):
                copy = os.path.join(args.work, "real-%d.png" % dpi)
                image.save(copy, dpi=(dpi, dpi))
                status, text, told = read(args, copy, "eng")
                matched, right_words, read_words = ocr_compare.matched_words(ocr_compare.normalise(right),
                                                                             ocr_compare.normalise(text))
                found = matched / right_words
                print("real scan declaring %d dpi: status %d, %.1f%% of the words of its right reading" % (
                    dpi, status, 100 * found), flush=True)
                if status != 0 or found < 0.8:
                    failures.append("real scan declaring %d dpi: status %d, %.1f%% of the words: %s" % (
                        dpi, status, 100 * found, told.strip()))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
