#!/usr/bin/python3
"""Drop capitals and lines set close: qune-ocr reads pictures drawn with Pillow from Debian fonts.

usage: drop_capitals_check.py --qune QUNE_OCR --resources DIR --work DIR [--tesseract TESSERACT]

A paragraph opening with a capital two lines tall keeps it as a drop capital (dcap="1" in the
XML) and reads the lines beside it. Lines set so close that a descender touches the ascender of
the letter under it are read whole, the joined letters at a line's start too: the joined ink is
no drop capital. Tesseract reads the same pictures, to show they are
legible.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_compare  # noqa: E402

FONTS = "/usr/share/fonts/truetype"
SERIFS = {
    "DejaVu Serif": FONTS + "/dejavu/DejaVuSerif.ttf",
    "Liberation Serif": FONTS + "/liberation/LiberationSerif-Regular.ttf",
    "Gentium Basic": FONTS + "/gentium-basic/GenBasR.ttf",
}
DPI = 300
BODY_PIXELS = 50  # 12 points at 300 dpi
MARGIN = 100
# The descender of the second line's first letter touches the ascender of the third's first.
CLOSE_LINES = ["and this is not what", "you wanted to", "happen, please type", "the end of file."]
# A drop capital's paragraph: the capital, then its lines (the first two beside it).
CAPITAL, CAPITAL_LINES = "T", ["he quick brown fox jumps", "over the lazy dog and then", "runs far away from the farmer."]
WORD = re.compile(r"\S+")


def close_page(path, font_path):
    """Lines set so close that a descender touches the ascender under it; the truth."""
    font = ImageFont.truetype(font_path, BODY_PIXELS)
    descent, ascent = font.getbbox("y")[3], font.getbbox("h")[1]
    # Two rows of overlap: the ink of the two letters joins.
    leading = descent - ascent - 2
    image = Image.new("L", (1800, 2 * MARGIN + leading * len(CLOSE_LINES)), 255)
    draw = ImageDraw.Draw(image)
    for i, text in enumerate(CLOSE_LINES):
        draw.text((MARGIN, MARGIN + i * leading), text, font=font, fill=0)
    image.save(path, dpi=(DPI, DPI))
    return "\n".join(CLOSE_LINES)


def capital_page(path, font_path):
    """A paragraph opening with a capital from the first line's cap top to the second's base line."""
    font = ImageFont.truetype(font_path, BODY_PIXELS)
    leading = int(BODY_PIXELS * 1.25)
    cap_top, base = font.getbbox("H")[1], font.getbbox("H")[3]
    top, foot = MARGIN + cap_top, MARGIN + leading + base
    trial = ImageFont.truetype(font_path, 100)
    box = trial.getbbox(CAPITAL)
    capital = ImageFont.truetype(font_path, round(100 * (foot - top) / (box[3] - box[1])))
    box = capital.getbbox(CAPITAL)
    image = Image.new("L", (1800, 2 * MARGIN + leading * len(CAPITAL_LINES)), 255)
    draw = ImageDraw.Draw(image)
    draw.text((MARGIN - box[0], top - box[1]), CAPITAL, font=capital, fill=0)
    indent = MARGIN + box[2] - box[0] + BODY_PIXELS // 3
    for i, text in enumerate(CAPITAL_LINES):
        draw.text((indent if i < 2 else MARGIN, MARGIN + i * leading), text, font=font, fill=0)
    image.save(path, dpi=(DPI, DPI))
    return CAPITAL + "\n".join(CAPITAL_LINES)


def missing_words(truth, text):
    """The words of the truth's lines that the reading lacks (a reading word may hold several)."""
    read = WORD.findall(text.replace(CAPITAL + " ", CAPITAL))
    return [w for w in WORD.findall(truth) if w not in read]


def tesseract_text(tesseract, picture):
    result = subprocess.run([tesseract, picture, "-", "-l", "eng", "--psm", "6"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=300)
    return result.stdout.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qune", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--tesseract", default=shutil.which("tesseract"))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    failures = []
    for name, font_path in SERIFS.items():
        stem = os.path.join(args.work, name.replace(" ", ""))
        close, capital = stem + "-close.png", stem + "-capital.png"
        for picture, truth in ((close, close_page(close, font_path)), (capital, capital_page(capital, font_path))):
            kind = os.path.basename(picture)
            if args.tesseract:
                lost = missing_words(truth, tesseract_text(args.tesseract, picture))
                print("%s: Tesseract misses %s" % (kind, lost or "no word"), flush=True)
            status, text, told = ocr_compare.read_page(args.qune, args.resources, "eng", picture)
            if status != 0:
                failures.append("%s: qune-ocr status %d: %s" % (kind, status, told.strip()))
                continue
            lost = missing_words(truth, text)
            print("%s: qune-ocr misses %s" % (kind, lost or "no word"), flush=True)
            if lost:
                failures.append("%s: words not read: %s (read %r)" % (kind, " ".join(lost), text))
        status, xml, told = ocr_compare.read_page(args.qune, args.resources, "eng", capital, "--format", "xml")
        if status != 0 or 'dcap="1"' not in xml:
            failures.append("%s: no drop capital found (status %d) %s" % (os.path.basename(capital), status,
                                                                          told.strip()))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
