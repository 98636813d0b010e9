#!/usr/bin/python3
"""Makes text-line pictures for training and judging the recurrent line models, deterministically,
from what Debian ships: prose of the message catalogs, translated manual pages and licences in ten
languages, mixed with numbers, dates, prices, URLs and e-mail addresses, set by Pango/Cairo in
many font faces (by Pango/Cairo and, from shard 40 on, 40 % of the lines by the kit's own
renderer, kitlines), 6 to 24 pt at 150 to 400 dpi, clean, degraded as scans are, or as camera
pictures are.

usage:
  make_lines.py train OUT_DIR --rnnfeatures PATH --kitlines PATH [--shards A:B] [--lines N] [--procs P]
      shard k (A <= k < B) of the training set: OUT_DIR/shard-k.npz with the network input of
      every line (rnnfeatures' grey values as uint8) and its text.
  make_lines.py val OUT_DIR --rnnfeatures PATH [--lines N] [--old-book | --fraktur | --old-print | --shape]
      the validation shard: training fonts and texts, its own seed (--old-book: val-00001,
      lines of old books in the training faces of old books; --fraktur: val-00002, German in
      the training faces of Fraktur; --old-print: val-00003, lines as OLD_PRINT_MIX draws them;
      --shape: val-00004, lines as SHAPE_MIX draws them).
  make_lines.py oldbook OUT_DIR [--lines N]
      held-back lines of old books (held-back old faces and texts), beside the test lines.
  make_lines.py fraktur OUT_DIR [--lines N]
      held-back lines of German in a held-back blackletter face and held-back texts, beside the
      test lines.
  make_lines.py test OUT_DIR [--lines N]
      held-back lines, never trained on: fonts and texts no training shard uses; pictures
      (PNG) with their truth (.gt.txt) and lines.tsv (name, language, look, face, points, dpi).
  make_lines.py tune|tune720|tuneoldbook|tunenumbers OUT_DIR [--lines N]
      lines to choose reading settings on: drawn as the test, cam720, oldbook and numbers lines are, but in the
      training faces and texts, with seeds of their own.

Every choice is a function of the split, the shard and the line number; the same command writes
the same files. Texts are held back by a hash of their sentence, fonts by family (HELD_BACK).
"""
import argparse
import glob
import gzip
import gettext
import hashlib
import io
import json
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import unicodedata
from multiprocessing import Pool

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import alphabet as alpha  # noqa: E402
import page_habits as habits  # noqa: E402
import receipt_lines as receipt  # noqa: E402

MODEL = "lgc"
LANGUAGES = ["eng", "fra", "deu", "spa", "ita", "por", "nld", "swe", "ell", "rus"]
LOCALE = {"eng": "en", "fra": "fr", "deu": "de", "spa": "es", "ita": "it", "por": "pt", "nld": "nl",
          "swe": "sv", "ell": "el", "rus": "ru"}

# Families that carry Latin, Greek and Cyrillic, and families that carry Latin alone.
TRAIN_FAMILIES_LGC = [
    "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans", "Liberation Serif",
    "Liberation Mono", "Liberation Sans Narrow", "FreeSans", "FreeSerif", "FreeMono", "Noto Sans",
    "Noto Serif", "Noto Sans Display", "Nimbus Roman", "Nimbus Sans", "Nimbus Sans Narrow",
    "Nimbus Mono PS", "URW Bookman", "Carlito", "Linux Biolinum O"]
TRAIN_FAMILIES_LATIN = [
    "Caladea", "TeX Gyre Termes", "TeX Gyre Heros", "TeX Gyre Heros Cn", "TeX Gyre Bonum",
    "TeX Gyre Cursor"]
# Geometric sans faces, for the Latin languages from FIRST_GEOMETRIC_SHARD on: the held-back Avant
# Garde's t and single-storey a were read as f, d and o, shapes no other training face had. (Futura,
# Comfortaa, Quicksand and Spartan are designs of their own; Beteckna's plain family sets small
# capitals for the lower case and is left out.)
GEOMETRIC_LATIN = ["BetecknaGS", "BetecknaGSCondensed", "Comfortaa", "Quicksand", "League Spartan"]
FIRST_GEOMETRIC_SHARD = 146
# Shards from FIRST_CLEAN_SHARD on: the geometric faces above did not teach that t (still read as
# f): Manrope's, Eurofurence's and Routed Gothic's t is as tall and footless as Avant Garde's.
# A Latin line of these shards that is neither Fraktur nor old-book is set in a geometric face
# GEOMETRIC_SHARE of the time (a family drawn first), and more of them are clean running text
# with punctuation and numbers (CLEAN_MIX).
GEOMETRIC_LATIN_2 = ["Manrope", "eurofurence", "eurofurence light", "Routed Gothic", "Routed Gothic Narrow"]
FIRST_CLEAN_SHARD = 166
GEOMETRIC_SHARE = 0.3
# Held back for judging: designs no training face shares (the clones of each design go with it:
# Palatino, Century Schoolbook, Avant Garde, Gentium, Libertine, Open Sans).
HELD_BACK_LGC = ["P052", "C059", "Open Sans", "Open Sans Condensed", "Linux Libertine O", "URW Gothic"]
HELD_BACK_LATIN = ["TeX Gyre Pagella", "TeX Gyre Schola", "TeX Gyre Adventor", "Gentium Basic",
                   "Gentium Book Basic"]

# Faces of old printed books (shards from FIRST_OLD_BOOK_SHARD on): by the scripts they carry.
# EB Garamond, Goudy Bookletter 1911 and Linden Hill are held back for judging.
OLD_BOOK_FAMILIES_LGC = ["Old Standard TT"]
OLD_BOOK_FAMILIES_LATIN_GREEK = ["Cardo", "Junicode Two Beta"]
OLD_BOOK_FAMILIES_LATIN = ["Blankenburg_UNZ1A", "Baskervald ADF Std"]
OLD_BOOK_HELD_BACK_LGC = ["EB Garamond"]
OLD_BOOK_HELD_BACK_LATIN = ["Goudy Bookletter 1911", "Linden Hill"]
# Blackletter: German set in it takes the long s; families without a long s never do.
BLACKLETTER = {"Blankenburg_UNZ1A"}
NO_LONG_S = set()
FIRST_OLD_BOOK_SHARD = 96
# German set in Fraktur and other blackletter (shards from FIRST_FRAKTUR_SHARD on). Jessen, a
# Schwabacher, is held back for judging (the fraktur split).
FRAKTUR_FAMILIES = ["Blankenburg_UNZ1A", "Gamaliel", "Oldania ADF Std"]
FRAKTUR_HELD_BACK = ["Jessen"]
FIRST_FRAKTUR_SHARD = 116
# The validation shard of Fraktur lines (training faces and texts, its own seed): val-00002.
FRAKTUR_VAL_SHARD = 2
# Lines of the shards from FIRST_FRAKTUR_SHARD on: Fraktur, old-book faces, clean lines of the
# common faces at the sizes of running text (10 to 12 pt), the rest as the shards before.
FRAKTUR_MIX = [("fraktur", 0.35), ("oldbook", 0.2), ("clean-text", 0.2), ("other", 0.25)]
CLEAN_MIX = [("fraktur", 0.2), ("oldbook", 0.1), ("clean-text", 0.45), ("other", 0.25)]
# Looks of Fraktur lines: "oldpaper" is a grey scan of browned paper, left grey.
FRAKTUR_LOOKS = [("book", 0.4), ("oldpaper", 0.2), ("degraded", 0.15), ("clean", 0.15), ("camera", 0.05),
                 ("photo", 0.05)]
# The judging set: three looks, German texts only.
FRAKTUR_TEST_LOOKS = ["book", "oldpaper", "clean"]
# The validation shard of old-book lines (training faces and texts, its own seed): val-00001.
OLD_BOOK_VAL_SHARD = 1
OLD_BOOK_SHARE = 0.5
# Looks of old-book lines: mostly tight binarized scans, some grey scans and camera pictures.
OLD_BOOK_LOOKS = [("book", 0.5), ("degraded", 0.2), ("clean", 0.15), ("camera", 0.1), ("photo", 0.05)]

LOOKS = ["clean", "degraded", "camera"]
# Training shards from FIRST_HARD_SHARD on also draw two harder looks, with these weights: "book",
# an old book scanned and binarized (heavy or ragged type, bits of the lines above and below),
# and "photo", paper photographed (low contrast, strong uneven light, blur and JPEG).
FIRST_HARD_SHARD = 76
HARD_LOOKS = [("clean", 0.15), ("degraded", 0.2), ("camera", 0.3), ("book", 0.2), ("photo", 0.15)]

# Training shards 186 on: lines as a document camera at 1280x720 sees a page (letters with an
# x-height of 4 to 6 pixels, optics blur, sensor noise, uneven light, slight perspective, the
# stream's JPEG, then the straightening's resampling), and lines with lone digits and numbers in
# running text, so that 0 and O, 1, l and I are told apart by their context. The rest of their
# lines as CLEAN_MIX draws them, so that the earlier kinds are kept.
FIRST_CAMERA_SHARD = 186
CAMERA_MIX = [("camera720", 0.3), ("numbers", 0.2), ("fraktur", 0.1), ("oldbook", 0.05), ("clean-text", 0.2),
              ("other", 0.15)]
NUMBER_LOOKS = [("clean", 0.25), ("camera720", 0.25), ("degraded", 0.15), ("camera", 0.15), ("book", 0.1),
                ("photo", 0.1)]
# Test sets of their own: the camera look at 720p, and number lines (clean, camera at 720p,
# degraded), in the held-back faces and texts.
CAM720_TEST_LOOKS = ["camera720"]

# Training shards 206 on: more of what the model still reads worse than Tesseract. German in
# Fraktur (as FRAKTUR_MIX draws it) and German in the faces of old books, with the long s on more
# than half of those lines and the historical ligatures on most ("oldbook-deu"); clean running text
# in the Latin languages alone, in the training faces of books and screens ("clean-latin", as
# "clean-text" is drawn otherwise); camera lines at 720p and number lines; the rest as HARD_LOOKS.
FIRST_FOCUS_SHARD = 206
FOCUS_MIX = [("fraktur", 0.25), ("oldbook-deu", 0.15), ("clean-latin", 0.35), ("camera720", 0.1),
             ("numbers", 0.05), ("other", 0.1)]
# Training shards from FIRST_WHOLE_INK_SHARD on are cut around the line's whole ink: the crops of
# the shards before could cut the marks of capitals (Á's accent, Ç's cedilla) that their labels
# keep. Those shards keep their pictures, and so do the validation and judging sets.
FIRST_WHOLE_INK_SHARD = 246
LATIN_LANGUAGES = ["eng", "fra", "deu", "spa", "ita", "por", "nld", "swe"]
# Training shards from FIRST_REHEARSAL_SHARD on draw each line as a shard of an earlier mix draws
# it (the shard number standing for that mix), cut around the whole ink: a fine-tune on the focus
# shards alone read the scanned Greek worse, as they hardly draw Greek or Cyrillic. The first mix
# (ten languages evenly, the kit's renderer on 40 %), the harder looks, the clean mix (geometric
# faces, running text), the camera mix (lines at 720p, read worse than Tesseract reads them in the
# faces of books) weighed most, and the focus mix.
FIRST_REHEARSAL_SHARD = 256
REHEARSAL_MIX = [(50, 0.25), (80, 0.05), (170, 0.2), (190, 0.35), (250, 0.15)]
# Training shards from FIRST_WEAK_SHARD on weigh what a fine-tune of the model reads worse than
# the rest: old-book faces in every language (as the validation shard of old-book lines draws
# them), Fraktur with its scan-like looks, camera lines at 720p, clean running text of the Latin
# languages (their marks), number lines; a quarter of their lines rehearse the earlier mixes as
# the rehearsal shards draw them.
FIRST_WEAK_SHARD = 340
WEAK_MIX = [("oldbook", 0.25), ("fraktur", 0.2), ("camera720", 0.15), ("clean-latin", 0.15), ("numbers", 0.05),
            ("other", 0.2)]
WEAK_REHEARSAL = 0.25
# Training shards from FIRST_OLD_PRINT_SHARD on draw what old printed books show that the earlier
# shards never did: old-style figures (at x-height, 3 4 5 7 9 descending, 6 8 ascending; the faces
# that draw them through onum, none of a held-back family), a wide space after a sentence's end,
# heavy squat stops (. , : ;), the typographic punctuation of books (em dashes with and without
# spaces, each language's quotation marks, the apostrophe ’), and the gotico-antiqua faces (the
# incunabula romans and gothics of fonts-gotico-antiqua) for the lines whose characters they draw.
# "oldprint" sets such text in the faces of old books and the onum faces, "fraktur-oldprint" in
# Fraktur, "clean-oldprint" in the training faces, clean or degraded; the rest rehearses the earlier
# mixes (OLD_PRINT_REHEARSAL_MIX).
FIRST_OLD_PRINT_SHARD = 380
OLD_PRINT_VAL_SHARD = 3
OLD_PRINT_MIX = [("oldprint", 0.45), ("fraktur-oldprint", 0.15), ("gotico", 0.05), ("clean-oldprint", 0.1)]
OLD_PRINT_REHEARSAL = 0.25
OLD_PRINT_REHEARSAL_MIX = [(50, 0.2), (80, 0.05), (170, 0.15), (190, 0.25), (250, 0.1), (360, 0.25)]
OLD_PRINT_LOOKS = [("book", 0.35), ("oldpaper", 0.2), ("degraded", 0.2), ("clean", 0.15), ("camera", 0.05),
                   ("photo", 0.05)]
ONUM_FAMILIES = ["Cardo", "Junicode Two Beta", "TeX Gyre Termes", "TeX Gyre Bonum", "FreeSerif", "Noto Serif"]
GOTICO_ANTIQUA = ["Rusch", "Hamlet", "Soufflet Vert", "Sweynheim & Pannartz", "Zainer", "Ptolemy", "Spira",
                  "Fust & Schoeffer", "Parix", "Rot"]
OLD_STYLE_FIGURES = 0.8   # of the lines set in an onum face (half of them also pnum)
OLD_PRINT_NUMBERS = 0.5   # lines with numbers set in
OLD_PRINT_DASH = 0.3      # lines with an em dash joining two words or standing between them
SENTENCE_SPACE = (1.5, 2.5)  # the space after a sentence's end, in word spaces
WORD_SPACE_EM = 0.25
HEAVY_STOPS = 0.6         # lines whose stops are set heavier (bold or heavy, a little larger)
HEAVY_STOP_SCALE = (1.0, 1.15)
OLD_PRINT_LATIN = 0.85    # old-print lines in the Latin languages, the rest Greek and Russian
FOCUS_LONG_S = 0.6
# Training shards from FIRST_SHAPE_SHARD on: real scans of 19th-century Fraktur are misread letter
# by letter (H as S, E as G, k as f, ch as d), as the few blackletter faces teach their own outlines
# rather than the letters' structure; and a fine-tune on old print lost clean lines' accented
# capitals and å/ä. Fraktur, gotico-antiqua and old-print lines are drawn with their shapes varied
# (vary_shape: a smooth field bending each letter its own way, a lean, a width, strokes thickened or
# thinned at several strengths), some as low-resolution bitonal scans ("bitonal" look), German
# Fraktur mostly in the spelling of its time (old_spelling); "clean-marks" is clean running text of
# the Latin languages with their accented letters as capitals and headings in capitals
# (marked_text); the rest rehearses the earlier mixes, the old-print mix among them.
FIRST_SHAPE_SHARD = 420
SHAPE_VAL_SHARD = 4
SHAPE_MIX = [("fraktur-shape", 0.3), ("gotico-shape", 0.05), ("oldprint-shape", 0.1), ("clean-marks", 0.15)]
SHAPE_REHEARSAL = 0.4
SHAPE_REHEARSAL_MIX = [(50, 0.15), (170, 0.25), (190, 0.15), (250, 0.1), (360, 0.15), (400, 0.2)]
SHAPE_LOOKS = [("book", 0.3), ("bitonal", 0.2), ("oldpaper", 0.2), ("degraded", 0.15), ("clean", 0.1),
               ("camera", 0.05)]
# Shards from FIRST_SHAPE_SHARD_2 on: the first shape shards, Latin alone but for their rehearsal,
# read Greek and Russian worse (the scanned books' Greek most): old print with varied shapes in
# every script ("oldprint-shape-lgc", SHAPE_OLD_PRINT_LATIN of it Latin), less Fraktur, more
# rehearsal.
FIRST_SHAPE_SHARD_2 = 460
SHAPE_MIX_2 = [("fraktur-shape", 0.2), ("gotico-shape", 0.03), ("oldprint-shape-lgc", 0.2), ("clean-marks", 0.1)]
SHAPE_REHEARSAL_2 = 0.47
SHAPE_OLD_PRINT_LATIN = 0.5
VARIED_SHAPE = 0.85       # of the shape kinds' lines
OLD_SPELLING = 0.7        # of their German lines
MARKED_HEADING = 0.25     # clean-marks lines set all in capitals
MARKED_CAPITAL = 0.6      # words that begin with a marked letter, begun with its capital
MARKED_UPPER = 0.1        # words that hold a marked letter, set in capitals
FOCUS_LIGATURES = 0.8
# Training shards from FIRST_ACCENT_SHARD on: clean lines lost accented capitals (È read as E, Å
# as A) and å/ä/á in the geometric faces, straight quotes were read as curly ones (the clean running
# text made most apostrophes curly), and scanned lines lost the period at their end, their crop
# ending at its ink where every training crop had a margin. "accent-caps" is running text of the
# Latin languages with its accented words as capitals, "accent-contrast" text rich in å, ä, á, à
# and â, half of it in the geometric faces; "quotes" keeps the text's straight and curly marks and
# sets either kind as often; "tight-end" ends on a stop, cut at its first and last ink; the rest
# rehearses the mixes the model was trained on.
FIRST_ACCENT_SHARD = 500
ACCENT_VAL_SHARD = 5
ACCENT_MIX = [("accent-caps", 0.35), ("accent-contrast", 0.25), ("quotes", 0.15), ("tight-end", 0.25)]
ACCENT_REHEARSAL = 0.35
ACCENT_REHEARSAL_MIX = [(50, 0.2), (170, 0.15), (190, 0.2), (250, 0.1), (360, 0.15), (400, 0.2)]
ACCENT_LANGUAGES = [("fra", 0.2), ("ita", 0.2), ("swe", 0.2), ("por", 0.15), ("spa", 0.1), ("deu", 0.1),
                    ("nld", 0.05)]
CONTRAST_LANGUAGES = [("swe", 0.4), ("por", 0.2), ("fra", 0.15), ("ita", 0.1), ("spa", 0.1), ("deu", 0.05)]
CONTRAST_LETTERS = set("\u00e5\u00e4\u00e1\u00e0\u00e2\u00c5\u00c4\u00c1\u00c0\u00c2")
ACCENT_GEOMETRIC = {"accent-caps": 0.3, "accent-contrast": 0.5, "quotes": 0.3, "tight-end": 0.2}
ACCENT_LOOKS = [("clean", 0.6), ("degraded", 0.2), ("camera", 0.2)]
TIGHT_END_LOOKS = [("book", 0.3), ("degraded", 0.3), ("clean", 0.2), ("oldpaper", 0.1), ("camera", 0.1)]
TIGHT_END_LATIN = 0.8     # tight-end lines in the Latin languages, the rest Greek and Russian
TIGHT_END_STOPS = [(".", 0.6), (",", 0.25), (";", 0.05), (":", 0.1)]
INK_CROP = {"accent-caps": 0.25, "accent-contrast": 0.25, "quotes": 0.25, "tight-end": 0.8}
ACCENT_HEADING = 0.3      # accent lines set all in capitals
ACCENT_CAPITAL = 0.7      # words that begin with an accented letter, begun with its capital
ACCENT_UPPER = 0.25       # words that hold an accented letter, set in capitals
ACCENT_DRAWS = 6          # texts drawn for each accent line, the richest kept
STRAIGHT_QUOTES = [('"', '"'), ("'", "'")]
CURLY_QUOTES = [("\u201c", "\u201d"), ("\u2018", "\u2019")]
QUOTE_MARKS = set("'\"\u2018\u2019\u201c\u201d")
# Shards from FIRST_ACCENT_SHARD_2 on: a fine-tune on the first accent shards read the scanned
# books' lines with Greek worse (υ as ν, letters dropped), those shards drawing little Greek: more
# rehearsal, and Greek and Russian old print as the old-print shards draw it ("oldprint-greek").
FIRST_ACCENT_SHARD_2 = 540
ACCENT_MIX_2 = [("accent-caps", 0.25), ("accent-contrast", 0.2), ("quotes", 0.1), ("tight-end", 0.2),
                ("oldprint-greek", 0.25)]
