#!/usr/bin/python3
"""The best-accuracy re-reading keeps to its page budget on a page whose words the lexicon mostly
rejects (8-point print photocopied with heavy ink), says so, and reads no worse than the
character pass alone.

usage: budget_check.py --qune QUNE_OCR --resources DIR --work DIR
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_compare  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
HARD_PAGE = "7"
MESSAGE = "Best accuracy: the page's budget is spent"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qune", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    pages = os.path.join(args.work, "pages")
    subprocess.run([sys.executable, os.path.join(HERE, "pango_pages.py"), pages, "--only", HARD_PAGE], check=True,
                   timeout=600)
    picture, truth_path, language, _ = ocr_compare.read_pages(pages, "")[0]
    with open(truth_path, encoding="utf-8") as f:
        truth = ocr_compare.normalise(f.read())
    cer, told = {}, {}
    for accuracy in ("best", "fast"):
        # The character pass alone: without the recurrent re-reading that fast reading has by default.
        result = subprocess.run([args.qune, "--resources", args.resources, "--lang", language, "--verbose",
                                 "--accuracy", accuracy, "--rereading", "off", picture], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=1200)
        if result.returncode != 0:
            print("FAIL qune-ocr --accuracy %s: status %d" % (accuracy, result.returncode))
            return 1
        text = ocr_compare.normalise(result.stdout.decode("utf-8", "replace"))
        cer[accuracy] = ocr_compare.edit_distance(truth, text) / len(truth)
        told[accuracy] = result.stderr.decode("utf-8", "replace")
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
