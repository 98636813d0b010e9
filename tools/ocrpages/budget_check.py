#!/usr/bin/python3
"""The best-accuracy re-reading keeps to its page budget on a page whose words the lexicon mostly
rejects (8-point print photocopied with heavy ink), says so, and reads no worse than the
character pass alone.

usage: budget_check.py --qune QUNE_OCR --resources DIR --work DIR
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_compare  # noqa: E402

HARD_PAGE = "7"
MESSAGE = "Best accuracy: the page's budget is spent"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qune", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    pages = os.path.join(args.work, "pages")
    ocr_compare.draw_pango_pages(pages, HARD_PAGE)
    picture, truth_path, language, *_ = ocr_compare.read_pages(pages, "")[0]
    with open(truth_path, encoding="utf-8") as f:
        truth = ocr_compare.normalise(f.read())
    cer, told = {}, {}
    for accuracy in ("best", "fast"):
        # The character pass alone: without the recurrent re-reading that fast reading has by default.
        status, text, told[accuracy] = ocr_compare.read_page(args.qune, args.resources, language, picture, "--verbose",
                                                             "--accuracy", accuracy, "--rereading", "off", timeout=1200)
        if status != 0:
            print("FAIL qune-ocr --accuracy %s: status %d" % (accuracy, status))
            return 1
        cer[accuracy] = ocr_compare.edit_distance(truth, ocr_compare.normalise(text)) / len(truth)
        print("%s: CER %.2f%%" % (accuracy, 100 * cer[accuracy]), flush=True)
    failures = []
    if MESSAGE not in told["best"]:
        failures.append("the best-accuracy run does not report its spent budget")
    if MESSAGE in told["fast"]:
        failures.append("the fast run reports a re-reading budget")
    if cer["best"] > cer["fast"] + 0.005:
        failures.append("the budgeted re-reading reads worse (%.2f%%) than the character pass (%.2f%%)" % (
            100 * cer["best"], 100 * cer["fast"]))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