ACCENT_REHEARSAL_2 = 0.45
OLD_PRINT_GREEK_LANGUAGES = [("ell", 0.65), ("rus", 0.35)]
NUMBER_TEST_LOOKS = ["clean", "camera720", "degraded"]

# Shop receipts (training shards 600 on, receipt_lines.py): thermal and dot-matrix print, faded and
# uneven ink, scans at 72 to 300 dpi and JPEG, lines cut loosely with bits of their neighbours, and the
# texts of receipts (capitals, prices, dates, quantities, codes, addresses, item names in columns
# with wide gaps). Faces: the monospaced faces of printers and terminals on RECEIPT_MONO_SHARE of the
# lines (a family drawn first), the training faces on the rest; JetBrains Mono, Fira Code and
# Anonymous Pro are held back for judging.
FIRST_RECEIPT_SHARD = 600
RECEIPT_VAL_SHARD = 6
RECEIPT_MONO = ["DejaVu Sans Mono", "Liberation Mono", "FreeMono", "Nimbus Mono PS", "Courier Prime", "Hack",
                "Inconsolata", "Go Mono", "mononoki", "IBM 3270", "Agave", "League Mono", "Noto Mono", "OCR B"]
RECEIPT_MONO_HELD_BACK = ["JetBrains Mono", "Fira Code", "Anonymous Pro"]
RECEIPT_MONO_SHARE = 0.6
RECEIPT_REHEARSAL = 0.5   # lines of the receipt shards drawn as an earlier mix draws its lines
RECEIPT_REHEARSAL_MIX = [(50, 0.15), (170, 0.15), (190, 0.2), (250, 0.1), (360, 0.1), (400, 0.15), (520, 0.15)]
RECEIPT_LOOKS = [("thermal", 0.25), ("dotmatrix", 0.2), ("faded", 0.15), ("lowres", 0.15), ("clean", 0.1),
                 ("degraded", 0.15)]
RECEIPT_LOOSE = 0.45      # receipt lines cut loosely (receipt_lines.loose)
RECEIPT_ITALIC = 0.15     # italic faces kept when drawn
RECEIPT_TEST_LOOKS = ["thermal", "dotmatrix", "faded", "lowres", "loose"]
# Line heights (pixels of the logical box) the receipts' scans give: low-resolution scans 9 to 16,
# the others 14 to 45.
RECEIPT_LOW_ROWS = (9, 16)
RECEIPT_ROWS = (14, 45)
# Training shards from FIRST_RECEIPT_ALONE_SHARD on hold receipt lines alone, drawn as the receipt
# shards draw theirs: a line model of receipt print's own, read only on receipts, need not hold the
# pages, and beside the receipt shards (half rehearsal) they make receipts most of a step.
FIRST_RECEIPT_ALONE_SHARD = 1000
# Training shards from FIRST_RECEIPT_SCAN_SHARD on (val-00010 drawn as they are): receipt lines of
# the scanned maker (make_receipt_scan_line): the line and its neighbours printed on the paper at
# 300 to 600 dpi (a thermal head's raster, a dot-matrix head's dots or plain print), then scanned down to
# 72 to 300 dpi and cut by their boxes a few pixels around. Faces: the printers' monospaced faces on
# RECEIPT_SCAN_MONO_SHARE of the lines, else the proportional faces receipts are printed in (sans,
# their narrow widths, a few serifs), bold on RECEIPT_SCAN_BOLD; the judging split "receipts2"
# draws the held-back monospaced and proportional faces and the held-back words.
FIRST_RECEIPT_SCAN_SHARD = 1100
RECEIPT_SCAN_VAL_SHARD = 10
RECEIPT_PROPORTIONAL = ["Liberation Sans", "Liberation Sans Narrow", "Nimbus Sans", "Nimbus Sans Narrow",
                        "TeX Gyre Heros", "TeX Gyre Heros Cn", "DejaVu Sans", "FreeSans", "Noto Sans", "Carlito",
                        "Liberation Serif", "Nimbus Roman", "FreeSerif"]
RECEIPT_PROPORTIONAL_HELD_BACK = ["Open Sans", "Open Sans Condensed", "URW Gothic", "C059"]
RECEIPT_SCAN_MONO_SHARE = 0.45
RECEIPT_SCAN_BOLD = 0.3
RECEIPT_SCAN_LOOKS = [("thermal", 0.5), ("dotmatrix", 0.15), ("print", 0.35)]
# The scanner's resolutions (dpi) and how often each band is drawn.
RECEIPT_SCAN_DPI = [((72, 110), 0.2), ((110, 170), 0.35), ((170, 300), 0.45)]
RECEIPT_SCAN_LOW_DPI = (72, 110)
RECEIPT_SCAN_LOOSE = 0.25     # lines whose box reaches into a neighbour
RECEIPT_SCAN_RULE = 0.15      # a neighbour that is a rule of - = or * characters
RECEIPT_SCAN_STAMP = 0.07     # a bit of a stamp's ring over the strip
RECEIPT_SCAN_TEST_LOOKS = ["thermal", "dotmatrix", "print", "lowres", "loose"]
# Shards from FIRST_RECEIPT_SCAN_SHARD_2 on (val-00011) add what the real receipts' lines show that
# the first scanned shards do not draw: lines a little turned on the scan (the box an annotator draws
# around them, taller for it), characters printed twice as high at their width (tall and narrow),
# and a rule running into the feet of the line above it.
FIRST_RECEIPT_SCAN_SHARD_2 = 1200
RECEIPT_SCAN_VAL_SHARD_2 = 11
RECEIPT_SCAN_TURNED = 0.4      # lines turned by up to RECEIPT_SCAN_TURN degrees
RECEIPT_SCAN_TURN = 1.5
RECEIPT_SCAN_TALL = 0.08       # lines of tall, narrow characters
# Shards from FIRST_RECEIPT_SCAN_SHARD_3 on (val-00012; judging split "receipts3", held-back faces
# and words) add the looks the scanned receipts are read worst in: boxes that reach deep into the
# neighbours (most of a neighbour's letters, the neighbours often in another size or weight, the
# line small in a picture of paper around it), thermal print so faded that the head's dots stand
# apart and the strokes break, more lines at 72 to 110 dpi, lines turned further and paper bent
# under the scanner's lid. The second mix's looks are drawn too.
FIRST_RECEIPT_SCAN_SHARD_3 = 1300
RECEIPT_SCAN_VAL_SHARD_3 = 12
RECEIPT_SCAN_3_LOOSE = 0.45          # lines whose box reaches into a neighbour
RECEIPT_SCAN_3_DEEP = 0.5            # of those, boxes reaching most of the neighbour's letters (not all of them)
RECEIPT_SCAN_3_DEEP_REACH = (0.45, 0.7)
RECEIPT_SCAN_3_SIDE_REACH = 1.5      # loose boxes wider by up to this many line heights a side
RECEIPT_SCAN_3_OTHER_SIZE = 0.4      # neighbours set in another size (and weight, now and then)
RECEIPT_SCAN_3_SIZE_RATIO = (0.75, 1.35)
RECEIPT_SCAN_3_FADED = 0.35          # thermal lines faded to apart dots
RECEIPT_SCAN_3_FADED_DENSITY = (0.35, 0.8)
RECEIPT_SCAN_3_LOW = 0.3             # lines scanned at 72 to 110 dpi
RECEIPT_SCAN_3_TURN = 3.0
RECEIPT_SCAN_3_BENT = 0.15           # paper bent under the lid, by up to RECEIPT_SCAN_3_BEND of the line's height
RECEIPT_SCAN_3_BEND = 0.25
RECEIPT_SCAN_3_TEST_LOOKS = ["loose", "faded", "lowres", "turned"]
# Shards from FIRST_RECEIPT_THIN_SHARD on (val-00027; judging split "receipts4", held-back faces and
# words): the third mix with what real low-resolution thermal and dot-matrix print shows and the
# drawn print never does: the head's thin strokes and steep diagonals lost first (M's middle
# strokes, read as N or H once scanned small: receipt_lines.thin_strokes) on RECEIPT_THIN of the
# lines, more of them scanned at 72 to 110 dpi, and card and account numbers masked by runs of X
# or * (read as other letters with no such text to learn from) on RECEIPT_MASKED. Numbered past
# the box lines' shards, so that train.py's --repeat-from reads them as often as those.
FIRST_RECEIPT_THIN_SHARD = 2100
RECEIPT_THIN_VAL_SHARD = 27
RECEIPT_THIN = 0.6
RECEIPT_THIN_LOSS = (0.5, 1.0)
RECEIPT_THIN_LOW = 0.45
RECEIPT_MASKED = 0.15
RECEIPT_THIN_TEST_LOOKS = ["thin-thermal", "thin-dotmatrix", "thin-lowres", "masked"]
# Shards from FIRST_RECEIPT_THIN_SHARD_2 on (val-00028; judged on "receipts4" as the first): the
# thin-stroke mix with its dot-matrix lines losing only RECEIPT_THIN_DOT_LOSS of their thin dots.
# A dot-matrix letter is about a dot wide, so its every dot of a diagonal or a curve counts as
# thin: the first mix's loss took whole strokes of its cells (an X gone, N left as two bars, the
# figures' points), and the model trained on it read real dot-matrix lines worse.
FIRST_RECEIPT_THIN_SHARD_2 = 2200
RECEIPT_THIN_VAL_SHARD_2 = 28
RECEIPT_THIN_DOT_LOSS = (0.1, 0.3)
# Shards from FIRST_RECEIPT_THIN_SHARD_3 on (val-00029): the same with the dot-matrix lines not
# thinned at all, thermal and plain print as in the first mix.
FIRST_RECEIPT_THIN_SHARD_3 = 2300
RECEIPT_THIN_VAL_SHARD_3 = 29

# Training shards from FIRST_BOOK_SCAN_SHARD on (val-00014 drawn as they are): real scanned lines of
# modern print read worse than Tesseract reads them; every earlier line was drawn at the scanner's
# resolution and spoilt as a picture, never printed and scanned. A "bookscan" line is set at
# BOOK_PRINT_DPI with the lines above and below it at a page's leading, its toner or ink spread,
# thinned, broken or speckled, on paper with tone and grain (now and then the other side showing
# through), scanned down to 150 to 400 dpi (optics blur, area average, levels, noise, sharpening,
# JPEG; bitonal on BOOK_SCAN_BITONAL) and cut by its box with a few pixels around. Faces: the
# training faces, their italics, the narrow and condensed faces and blackletter (German with the
# long s). Learnt from its labels alone when distilling (kind "bookscan").
FIRST_BOOK_SCAN_SHARD = 1400
BOOK_SCAN_VAL_SHARD = 14
BOOK_SCAN_REHEARSAL = 0.45
# The earlier mixes, each drawn as its first shard draws it (the habits' third mix among them).
BOOK_SCAN_REHEARSAL_MIX = [(50, 0.14), (170, 0.14), (190, 0.14), (250, 0.08), (360, 0.1), (400, 0.1), (460, 0.1),
                           (540, 0.1), (700, 0.1)]
BOOK_SCAN_FACES = [("plain", 0.5), ("italic", 0.2), ("condensed", 0.15), ("fraktur", 0.15)]
BOOK_PRINT_DPI = 600
BOOK_SCAN_DPI = [((150, 220), 0.25), ((220, 320), 0.5), ((320, 400), 0.25)]
BOOK_SCAN_BITONAL = 0.25
BOOK_SCAN_LOOSE = 0.2
BOOK_SCAN_SHOW_THROUGH = 0.15
BOOK_SCAN_TURNED = 0.3
BOOK_SCAN_TURN = 0.8
BOOK_SCAN_LATIN = 0.8
# Shards from FIRST_BOOK_SCAN_SHARD_2 on (val-00015) also draw what the held-back scanned print and
# the real scanned books show that the first bookscan lines lack: straight quotes and apostrophes
# beside curly ones (read curly), words set letter-spaced as German books emphasise them (read
# spaced out; the label unspaced), and old-style figures in the faces that draw them.
FIRST_BOOK_SCAN_SHARD_2 = 1420
BOOK_SCAN_VAL_SHARD_2 = 15
BOOK_SCAN_TEXTS_2 = [("plain", 0.55), ("quotes", 0.15), ("spaced", 0.15), ("onum", 0.15)]
BOOK_SCAN_TRACKING = (0.12, 0.45)  # letter spacing of the spaced words, in em
# Shards from FIRST_BOOK_SCAN_SHARD_3 on (val-00017): the second mix's spaced words half taught the
# network, some letter pairs joined and the rest apart ("E LIMIN ATA"), which no later step mends.
# So the spaced words are tracked over the habits' whole range and drawn in far more of the lines,
# as pages show them: tracked capitals, a heading of a few words tracked alone, a fax's rows; the
# quotes and the old-style figures, which taught nothing at a few lines in a hundred, in a quarter
# of the new lines each; and fewer lines rehearse the earlier mixes.
FIRST_BOOK_SCAN_SHARD_3 = 1440
BOOK_SCAN_VAL_SHARD_3 = 17
BOOK_SCAN_REHEARSAL_3 = 0.3
BOOK_SCAN_TEXTS_3 = [("plain", 0.15), ("quotes", 0.25), ("spaced", 0.35), ("onum", 0.25)]
BOOK_SCAN_TRACKING_3 = (0.15, 1.0)
BOOK_SCAN_SPACED_CAPITALS = 0.35   # the spaced words set in capitals (read and labelled so)
BOOK_SCAN_SPACED_ALONE = 0.3       # a heading of one to three words, tracked whole, alone on its line
BOOK_SCAN_SPACED_FAX = 0.2         # sent by fax: 200 dpi, its rows squeezed and cut to black and white

# Training shards from FIRST_HABIT_SHARD on (val-00007 drawn as they are): the looks of pages a
# receipt does not show, each labelled as a page's truth writes it (page_habits.py), so that the
# receipts' habits are not carried onto pages: letter-spaced words, a fax's squeezed and
# bilevel rows, Greek and Cyrillic codes of capitals and figures, leader dots, URLs and
# addresses, codes with "l" beside "1", and running text in the training faces' condensed
# widths (tightened by a little negative tracking, as condensed pages are set).
FIRST_HABIT_SHARD = 664
HABIT_VAL_SHARD = 7
HABIT_MIX = [("spaced", 0.2), ("fax", 0.15), ("script-code", 0.15), ("leaders", 0.15), ("urls", 0.12),
             ("l1-codes", 0.1), ("condensed", 0.13)]
# Shards from FIRST_HABIT_SHARD_2 on (val-00008 drawn as they are) draw the habits without the
# made-up "l"/"1" codes (pieces no page holds, read into a leader after training on them) and the
# Greek and Cyrillic codes of capitals (they taught a Latin code in a Russian line to read as
# Cyrillic: the page's context, not the line's picture, tells the look-alikes apart).
FIRST_HABIT_SHARD_2 = 680
HABIT_VAL_SHARD_2 = 8
HABIT_MIX_2 = [("spaced", 0.26), ("fax", 0.2), ("leaders", 0.19), ("urls", 0.15), ("condensed", 0.2)]
# Shards from FIRST_HABIT_SHARD_3 on (val-00009) draw them without the leader dots too: learnt from
# labels that leave the dots out, the network dropped an ellipsis and dot runs a page's truth holds
# (the page scorer folds a leader's dots, so reading them costs nothing).
FIRST_HABIT_SHARD_3 = 696
HABIT_VAL_SHARD_3 = 9
HABIT_MIX_3 = [("spaced", 0.32), ("fax", 0.25), ("urls", 0.18), ("condensed", 0.25)]
HABIT_LOOKS = [("clean", 0.45), ("degraded", 0.25), ("camera", 0.1), ("book", 0.1), ("bitonal", 0.1)]
HABIT_TRACKING = (0.15, 1.0)   # letter spacing of the spaced words, in em
URL_TRACKING = (0.0, 0.12)
CONDENSED_FAMILIES = ["Liberation Sans Narrow", "Nimbus Sans Narrow", "TeX Gyre Heros Cn", "BetecknaGSCondensed"]
CONDENSED_FACES_OF = ["DejaVu Sans", "DejaVu Serif"]  # their "Condensed" faces
CONDENSED_TRACKING = (-0.06, 0.0)
FAX_DPI = 200
FAX_LEVEL = 140.0 / 255.0
FAX_RESTORED = 0.5        # fax lines brought back to square pixels (rows doubled), the rest left squeezed

# ---------------------------------------------------------------------------------------------
# Texts


def _clean(s):
    s = unicodedata.normalize("NFC", s)
    s = s.replace("\u00a0", " ").replace("\u2009", " ").replace("\u202f", " ")
    s = re.sub(r"\s+", " ", s).strip()
    return s


def _usable(s):
    return alpha.encode(s, MODEL) is not None


def catalog_texts(language):
    locale = LOCALE[language]
    paths = sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % locale))
    if language == "eng":
        paths = sorted(glob.glob("/usr/share/locale/fr/LC_MESSAGES/*.mo"))
    if language == "por":
        paths += sorted(glob.glob("/usr/share/locale/pt_BR/LC_MESSAGES/*.mo"))
    out = []
    for path in paths:
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception:
            continue
        for key in sorted(k for k in catalog if isinstance(k, str) and k):
            text = key if language == "eng" else catalog[key]
            if not isinstance(text, str) or "%" in text and text.count("%") > 2:
                continue
            out.append(text)
    return out


ROFF_ESCAPE = re.compile(r"\\f[BIRP]|\\f\(..|\\f\[[^\]]*\]|\\\(..|\\\[[^\]]*\]|\\[&|^%:]|\\s[-+]?\d|\\-|\\e")


def man_texts(language):
    if language == "ell":
        return []
    folder = "/usr/share/man/%s" % LOCALE[language] if language != "eng" else "/usr/share/man"
    paths = sorted(glob.glob(folder + "/man[1-8]/*.gz"))
    if language == "por":
        paths += sorted(glob.glob("/usr/share/man/pt_BR/man[1-8]/*.gz"))
    out = []
    for path in paths[:400]:
        try:
            with gzip.open(path, "rt", encoding="utf-8", errors="strict") as f:
                raw = f.read()
        except Exception:
            continue
        paragraph = []
        for line in raw.split("\n"):
            if line.startswith(".") or line.startswith("'"):
                if paragraph:
                    out.append(" ".join(paragraph))
                    paragraph = []
                parts = line.split(None, 1)
                if len(parts) == 2 and parts[0] in (".B", ".I", ".BI", ".IR", ".BR", ".RB", ".IB"):
                    paragraph.append(ROFF_ESCAPE.sub("", parts[1]).replace('"', "").replace("\\", ""))
                continue
            line = ROFF_ESCAPE.sub("", line).replace("\\", "")
            if line.strip():
                paragraph.append(line.strip())
        if paragraph:
            out.append(" ".join(paragraph))
    return out


def licence_texts():
    out = []
    for path in sorted(glob.glob("/usr/share/common-licenses/*")):
        if os.path.isdir(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            out.extend(p for p in f.read().split("\n\n"))
    return out


PRINTF = re.compile(r"%(\d+\$)?[-+ #0-9.*]*(hh|h|ll|l|L|q|j|z|t)?[sdiouxXcfeEgGp]")
FILLERS = ["file", "42", "debian", "1.2.3", "main", "7", "home", "2024", "x86_64", "root"]


def sentences_of(texts):
    out, seen = [], set()
    for k, t in enumerate(texts):
        t = PRINTF.sub(lambda m: FILLERS[(k + m.start()) % len(FILLERS)], t)
        t = _clean(t)
        for s in re.split(r"(?<=[.!?;:])\s+", t):
            s = s.strip()
            if len(s) < 12 or s in seen:
                continue
            letters = sum(c.isalpha() for c in s)
            if letters < 0.6 * len(s.replace(" ", "")):
                continue
            if not _usable(s):
                continue
            seen.add(s)
            out.append(s)
    return out


def held_back_text(sentence):
    """One sentence in ten, chosen by its hash, is never trained on."""
    return hashlib.sha1(sentence.encode("utf-8")).digest()[0] % 10 == 0


def corpus(language, cache_dir):
    path = os.path.join(cache_dir, "corpus-%s.json" % language)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    texts = catalog_texts(language) + man_texts(language)
    if language == "eng":
        texts += licence_texts()
    sentences = sentences_of(texts)
    split = {"train": [s for s in sentences if not held_back_text(s)],
             "test": [s for s in sentences if held_back_text(s)]}
    tmp = path + ".tmp%d" % os.getpid()
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(split, f, ensure_ascii=False)
    os.replace(tmp, path)
    return split


# Pieces of the kinds of text a page holds besides prose.
MONTHS = {
    "eng": "January February March April May June July August September October November December",
    "fra": "janvier février mars avril mai juin juillet août septembre octobre novembre décembre",
    "deu": "Januar Februar März April Mai Juni Juli August September Oktober November Dezember",
    "spa": "enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre",
    "ita": "gennaio febbraio marzo aprile maggio giugno luglio agosto settembre ottobre novembre dicembre",
    "por": "janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro",
    "nld": "januari februari maart april mei juni juli augustus september oktober november december",
    "swe": "januari februari mars april maj juni juli augusti september oktober november december",
    "ell": "Ιανουαρίου Φεβρουαρίου Μαρτίου Απριλίου Μαΐου Ιουνίου Ιουλίου Αυγούστου Σεπτεμβρίου Οκτωβρίου Νοεμβρίου Δεκεμβρίου",
    "rus": "января февраля марта апреля мая июня июля августа сентября октября ноября декабря",
}
TLDS = ["org", "com", "net", "de", "fr", "es", "it", "pt", "nl", "se", "gr", "ru", "eu", "info"]


def ascii_word(rng, words):
    for _ in range(20):
        w = rng.choice(words).lower()
        w = unicodedata.normalize("NFKD", w).encode("ascii", "ignore").decode()
        w = re.sub(r"[^a-z0-9]", "", w)
        if 2 <= len(w) <= 10:
            return w
    return rng.choice(["debian", "mail", "info", "example", "server", "archive"])


def special_token(rng, language, words):
    kind = rng.randrange(12)
    if kind == 0:
        return "%d.%02d.%d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(1890, 2030))
    if kind == 1:
        return "%d-%02d-%02d" % (rng.randint(1950, 2030), rng.randint(1, 12), rng.randint(1, 28))
    if kind == 2:
        return "%d %s %d" % (rng.randint(1, 31), rng.choice(MONTHS[language].split()), rng.randint(1800, 2030))
    if kind == 3:
        v = rng.randint(0, 99999) / 100.0
        forms = ["%.2f €" % v, "€%.2f" % v, "$%.2f" % v, "£%.2f" % v, "%s €" % ("%.2f" % v).replace(".", ","),
                 "%d,- €" % int(v), "%.2f ₽" % v if False else "%d руб." % int(v) if language == "rus" else "%.2f EUR" % v]
        return rng.choice(forms)
    if kind == 4:
        return "%d%%" % rng.randint(0, 100) if rng.random() < 0.5 else "%.1f %%" % (rng.random() * 100)
    if kind == 5:
        return "https://%s.%s/%s" % (ascii_word(rng, words), rng.choice(TLDS),
                                     "/".join(ascii_word(rng, words) for _ in range(rng.randint(0, 2))))
    if kind == 6:
        return "www.%s.%s" % (ascii_word(rng, words), rng.choice(TLDS))
    if kind == 7:
        return "%s%s%s@%s.%s" % (ascii_word(rng, words), rng.choice([".", "_", "-", ""]), ascii_word(rng, words),
                                 ascii_word(rng, words), rng.choice(TLDS))
    if kind == 8:
        return "+%d %d %03d %04d" % (rng.randint(1, 49), rng.randint(10, 999), rng.randint(0, 999), rng.randint(0, 9999))
    if kind == 9:
        return "%d:%02d" % (rng.randint(0, 23), rng.randint(0, 59))
    if kind == 10:
        return rng.choice(["(%d)", "[%d]", "%d.", "#%d", "§ %d", "n° %d", "No. %d", "%d)"]).replace("%d", str(rng.randint(1, 999)))
    return "".join(rng.choice("ABCDEFGHJKLMNPRSTUVWXYZ0123456789") for _ in range(rng.randint(3, 9)))


# The quotation marks each language sets (the first pair most often).
QUOTES = {"eng": [("\u201c", "\u201d"), ("\u2018", "\u2019"), ('"', '"')],
          "fra": [("\u00ab ", " \u00bb"), ("\u201c", "\u201d"), ("\u00ab", "\u00bb")],
          "deu": [("\u201e", "\u201c"), ("\u00bb", "\u00ab"), ('"', '"')],
          "spa": [("\u00ab", "\u00bb"), ("\u201c", "\u201d"), ('"', '"')],
          "ita": [("\u00ab", "\u00bb"), ("\u201c", "\u201d"), ('"', '"')],
          "por": [("\u201c", "\u201d"), ("\u00ab", "\u00bb"), ('"', '"')],
          "nld": [("\u2018", "\u2019"), ("\u201c", "\u201d"), ('"', '"')],
          "swe": [("\u201d", "\u201d"), ("\u2019", "\u2019"), ('"', '"')],
          "ell": [("\u00ab", "\u00bb"), ("\u201c", "\u201d")],
          "rus": [("\u00ab", "\u00bb"), ("\u201e", "\u201c")]}
ENDS = [".", ",", ";", ":", "!", "?", "\u2026", "...", ")", " \u2013", " \u2014", "."]


def punctuate(rng, language, words):
    """Running text's punctuation set into a line's words: typographic apostrophes, a stretch in
    quotation marks or brackets, a dash, the end of a clause."""
    words = [re.sub(r"(?<=\w)'(?=\w)", "\u2019", w) if rng.random() < 0.6 else w for w in words]
    if len(words) >= 2 and rng.random() < 0.5:
        i = rng.randrange(len(words))
        j = min(len(words), i + rng.randint(1, 4))
        left, right = rng.choice(QUOTES[language] + QUOTES[language][:1]) if rng.random() < 0.75 else \
            rng.choice([("(", ")"), ("[", "]")])
        words[i] = left + words[i]
        words[j - 1] = words[j - 1] + right
    if len(words) >= 3 and rng.random() < 0.25:
        words.insert(rng.randint(1, len(words) - 1), rng.choice(["\u2013", "\u2014", "-", "/", "&"]))
    if words and rng.random() < 0.5:
        words[-1] = words[-1].rstrip(".,;:!?") + rng.choice(ENDS)
    return words


def make_text(rng, language, sentences, punctuated=False):
    """A line's text: a stretch of a sentence, sometimes with a number, date, price, URL or
    address set in, sometimes in capitals; punctuated, with more numbers and the punctuation of
    running text."""
    target = int(rng.choice([rng.uniform(4, 25), rng.uniform(15, 50), rng.uniform(30, 70)]))
    for _ in range(50):
        s = rng.choice(sentences)
        words = s.split()
        if rng.random() < 0.7 and len(s) > target:
            start = rng.randrange(len(words))
            out = []
            for w in words[start:]:
                out.append(w)
                if len(" ".join(out)) >= target:
                    break
            words_line = out
        else:
            words_line = words
        if rng.random() < (0.6 if punctuated else 0.35):
            k = rng.randint(1, 2)
            for _ in range(k):
                pos = rng.randint(0, len(words_line))
                words_line.insert(pos, special_token(rng, language, words))
        if punctuated:
            words_line = punctuate(rng, language, words_line)
        line = " ".join(words_line)
        if len(line) > 90:
            line = line[:90].rsplit(" ", 1)[0]
        r = rng.random()
        if r < 0.05:
            line = line.upper()
        elif r < 0.08:
            line = line.title()
        line = _clean(line)
        if line and _usable(line):
            return line
    return "Debian 12"


# ---------------------------------------------------------------------------------------------
# Faces

_FACES = {}


def faces(families):
    """(family, face name, description) of every face of the families, in a fixed order."""
    key = tuple(families)
    if key in _FACES:
        return _FACES[key]
    fontmap = PangoCairo.FontMap.get_default()
    by_name = {f.get_name(): f for f in fontmap.list_families()}
    out = []
    for name in families:
        family = by_name.get(name)
        if family is None:
            sys.exit("the font family %r is not installed" % name)
        for face in sorted(family.list_faces(), key=lambda f: f.get_face_name()):
            if face.is_synthesized():
                continue
            out.append((name, face.get_face_name(), face.describe().to_string()))
    _FACES[key] = out
    return out


def geometric_families(shard):
    return GEOMETRIC_LATIN + (GEOMETRIC_LATIN_2 if shard >= FIRST_CLEAN_SHARD else [])


def train_faces(language, shard=0):
    latin = [] if language in ("ell", "rus") else TRAIN_FAMILIES_LATIN + (
        geometric_families(shard) if shard >= FIRST_GEOMETRIC_SHARD else [])
    return faces(TRAIN_FAMILIES_LGC + latin)


def test_faces(language):
    return faces(HELD_BACK_LGC + ([] if language in ("ell", "rus") else HELD_BACK_LATIN))


def old_book_families(language, held_back):
    """Old-book families that carry the language's script."""
    if held_back:
        return OLD_BOOK_HELD_BACK_LGC + ([] if language in ("ell", "rus") else OLD_BOOK_HELD_BACK_LATIN)
    out = list(OLD_BOOK_FAMILIES_LGC)
    if language != "rus":
        out += OLD_BOOK_FAMILIES_LATIN_GREEK
    if language not in ("ell", "rus"):
        out += OLD_BOOK_FAMILIES_LATIN
    return out


def pick_old_book_face(rng, language, held_back):
    """A family first, then one of its faces, so that a family of many faces does not crowd out
    the others."""
    families = old_book_families(language, held_back)
    family = families[rng.randrange(len(families))]
    face_list = faces([family])
    return face_list[rng.randrange(len(face_list))]


WORD_S = re.compile(r"s(?=[^\W\d_])")


def long_s(text):
    """The text as old books set it: the long s wherever an s does not end a word. The labels keep
    the round s (the alphabet has no long s)."""
    return WORD_S.sub("\u017f", text)


# German Fraktur: the round s ends a word and a syllable. Before these consonants an s nearly
# always ends its syllable (Eis|lauf, Haus|mann, Wes|ten is the exception the rule gets wrong);
# before a vowel, t, p, c, k and s it begins or sits inside one (ſt, ſp, ſch, ſſ).
ROUND_BEFORE = set("bdfghjlmnqrvwxzäöüß")
# Words that begin with these and go on with a consonant are compounds whose first part ends in
# the s (Aus|ſicht, Haus|tür, dies|ſeits); with a vowel they are inflected (Hau|ſes, die|ſe).
ROUND_PREFIXES = ("aus", "haus", "dies")
VOWELS = set("aeiouyäöü")


def fraktur_s(text):
    """German as Fraktur sets it: the long s at the start and inside syllables, the round s at the
    end of words and syllables. The labels keep the round s."""
    out = []
    for word in re.split(r"(\W+)", text):
        chars = list(word)
        low = word.lower()
        for i, c in enumerate(chars):
            if c != "s" or i + 1 >= len(chars) or not chars[i + 1].isalpha():
                continue
            if chars[i + 1].lower() not in VOWELS and any(low.startswith(p) and i == len(p) - 1 for p in ROUND_PREFIXES):
                continue
            if chars[i + 1].lower() in ROUND_BEFORE:
                continue
            chars[i] = "\u017f"
        out.append("".join(chars))
    return "".join(out)


_CHARSETS = {}


def charset_of(path):
    """The characters a font file draws (fontconfig's charset)."""
    if path not in _CHARSETS:
        r = subprocess.run(["fc-query", "--format", "%{charset}", path], capture_output=True, text=True)
        spans = []
        for part in r.stdout.split():
            a, _, b = part.partition("-")
            try:
                spans.append((int(a, 16), int(b or a, 16)))
            except ValueError:
                continue
        _CHARSETS[path] = spans
    return _CHARSETS[path]


def covers(path, text):
    spans = charset_of(path)
    return all(any(a <= ord(c) <= b for a, b in spans) for c in set(text))


# ---------------------------------------------------------------------------------------------
# Rendering and looks


def _attributes(features, spans):
    """The layout's attributes (a new list for every layout, as a layout takes its list over), or
    None when there are none."""
    if not features and not spans:
        return None
    attrs = Pango.AttrList()
    if features:
        attrs.insert(Pango.attr_font_features_new(features))
    for attr in spans() if spans else []:
        attrs.insert(attr)
    return attrs


def render(text, description, points, dpi, ink, paper, features=None, weight=1.0, spans=None):
    """Grey picture (float, 0 black .. 1 white) of one line, cropped to a margin around its
    logical extents; features: OpenType features to turn on (as "dlig=1,hlig=1"); weight: the
    ink's edge coverage raised to this power (below 1 a little bolder, above 1 a little thinner);
    spans: a function giving Pango attributes of stretches of the text (see old_print_spans)."""
    fd = Pango.FontDescription.from_string(description)
    fd.set_size(int(points * Pango.SCALE))
    probe = cairo.ImageSurface(cairo.FORMAT_A8, 4, 4)
    layout = PangoCairo.create_layout(cairo.Context(probe))
    PangoCairo.context_set_resolution(layout.get_context(), dpi)
    layout.set_font_description(fd)
    layout.set_text(text, -1)
    measure = _attributes(features, spans)
    if measure:
        layout.set_attributes(measure)
    ink_rect, logical = layout.get_pixel_extents()
    pad = int(logical.height * 0.6) + 4
    width, height = logical.width + 2 * pad, logical.height + 2 * pad
    if width > 12000:
        return None
    surface = cairo.ImageSurface(cairo.FORMAT_A8, width, height)
    ctx = cairo.Context(surface)
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_NONE)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    layout2 = PangoCairo.create_layout(ctx)
    PangoCairo.context_set_resolution(layout2.get_context(), dpi)
    PangoCairo.context_set_font_options(layout2.get_context(), options)
    layout2.set_font_description(fd)
    layout2.set_text(text, -1)
    attrs = _attributes(features, spans)
    if attrs:
        layout2.set_attributes(attrs)
    ctx.move_to(pad - logical.x, pad - logical.y)
    PangoCairo.show_layout(ctx, layout2)
    surface.flush()
    a = numpy.ndarray((height, surface.get_stride()), numpy.uint8, surface.get_data())[:, :width]
    cover = a.astype(numpy.float32) / 255.0
    if weight != 1.0:
        cover = cover ** weight
    grey = paper + (ink - paper) * cover
    return grey, (pad, pad, logical.width, logical.height)


def ink_box(grey):
    """(y0, y1, x0, x1) of every pixel the renderer inked, or None for a blank picture. The
    renderers leave the margin exactly at the paper's tone, as the corner pixel is."""
    ys, xs = numpy.nonzero(grey != grey[0, 0])
    if ys.size == 0:
        return None
    return int(ys.min()), int(ys.max()) + 1, int(xs.min()), int(xs.max()) + 1


def cut(grey, box, margins, whole_ink=False):
    """The line's logical box with margins (top, bottom, left, right) around it; whole_ink widens
    the cut to every inked pixel, as the marks of capitals (the accent of Á, the cedilla of Ç)
    reach past the logical box while the label keeps them."""
    x, y, w, h = box
    top, bottom, left, right = margins
    y0, y1 = max(0, y - top), min(grey.shape[0], y + h + bottom)
    x0, x1 = max(0, x - left), min(grey.shape[1], x + w + right)
    if whole_ink:
        ink = ink_box(grey)
        if ink is not None:
            y0, y1, x0, x1 = min(y0, ink[0]), max(y1, ink[1]), min(x0, ink[2]), max(x1, ink[3])
    return grey[y0:y1, x0:x1]


def crop(rng, grey, box, whole_ink=False):
    h = box[3]
    top = int(h * rng.uniform(0.0, 0.35))
    bottom = int(h * rng.uniform(0.0, 0.35))
    left = int(h * rng.uniform(0.05, 0.6))
    right = int(h * rng.uniform(0.05, 0.6))
    return cut(grey, box, (top, bottom, left, right), whole_ink)


def tight_crop(rng, grey, box, whole_ink=False):
    """Tight, as lines cut from a page are: little or no margin at the sides, a little of the
    line's own height at the top and bottom."""
    h = box[3]
    top, bottom = int(h * rng.uniform(0.0, 0.12)), int(h * rng.uniform(0.0, 0.12))
    left, right = int(h * rng.uniform(0.0, 0.2)), int(h * rng.uniform(0.0, 0.2))
    return cut(grey, box, (top, bottom, left, right), whole_ink)


def ink_crop(rng, grey, box, whole_ink=True):
    """Cut at the line's first and last ink, as a scanner's line finder cuts a line: 0 to 2 pixels
    at the sides (a line-final stop at the edge), a little of the line's height above and below."""
    ink = ink_box(grey)
    if ink is None:
        return crop(rng, grey, box, whole_ink)
    y0, y1, x0, x1 = ink
    h = box[3]
    top, bottom = int(h * rng.uniform(0.0, 0.1)), int(h * rng.uniform(0.0, 0.1))
    left, right = rng.randint(0, 2), rng.randint(0, 2)
    return grey[max(0, y0 - top):y1 + bottom, max(0, x0 - left):x1 + right]


def to_image(grey):
    return Image.fromarray(numpy.clip(grey * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L")


def from_image(image):
    return numpy.asarray(image, numpy.float32) / 255.0


def warp(rng, grey, skew_degrees, curl):
    """Small rotation and a vertical curl (a sine of the column) by resampling."""
    h, w = grey.shape
    ys, xs = numpy.mgrid[0:h, 0:w].astype(numpy.float32)
    t = math.tan(math.radians(skew_degrees))
    phase = rng.uniform(0, 2 * math.pi)
    period = rng.uniform(1.5, 4.0) * w
    dy = t * (xs - w / 2) + curl * h * numpy.sin(2 * math.pi * xs / period + phase)
    src_y = ys + dy
    y0 = numpy.clip(numpy.floor(src_y).astype(numpy.int64), 0, h - 1)
    y1 = numpy.clip(y0 + 1, 0, h - 1)
    fy = numpy.clip(src_y - numpy.floor(src_y), 0, 1)
    xi = xs.astype(numpy.int64)
    out = grey[y0, xi] * (1 - fy) + grey[y1, xi] * fy
    outside = (src_y < 0) | (src_y > h - 1)
    out[outside] = grey.max()
    return out


def degrade(rng, grey, look, px_per_point):
    """The look as a scanner, copier or camera gives it; every draw from the line's generator."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    image = to_image(grey)
    if look == "clean":
        if rng.random() < 0.3:
            image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.2, 0.6)))
        return from_image(image)
    if look == "camera":
        h, w = grey.shape
        scale = rng.uniform(0.45, 0.9)
        small = image.resize((max(8, int(w * scale)), max(8, int(h * scale))), Image.BILINEAR)
        image = small.filter(ImageFilter.GaussianBlur(rng.uniform(0.4, 1.4)))
        g = from_image(image)
        h, w = g.shape
        ys, xs = numpy.mgrid[0:h, 0:w].astype(numpy.float32)
        angle = rng.uniform(0, 2 * math.pi)
        ramp = (math.cos(angle) * xs / max(w, 1) + math.sin(angle) * ys / max(h, 1))
        light = 1.0 - rng.uniform(0.1, 0.45) * (ramp - ramp.min()) / max(float(numpy.ptp(ramp)), 1e-6)
        g = g * light
        g = warp(rng, g, rng.uniform(-1.5, 1.5), rng.uniform(0, 0.08))
        g = g + nprng.normal(0, rng.uniform(0.01, 0.05), g.shape).astype(numpy.float32)
        image = to_image(g)
        buf = io.BytesIO()
        image.save(buf, "JPEG", quality=rng.randint(25, 75))
        return from_image(Image.open(buf))
    # degraded scan: a few of the faults a scanner or copier adds
    g = grey
    if rng.random() < 0.4:
        g = warp(rng, g, rng.uniform(-2.0, 2.0), rng.uniform(0, 0.04))
    image = to_image(g)
    r = rng.random()
    if r < 0.25:
        image = image.filter(ImageFilter.MinFilter(3))  # heavy ink
    elif r < 0.5 and px_per_point > 2.0:
        image = image.filter(ImageFilter.MaxFilter(3))  # thin ink
    if rng.random() < 0.5:
        image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.4, 1.5)))
    g = from_image(image)
    if rng.random() < 0.5:
        g = g + nprng.normal(0, rng.uniform(0.02, 0.12), g.shape).astype(numpy.float32)
    if rng.random() < 0.2:
        speck = nprng.random(g.shape) < rng.uniform(0.001, 0.01)
        g = numpy.where(speck, 1.0 - g, g)
    if rng.random() < 0.3:
        level = rng.uniform(0.4, 0.65)
        g = numpy.where(g < level, 0.0, 1.0).astype(numpy.float32)
    image = to_image(g)
    if rng.random() < 0.4:
        buf = io.BytesIO()
        image.save(buf, "JPEG", quality=rng.randint(20, 70))
        image = Image.open(buf)
    return from_image(image)


def neighbours(rng, grey, render_other):
    """Bits of the lines above and below, as a tight scan cut shows them: the lowest part of
    another line's glyphs along the top edge, the highest part along the bottom edge."""
    h, w = grey.shape
    for edge in ("top", "bottom"):
        if rng.random() >= 0.5:
            continue
        other = render_other()
        if other is None:
            continue
        og, (ox, oy, ow, oh) = other
        band = max(1, int(h * rng.uniform(0.08, 0.25)))
        if edge == "top":  # descenders and the feet of the line above
            rows = og[oy + oh - band:oy + oh]
        else:  # the tops of capitals and ascenders of the line below
            rows = og[oy:oy + band]
        shift = rng.randrange(0, max(1, int(h * 0.6)))
        rows = rows[:, max(0, ox - shift):]
        take = min(w, rows.shape[1])
        if take <= 0 or rows.shape[0] == 0:
            continue
        y0 = 0 if edge == "top" else h - rows.shape[0]
        grey[y0:y0 + rows.shape[0], :take] = numpy.minimum(grey[y0:y0 + rows.shape[0], :take], rows[:, :take])
    return grey


def degrade_hard(rng, grey, look, px_per_point, render_other):
    """The two harder looks of the later shards (see HARD_LOOKS)."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    if look == "book":
        g = neighbours(rng, grey.copy(), render_other)
        if rng.random() < 0.3:
            g = warp(rng, g, rng.uniform(-1.0, 1.0), rng.uniform(0, 0.02))
        image = to_image(g)
        r = rng.random()
        if r < 0.35:
            image = image.filter(ImageFilter.MinFilter(3))  # worn type, ink spread
        elif r < 0.5 and px_per_point > 2.0:
            image = image.filter(ImageFilter.MaxFilter(3))
        image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 1.6)))
        g = from_image(image)
        # Ragged strokes: grain in the paper and the ink before the scanner's threshold.
        g = g + nprng.normal(0, rng.uniform(0.03, 0.1), g.shape).astype(numpy.float32)
        if rng.random() < 0.8:
            level = rng.uniform(0.35, 0.65)
            g = numpy.where(g < level, 0.0, 1.0).astype(numpy.float32)
        return g
    if look == "bitonal":
        return bitonal_scan(rng, neighbours(rng, grey.copy(), render_other))
    if look == "oldpaper":
        # A grey scan of a browned page: yellowed, uneven paper with grain and foxing, faded ink,
        # left grey.
        g = neighbours(rng, grey.copy(), render_other)
        lo, hi = float(g.min()), float(g.max())
        paper, ink = rng.uniform(0.55, 0.85), rng.uniform(0.05, 0.35)
        g = paper + (ink - paper) * (hi - g) / max(hi - lo, 1e-6)
        h, w = g.shape
        blotch = nprng.normal(0, 1, (max(2, h // 8), max(2, w // 8))).astype(numpy.float32)
        blotch = from_image(to_image(0.5 + 0.1 * blotch).resize((w, h), Image.BICUBIC)) - 0.5
        g = g + rng.uniform(0.3, 1.0) * blotch + nprng.normal(0, rng.uniform(0.01, 0.04), g.shape).astype(numpy.float32)
        image = to_image(g).filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.0)))
        if rng.random() < 0.4:
            buf = io.BytesIO()
            image.save(buf, "JPEG", quality=rng.randint(30, 80))
            image = Image.open(buf)
        return from_image(image)
    # photo: paper photographed by a document camera or a phone
    h, w = grey.shape
    paper, ink = rng.uniform(0.55, 0.9), rng.uniform(0.2, 0.5)
    lo, hi = float(grey.min()), float(grey.max())
    g = paper + (ink - paper) * (hi - grey) / max(hi - lo, 1e-6)
    image = to_image(g)
    scale = max(rng.uniform(0.4, 0.85), min(1.0, 18.0 / h))  # the picture keeps some 18 rows
    image = image.resize((max(8, int(w * scale)), max(8, int(h * scale))), Image.BILINEAR)
    image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.6, 1.8)))
    g = from_image(image)
    h, w = g.shape
    ys, xs = numpy.mgrid[0:h, 0:w].astype(numpy.float32)
    angle = rng.uniform(0, 2 * math.pi)
    ramp = (math.cos(angle) * xs / max(w, 1) + math.sin(angle) * ys / max(h, 1))
    ramp = (ramp - ramp.min()) / max(float(numpy.ptp(ramp)), 1e-6)
    light = 1.0 - rng.uniform(0.2, 0.55) * ramp
    if rng.random() < 0.4:  # a soft shadow across part of the line
        x0 = rng.uniform(0, w)
        light = light * (1.0 - rng.uniform(0.1, 0.3) / (1.0 + numpy.exp(-(xs - x0) / max(2.0, 0.05 * w))))
    g = g * light
    g = warp(rng, g, rng.uniform(-1.5, 1.5), rng.uniform(0, 0.06))
    g = g + nprng.normal(0, rng.uniform(0.01, 0.04), g.shape).astype(numpy.float32)
    buf = io.BytesIO()
    to_image(g).save(buf, "JPEG", quality=rng.randint(15, 60))
    return from_image(Image.open(buf))


def smooth_field(nprng, shape, cell):
    """A random field over shape, smooth at the scale of cell pixels (unit spread at its knots)."""
    h, w = shape
    knots = nprng.normal(0, 1, (int(h / cell) + 2, int(w / cell) + 2)).astype(numpy.float32)
    return numpy.asarray(Image.fromarray(knots, "F").resize((w, h), Image.BICUBIC), numpy.float32)


def vary_shape(rng, grey, em):
    """The line's letters drawn a little otherwise, as another cut of the type, another press and
    another paper give them: each letter bent its own way by a smooth field whose knots are a
    quarter to half an em apart (a spread of 1 to 4 % of the em), the line leaning and set wider or narrower,
    and on most lines its strokes thickened or thinned at some strength (the grey line blurred and
    cut at another level). em: the size in pixels; the paper is the picture's lightest tone."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    paper, ink = float(grey.max()), float(grey.min())
    lean = rng.uniform(-0.15, 0.15)
    stretch = rng.uniform(0.85, 1.15)
    pad = int(abs(lean) * grey.shape[0] / 2) + 1
    grey = numpy.pad(grey, ((0, 0), (pad, pad)), constant_values=paper)
    h, w = grey.shape
    out_w = max(4, int(round(w * stretch)))
    cell = max(2.0, em * rng.uniform(0.25, 0.5))
    amplitude = em * rng.uniform(0.01, 0.04)
    ys, xs = numpy.mgrid[0:h, 0:out_w].astype(numpy.float32)
    src_y = ys + amplitude * smooth_field(nprng, (h, out_w), cell)
    src_x = xs / stretch + lean * (ys - h / 2.0) + amplitude * smooth_field(nprng, (h, out_w), cell)
    g = resample(grey, src_y, src_x)
    g[(src_y < 0) | (src_y > h - 1) | (src_x < 0) | (src_x > w - 1)] = paper
    if rng.random() < 0.7 and paper - ink > 0.05:
        g = reweigh_strokes(g, paper, ink, em * rng.uniform(0.015, 0.04), rng.uniform(0.25, 0.7))
    return g


def reweigh_strokes(grey, paper, ink, sigma, level):
    """Strokes thickened (level below a half) or thinned (above): the line blurred by sigma pixels
    and its ink's coverage cut at level, the edges kept soft."""
    blurred = from_image(to_image(grey).filter(ImageFilter.GaussianBlur(sigma)))
    cover = numpy.clip(((paper - blurred) / (paper - ink) - level) / 0.3 + 0.5, 0.0, 1.0)
    return (paper + (ink - paper) * cover).astype(numpy.float32)


def bitonal_scan(rng, grey):
    """A bitonal scan at a low resolution: the line brought down to 14 to 30 rows, blurred a
    little, grainy, and cut by a threshold that wanders along the line, breaking hairlines in
    one place and filling counters in another."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    h, w = grey.shape
    rows = rng.uniform(14, 30)
    scale = min(1.0, rows / max(h, 1))
    image = to_image(grey).filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.0) / max(scale, 0.1)))
    image = image.resize((max(8, int(round(w * scale))), max(6, int(round(h * scale)))), Image.BOX)
    g = from_image(image)
    lo, hi = float(g.min()), float(g.max())
    g = (g - lo) / max(hi - lo, 1e-6)
    g = g + nprng.normal(0, rng.uniform(0.02, 0.1), g.shape).astype(numpy.float32)
    level = rng.uniform(0.35, 0.65) + rng.uniform(0.0, 0.12) * smooth_field(nprng, g.shape, max(4.0, rows))
    return numpy.where(g < level, 0.0, 1.0).astype(numpy.float32)


# Numbers as running text holds them alone or among words: a page, list or note number, a
# count, a date, an amount, a score; lone 0 and 1 weigh more, as they are the ones read O, I, l.
PAGE_WORDS = {"eng": ["page", "p.", "pp.", "No.", "fig.", "chapter", "line", "item", "vol."],
              "fra": ["page", "p.", "n°", "fig.", "chapitre", "ligne", "art.", "vol."],
              "deu": ["Seite", "S.", "Nr.", "Abb.", "Kapitel", "Zeile", "Bd.", "§"],
              "spa": ["página", "p.", "n.º", "fig.", "capítulo", "línea", "art.", "vol."],
              "ita": ["pagina", "p.", "n.", "fig.", "capitolo", "riga", "art.", "vol."],
              "por": ["página", "p.", "n.º", "fig.", "capítulo", "linha", "art.", "vol."],
              "nld": ["pagina", "p.", "nr.", "fig.", "hoofdstuk", "regel", "art.", "deel"],
              "swe": ["sida", "s.", "nr", "fig.", "kapitel", "rad", "§", "band"],
              "ell": ["σελ.", "αρ.", "σχ.", "κεφ.", "άρθρο", "τόμος"],
              "rus": ["стр.", "с.", "№", "рис.", "гл.", "ст.", "т."]}


def small_number(rng):
    """A number as short text holds them: lone 0 and 1 most often, then others of few digits."""
    r = rng.random()
    if r < 0.3:
        return rng.choice(["0", "1"])
    if r < 0.45:
        return str(rng.randint(2, 9))
    if r < 0.7:
        return rng.choice(["10", "11", "100", "101", "110", "01", "1000", "1010", "2010", "2001", "1.0", "0.1",
                           "0,1", "1,0", "10.1", "0.01"])
    if r < 0.9:
        return str(rng.randint(10, 99))
    return str(rng.randint(100, 9999))


def number_token(rng, language, words):
    kind = rng.randrange(10)
    n = small_number(rng)
    if kind <= 2:
        return n
    if kind == 3:
        return "%s %s" % (rng.choice(PAGE_WORDS[language]), n)
    if kind == 4:
        return rng.choice(["(%s)", "[%s]", "%s)", "%s.", "#%s", "%s-%s"]).replace("%s", n)
    if kind == 5:
        return rng.choice(["%d:%d", "%d-%d", "%d/%d", "%d–%d"]) % (rng.randint(0, 10), rng.randint(0, 10))
    if kind == 6:
        return rng.choice(["%d.%d.%d", "%02d.%02d.%d", "%d/%d/%d", "%02d/%02d/%d"]) % (
            rng.randint(1, 31), rng.randint(1, 12), rng.choice([rng.randint(1900, 2030), rng.randint(0, 99)]))
    if kind == 7:
        v = rng.choice([0, 1, 10, 100, rng.randint(0, 9999)]) + rng.choice([0, 0.01, 0.1, 0.5, rng.randint(0, 99) / 100])
        amount = "%.2f" % v
        if language not in ("eng",) and rng.random() < 0.6:
            amount = amount.replace(".", ",")
        return rng.choice(["%s €", "€%s", "$%s", "%s EUR", "%s %%"]) % amount
    if kind == 8:
        return "%s %s" % (n, rng.choice(["km", "kg", "m", "l", "ml", "cm", "h", "min", "s", "x"]))
    for _ in range(5):  # a date, time, telephone number or code: the set-in kinds that hold digits
        token = special_token(rng, language, words)
        if any(c.isdigit() for c in token):
            return token
    return n


def make_number_text(rng, language, sentences):
    """A line with lone digits or numbers: a number alone (a page number, a list number), a list
    item, or a stretch of running text with numbers set in."""
    r = rng.random()
    if r < 0.1:
        n = small_number(rng)
        return rng.choice(["%s", "%s", "- %s -", "\u2013 %s \u2013", "[%s]", "%s.", "(%s)"]).replace("%s", n)
    for _ in range(20):
        s = rng.choice(sentences)
        words = s.split()
        if len(words) > 3:
            start = rng.randrange(len(words))
            words = words[start:start + rng.randint(2, 9)]
        for _ in range(rng.randint(1, 3)):
            words.insert(rng.randint(0, len(words)), number_token(rng, language, words))
        if r < 0.3:  # a list item or a numbered heading
            words.insert(0, rng.choice(["%s.", "%s)", "(%s)", "%s", "%s.%s"]).replace("%s", small_number(rng)))
        if r > 0.85:  # an entry of a table of contents, its page number at the end
            words += [rng.choice(["", ". . .", "....", "\u2026"]), small_number(rng)]
        line = _clean(" ".join(w for w in words if w))
        if len(line) > 90:
            line = line[:90].rsplit(" ", 1)[0]
        if line and _usable(line):
            return line
    return small_number(rng)


_XHEIGHT = {}


def x_height(description, points, dpi):
    """The ink height of an x in the face at the size, in pixels."""
    if description not in _XHEIGHT:
        fd = Pango.FontDescription.from_string(description)
        fd.set_size(int(100 * Pango.SCALE))
        layout = PangoCairo.create_layout(cairo.Context(cairo.ImageSurface(cairo.FORMAT_A8, 4, 4)))
        PangoCairo.context_set_resolution(layout.get_context(), 72)
        layout.set_font_description(fd)
        layout.set_text("x", -1)
        ink, _ = layout.get_extents()
        _XHEIGHT[description] = max(ink.height / Pango.SCALE, 10.0)
    return _XHEIGHT[description] * points * dpi / (100.0 * 72.0)


def resample(grey, src_y, src_x):
    """Bilinear reading of grey at (src_y, src_x); outside the picture reads as its paper."""
    h, w = grey.shape
    y0 = numpy.floor(src_y)
    x0 = numpy.floor(src_x)
    fy, fx = src_y - y0, src_x - x0
    y0 = y0.astype(numpy.int64)
    x0 = x0.astype(numpy.int64)

    def at(yy, xx):
        return grey[numpy.clip(yy, 0, h - 1), numpy.clip(xx, 0, w - 1)]
    out = (at(y0, x0) * (1 - fy) * (1 - fx) + at(y0, x0 + 1) * (1 - fy) * fx +
           at(y0 + 1, x0) * fy * (1 - fx) + at(y0 + 1, x0 + 1) * fy * fx)
    outside = (src_y < 0) | (src_y > h - 1) | (src_x < 0) | (src_x > w - 1)
    out[outside] = float(numpy.percentile(grey, 90))
    return out.astype(numpy.float32)


def camera_720(rng, grey, xheight_px, render_other=None):
    """A line of a page as a 1280x720 document camera gives it once the page is straightened:
    the sharp line (its x-height xheight_px) slightly in perspective and turned, blurred by the
    optics, integrated by the sensor down to letters 4 to 6 pixels high, lit unevenly, noisy,
    perhaps sharpened, JPEG-coded as the stream is, then resampled by the straightening."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    if render_other is not None and rng.random() < 0.3:
        grey = neighbours(rng, grey.copy(), render_other)
    h, w = grey.shape
    # Perspective of a page not quite square to the camera: the line's height changes along it,
    # its letters lean, it turns a little.
    ys, xs = numpy.mgrid[0:h, 0:w].astype(numpy.float32)
    yc = h / 2.0
    keystone = rng.uniform(-0.08, 0.08)
    shear = rng.uniform(-0.08, 0.08)
    turn = math.tan(math.radians(rng.uniform(-1.5, 1.5)))
    src_y = yc + (ys - yc) * (1.0 + keystone * (xs / max(w, 1) - 0.5)) + turn * (xs - w / 2.0)
    src_x = xs + shear * (ys - yc)
    grey = resample(grey, src_y, src_x)
    target = rng.uniform(4.0, 6.0)
    scale = min(1.0, target / max(xheight_px, 1.0))
    image = to_image(grey)
    # Optics: a blur of 0.25 to 0.8 pixel of the sensor, drawn at the sharp line's scale.
    image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.25, 0.8) / scale))
    small = image.resize((max(8, int(round(w * scale))), max(6, int(round(h * scale)))), Image.BOX)
    g = from_image(small)
    # Ink and paper as the camera sees them: never black on white.
    lo, hi = float(g.min()), float(g.max())
    paper, ink = rng.uniform(0.5, 0.92), rng.uniform(0.08, 0.45)
    if paper - ink < 0.2:
        ink = paper - 0.2
    g = paper + (ink - paper) * (hi - g) / max(hi - lo, 1e-6)
    sh, sw = g.shape
    ys, xs = numpy.mgrid[0:sh, 0:sw].astype(numpy.float32)
    angle = rng.uniform(0, 2 * math.pi)
    ramp = (math.cos(angle) * xs / max(sw, 1) + math.sin(angle) * ys / max(sh, 1))
    ramp = (ramp - ramp.min()) / max(float(numpy.ptp(ramp)), 1e-6)
    g = g * (1.0 - rng.uniform(0.05, 0.4) * ramp)
    g = g + nprng.normal(0, rng.uniform(0.005, 0.035), g.shape).astype(numpy.float32)
    image = to_image(g)
    if rng.random() < 0.4:
        image = image.filter(ImageFilter.UnsharpMask(radius=1, percent=rng.randint(40, 150), threshold=0))
    buf = io.BytesIO()
    image.save(buf, "JPEG", quality=rng.randint(30, 85))
    image = Image.open(buf)
    image.load()
    # The straightening maps the page onto a picture of its own, often larger than the camera's.
    if rng.random() < 0.6:
        up = rng.uniform(1.0, 2.2)
        image = image.resize((max(8, int(sw * up)), max(6, int(sh * up))), Image.BILINEAR)
    return from_image(image)


# The first 40 training shards were set by Pango alone; later shards set 40 % of their lines
# with the kit's own renderer (kitlines).
FIRST_KIT_SHARD = 40
KIT_SHARE = 0.4
KITLINES = None
_FILES = {}


def face_file(family, face):
    """The font file of a face, through fontconfig."""
    key = (family, face)
    if key not in _FILES:
        r = subprocess.run(["fc-match", "-f", "%{file}", "%s:style=%s" % (family, face)], capture_output=True, text=True)
        _FILES[key] = r.stdout.strip()
    return _FILES[key]


def render_kit(text, family, face, points, dpi, ink, paper, tmp):
    """The line set by the kit's renderer (binary), as a grey picture with a white margin."""
    out = os.path.join(tmp, "kit-%d.png" % os.getpid())
    bold = int("bold" in face.lower() and "bold" not in os.path.basename(face_file(family, face)).lower())
    job = "\t".join([face_file(family, face), str(max(4, int(round(points)))), str(dpi), str(bold), "0", out, text])
    r = subprocess.run([KITLINES], input=job + "\n", capture_output=True, text=True)
    if r.returncode != 0 or not os.path.exists(out):
        return None
    ink_mask = numpy.asarray(Image.open(out).convert("L"), numpy.float32) < 128
    os.remove(out)
    h, w = ink_mask.shape
    pad = int(h * 0.6) + 4
    cover = numpy.zeros((h + 2 * pad, w + 2 * pad), numpy.float32)
    cover[pad:pad + h, pad:pad + w] = ink_mask
    return paper + (ink - paper) * cover, (pad, pad, w, h)


def old_book_text(rng, language, sentences):
    """A longer line, as a book's full measure holds (most of them 40 to 90 characters)."""
    for _ in range(10):
        text = make_text(rng, language, sentences)
        if len(text) >= 35:
            return text
    return text


def book_size(rng):
    """A book line's point size and resolution: 8-16 pt at 200-400 dpi, letters 20-90 pixels."""
    for _ in range(20):
        points = rng.uniform(8, 16)
        dpi = rng.choice([200, 300, 300, 400])
        px = points * dpi / 72.0
        if 20 <= px <= 90:
            return points, dpi
    return 11, 300


def make_fraktur_line(split, number, rng, pool_of, whole_ink=False, families=None, german_share=0.85,
                      text_of=None, spans_of=None, looks=FRAKTUR_LOOKS, shape=False, tuning=False):
    """A line of German set in Fraktur or another blackletter: the long s where Fraktur sets it,
    the face's ligatures (ch, ck, tz), a break at the measure with the double hyphen, a tight
    crop, mostly scanned and binarized or grey on browned paper. pool_of(language) gives the
    sentences; the fraktur split takes held-back faces and texts; whole_ink: the crop keeps every
    inked pixel (see cut). families, german_share, text_of (old_book_text by default) and
    spans_of (see old_print_spans) draw the old-print kinds; looks and shape (vary_shape) the
    shape kinds; tuning: drawn as the fraktur split is, in the training faces (pool_of gives the
    training texts)."""
    judged = split == "fraktur"
    held_back = judged and not tuning
    families = families or (FRAKTUR_HELD_BACK if held_back else FRAKTUR_FAMILIES)
    text_of = text_of or old_book_text
    family = families[rng.randrange(len(families))]
    # Faces whose styles Pango cannot name (Jessen's "Cicero 12" and "Mittel 14") all draw as the
    # family's first: keep one face per description, so that the coverage is checked on the font
    # that is drawn.
    face_list, named = [], set()
    for f in faces([family]):
        if f[2] not in named:
            named.add(f[2])
            face_list.append(f)
    family, face, description = face_list[rng.randrange(len(face_list))]
    path = face_file(family, face)
    if judged:
        language, look = "deu", FRAKTUR_TEST_LOOKS[(number // 50) % len(FRAKTUR_TEST_LOOKS)]
    else:
        language = "deu" if rng.random() < german_share else rng.choice(
            ["eng", "fra", "ita", "spa", "nld", "swe", "por"])
        look = rng.choices([k for k, _ in looks], [w for _, w in looks])[0]
    pool = pool_of(language)
    # Only what the face draws: another font's glyph for a missing character would teach nothing.
    # Blackletter is never set in capitals alone.
    for _ in range(30):
        text = text_of(rng, language, pool)
        letters = [c for c in text if c.isalpha()]
        if covers(path, text) and sum(c.isupper() for c in letters) <= 0.4 * len(letters):
            break
    else:
        return None
    shown = fraktur_s(text) if language == "deu" and rng.random() < 0.95 else text
    if not covers(path, shown):  # a face without the long s
        shown = text
    if rng.random() < 0.25:
        words = text.split(" ")
        last = words[-1]
        if len(last) >= 6 and last.isalpha() and len(words) > 2:
            cut = rng.randint(2, len(last) - 3)
            text = " ".join(words[:-1] + [last[:cut]]) + "-"
            shown_words = shown.split(" ")
            # Fraktur breaks words with a double hyphen; a face without one shows the plain hyphen.
            mark = "=" if covers(path, "=") else "-"
            shown = " ".join(shown_words[:-1] + [shown_words[-1][:cut]]) + mark
    features = "dlig=1,hlig=1" if rng.random() < 0.5 else None
    points, dpi = book_size(rng)
    weight = rng.uniform(0.6, 1.6) if rng.random() < 0.5 else 1.0
    if look in ("book", "oldpaper") or rng.random() < 0.7:
        ink, paper = rng.uniform(0.0, 0.15), rng.uniform(0.85, 1.0)
    else:
        ink, paper = rng.uniform(0.1, 0.35), rng.uniform(0.6, 0.85)
    spans = spans_of(rng, shown, points, dpi) if spans_of else None
    rendered = render(shown, description, points, dpi, ink, paper, features, weight, spans)
    if rendered is None:
        return None
    grey, box = rendered
    if box[3] < 4 or box[2] < 4:
        return None
    grey = tight_crop(rng, grey, box, whole_ink)
    if shape:
        grey = vary_shape(rng, grey, points * dpi / 72.0)
    if look in ("book", "photo", "oldpaper", "bitonal"):
        def other():
            return render(fraktur_s(text_of(rng, language, pool)), description, points, dpi, ink, paper,
                          features, weight)
        grey = degrade_hard(rng, grey, look, dpi / 72.0, other)
    else:
        grey = degrade(rng, grey, look, dpi / 72.0)
    return dict(text=text, language=language, look="fraktur-" + look if judged else look,
                family=family, face=face, points=round(points, 1), dpi=dpi, renderer="pango-fraktur",
                picture=to_image(grey), shown=shown)


def make_old_book_line(split, number, rng, language, pool, long_s_share=None, ligature_share=0.5,
                       whole_ink=False, held_back=None):
    """A line of an old printed book: an old face (the held-back ones for the oldbook split),
    the long s and historical ligatures where the face has them, a tight crop, a full measure,
    mostly scanned and binarized. long_s_share, when given, is the share of lines set with the
    long s in every face (else 9 in 10 for German in blackletter, 15 in 100 otherwise); whole_ink:
    the crop keeps every inked pixel (see cut); held_back: the held-back faces (by default for the
    oldbook split alone: its tuning lines are drawn as it is, in the training faces)."""
    if held_back is None:
        held_back = split == "oldbook"
    text = old_book_text(rng, language, pool)
    family, face, description = pick_old_book_face(rng, language, held_back)
    if split == "oldbook":
        look = ["book", "degraded", "clean"][(number // len(LANGUAGES)) % 3]
    else:
        look = rng.choices([k for k, _ in OLD_BOOK_LOOKS], [w for _, w in OLD_BOOK_LOOKS])[0]
    shown = text
    if language not in ("ell", "rus") and family not in NO_LONG_S:
        share = long_s_share if long_s_share is not None else (
            0.9 if family in BLACKLETTER and language == "deu" else 0.15)
        if rng.random() < share:
            shown = long_s(text)
    features = "dlig=1,hlig=1" if rng.random() < ligature_share else None
    points, dpi = book_size(rng)
    # (The scanner's threshold of the book look makes the tones black and white: browned
    # paper there would only wipe out the type.)
    if rng.random() < 0.7 or look == "book":
        ink, paper = rng.uniform(0.0, 0.15), rng.uniform(0.85, 1.0)
    else:  # browned paper, faded ink
        ink, paper = rng.uniform(0.1, 0.35), rng.uniform(0.6, 0.85)
    rendered = render(shown, description, points, dpi, ink, paper, features)
    if rendered is None:
        return None
    grey, box = rendered
    if box[3] < 4 or box[2] < 4:
        return None
    grey = tight_crop(rng, grey, box, whole_ink)
    if look in ("book", "photo"):
        def other():
            return render(old_book_text(rng, language, pool), description, points, dpi, ink, paper, features)
        grey = degrade_hard(rng, grey, look, dpi / 72.0, other)
    else:
        grey = degrade(rng, grey, look, dpi / 72.0)
    return dict(text=text, language=language, look="oldbook-" + look if split == "oldbook" else look,
                family=family, face=face, points=round(points, 1), dpi=dpi, renderer="pango-old",
                picture=to_image(grey), shown=shown)


def old_print_number(rng, language):
    """A number as old books print it: a year, a page or article, a count, a range, a note."""
    r = rng.random()
    if r < 0.3:
        return str(rng.randint(1450, 1899))
    if r < 0.5:
        word = rng.choice([w for w in PAGE_WORDS[language] if _usable(w)])
        return "%s %d" % (word, rng.randint(1, 999))
    if r < 0.7:
        return str(rng.randint(1, 999)) + rng.choice(["", "", ".", ","])
    if r < 0.85:
        first = rng.randint(1, 400)
        return "%d\u2013%d" % (first, first + rng.randint(1, 30))
    return rng.choice(["(%d)", "%d.", "[%d]", "%d)"]) % rng.randint(1, 99)


def run_on(rng, sentences, target):
    """Words of sentences run on to about target characters, each sentence closed by a stop, so
    that one may end inside the line."""
    words = rng.choice(sentences).split()
    if rng.random() < 0.7:
        words = words[rng.randrange(len(words)):]
    while len(" ".join(words)) < target:
        if words[-1][-1] not in ".!?:;":
            words[-1] += "."
        words += rng.choice(sentences).split()
    out = []
    for w in words:
        out.append(w)
        if len(" ".join(out)) >= target:
            break
    return out


def old_print_text(rng, language, sentences):
    """A book's full measure as old books set it: sentences run on, numbers as books hold them,
    the language's quotation marks, the apostrophe ’, an em dash with or without spaces."""
    for _ in range(20):
        words = run_on(rng, sentences, rng.randint(40, 90))
        if rng.random() < OLD_PRINT_NUMBERS:
            for _ in range(rng.randint(1, 2)):
                words.insert(rng.randint(0, len(words)), old_print_number(rng, language))
        words = punctuate(rng, language, words)
        if len(words) >= 3 and rng.random() < OLD_PRINT_DASH:
            i = rng.randint(1, len(words) - 1)
            if rng.random() < 0.5:
                words[i - 1:i + 1] = [words[i - 1] + "\u2014" + words[i]]
            else:
                words.insert(i, "\u2014")
        line = _clean(" ".join(words))
        if len(line) > 90:
            line = line[:90].rsplit(" ", 1)[0]
        if line and _usable(line):
            return line
    return old_book_text(rng, language, sentences)


# German before its spelling reforms wrote ß for the ss that ends a word or its stem before the
# endings -t, -te, -ten, -tet, -test (daß, muß, läßt, mußte), and -niß for the ending -nis. (Only
# at the word's end: an ss inside a compound, Ausstellung, dasselbe, stays.)
OLD_SZ = re.compile("ss(?=(t|te|ten|tet|test)?(\\W|$))")
OLD_NIS = re.compile("(?<=\\w\\w)nis(?=$|[^\\w])")


def old_spelling(text):
    """German text in the spelling of 19th-century books, word by word (ss and -nis as above)."""
    return " ".join(OLD_NIS.sub("niß", OLD_SZ.sub("ß", w)) for w in text.split(" "))


def marked_letters(text):
    return sum(c.isalpha() and ord(c) > 127 for c in text)


def marked_text(rng, language, sentences, draws=4, heading=MARKED_HEADING, capital=MARKED_CAPITAL,
                upper=MARKED_UPPER, richness=marked_letters, punctuated=True):
    """Running text with its accented letters as capitals: of draws texts, the one richest in
    them (richness); a heading all in capitals on heading of the lines, else each word that
    begins with such a letter begun with its capital on capital of them and each word that holds
    one set in capitals on upper."""
    text = max((make_text(rng, language, sentences, punctuated=punctuated) for _ in range(draws)), key=richness)
    if rng.random() < heading:
        marked = text.upper()
    else:
        words = []
        for w in text.split(" "):
            if marked_letters(w) and rng.random() < upper:
                w = w.upper()
            elif w[:1].isalpha() and ord(w[0]) > 127 and rng.random() < capital:
                w = w[0].upper() + w[1:]
            words.append(w)
        marked = " ".join(words)
    return marked if _usable(marked) else text


def contrast_letters(text):
    return sum(c in CONTRAST_LETTERS for c in text)


def accent_text(rng, language, sentences, contrast=False):
    """Text for the accent kinds: rich in accented letters (in a, å and ä for contrast), its
    accented words often capitals; its quotes and apostrophes as the text has them."""
    return marked_text(rng, language, sentences, draws=ACCENT_DRAWS, heading=ACCENT_HEADING,
                       capital=ACCENT_CAPITAL, upper=ACCENT_UPPER,
                       richness=contrast_letters if contrast else marked_letters, punctuated=False)


_QUOTING = {}


def quoting_sentences(language, sentences):
    """The sentences that hold a quotation mark or an apostrophe (all of them if none does)."""
    key = (language, id(sentences))
    if key not in _QUOTING:
        _QUOTING[key] = [s for s in sentences if QUOTE_MARKS & set(s)] or sentences
    return _QUOTING[key]


def quotes_text(rng, language, sentences):
    """Text with straight and curly marks as often: a sentence that holds marks, its apostrophes
    turned the other way on half of the lines, a stretch set in straight or curly quotes."""
    words = make_text(rng, language, quoting_sentences(language, sentences)).split(" ")
    if rng.random() < 0.5:
        straight = rng.random() < 0.5
        words = [re.sub(r"(?<=\w)[\u2019'](?=\w)", "'" if straight else "\u2019", w) for w in words]
    if rng.random() < 0.6:
        i = rng.randrange(len(words))
        j = min(len(words), i + rng.randint(1, 4))
        left, right = rng.choice(STRAIGHT_QUOTES if rng.random() < 0.5 else CURLY_QUOTES)
        words[i] = left + words[i]
        words[j - 1] = words[j - 1] + right
    text = _clean(" ".join(words))
    return text if _usable(text) else make_text(rng, language, sentences)


def tight_end_text(rng, language, sentences):
    """Running text that ends on a stop (a period most often)."""
    text = make_text(rng, language, sentences, punctuated=True).rstrip(".,;:!?\u2026 ")
    stop = rng.choices([k for k, _ in TIGHT_END_STOPS], [w for _, w in TIGHT_END_STOPS])[0]
    return (text or "Debian 12") + stop


# A sentence's end: its stop (and a closing mark), the space, then a capital (after an opening mark).
SENTENCE_END = re.compile("(?<=[.!?])[\u201d\u2019\u00bb\u201c)\"]?( )(?=[\u201e\u201c\u00ab\u2018\"(]?[^\\W\\d_])")
STOPS = re.compile("[.,:;]")


def old_print_spans(rng, text, points, dpi):
    """Pango attributes of old presswork, as a function that makes them anew for each layout: the
    space after a sentence's end SENTENCE_SPACE word spaces wide; on HEAVY_STOPS of the lines the
    stops set heavy and a little larger. None when the line has neither."""
    em = points * dpi / 72.0
    spans = []  # (first byte, end byte, make attribute)
    for m in SENTENCE_END.finditer(text):
        if not text[m.end(1):].lstrip("\u201e\u201c\u00ab\u2018\"(")[:1].isupper():
            continue
        extra = int((rng.uniform(*SENTENCE_SPACE) - 1) * WORD_SPACE_EM * em * Pango.SCALE)
        spans.append((m.start(1), m.end(1), lambda extra=extra: Pango.attr_letter_spacing_new(extra)))
    if rng.random() < HEAVY_STOPS:
        weight = rng.choice([Pango.Weight.BOLD, Pango.Weight.HEAVY])
        scale = rng.uniform(*HEAVY_STOP_SCALE)
        for m in STOPS.finditer(text):
            spans.append((m.start(), m.end(), lambda: Pango.attr_weight_new(weight)))
            spans.append((m.start(), m.end(), lambda: Pango.attr_scale_new(scale)))
    if not spans:
        return None
    at = [len(text[:i].encode("utf-8")) for i in range(len(text) + 1)]

    def make():
        out = []
        for first, end, attr in spans:
            a = attr()
            a.start_index, a.end_index = at[first], at[end]
            out.append(a)
        return out
    return make


def old_print_features(rng, family, ligatures):
    """The OpenType features of an old-print line: old-style figures in the faces that draw them
    (proportional ones on half of those lines), the historical ligatures on ligatures of them."""
    features = []
    if family in ONUM_FAMILIES and rng.random() < OLD_STYLE_FIGURES:
        features.append("onum=1,pnum=1" if rng.random() < 0.5 else "onum=1")
    if rng.random() < ligatures:
        features.append("dlig=1,hlig=1")
    return ",".join(features) or None


def old_print_face(rng, language, clean):
    """The face of an old-print line: a training face (clean), else a family of the old books' or
    of the onum faces that carries the language's script, drawn first, then one of its faces."""
    if clean:
        face_list = train_faces(language, FIRST_OLD_PRINT_SHARD)
    else:
        families = old_book_families(language, False)
        families += [f for f in ONUM_FAMILIES if f not in families and (
            language not in ("ell", "rus") or f in ("FreeSerif", "Noto Serif"))]
        face_list = faces([families[rng.randrange(len(families))]])
    return face_list[rng.randrange(len(face_list))]


def make_old_print_line(rng, language, pool, clean=False, whole_ink=False, looks=OLD_PRINT_LOOKS, shape=False):
    """A line of running text as old books print it (old_print_text, old_print_spans,
    old_print_features) in an old face or an onum face, as make_old_book_line cuts and degrades
    its lines; clean: in the training faces, clean or degraded, cut as running text is; looks and
    shape (vary_shape): the shape kinds."""
    text = old_print_text(rng, language, pool)
    family, face, description = old_print_face(rng, language, clean)
    if clean:
        look = "clean" if rng.random() < 0.7 else "degraded"
    else:
        look = rng.choices([k for k, _ in looks], [w for _, w in looks])[0]
    shown = long_s(text) if language not in ("ell", "rus") and not clean and rng.random() < 0.15 else text
    features = old_print_features(rng, family, 0.0 if clean else 0.5)
    points, dpi = book_size(rng)
    if rng.random() < 0.7 or look == "book":
        ink, paper = rng.uniform(0.0, 0.15), rng.uniform(0.85, 1.0)
    else:  # browned paper, faded ink
        ink, paper = rng.uniform(0.1, 0.35), rng.uniform(0.6, 0.85)
    spans = old_print_spans(rng, shown, points, dpi)
    rendered = render(shown, description, points, dpi, ink, paper, features, spans=spans)
    if rendered is None:
        return None
    grey, box = rendered
    if box[3] < 4 or box[2] < 4:
        return None
    grey = crop(rng, grey, box, whole_ink) if clean else tight_crop(rng, grey, box, whole_ink)
    if shape:
        grey = vary_shape(rng, grey, points * dpi / 72.0)
    if look in ("book", "photo", "oldpaper", "bitonal"):
        def other():
            return render(old_print_text(rng, language, pool), description, points, dpi, ink, paper, features)
        grey = degrade_hard(rng, grey, look, dpi / 72.0, other)
    else:
        grey = degrade(rng, grey, look, dpi / 72.0)
    return dict(text=text, language=language, look=look, family=family, face=face, points=round(points, 1),
                dpi=dpi, renderer="pango-oldprint", picture=to_image(grey), shown=shown)


def make_old_print_kind(split, number, rng, kind, whole_ink):
    """One line of OLD_PRINT_MIX's kind."""
    def pool_of(language):
        return corpus(language, CACHE)["train"]
    if kind in ("fraktur-oldprint", "gotico"):
        return make_fraktur_line(split, number, rng, pool_of, whole_ink,
                                 families=GOTICO_ANTIQUA if kind == "gotico" else None,
                                 german_share=0.3 if kind == "gotico" else 0.85,
                                 text_of=old_print_text, spans_of=old_print_spans)
    latin = rng.random() < OLD_PRINT_LATIN
    language = LATIN_LANGUAGES[rng.randrange(len(LATIN_LANGUAGES))] if latin else rng.choice(["ell", "rus"])
    return make_old_print_line(rng, language, pool_of(language), clean=kind == "clean-oldprint",
                               whole_ink=whole_ink)


def make_shape_kind(split, number, rng, kind, whole_ink):
    """One line of SHAPE_MIX's Fraktur, gotico-antiqua or old-print kind: SHAPE_LOOKS, the shapes
    varied on VARIED_SHAPE of the lines, German Fraktur in the old spelling on OLD_SPELLING."""
    def pool_of(language):
        return corpus(language, CACHE)["train"]
    shape = rng.random() < VARIED_SHAPE
    if kind in ("oldprint-shape", "oldprint-shape-lgc"):
        if kind == "oldprint-shape" or rng.random() < SHAPE_OLD_PRINT_LATIN:
            language = LATIN_LANGUAGES[rng.randrange(len(LATIN_LANGUAGES))]
        else:
            language = rng.choice(["ell", "rus"])
        return make_old_print_line(rng, language, pool_of(language), whole_ink=whole_ink, looks=SHAPE_LOOKS,
                                   shape=shape)
    base = old_print_text if rng.random() < 0.5 else old_book_text

    def text_of(rng, language, sentences):
        text = base(rng, language, sentences)
        return old_spelling(text) if language == "deu" and rng.random() < OLD_SPELLING else text
    gotico = kind == "gotico-shape"
    return make_fraktur_line(split, number, rng, pool_of, whole_ink, families=GOTICO_ANTIQUA if gotico else None,
                             german_share=0.3 if gotico else 0.85, text_of=text_of,
                             spans_of=old_print_spans if base is old_print_text else None,
                             looks=SHAPE_LOOKS, shape=shape)


# A degraded line keeps at least this share of its clean line's ink (later shards).
LOST_INK = 0.1


def ink_share(grey):
    """The share of a line's pixels darker than halfway between its darkest and its paper."""
    lo, paper = float(grey.min()), float(numpy.percentile(grey, 90))
    if paper - lo < 0.05:
        return 0.0
    return float((grey < (lo + paper) / 2).mean())


def line_size(rng, look, kind, later):
    """(points, dpi) of a line, its height 11 to 90 pixels."""
    for _ in range(20):
        if look == "camera720":  # the sharp line, drawn large and brought down to the camera's scale
            points = rng.uniform(9, 14)
            dpi = rng.choice([200, 300])
        elif kind == "clean-text" and later:  # running text, down to small print at 150 dpi
            points = rng.uniform(9, 12.5)
            dpi = rng.choice([150, 200, 240, 300, 300, 400])
        elif kind == "clean-text":  # running text, as pages and letters are set
            points = rng.uniform(9.5, 12.5)
            dpi = rng.choice([200, 240, 300, 300, 400])
        else:
            points = rng.uniform(6, 24)
            dpi = rng.choice([150, 200, 240, 300, 300, 400])
        px = points * dpi / 72.0
        if 11 <= px <= 90:
            break
    else:
        points, dpi = 10, 300
    return points, dpi


def draw_line(rng, split, shard, text, language, look, kind, drawn_face, points, dpi, pool, whole_ink, later, tmp,
              cut_line=crop, spans=None):
    """The line's picture, rendered in drawn_face (family, face, description), cut by cut_line and
    given its look; None when it could not be drawn or its look left too little of its ink. spans:
    Pango attributes of stretches of the text (render's), set by Pango alone."""
    family, face, description = drawn_face
    if rng.random() < 0.75:
        ink, paper = rng.uniform(0.0, 0.2), rng.uniform(0.85, 1.0)
    else:
        ink, paper = rng.uniform(0.1, 0.4), rng.uniform(0.6, 0.9)
    renderer = "pango"
    if look == "camera720" or kind == "numbers" or spans:  # Pango's grey outlines only
        rendered = render(text, description, points, dpi, ink, paper, spans=spans)
    elif split == "train" and shard >= FIRST_KIT_SHARD and KITLINES and rng.random() < KIT_SHARE:
        renderer = "kit"
        rendered = render_kit(text, family, face, points, dpi, ink, paper, tmp)
    else:
        rendered = render(text, description, points, dpi, ink, paper)
    if rendered is None:
        return None
    grey, box = rendered
    grey = cut_line(rng, grey, box, whole_ink)
    clean = grey
    def other():
        return render(make_text(rng, language, pool), description, points, dpi, ink, paper)
    if look == "camera720":
        grey = camera_720(rng, grey, x_height(description, points, dpi), other)
    elif look in ("book", "photo", "oldpaper", "bitonal"):
        grey = degrade_hard(rng, grey, look, dpi / 72.0, other)
    else:
        grey = degrade(rng, grey, look, dpi / 72.0)
    # A thin face at a small size can lose all but a few specks to a binarized look: such a
    # line teaches the network to read text into noise (dropped from the later shards on).
    if (later or split in ("cam720", "numbers")) and ink_share(grey) < LOST_INK * ink_share(clean):
        return None
    if split in ("cam720", "numbers"):  # a test set of its own, as the old-book and Fraktur lines
        look = split + "-" + look
    return dict(text=text, language=language, look=look, family=family, face=face, points=round(points, 1),
                dpi=dpi, renderer=renderer, picture=to_image(grey))



def make_accent_kind(split, shard, rng, kind, whole_ink, tmp):
    """One line of an accent mix's kind: old print as the old-print shards draw it, or a line in the
    training faces and texts (a geometric face on ACCENT_GEOMETRIC of the Latin lines), cut at its
    ink on INK_CROP of them."""
    def weighted(table):
        return rng.choices([k for k, _ in table], [w for _, w in table])[0]
    if kind == "oldprint-greek":
        language = weighted(OLD_PRINT_GREEK_LANGUAGES)
        return make_old_print_line(rng, language, corpus(language, CACHE)["train"], whole_ink=whole_ink)
    if kind == "tight-end":
        latin = rng.random() < TIGHT_END_LATIN
        language = LATIN_LANGUAGES[rng.randrange(len(LATIN_LANGUAGES))] if latin else rng.choice(["ell", "rus"])
    else:
        language = weighted(CONTRAST_LANGUAGES if kind == "accent-contrast" else ACCENT_LANGUAGES)
    pool = corpus(language, CACHE)["train"]
    if kind == "tight-end":
        text, look = tight_end_text(rng, language, pool), weighted(TIGHT_END_LOOKS)
    elif kind == "quotes":
        text, look = quotes_text(rng, language, pool), weighted(ACCENT_LOOKS)
    else:
        text, look = accent_text(rng, language, pool, contrast=kind == "accent-contrast"), weighted(ACCENT_LOOKS)
    face_list = train_faces(language, shard)
    if language not in ("ell", "rus") and rng.random() < ACCENT_GEOMETRIC[kind]:
        families = geometric_families(shard)
        face_list = faces([families[rng.randrange(len(families))]])
    drawn_face = face_list[rng.randrange(len(face_list))]
    points, dpi = line_size(rng, look, "clean-text", True)
    cut_line = ink_crop if rng.random() < INK_CROP[kind] else crop
    return draw_line(rng, split, shard, text, language, look, "clean-text", drawn_face, points, dpi, pool,
                     whole_ink, True, tmp, cut_line)



def receipt_face(rng, language, held):
    """(family, face, description) of a receipt line: a monospaced printer's face or a training
    (held-back) face, the family drawn first."""
    if rng.random() < RECEIPT_MONO_SHARE:
        families = RECEIPT_MONO_HELD_BACK if held else RECEIPT_MONO
    else:
        families = (HELD_BACK_LGC + HELD_BACK_LATIN) if held else (TRAIN_FAMILIES_LGC + TRAIN_FAMILIES_LATIN)
    face_list = faces([families[rng.randrange(len(families))]])
    for _ in range(4):  # receipts are seldom printed in italics
        drawn = face_list[rng.randrange(len(face_list))]
        if not re.search("Italic|Oblique", drawn[1]) or rng.random() < RECEIPT_ITALIC:
            break
    return drawn


def receipt_print(rng, shown, description, look, pitch, points, dpi):
    """(grey, box) of a receipt line as it left the printer: through the dot grid of a dot-matrix
    head (the line first set as a bitmap some 11 to 16 rows high), as a thermal head's raster
    (binary, on most lines drawn at twice its pixels), or set as print is."""
    if look == "dotmatrix":
        rendered = render(shown, description, points, dpi, 0.0, 1.0)
        if rendered is None:
            return None
        g, (x, y, w, h) = rendered
        ink, paper = rng.uniform(0.0, 0.35), rng.uniform(0.85, 1.0)
        return receipt.dot_grid(rng, g < 0.6, pitch, ink, paper), (x * pitch, y * pitch, w * pitch, h * pitch)
    ink, paper = rng.uniform(0.0, 0.2), rng.uniform(0.85, 1.0)
    rendered = render(shown, description, points, dpi, ink, paper)
    if rendered is None or look != "thermal":
        return rendered
    g, (x, y, w, h) = rendered
    if rng.random() < 0.7:
        g = numpy.where(g < (ink + paper) / 2, ink, paper).astype(numpy.float32)
    if pitch > 1:
        g = numpy.kron(g, numpy.ones((pitch, pitch), numpy.float32))
    return g, (x * pitch, y * pitch, w * pitch, h * pitch)


def receipt_line_draws(rng, held, looks, loose_share, look, loose_cut):
    """(language, its sentences, text shown, label, look, loose_cut) of a receipt line, the look
    drawn from looks and the loose cut at loose_share unless given; None when ten draws gave no
    usable label."""
    language = rng.choices([k for k, _ in receipt.RECEIPT_LANGUAGES], [w for _, w in receipt.RECEIPT_LANGUAGES])[0]
    pool = corpus(language, CACHE)["test" if held else "train"]
    for _ in range(10):
        shown, label = receipt.receipt_text(rng, language, pool, held)
        if _usable(label):
            break
    else:
        return None
    if look is None:
        look = rng.choices([k for k, _ in looks], [w for _, w in looks])[0]
    if loose_cut is None:
        loose_cut = rng.random() < loose_share
    return language, pool, shown, label, look, loose_cut


def make_receipt_line(split, shard, rng, held, look=None, loose_cut=None):
    """One receipt line (see FIRST_RECEIPT_SHARD): its text, face and look drawn from rng; look and
    loose_cut fixed for the judging split."""
    drawn = receipt_line_draws(rng, held, RECEIPT_LOOKS, RECEIPT_LOOSE, look, loose_cut)
    if drawn is None:
        return None
    language, pool, shown, label, look, loose_cut = drawn
    family, face, description = receipt_face(rng, language, held)
    points = rng.uniform(7, 12)
    if look == "dotmatrix":
        pitch = rng.randint(3, 6)
        dpi = rng.uniform(11, 16) * 72.0 / (1.17 * points)
    elif look == "thermal":
        pitch = 2 if rng.random() < 0.7 else 1
        dpi = rng.choice([180, 203, 203, 300]) / pitch
    else:
        pitch, dpi = 1, rng.choice([200, 300, 300, 400])

    def printed(text):
        return receipt_print(rng, text, description, look, pitch, points, dpi)
    rendered = printed(shown)
    if rendered is None:
        return None
    grey, box = rendered
    grey = crop(rng, grey, box, True) if loose_cut or rng.random() < 0.5 else tight_crop(rng, grey, box, True)
    clean = grey
    if loose_cut:
        grey = receipt.loose(rng, grey, lambda: printed(receipt.receipt_text(rng, language, pool, held)[0]))
    if look == "thermal":
        grey = receipt.thermal_fade(rng, grey)
    elif look == "faded" or (look == "dotmatrix" and rng.random() < 0.4):
        grey = receipt.faded(rng, grey)
    elif look == "degraded":
        grey = degrade(rng, grey, "degraded", dpi / 72.0)
    low, high = RECEIPT_LOW_ROWS if look == "lowres" else RECEIPT_ROWS
    rows = rng.uniform(low, high)
    grey = receipt.scan(rng, grey, min(1.0, rows / max(box[3], 1)))
    if ink_share(grey) < LOST_INK * ink_share(clean):
        return None
    if split == "receipts":
        look = "receipts-" + ("loose" if loose_cut and look in ("clean", "degraded") else look)
    elif loose_cut:
        look += "-loose"
    return dict(text=label, language=language, look=look, family=family, face=face, points=round(points, 1),
                dpi=int(dpi), renderer="pango", picture=to_image(grey), kind="receipt")


def receipt_scan_face(rng, language, held):
    """(family, face, description) of a line of the scanned maker: a printer's monospaced face or
    a proportional one (held-back families for judging), bold now and then, italics seldom."""
    if rng.random() < RECEIPT_SCAN_MONO_SHARE:
        families = RECEIPT_MONO_HELD_BACK if held else RECEIPT_MONO
    else:
        families = RECEIPT_PROPORTIONAL_HELD_BACK if held else RECEIPT_PROPORTIONAL
    face_list = faces([families[rng.randrange(len(families))]])
    upright = [f for f in face_list if not re.search("Italic|Oblique", f[1])] or face_list
    bold = [f for f in upright if re.search("Bold|Black|Heavy", f[1])]
    plain = [f for f in upright if f not in bold] or upright
    if bold and rng.random() < RECEIPT_SCAN_BOLD:
        return bold[rng.randrange(len(bold))]
    if rng.random() < RECEIPT_ITALIC / 3:
        return face_list[rng.randrange(len(face_list))]
    return plain[rng.randrange(len(plain))]


def receipt_paper_print(rng, text, description, look, points, width_scale, paper_dpi, faded=False, thin=None):
    """(cover, box) of one receipt line as it lies on the paper at paper_dpi: cover 0 .. 1
    of full ink, box its logical box (x, y, w, h). Thermal: the line set as the head's raster
    (203, 180 or 300 dpi), every dot grown and its heat spread (faded: too little heat, each dot
    shrunk apart from the next); dot-matrix: a bitmap 11 to 16 rows high struck as round dots;
    print: set at the paper's resolution. width_scale: a printer's narrow or double-width
    characters. thin: the share of the thin and diagonal strokes' dots lost (None: none, no draw
    made for it)."""
    if look in ("thermal", "dotmatrix"):
        if look == "thermal":
            head = rng.choice([203, 203, 203, 180, 300])
        else:
            head = rng.uniform(11, 16) * 72.0 / (1.17 * points)
        rendered = render(text, description, points, head, 0.0, 1.0)
        if rendered is None:
            return None
        g, (x, y, w, h) = rendered
        # A dot-matrix font's strokes are about a dot wide whatever the face: thin faces are cut
        # bolder, bold ones thinner.
        if look == "thermal":
            level = rng.uniform(0.4, 0.65)
        else:
            level = rng.uniform(0.35, 0.55) if re.search("Bold|Black|Heavy", description) else rng.uniform(0.55, 0.75)
        bitmap = g < level
        if thin:
            bitmap = receipt.thin_strokes(rng, bitmap, thin)
        if width_scale != 1.0:
            bitmap = numpy.asarray(Image.fromarray(bitmap.astype(numpy.uint8) * 255, "L").resize(
                (max(1, int(round(bitmap.shape[1] * width_scale))), bitmap.shape[0]), Image.NEAREST)) > 127
            x, w = int(round(x * width_scale)), int(round(w * width_scale))
        factor = paper_dpi / head
        if look == "thermal" and faded:
            cover = receipt.head_raster(bitmap, factor, rng.uniform(0.05, 0.3) * factor, rng.uniform(0.65, 0.85))
        elif look == "thermal":
            cover = receipt.head_raster(bitmap, factor, rng.uniform(0.1, 0.5) * factor, rng.uniform(0.3, 0.65))
        else:
            pitch = max(3, int(round(factor)))
            factor = pitch
            dots = receipt.dot_grid(rng, bitmap, pitch, 0.0, 1.0)
            cover = 1.0 - receipt.blur_float(dots, rng.uniform(0.3, 1.0), 0.0, 1.0)
        return cover, (int(x * factor), int(y * factor), int(w * factor), int(h * factor))
    rendered = render(text, description, points, paper_dpi, 0.0, 1.0)
    if rendered is None:
        return None
    g, (x, y, w, h) = rendered
    cover = 1.0 - g
    if thin:
        # Plain print at the paper's resolution: its thin strokes' ink paled rather than dropped.
        lost = receipt.thin_mask(cover > 0.5, rng.uniform(2.5, 3.5))
        cover = numpy.where(lost, cover * (1.0 - thin * rng.uniform(0.6, 0.9)), cover).astype(numpy.float32)
    if width_scale != 1.0:
        cover = numpy.asarray(Image.fromarray(cover, "F").resize(
            (max(1, int(round(cover.shape[1] * width_scale))), cover.shape[0]), Image.BICUBIC), numpy.float32)
        x, w = int(round(x * width_scale)), int(round(w * width_scale))
    return numpy.clip(cover, 0, 1).astype(numpy.float32), (x, y, w, h)


def receipt_rule_text(rng, length):
    """A receipt's rule as its printer sets it: a run of -, = or * (the label never holds it)."""
    return rng.choice("-=-*_") * max(8, length)


def receipt_strip(rng, own, above, below, rule_above=False):
    """The line on its paper with its neighbours (each (cover, box) or None) above and below, the
    gap between logical boxes drawn from the line's height (a rule above running into the line's
    top when rule_above); (cover, the line's box) on the strip."""
    cover, (x, y, w, h) = own
    gaps = [int(h * rng.uniform(-0.05, 0.35)) for _ in range(2)]
    if rule_above:
        gaps[0] = int(h * rng.uniform(-0.35, 0.0))
    placed = []  # (cover, row of its logical box's top, column of its left) on the strip
    top = 0
    if above is not None:
        placed.append((above, 0))
        top = above[1][3] + gaps[0]
    placed.append((own, top))
    if below is not None:
        placed.append((below, top + h + gaps[1]))
    indent = [rng.randint(0, max(1, h)) for _ in placed]
    pad = max(c.shape[0] for (c, _), _ in placed)
    rows = pad * 2 + max(t + b[3] for (_, b), t in placed)
    cols = pad * 2 + max(b[2] + i for ((_, b), _), i in zip(placed, indent))
    strip = numpy.zeros((rows, cols), numpy.float32)
    for ((c, (bx, by, bw, bh)), t), i in zip(placed, indent):
        r0, c0 = pad + t - by, pad + i - bx
        r1, c1 = min(rows, r0 + c.shape[0]), min(cols, c0 + c.shape[1])
        sr0, sc0 = max(0, -r0), max(0, -c0)
        strip[max(0, r0):r1, max(0, c0):c1] = numpy.maximum(strip[max(0, r0):r1, max(0, c0):c1],
                                                            c[sr0:sr0 + r1 - max(0, r0), sc0:sc0 + c1 - max(0, c0)])
    own_index = 1 if above is not None else 0
    return strip, (pad + indent[own_index], pad + top, w, h)


def make_receipt_scan_line(split, shard, rng, held, look=None, loose_cut=None, dpi_band=None, second=False,
                           third=None, thin=None, text=None, family=None):
    """One line of the scanned maker (see FIRST_RECEIPT_SCAN_SHARD): its text, face and look
    drawn from rng; look, loose_cut and the scanner's dpi band fixed for the judging split; second:
    the looks of FIRST_RECEIPT_SCAN_SHARD_2 too; third: those of FIRST_RECEIPT_SCAN_SHARD_3 (a dict
    of the third mix's draws a judging split fixes: "faded", "turned"; {} draws them all); thin: the
    looks of FIRST_RECEIPT_THIN_SHARD (a dict a judging split fixes: "thin", "masked", "low"; {}
    draws them all; "dot_loss": the range of the dot-matrix lines' loss, RECEIPT_THIN_LOSS when
    absent), the third mix's drawn with them. text, family: the line's text and face family in place
    of the drawn ones (its upright plain face; every draw made as without them)."""
    if thin is not None and third is None:
        third = {}
    drawn = receipt_line_draws(rng, held, RECEIPT_SCAN_LOOKS, RECEIPT_SCAN_3_LOOSE if third is not None
                               else RECEIPT_SCAN_LOOSE, look, loose_cut)
    if drawn is None:
        return None
    language, pool, shown, label, look, loose_cut = drawn
    if text is not None:
        shown = label = text
    loss = None
    if thin is not None:
        if thin.get("masked", rng.random() < RECEIPT_MASKED):
            shown = receipt.masked_number(rng)
            label = re.sub(r"\s+", " ", shown)
        if thin.get("thin", rng.random() < RECEIPT_THIN):
            loss = rng.uniform(*(thin.get("dot_loss", RECEIPT_THIN_LOSS) if look == "dotmatrix" else RECEIPT_THIN_LOSS))
        if dpi_band is None and look != "dotmatrix" and thin.get("low", rng.random() < RECEIPT_THIN_LOW):
            dpi_band = RECEIPT_SCAN_LOW_DPI
    second = second or third is not None
    if dpi_band is None:
        # A dot-matrix print scanned below 110 dpi keeps no letter of its dots.
        bands = RECEIPT_SCAN_DPI[1:] if look == "dotmatrix" else RECEIPT_SCAN_DPI
        if third is not None and look != "dotmatrix" and rng.random() < RECEIPT_SCAN_3_LOW:
            dpi_band = RECEIPT_SCAN_LOW_DPI
        else:
            dpi_band = rng.choices([b for b, _ in bands], [w for _, w in bands])[0]
    faded = third is not None and look == "thermal" and third.get("faded", rng.random() < RECEIPT_SCAN_3_FADED)
    family_drawn, face, description = receipt_scan_face(rng, language, held)
    if family is not None:
        upright = [f for f in faces([family]) if not re.search("Italic|Oblique|Bold|Black|Heavy", f[1])]
        family_drawn, face, description = (upright or faces([family]))[0]
    family = family_drawn
    points = rng.uniform(7, 12)
    r = rng.random()
    width_scale = rng.uniform(0.7, 0.95) if r < 0.25 else rng.uniform(1.6, 2.0) if r < 0.31 else 1.0
    if second and rng.random() < RECEIPT_SCAN_TALL:
        width_scale = rng.uniform(0.45, 0.7)

    paper_dpi = rng.choice(receipt.PAPER_DPI)

    def printed(text, size=points, face=description):
        return receipt_paper_print(rng, text, face, look, size, width_scale, paper_dpi, faded, loss)
    own = printed(shown)
    if own is None:
        return None
    neighbours, rules = [], []
    for _ in range(2):
        rules.append(False)
        if rng.random() < 0.15:  # the first or last line of a receipt: paper alone on that side
            neighbours.append(None)
        elif rng.random() < RECEIPT_SCAN_RULE:
            neighbours.append(printed(receipt_rule_text(rng, rng.randint(len(shown), len(shown) + 20))))
            rules[-1] = neighbours[-1] is not None
        elif third is not None and rng.random() < RECEIPT_SCAN_3_OTHER_SIZE:
            other = receipt_scan_face(rng, language, held)[2] if rng.random() < 0.5 else description
            neighbours.append(printed(receipt.receipt_text(rng, language, pool, held)[0],
                                      points * rng.uniform(*RECEIPT_SCAN_3_SIZE_RATIO), other))
        else:
            neighbours.append(printed(receipt.receipt_text(rng, language, pool, held)[0]))
    rule_above = second and rules[0] and rng.random() < 0.5
    cover, box = receipt_strip(rng, own, neighbours[0], neighbours[1], rule_above)
    x, y, w, h = box
    clean_share = float((cover[y:y + h, x:x + w] > 0.5).mean())
    paper = receipt.paper_texture(rng, *cover.shape)
    if look == "thermal":
        cover = cover * receipt.thermal_density(rng, cover.shape[0], cover.shape[1], paper_dpi / 203.0)
        if faded:
            cover = cover * rng.uniform(*RECEIPT_SCAN_3_FADED_DENSITY)
        ink = rng.uniform(0.0, 0.35)
    elif look == "dotmatrix":
        ink = rng.uniform(0.1, 0.55)
    else:
        ink = rng.uniform(0.0, 0.25)
    grey = paper * (1.0 - cover) + ink * cover
    if rng.random() < RECEIPT_SCAN_STAMP:
        grey = receipt.stamp(rng, grey)
    dpi = rng.uniform(*dpi_band)
    scale = dpi / paper_dpi
    if third is not None and rng.random() < RECEIPT_SCAN_3_BENT:
        grey, box = receipt.bent(grey, box, h * rng.uniform(0.05, RECEIPT_SCAN_3_BEND), rng)
    turn = RECEIPT_SCAN_3_TURN if third is not None else RECEIPT_SCAN_TURN
    if third is not None and "turned" in third:
        if third["turned"]:
            grey, box = receipt.turned(grey, box, rng.choice([-1, 1]) * rng.uniform(turn / 3.0, turn))
    elif second and rng.random() < RECEIPT_SCAN_TURNED:
        grey, box = receipt.turned(grey, box, rng.uniform(-turn, turn))
    x, y, w, h = box
    scanned = receipt.scanner(rng, grey, scale)
    reach, side_reach = receipt.LOOSE_REACH, 0.0
    if third is not None and loose_cut:
        side_reach = RECEIPT_SCAN_3_SIDE_REACH
        if rng.random() < RECEIPT_SCAN_3_DEEP:
            reach = RECEIPT_SCAN_3_DEEP_REACH
    line = receipt.box_cut(rng, scanned, (int(x * scale), int(y * scale), max(1, int(w * scale)),
                                          max(1, int(h * scale))), 1.0 if loose_cut else 0.0, reach, side_reach)
    if line.shape[0] < 4 or line.shape[1] < 4:
        return None
    if ink_share(line) < LOST_INK * clean_share:
        return None
    if loss:
        look += "-thin"
    if loose_cut:
        look += "-loose"
    return dict(text=label, language=language, look=look, family=family, face=face, points=round(points, 1),
                dpi=int(dpi), renderer="pango", picture=to_image(line), kind="receipt")


def book_scan_face(rng, language, shard):
    """(kind, (family, face, description)) of a bookscan line (see BOOK_SCAN_FACES)."""
    kind = rng.choices([k for k, _ in BOOK_SCAN_FACES], [w for _, w in BOOK_SCAN_FACES])[0]
    if kind == "fraktur" and language != "deu":
        kind = "plain"
    if kind == "fraktur":
        face_list = faces(FRAKTUR_FAMILIES)
    elif kind == "condensed":
        face_list = [f for f in faces(CONDENSED_FACES_OF) if "Condensed" in f[1]] + faces(
            ["Liberation Sans Narrow", "Nimbus Sans Narrow"] if language in ("ell", "rus") else CONDENSED_FAMILIES)
    else:
        face_list = train_faces(language, shard)
        if kind == "italic":
            face_list = [f for f in face_list if re.search("Italic|Oblique", f[1])] or face_list
    return kind, face_list[rng.randrange(len(face_list))]


def toner(rng, cover, px_per_point):
    """The print's faults on the paper (cover 0 .. 1 of full ink at the print's resolution): ink or
    toner spread or thinned, strokes broken where the toner is thin, stray specks of it."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    image = Image.fromarray(numpy.clip(cover * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L")
    size = 3 if px_per_point < 7 else 5
    r = rng.random()
    if r < 0.3:
        image = image.filter(ImageFilter.MaxFilter(size))  # ink spread, a copy of a copy
    elif r < 0.5:
        image = image.filter(ImageFilter.MinFilter(3))  # thin toner, a light setting
    c = numpy.asarray(image, numpy.float32) / 255.0
    if rng.random() < 0.35:  # toner cut hard at its edges, as a laser printer or copier fuses it
        c = (c > rng.uniform(0.35, 0.65)).astype(numpy.float32)
    if rng.random() < 0.3:  # broken strokes: the toner thin in patches
        holes = receipt.blur_float(nprng.random(c.shape).astype(numpy.float32), rng.uniform(0.8, 2.0), 0.0, 1.0)
        c = c * (holes > rng.uniform(0.2, 0.4))
    if rng.random() < 0.3:
        specks = nprng.random(c.shape) < rng.uniform(2e-5, 2e-4)
        grown = Image.fromarray(specks.astype(numpy.uint8) * 255, "L").filter(ImageFilter.MaxFilter(3))
        c = numpy.maximum(c, numpy.asarray(grown, numpy.float32) / 255.0)
    return numpy.clip(c, 0, 1).astype(numpy.float32)


def spaced_heading(rng, text):
    """One to three words of text, a heading set letter-spaced alone on its line."""
    words = text.split()
    k = min(len(words), rng.randint(1, 3))
    start = rng.randrange(len(words) - k + 1)
    return " ".join(words[start:start + k]).strip(",.;:")


def capitals_in(text, spans):
    """text with the characters of spans in capitals (a tracked heading's or emphasis's capitals)."""
    out = list(text)
    for start, end in spans:
        out[start:end] = text[start:end].upper()
    joined = "".join(out)
    return joined if len(joined) == len(text) else text


def make_book_scan_line(split, shard, rng, mix=1):
    """One bookscan line (see FIRST_BOOK_SCAN_SHARD) in the training faces and texts; mix 2 and 3:
    the text kinds of FIRST_BOOK_SCAN_SHARD_2 and FIRST_BOOK_SCAN_SHARD_3 too."""
    third = mix == 3
    if third:  # the kind first, so that the old-style figures keep their Latin lines
        text_kind = rng.choices([k for k, _ in BOOK_SCAN_TEXTS_3], [w for _, w in BOOK_SCAN_TEXTS_3])[0]
    language = (LATIN_LANGUAGES[rng.randrange(len(LATIN_LANGUAGES))]
                if (third and text_kind == "onum") or rng.random() < BOOK_SCAN_LATIN else rng.choice(["ell", "rus"]))
    pool = corpus(language, CACHE)["train"]
    kind, (family, face, description) = book_scan_face(rng, language, shard if split == "train" else
                                                       FIRST_BOOK_SCAN_SHARD)
    if not third:
        text_kind = rng.choices([k for k, _ in BOOK_SCAN_TEXTS_2], [w for _, w in BOOK_SCAN_TEXTS_2])[0] \
            if mix == 2 else "plain"
    if text_kind == "onum" and language in ("ell", "rus"):
        text_kind = "plain"
    spaced_look = None
    if third and text_kind == "spaced":
        r = rng.random()
        spaced_look = ("fax" if r < BOOK_SCAN_SPACED_FAX else
                       "alone" if r < BOOK_SCAN_SPACED_FAX + BOOK_SCAN_SPACED_ALONE else "running")
        capitals = rng.random() < BOOK_SCAN_SPACED_CAPITALS
    features = None
    if text_kind == "onum":
        kind = "plain"
        onum = faces(ONUM_FAMILIES)
        family, face, description = onum[rng.randrange(len(onum))]
        features = "onum=1,pnum=1" if rng.random() < 0.5 else "onum=1"

    def text_of():
        if text_kind == "quotes":
            return quotes_text(rng, language, pool)
        if text_kind == "onum":
            words = make_text(rng, language, pool, punctuated=True).split(" ")
            words.insert(rng.randrange(len(words) + 1), old_print_number(rng, language))
            return " ".join(words)
        if rng.random() < 0.5:
            return make_text(rng, language, pool, punctuated=True)
        return " ".join(run_on(rng, pool, rng.randint(30, 85)))
    path = face_file(family, face) if kind == "fraktur" else None
    for _ in range(20):
        text = text_of()
        if spaced_look == "alone":
            text = spaced_heading(rng, text)
        if _usable(text) and (path is None or covers(path, text)):
            break
    else:
        return None
    spaced_spans = None
    if spaced_look is not None:
        spaced_spans = [(0, len(text))] if spaced_look == "alone" else habits.letter_spaced_words(rng, text)
        if capitals and kind != "fraktur":
            text = capitals_in(text, spaced_spans)
    shown = fraktur_s(text) if kind == "fraktur" else text
    if path is not None and not covers(path, shown):
        shown = text
    r = rng.random()
    points = rng.uniform(6.5, 8.5) if r < 0.15 else rng.uniform(12.5, 18) if r < 0.25 else rng.uniform(8.5, 12.5)
    dpi_print = BOOK_PRINT_DPI
    if kind == "fraktur" and rng.random() < 0.5:
        features = "dlig=1,hlig=1"
    spans = None
    if spaced_spans is not None:
        # fraktur_s keeps the text's length, so the spans hold for what is shown
        spans = tracking(shown, spaced_spans, points * dpi_print / 72.0, BOOK_SCAN_TRACKING_3, rng)
    elif text_kind == "spaced":
        spans = tracking(shown, habits.letter_spaced_words(rng, shown), points * dpi_print / 72.0,
                         BOOK_SCAN_TRACKING, rng)

    def printed(t, own_spans=None):
        rendered = render(t, description, points, dpi_print, 0.0, 1.0, features, spans=own_spans)
        if rendered is None:
            return None
        g, box = rendered
        return numpy.clip(1.0 - g, 0, 1).astype(numpy.float32), box
    own = printed(shown, spans)
    if own is None or own[1][2] < 4 or own[1][3] < 4:
        return None
    neighbours = []
    for _ in range(2):
        if rng.random() < 0.15:  # a paragraph's first or last line, a heading's space
            neighbours.append(None)
        else:
            other = text_of()
            neighbours.append(printed(fraktur_s(other) if kind == "fraktur" else other))
    cover, box = receipt_strip(rng, own, neighbours[0], neighbours[1])
    x, y, w, h = box
    cover = toner(rng, cover, dpi_print / 72.0)
    clean_share = float((cover[y:y + h, x:x + w] > 0.5).mean())
    paper = receipt.paper_texture(rng, *cover.shape)
    ink = rng.uniform(0.0, 0.2) if rng.random() < 0.8 else rng.uniform(0.2, 0.45)
    grey = paper * (1.0 - cover) + ink * cover
    if rng.random() < BOOK_SCAN_SHOW_THROUGH:  # the other side's print, mirrored and faint
        back = printed(text_of())
        if back is not None:
            b = back[0][:, ::-1]
            rows, cols = min(b.shape[0], grey.shape[0]), min(b.shape[1], grey.shape[1])
            r0 = rng.randint(0, grey.shape[0] - rows)
            grey[r0:r0 + rows, :cols] -= rng.uniform(0.04, 0.15) * b[:rows, :cols] * grey[r0:r0 + rows, :cols]
    box = (x, y, w, h)
    if rng.random() < BOOK_SCAN_TURNED:
        grey, box = receipt.turned(grey, box, rng.uniform(-BOOK_SCAN_TURN, BOOK_SCAN_TURN))
    band = rng.choices([b for b, _ in BOOK_SCAN_DPI], [wt for _, wt in BOOK_SCAN_DPI])[0]
    dpi = rng.uniform(*band) if spaced_look != "fax" else FAX_DPI
    scale = dpi / dpi_print
    scanned = receipt.scanner(rng, grey, scale)
    look = "bookscan"
    if rng.random() < BOOK_SCAN_BITONAL:  # a bitonal scan, cut between the ink and the paper
        lo, hi = float(numpy.percentile(scanned, 1)), receipt.paper_level(scanned)
        scanned = (scanned > lo + (hi - lo) * rng.uniform(0.4, 0.65)).astype(numpy.float32)
        look = "bookscan-bitonal"
    x, y, w, h = box
    loose = rng.random() < BOOK_SCAN_LOOSE
    line = receipt.box_cut(rng, scanned, (int(x * scale), int(y * scale), max(1, int(w * scale)),
                                          max(1, int(h * scale))), 1.0 if loose else 0.0)
    if line.shape[0] < 6 or line.shape[1] < 6 or ink_share(line) < LOST_INK * clean_share:
        return None
    if spaced_look == "fax":  # the fax machine's own level, between this scan's ink and paper
        lo, hi = float(numpy.percentile(line, 1)), receipt.paper_level(line)
        level = rng.uniform(0.4, 0.65)  # of the way from the ink to the paper
        line = fax_rows(rng, numpy.clip((line - lo) / max(hi - lo, 1e-3), 0, 1) * (FAX_LEVEL / level))
        look = "bookscan-fax"
    if text_kind != "plain":
        look += "-" + text_kind
    if spaced_look is not None and spaced_look != "fax":
        look += "-" + spaced_look
    return dict(text=text, language=language, look=look + ("-loose" if loose else ""), family=family, face=face,
                points=round(points, 1), dpi=int(dpi), renderer="pango-print", picture=to_image(line),
                kind="bookscan")


def fax_rows(rng, grey):
    """A fax's picture of the line: two rows of the scan averaged into one and cut to black and
    white; brought back to square pixels (each row doubled) on FAX_RESTORED of the lines."""
    h = grey.shape[0] // 2 * 2
    if h < 4:
        return grey
    rows = grey[:h].reshape(h // 2, 2, grey.shape[1]).mean(axis=1)
    rows = numpy.where(rows < FAX_LEVEL, 0.0, 1.0).astype(numpy.float32)
    if rng.random() < FAX_RESTORED:
        rows = numpy.repeat(rows, 2, axis=0)
    return rows


def tracking(text, spans, em_px, share_range, rng):
    """Pango letter-spacing attributes of the character spans, share_range em (one share a line)."""
    share = rng.uniform(*share_range)
    units = int(share * em_px * Pango.SCALE)
    byte_spans = [habits.byte_span(text, span) for span in spans]

    def attributes():
        out = []
        for start, end in byte_spans:
            attr = Pango.attr_letter_spacing_new(units)
            attr.start_index, attr.end_index = start, end
            out.append(attr)
        return out
    return attributes


def habit_text(rng, kind, language, pool):
    """(text drawn, label, language) of a habit line (HABIT_MIX's kind)."""
    text = make_text(rng, language, pool)
    if kind == "script-code":
        codes = [habits.script_code(rng, language, text.split()) for _ in range(rng.randint(1, 2))]
        text = habits.insert_tokens(rng, text, codes)
    elif kind == "urls":
        words = ascii_words_of(text)
        tokens = [special_token_of(rng, language, words, rng.choice([5, 6, 7])) for _ in range(rng.randint(1, 2))]
        text = habits.insert_tokens(rng, " ".join(text.split()[:rng.randint(2, 8)]), tokens)
    elif kind == "l1-codes":
        text = habits.insert_tokens(rng, text, [habits.l1_code(rng) for _ in range(rng.randint(1, 3))])
    elif kind == "leaders":
        name, figure = habits.leader_entry(rng, text.split())
        return "%s %s %s" % (name, habits.leader_dots(rng.randint(4, 40)), figure), "%s %s" % (name, figure), language
    return text, text, language


def ascii_words_of(text):
    return [w for w in re.findall(r"[A-Za-z]{3,}", text)] or ["debian", "page"]


def special_token_of(rng, language, words, kind):
    """special_token's token of the kind asked (a URL, a site or an address)."""
    for _ in range(50):
        state = rng.getstate()
        if rng.randrange(12) == kind:
            rng.setstate(state)
            return special_token(rng, language, words)
    return "www.%s.%s" % (ascii_word(rng, words), rng.choice(TLDS))


def make_habit_line(split, shard, rng, tmp):
    """One line of HABIT_MIX, HABIT_MIX_2 or HABIT_MIX_3 (see FIRST_HABIT_SHARD), in the training faces and texts."""
    third = (split == "train" and shard >= FIRST_HABIT_SHARD_3) or (split == "val" and shard == HABIT_VAL_SHARD_3)
    second = (split == "train" and shard >= FIRST_HABIT_SHARD_2) or (split == "val" and shard == HABIT_VAL_SHARD_2)
    mix = HABIT_MIX_3 if third else HABIT_MIX_2 if second else HABIT_MIX
    kind = rng.choices([k for k, _ in mix], [w for _, w in mix])[0]
    if kind == "script-code":
        language = rng.choice(["ell", "rus"])
    elif kind == "fax":
        language = LANGUAGES[rng.randrange(len(LANGUAGES))] if rng.random() < 0.6 else rng.choice(["ell", "rus"])
    else:
        language = LANGUAGES[rng.randrange(len(LANGUAGES))]
    pool = corpus(language, CACHE)["train"]
    text, label, language = habit_text(rng, kind, language, pool)
    if not _usable(label):
        return None
    if kind == "condensed":
        condensed = [f for f in faces(CONDENSED_FACES_OF) if "Condensed" in f[1]]
        if language not in ("ell", "rus"):
            condensed += faces(CONDENSED_FAMILIES)
        else:
            condensed += faces(["Liberation Sans Narrow", "Nimbus Sans Narrow"])
        face_list = condensed
    elif kind == "urls" and rng.random() < 0.3:
        face_list = faces(RECEIPT_MONO[:4])
    else:
        face_list = train_faces(language, shard if split == "train" else FIRST_HABIT_SHARD)
    drawn_face = face_list[rng.randrange(len(face_list))]
    look = "clean" if kind == "fax" else rng.choices([k for k, _ in HABIT_LOOKS], [w for _, w in HABIT_LOOKS])[0]
    points, dpi = line_size(rng, look, "clean-text", True)
    if kind == "fax":
        dpi = FAX_DPI
    em_px = points * dpi / 72.0
    spans = None
    if kind == "spaced" or (kind == "fax" and rng.random() < 0.5):
        spans = tracking(text, habits.letter_spaced_words(rng, text), em_px, HABIT_TRACKING, rng)
    elif kind == "urls":
        spans = tracking(text, [(0, len(text))], em_px, URL_TRACKING, rng)
    elif kind == "condensed" and rng.random() < 0.6:
        spans = tracking(text, [(0, len(text))], em_px, CONDENSED_TRACKING, rng)
    cut_line = tight_crop if rng.random() < 0.5 else crop
    line = draw_line(rng, split, shard, text, language, look, "clean-text", drawn_face, points, dpi, pool,
                     True, True, tmp, cut_line, spans)
    if line is None:
        return None
    if kind == "fax":
        line["picture"] = to_image(fax_rows(rng, from_image(line["picture"])))
    line.update(text=label, look="habit-%s-%s" % (kind, look), kind="habit")
    return line


def make_line(split, shard, number, tmp=None):
    """(text, language, look, face, points, dpi, picture) of one line."""
    seed = int.from_bytes(hashlib.sha1(("%s/%d/%d" % (split, shard, number)).encode()).digest()[:8], "little")
    rng = random.Random(seed)
    held = split in ("test", "cam720", "numbers")
    tuning = split in TUNING_SPLITS
    split = TUNING_SPLITS.get(split, split)  # drawn as its judging set, in the training faces and texts
    if split == "oldbook":
        language = LANGUAGES[number % len(LANGUAGES)]
        return make_old_book_line(split, number, rng, language, corpus(language, CACHE)["train" if tuning else "test"],
                                  held_back=not tuning)
    whole_ink = split == "train" and shard >= FIRST_WHOLE_INK_SHARD
    kind = None
    if split == "receipts":
        look = RECEIPT_TEST_LOOKS[number % len(RECEIPT_TEST_LOOKS)]
        if look == "loose":
            return make_receipt_line(split, shard, rng, True, rng.choice(["clean", "degraded"]), True)
        return make_receipt_line(split, shard, rng, True, look, False)
    if split == "receipts4":
        look = RECEIPT_THIN_TEST_LOOKS[number % len(RECEIPT_THIN_TEST_LOOKS)]
        fixed = dict(thin=look != "masked", masked=look == "masked", low=look in ("thin-lowres", "masked"))
        printer = {"thin-thermal": "thermal", "thin-dotmatrix": "dotmatrix"}.get(look, rng.choice(["thermal", "print"]))
        line = make_receipt_scan_line(split, shard, rng, True, printer, False,
                                      RECEIPT_SCAN_LOW_DPI if fixed["low"] else None, thin=fixed)
        if line is not None:
            line["look"] = "receipts4-" + look
        return line
    if split == "receipts3":
        look = RECEIPT_SCAN_3_TEST_LOOKS[number % len(RECEIPT_SCAN_3_TEST_LOOKS)]
        fixed = dict(faded=look == "faded", turned=look == "turned")
        if look == "loose":
            line = make_receipt_scan_line(split, shard, rng, True, None, True, third=fixed)
        elif look == "faded":
            line = make_receipt_scan_line(split, shard, rng, True, "thermal", False, third=fixed)
        elif look == "lowres":
            line = make_receipt_scan_line(split, shard, rng, True, rng.choice(["thermal", "print"]), False,
                                          RECEIPT_SCAN_LOW_DPI, third=fixed)
        else:
            line = make_receipt_scan_line(split, shard, rng, True, None, False, third=fixed)
        if line is not None:
            line["look"] = "receipts3-" + look
        return line
    if split == "receipts2":
        look = RECEIPT_SCAN_TEST_LOOKS[number % len(RECEIPT_SCAN_TEST_LOOKS)]
        if look == "loose":
            line = make_receipt_scan_line(split, shard, rng, True, None, True)
        elif look == "lowres":
            line = make_receipt_scan_line(split, shard, rng, True, rng.choice(["thermal", "print"]), False,
                                          RECEIPT_SCAN_LOW_DPI)
        else:
            line = make_receipt_scan_line(split, shard, rng, True, look, False)
        if line is not None:
            line["look"] = "receipts2-" + look
        return line
    if (split == "train" and shard >= FIRST_RECEIPT_THIN_SHARD_3) or (split == "val" and shard == RECEIPT_THIN_VAL_SHARD_3):
        return make_receipt_scan_line(split, shard, rng, False, thin=dict(dot_loss=(0.0, 0.0)))
    if (split == "train" and shard >= FIRST_RECEIPT_THIN_SHARD_2) or (split == "val" and shard == RECEIPT_THIN_VAL_SHARD_2):
        return make_receipt_scan_line(split, shard, rng, False, thin=dict(dot_loss=RECEIPT_THIN_DOT_LOSS))
    if (split == "train" and shard >= FIRST_RECEIPT_THIN_SHARD) or (split == "val" and shard == RECEIPT_THIN_VAL_SHARD):
        return make_receipt_scan_line(split, shard, rng, False, thin={})
    if split == "val" and shard in (BOOK_SCAN_VAL_SHARD, BOOK_SCAN_VAL_SHARD_2, BOOK_SCAN_VAL_SHARD_3):
        mix = {BOOK_SCAN_VAL_SHARD_2: 2, BOOK_SCAN_VAL_SHARD_3: 3}.get(shard, 1)
        return make_book_scan_line(split, shard, rng, mix)
    if split == "train" and shard >= FIRST_BOOK_SCAN_SHARD:
        mix = 3 if shard >= FIRST_BOOK_SCAN_SHARD_3 else 2 if shard >= FIRST_BOOK_SCAN_SHARD_2 else 1
        if rng.random() >= (BOOK_SCAN_REHEARSAL_3 if mix == 3 else BOOK_SCAN_REHEARSAL):
            return make_book_scan_line(split, shard, rng, mix)
        shard = rng.choices([k for k, _ in BOOK_SCAN_REHEARSAL_MIX], [w for _, w in BOOK_SCAN_REHEARSAL_MIX])[0]
        whole_ink = True
    if (split == "train" and shard >= FIRST_RECEIPT_SCAN_SHARD_3) or (
            split == "val" and shard == RECEIPT_SCAN_VAL_SHARD_3):
        return make_receipt_scan_line(split, shard, rng, False, third={})
    if (split == "train" and shard >= FIRST_RECEIPT_SCAN_SHARD_2) or (
            split == "val" and shard == RECEIPT_SCAN_VAL_SHARD_2):
        return make_receipt_scan_line(split, shard, rng, False, second=True)
    if (split == "train" and shard >= FIRST_RECEIPT_SCAN_SHARD) or (split == "val" and shard == RECEIPT_SCAN_VAL_SHARD):
        return make_receipt_scan_line(split, shard, rng, False)
    if split == "train" and shard >= FIRST_RECEIPT_ALONE_SHARD:
        return make_receipt_line(split, shard, rng, False)
    if (split == "train" and shard >= FIRST_HABIT_SHARD) or (split == "val" and shard in (HABIT_VAL_SHARD,
                                                                                            HABIT_VAL_SHARD_2,
                                                                                            HABIT_VAL_SHARD_3)):
        return make_habit_line(split, shard, rng, tmp)
    if (split == "train" and shard >= FIRST_RECEIPT_SHARD) or (split == "val" and shard == RECEIPT_VAL_SHARD):
        if split == "val" or rng.random() >= RECEIPT_REHEARSAL:
            return make_receipt_line(split, shard, rng, False)
        shard = rng.choices([k for k, _ in RECEIPT_REHEARSAL_MIX], [w for _, w in RECEIPT_REHEARSAL_MIX])[0]
    if (split == "train" and shard >= FIRST_ACCENT_SHARD) or (split == "val" and shard == ACCENT_VAL_SHARD):
        second = split == "train" and shard >= FIRST_ACCENT_SHARD_2
        if split == "train" and rng.random() < (ACCENT_REHEARSAL_2 if second else ACCENT_REHEARSAL):
            shard = rng.choices([k for k, _ in ACCENT_REHEARSAL_MIX], [w for _, w in ACCENT_REHEARSAL_MIX])[0]
        else:
            mix = ACCENT_MIX_2 if second else ACCENT_MIX
            kind = rng.choices([k for k, _ in mix], [w for _, w in mix])[0]
            return make_accent_kind(split, shard if split == "train" else FIRST_ACCENT_SHARD, rng, kind,
                                    whole_ink, tmp)
    if (split == "train" and shard >= FIRST_SHAPE_SHARD) or (split == "val" and shard == SHAPE_VAL_SHARD):
        second = split == "train" and shard >= FIRST_SHAPE_SHARD_2
        mix = SHAPE_MIX_2 if second else SHAPE_MIX
        if split == "train" and rng.random() < (SHAPE_REHEARSAL_2 if second else SHAPE_REHEARSAL):
            shard = rng.choices([k for k, _ in SHAPE_REHEARSAL_MIX], [w for _, w in SHAPE_REHEARSAL_MIX])[0]
        else:
            kind = rng.choices([k for k, _ in mix], [w for _, w in mix])[0]
            if kind != "clean-marks":
                return make_shape_kind(split, number, rng, kind, whole_ink)
    if split == "train" and shard >= FIRST_OLD_PRINT_SHARD and kind is None:
        if rng.random() < OLD_PRINT_REHEARSAL:
            shard = rng.choices([k for k, _ in OLD_PRINT_REHEARSAL_MIX], [w for _, w in OLD_PRINT_REHEARSAL_MIX])[0]
        else:
            kind = rng.choices([k for k, _ in OLD_PRINT_MIX], [w for _, w in OLD_PRINT_MIX])[0]
            return make_old_print_kind(split, number, rng, kind, whole_ink)
    elif split == "train" and shard >= FIRST_REHEARSAL_SHARD and (
            shard < FIRST_WEAK_SHARD or rng.random() < WEAK_REHEARSAL):
        shard = rng.choices([k for k, _ in REHEARSAL_MIX], [w for _, w in REHEARSAL_MIX])[0]
    if split == "val" and shard == OLD_PRINT_VAL_SHARD:
        kind = rng.choices([k for k, _ in OLD_PRINT_MIX], [w for _, w in OLD_PRINT_MIX])[0]
        return make_old_print_kind(split, number, rng, kind, False)
    if split == "fraktur":
        return make_fraktur_line(split, number, rng, lambda language: corpus(language, CACHE)["train" if tuning else "test"],
                                 tuning=tuning)
    if split == "val" and shard == FRAKTUR_VAL_SHARD:
        return make_fraktur_line(split, number, rng, lambda language: corpus(language, CACHE)["train"])
    if split in ("cam720", "numbers"):
        kind = "camera720" if split == "cam720" else "numbers"
    if split == "train" and shard >= FIRST_FRAKTUR_SHARD and kind is None:
        mix = (WEAK_MIX if shard >= FIRST_WEAK_SHARD else FOCUS_MIX if shard >= FIRST_FOCUS_SHARD
               else CAMERA_MIX if shard >= FIRST_CAMERA_SHARD else CLEAN_MIX if shard >= FIRST_CLEAN_SHARD
               else FRAKTUR_MIX)
        kind = rng.choices([k for k, _ in mix], [w for _, w in mix])[0]
        if kind == "oldbook-deu":
            return make_old_book_line(split, number, rng, "deu", corpus("deu", CACHE)["train"],
                                      long_s_share=FOCUS_LONG_S, ligature_share=FOCUS_LIGATURES,
                                      whole_ink=whole_ink)
        if kind == "fraktur":
            return make_fraktur_line(split, number, rng, lambda language: corpus(language, CACHE)["train"],
                                     whole_ink=whole_ink)
        if kind == "oldbook":
            language = LANGUAGES[rng.randrange(len(LANGUAGES))]
            return make_old_book_line(split, number, rng, language, corpus(language, CACHE)["train"],
                                      whole_ink=whole_ink)
    if (kind is None and split == "train" and shard >= FIRST_OLD_BOOK_SHARD and rng.random() < OLD_BOOK_SHARE) or (
            split == "val" and shard == OLD_BOOK_VAL_SHARD):
        language = LANGUAGES[rng.randrange(len(LANGUAGES))]
        return make_old_book_line(split, number, rng, language, corpus(language, CACHE)["train"],
                                  whole_ink=whole_ink)
    if split in ("test", "cam720", "numbers"):
        language = LANGUAGES[number % len(LANGUAGES)]
    elif kind == "clean-latin":
        language, kind = LATIN_LANGUAGES[rng.randrange(len(LATIN_LANGUAGES))], "clean-text"
    elif kind == "clean-marks":  # drawn as clean running text is, with marked_text's text
        language = LATIN_LANGUAGES[rng.randrange(len(LATIN_LANGUAGES))]
    else:
        language = LANGUAGES[rng.randrange(len(LANGUAGES))]
    if split == "test":
        look = LOOKS[(number // len(LANGUAGES)) % 3]
    elif split == "cam720":
        look = "camera720"
    elif split == "numbers":
        look = NUMBER_TEST_LOOKS[(number // len(LANGUAGES)) % len(NUMBER_TEST_LOOKS)]
    elif kind == "camera720":
        look = "camera720"
    elif kind == "numbers":
        look = rng.choices([k for k, _ in NUMBER_LOOKS], [w for _, w in NUMBER_LOOKS])[0]
    elif kind in ("clean-text", "clean-marks"):
        look = "clean"
    elif split == "train" and shard >= FIRST_HARD_SHARD:
        look = rng.choices([k for k, _ in HARD_LOOKS], [w for _, w in HARD_LOOKS])[0]
    else:
        look = LOOKS[rng.randrange(3)]
    pool = corpus(language, CACHE)["test" if held else "train"]
    later = (split == "train" and shard >= FIRST_CLEAN_SHARD) or kind == "clean-marks"
    if kind == "numbers":
        text = make_number_text(rng, language, pool)
    elif kind == "clean-marks":
        text, kind = marked_text(rng, language, pool), "clean-text"
    else:
        text = make_text(rng, language, pool, punctuated=kind == "camera720" or (later and kind == "clean-text"))
    face_list = test_faces(language) if held else train_faces(language, shard if split == "train" else 0)
    if later and language not in ("ell", "rus") and rng.random() < GEOMETRIC_SHARE:
        families = geometric_families(shard)
        face_list = faces([families[rng.randrange(len(families))]])
    family, face, description = face_list[rng.randrange(len(face_list))]
    points, dpi = line_size(rng, look, kind, later)
    return draw_line(rng, split, shard, text, language, look, kind, (family, face, description), points, dpi, pool,
                     whole_ink, later, tmp)


CACHE = "."
# Lines to choose reading settings on: drawn as the judging sets named are, but in the training faces
# and texts and with seeds of their own, so that the judging sets stay unseen by every choice.
TUNING_SPLITS = {"tune": "test", "tune720": "cam720", "tuneoldbook": "oldbook", "tunenumbers": "numbers",
                 "tunefraktur": "fraktur"}
PICTURE_SPLITS = ("test", "oldbook", "fraktur", "cam720", "numbers", "receipts", "receipts2", "receipts3", "receipts4") + tuple(TUNING_SPLITS)


def features(rnnfeatures, pictures, tmp, options=()):
    """The network input of each picture through rnnfeatures (with its `options`), None where it
    wrote none."""
    args, outs = [rnnfeatures] + list(options), []
    for i, picture in enumerate(pictures):
        png = os.path.join(tmp, "%05d.png" % i)
        npy = os.path.join(tmp, "%05d.npy" % i)
        picture.save(png)
        args += [png, npy]
        outs.append(npy)
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = []
    for npy in outs:
        if os.path.exists(npy):
            v = numpy.load(npy)
            # The extractor's values are 1 - g/128 of grey pixels g: store g.
            g = numpy.clip(numpy.rint((1.0 - v) * 128.0), 0, 255).astype(numpy.uint8)
            result.append(g)
        else:
            result.append(None)
    return result


def write_shard(job):
    split, shard, lines, out_dir, rnnfeatures = job
    path = os.path.join(out_dir, "%s-%05d.npz" % (split, shard))
    if os.path.exists(path):
        return path
    with tempfile.TemporaryDirectory(dir=out_dir) as tmp:
        made = [make_line(split, shard, n, tmp) for n in range(lines)]
        made = [m for m in made if m is not None]
        feats = features(rnnfeatures, [m["picture"] for m in made], tmp)
    keep = [(m, f) for m, f in zip(made, feats) if f is not None and f.shape[0] >= 2 * len(m["text"]) + 2]
    lengths = numpy.array([f.shape[0] for _, f in keep], numpy.int32)
    grey = numpy.concatenate([f for _, f in keep], axis=0) if keep else numpy.zeros((0, 32), numpy.uint8)
    # "kind" names the lines of a new kind (receipt) apart from those drawn as earlier mixes drew theirs.
    meta = [{k: m[k] for k in ("text", "language", "look", "family", "face", "points", "dpi", "renderer", "kind")
             if k in m} for m, _ in keep]
    tmp_path = path + ".tmp.npz"
    numpy.savez_compressed(tmp_path, grey=grey, lengths=lengths, meta=numpy.array(json.dumps(meta, ensure_ascii=False)))
    os.replace(tmp_path, path)
    return path


def write_test(job):
    split, first, count, out_dir = job
    rows = []
    for n in range(first, first + count):
        m = make_line(split, 0, n)
        if m is None:
            continue
        name = "%s-%05d" % (split, n)
        m["picture"].save(os.path.join(out_dir, name + ".png"))
        with open(os.path.join(out_dir, name + ".gt.txt"), "w", encoding="utf-8") as f:
            f.write(m["text"] + "\n")
        rows.append("\t".join([name, m["language"], m["look"], "%s %s" % (m["family"], m["face"]),
                               str(m["points"]), str(m["dpi"])]))
    return rows


def main():
    global CACHE
    p = argparse.ArgumentParser()
    p.add_argument("split", choices=["train", "val"] + list(PICTURE_SPLITS))
    p.add_argument("out")
    p.add_argument("--rnnfeatures")
    p.add_argument("--shards", default="0:100")
    p.add_argument("--lines", type=int, default=None)
    p.add_argument("--procs", type=int, default=4)
    p.add_argument("--old-book", action="store_true",
                   help="val: the validation shard of old-book lines (val-%05d) instead of val-00000" % OLD_BOOK_VAL_SHARD)
    p.add_argument("--fraktur", action="store_true",
                   help="val: the validation shard of Fraktur lines (val-%05d)" % FRAKTUR_VAL_SHARD)
    p.add_argument("--old-print", action="store_true",
                   help="val: the validation shard of old-print lines (val-%05d)" % OLD_PRINT_VAL_SHARD)
    p.add_argument("--shape", action="store_true",
                   help="val: the validation shard of the shape mix (val-%05d)" % SHAPE_VAL_SHARD)
    p.add_argument("--accent", action="store_true",
                   help="val: the validation shard of the accent mix (val-%05d)" % ACCENT_VAL_SHARD)
    p.add_argument("--receipt", action="store_true",
                   help="val: the validation shard of receipt lines (val-%05d)" % RECEIPT_VAL_SHARD)
    p.add_argument("--receipt-scan", action="store_true",
                   help="val: the validation shard of the scanned maker's receipt lines (val-%05d)" % RECEIPT_SCAN_VAL_SHARD)
    p.add_argument("--receipt-scan-2", action="store_true",
                   help="val: the validation shard of the second scanned mix (val-%05d)" % RECEIPT_SCAN_VAL_SHARD_2)
    p.add_argument("--receipt-scan-3", action="store_true",
                   help="val: the validation shard of the third scanned mix (val-%05d)" % RECEIPT_SCAN_VAL_SHARD_3)
    p.add_argument("--receipt-thin", action="store_true",
                   help="val: the validation shard of the thin-stroke and masked-number mix (val-%05d)" % RECEIPT_THIN_VAL_SHARD)
    p.add_argument("--receipt-thin-2", action="store_true",
                   help="val: the validation shard of the thin-stroke mix with its dot-matrix lines thinned less (val-%05d)"
                   % RECEIPT_THIN_VAL_SHARD_2)
    p.add_argument("--receipt-thin-3", action="store_true",
                   help="val: the validation shard of the thin-stroke mix with its dot-matrix lines not thinned (val-%05d)"
                   % RECEIPT_THIN_VAL_SHARD_3)
    p.add_argument("--habit", action="store_true",
                   help="val: the validation shard of the pages' habits (val-%05d)" % HABIT_VAL_SHARD)
    p.add_argument("--habit-2", action="store_true",
                   help="val: the validation shard of the second habit mix (val-%05d)" % HABIT_VAL_SHARD_2)
    p.add_argument("--habit-3", action="store_true",
                   help="val: the validation shard of the third habit mix (val-%05d)" % HABIT_VAL_SHARD_3)
    p.add_argument("--book-scan", action="store_true",
                   help="the validation shard of scanned modern print (val-%05d)" % BOOK_SCAN_VAL_SHARD)
    p.add_argument("--book-scan-2", action="store_true",
                   help="the validation shard of the second bookscan mix (val-%05d)" % BOOK_SCAN_VAL_SHARD_2)
    p.add_argument("--book-scan-3", action="store_true",
                   help="the validation shard of the third bookscan mix (val-%05d)" % BOOK_SCAN_VAL_SHARD_3)
    p.add_argument("--kitlines", help="the kit's line renderer, for training shards from %d on" % FIRST_KIT_SHARD)
    a = p.parse_args()
    global KITLINES
    KITLINES = a.kitlines
    if a.procs > 4:
        sys.exit("at most 4 processes")
    os.makedirs(a.out, exist_ok=True)
    CACHE = os.path.join(a.out, "corpus")
    os.makedirs(CACHE, exist_ok=True)
    for language in LANGUAGES:  # build the corpus caches once, before the workers read them
        split = corpus(language, CACHE)
        print("%s: %d training sentences, %d held back" % (language, len(split["train"]), len(split["test"])),
              file=sys.stderr)
    if a.split in PICTURE_SPLITS:
        lines = a.lines or {"receipts": 500, "receipts2": 500, "receipts3": 500, "receipts4": 500, "test": 1500, "oldbook": 300, "fraktur": 150, "cam720": 300, "numbers": 300,
                            "tune": 1500, "tune720": 300, "tuneoldbook": 300,
                            "tunenumbers": 300, "tunefraktur": 150}[a.split]
        chunk = 50
        jobs = [(a.split, s, min(chunk, lines - s), a.out) for s in range(0, lines, chunk)]
        with Pool(a.procs) as pool:
            rows = [r for part in pool.map(write_test, jobs) for r in part]
        # Both sets share the folder and its lines.tsv: keep the other set's rows.
        table = os.path.join(a.out, "lines.tsv")
        others = []
        if os.path.exists(table):
            with open(table, encoding="utf-8") as f:
                others = [r for r in f.read().split("\n")[1:] if r and not r.startswith(a.split + "-")]
        tmp_table = table + ".tmp"
        with open(tmp_table, "w", encoding="utf-8") as f:
            f.write("name\tlanguage\tlook\tface\tpoints\tdpi\n")
            f.write("\n".join(sorted(others + rows)) + "\n")
        os.replace(tmp_table, table)
        return
    if not a.rnnfeatures:
        sys.exit("--rnnfeatures is needed for training shards")
    if a.split == "val":
        shard = (OLD_BOOK_VAL_SHARD if a.old_book else FRAKTUR_VAL_SHARD if a.fraktur
                 else OLD_PRINT_VAL_SHARD if a.old_print else SHAPE_VAL_SHARD if a.shape
                 else ACCENT_VAL_SHARD if a.accent else RECEIPT_VAL_SHARD if a.receipt
                 else RECEIPT_SCAN_VAL_SHARD if a.receipt_scan else RECEIPT_SCAN_VAL_SHARD_2 if a.receipt_scan_2
                 else RECEIPT_SCAN_VAL_SHARD_3 if a.receipt_scan_3 else RECEIPT_THIN_VAL_SHARD if a.receipt_thin
                 else RECEIPT_THIN_VAL_SHARD_2 if a.receipt_thin_2
                 else RECEIPT_THIN_VAL_SHARD_3 if a.receipt_thin_3
                 else HABIT_VAL_SHARD if a.habit else HABIT_VAL_SHARD_2 if a.habit_2
                 else HABIT_VAL_SHARD_3 if a.habit_3 else BOOK_SCAN_VAL_SHARD if a.book_scan
                 else BOOK_SCAN_VAL_SHARD_2 if a.book_scan_2 else BOOK_SCAN_VAL_SHARD_3 if a.book_scan_3 else 0)
        jobs = [("val", shard, a.lines or 600, a.out, a.rnnfeatures)]
    else:
        first, last = (int(x) for x in a.shards.split(":"))
        jobs = [("train", k, a.lines or 1000, a.out, a.rnnfeatures) for k in range(first, last)]
    with Pool(a.procs) as pool:
        for path in pool.imap_unordered(write_shard, jobs):
            print(path, file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
