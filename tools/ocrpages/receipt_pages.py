#!/usr/bin/python3
"""Shop receipts drawn by Pango and Cairo and scanned in numpy, with their text: narrow strips
(58 and 80 mm) of monospaced or proportional print, centred headings, item and price columns
with wide gaps, drawn rules and barcodes, ink stamps (rings of text, turned), handwritten
notes, circled sums and signatures beside the print. Looks: thermal print (sharp or faded along
the strip), dot-matrix print (letters of round dots from a ribbon), a strip cut loose on a
larger scanned sheet, and scans at 72 to 300 dpi.

usage: receipt_pages.py OUT [--count N] [--parts tune,check] [--without-marks]
                       [--layout strip|till|office|coded|table|rows|fields]
                       [--boxes]
                       [--look LOOK ...] [--low-dpi LIST] [--skew DEGREES]

Every receipt comes from its seed: the tune part's seeds are 1..N, the check part's 1001..1000+N,
and the check part also uses faces the tune part never does; --parts fresh draws a check part of
seeds 2001..2000+N (the check part's faces) for judging a change once, after it is made, and
--parts later another such part of seeds 3001..3000+N, for the changes made after that one, and
--parts latest one of seeds 4001..4000+N for the changes after those, --parts final one of
seeds 6001..6000+N for the changes after those, and --parts judge one of seeds 7001..7000+N for
the changes after those; --parts faint-tune (tune faces, seeds 52001..) and faint-check (check faces,
seeds 53001..) are parts for --look's forced looks, and so are scan-tune (the tune faces and six
more, seeds 130001..) and scan-check (check faces, seeds 140001..), made for the look "office
scan": thermal print as its head's dots print it, scanned by an office scanner at 72 to 200 dpi
(light falling off, a fold, the levels stretched until the paper clips, at times two levels, hard
JPEG); office-tune (tune faces, seeds 150001..) and office-check (check faces, seeds 160001..) are
parts for --layout office, a business till's receipt (fields two to a row, colons in a column of
their own, an items table of five or six columns, totals' labels set flush at a stop or their sum
printed large); coded-tune (tune faces, seeds 170001..) and coded-check (check faces, seeds
180001..) are parts for --layout coded, the office's head over a mart's items table (each item's
long name, unit and tax code over its code's row: the barcode number, quantity, unit price and
amount, in close columns set flush right); table-tune (tune faces, seeds 210001..) and table-check
(check faces, seeds 220001..) are parts for --layout table, a counter till's receipt (fields one
to a row as "Label : value", a wide gap after the colon, and an items table whose columns stand
far apart under their headings, "QTY  ITEM  PRICE  AMOUNT"); rows-tune (tune faces, seeds 230001..) and
rows-check (check faces, seeds 240001..) are parts for --layout rows, a counter till's receipt whose
items' rows are set as real tills set them (names wrapped to a second row beside close cells, items
of three rows, codes' rows of wide columns over their names, a code and its name over the item's
cells, headings over a row of units); ticks-tune (tune faces, seeds 250001..) and ticks-check (check
faces, seeds 260001..) draw a pen's ticks beside some rows of two pieces or more that hold figures,
joined to the row's first letter (the look "ticked"), on any --layout; fields-tune (tune faces,
seeds 250001..) and fields-check (check faces, seeds 260001.., the ticks parts' numbers drawn in
another layout) are parts for --layout fields, a till's receipt whose fields stand two to a row,
"Label : value" beside "Label: value", each field's colon in its piece; grey-tune (the scan tune
faces, seeds 190001..) and
grey-check (check faces, seeds 200001..) are parts for the looks "grey scan" (pale print on grey or
yellowed paper, soft edges, its levels left as the scanner saw them, 72 to 200 dpi, JPEG),
"condensed" (a till's narrow face: the print squeezed across), "thin print" (hairline strokes) and
"high resolution" (scanned at 300 to 600 dpi). --skew D lays each strip turned by up to D degrees either way on the scanner's
glass, as real scans lie (the rest of the receipt comes out the same). OUT/pages.tsv lists picture, truth
(the printed lines in reading order, a line's pieces set apart on the strip (an item and its
price) apart by tabs; stamps and handwriting are no text), part and look.
render_receipt() gives the strip itself (desk_photos.py lays it on desks).
--boxes also writes NAME.csv beside each receipt not cut loose, its printed lines' boxes in the
scanned receipts' form (four corners in the picture's pixels, then the text), so that
receipt_losses.py --scanned OUT reads each line alone beside the page.
"""
import argparse
import io
import math
import os
import random
import sys

import cairo
import gi
import numpy as np
from PIL import Image, ImageFilter

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

PRINT_DPI = 406  # twice a thermal printer's 203 dots an inch
MM = PRINT_DPI / 25.4
TUNE_FACES = ("DejaVu Sans Mono", "Liberation Mono", "DejaVu Sans", "Liberation Sans", "Nimbus Sans Narrow")
CHECK_FACES = TUNE_FACES + ("FreeMono", "Nimbus Mono PS", "FreeSans", "Carlito", "Liberation Sans Narrow")
# The office scans' tune part also prints in faces no other part shows (a till's own faces are many).
SCAN_TUNE_FACES = TUNE_FACES + ("Go Mono", "Inconsolata", "IBM 3270", "Courier Prime", "Anonymous Pro", "Go")
MONOSPACED = ("DejaVu Sans Mono", "Liberation Mono", "FreeMono", "Nimbus Mono PS", "Go Mono", "Inconsolata",
              "IBM 3270", "Courier Prime", "Anonymous Pro")
CHECK_SEED_BASE = 1000
# The scanner's resolutions of the look "low resolution" (--low-dpi chooses others).
LOW_DPI = (72, 96)
# Fresh check parts, seeds no change was ever tried on: the check part's faces, seeds 2001, 3001, 4001,
# 6001 and 7001 on.
PART_SEEDS = {"tune": 0, "check": CHECK_SEED_BASE, "fresh": 2000, "later": 3000, "latest": 4000, "final": 6000,
              "judge": 7000, "faint-tune": 52000, "faint-check": 53000, "scan-tune": 130000, "scan-check": 140000,
              "office-tune": 150000, "office-check": 160000, "coded-tune": 170000, "coded-check": 180000,
              "grey-tune": 190000, "grey-check": 200000,
              "table-tune": 210000, "table-check": 220000, "rows-tune": 230000, "rows-check": 240000,
              "ticks-tune": 250000, "ticks-check": 260000,
              # The fields parts draw the ticks parts' seeds in a layout of their own.
              "fields-tune": 250000, "fields-check": 260000}

SHOP_KINDS = ("TRADING", "ENTERPRISE", "HARDWARE", "STATIONERY", "RESTAURANT", "BAKERY", "MART", "PHARMACY",
              "BOOKSTORE", "CAFE", "MINI MARKET", "ELECTRICAL")
SUFFIXES = ("SDN BHD", "LTD", "& CO", "CO.", "GMBH", "INC", "")
TOWNS = ("KUALA LUMPUR", "PETALING JAYA", "SHAH ALAM", "JOHOR BAHRU", "IPOH", "KLANG", "SEREMBAN", "MELAKA",
         "PUCHONG", "KAJANG", "RAWANG", "BANGI")
TITLES = ("TAX INVOICE", "RECEIPT", "CASH BILL", "SIMPLIFIED TAX INVOICE", "OFFICIAL RECEIPT", "INVOICE")
FOOTERS = ("THANK YOU", "PLEASE COME AGAIN", "Goods sold are not returnable", "Thank you for shopping with us",
           "Have a nice day", "Keep this receipt for exchange", "Exchange within 7 days with receipt")
UNITS = ("PC", "PCS", "KG", "BOX", "SET", "PKT", "BTL", "EA")


def dictionary_words():
    words = []
    try:
        with open("/usr/share/dict/words", encoding="utf-8", errors="ignore") as f:
            for w in f:
                w = w.strip()
                if 3 <= len(w) <= 9 and w.isascii() and w.isalpha() and w.islower():
                    words.append(w)
    except OSError:
        pass
    return words or ["paper", "glue", "rice", "chicken", "marker", "cable", "bread", "soap", "tea", "coffee"]


WORDS = dictionary_words()


def item_name(rng):
    n = rng.choice((1, 2, 2, 3, 3, 4))
    name = " ".join(rng.choice(WORDS) for _ in range(n))
    if rng.random() < 0.3:
        name += " %d%s" % (rng.choice((1, 2, 5, 10, 12, 20, 50, 100, 250, 500)), rng.choice(("G", "ML", "KG", "MM", "")))
    if rng.random() < 0.2:
        name = "%s-%d%s %s" % (rng.choice("ABCDEFGHKLMNPRSTUVW") * rng.choice((1, 2, 3)), rng.randint(10, 999),
                               rng.choice(("", "G", "A", "X")), name)
    return name.upper() if rng.random() < 0.7 else name.title()


def money(v):
    return "%.2f" % v


def purchase(rng):
    """An item's quantity, its price and their amount."""
    qty = rng.choice((1, 1, 1, 2, 3, 4, 6, 10))
    price = rng.choice((0.5, 1.2, 2.9, 3.5, 4.8, 6.9, 9.9, 12.5, 15.0, 23.9, 45.0, 88.0)) * rng.choice((1, 1, 2))
    return qty, price, qty * price


def receipt_lines(rng):
    """The receipt's lines: (kind, parts) in print order. kind is heading, centre, pair, columns,
    rule or barcode; parts are the texts (a pair's left and right, a columns row's cells)."""
    lines = []
    shop = "%s %s" % (" ".join(rng.choice(WORDS) for _ in range(rng.choice((1, 2)))).upper(), rng.choice(SHOP_KINDS))
    lines.append(("heading", [shop]))
    suffix = rng.choice(SUFFIXES)
    if suffix:
        lines.append(("centre", ["%s (%d-%s)" % (suffix, rng.randint(10000, 999999), rng.choice("AKPTVWX"))]))
    lines.append(("centre", ["NO. %d, JALAN %s %d/%d," % (rng.randint(1, 200), rng.choice(WORDS).upper(),
                                                          rng.randint(1, 40), rng.randint(1, 9))]))
    lines.append(("centre", ["%05d %s" % (rng.randint(10000, 99999), rng.choice(TOWNS))]))
    if rng.random() < 0.8:
        lines.append(("centre", ["TEL: 0%d-%d %d" % (rng.randint(3, 9), rng.randint(1000, 9999),
                                                     rng.randint(1000, 9999))]))
    if rng.random() < 0.6:
        lines.append(("centre", ["GST REG NO: %012d" % rng.randint(1, 10 ** 11)]))
    lines.append(("rule", []))
    lines.append(("heading", [rng.choice(TITLES)]))
    day = "%02d/%02d/20%02d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(15, 24))
    time = "%02d:%02d:%02d" % (rng.randint(8, 22), rng.randint(0, 59), rng.randint(0, 59))
    if rng.random() < 0.5:
        lines.append(("pair", ["Date: " + day, time]))
    else:
        lines.append(("pair", ["Date:", day + " " + time]))
    lines.append(("pair", ["Cashier:", rng.choice(WORDS).upper()]))
    lines.append(("pair", ["Invoice No:", "%s%07d" % (rng.choice(("R", "INV", "CS", "T")), rng.randint(1, 10 ** 6))]))
    lines.append(("rule", []))
    wide = rng.random() < 0.5
    if wide:
        lines.append(("columns", ["Item", "Qty", "Price", "Amount"]))
    else:
        lines.append(("pair", ["Description", "Amount"]))
    lines.append(("rule", []))
    total = 0.0
    for _ in range(rng.randint(2, 9)):
        qty, price, amount = purchase(rng)
        total += amount
        name = item_name(rng)
        if wide:
            lines.append(("pair", [name, ""]))
            lines.append(("columns", ["", "%d %s" % (qty, rng.choice(UNITS)), money(price), money(amount)]))
        elif rng.random() < 0.5:
            lines.append(("pair", [name, money(amount)]))
        else:
            lines.append(("pair", [name, ""]))
            lines.append(("pair", ["  %d x %s" % (qty, money(price)), money(amount)]))
    lines.append(("rule", []))
    tax = round(total * 0.06, 2)
    lines.append(("pair", ["Sub Total", money(total)]))
    if rng.random() < 0.7:
        lines.append(("pair", ["GST 6%", money(tax)]))
    else:
        tax = 0.0
    lines.append(("total", ["TOTAL", "RM " + money(total + tax)]))
    paid = math.ceil((total + tax) / 10.0) * 10.0 + rng.choice((0, 0, 10, 50))
    lines.append(("pair", ["CASH", money(paid)]))
    lines.append(("pair", ["CHANGE", money(paid - total - tax)]))
    lines.append(("rule", []))
    if rng.random() < 0.4:
        lines.append(("barcode", []))
    for footer in rng.sample(FOOTERS, rng.randint(1, 3)):
        lines.append(("centre", [footer]))
    return lines


TAX_CODES = ("SR", "ZR", "S", "Z", "T")
TILL_TITLES = ("TAX INVOICE", "CASH SALES", "SIMPLIFIED TAX INVOICE", "RECEIPT", "CASH BILL")
TILL_LABELS = (("Invoice No", lambda rng: "%s%06d" % (rng.choice(("CS", "INV", "T", "")), rng.randint(1, 999999))),
               ("Cashier", lambda rng: rng.choice(WORDS).upper()),
               ("Counter", lambda rng: "C%02d" % rng.randint(1, 12)),
               ("Table", lambda rng: "%d" % rng.randint(1, 40)),
               ("Member", lambda rng: "%010d" % rng.randint(1, 10 ** 9)))


def till_lines(rng):
    """A till's receipt, lines as receipt_lines gives them: labels and values at a tab stop
    ("tab"), items whose names run on to a second line, amounts with their tax codes, totals
    with their labels' colons, a tax summary in columns; set close (see Strip)."""
    lines = []
    colon = rng.choice((" :", ":", " : "))
    lines.append(("heading", ["%s %s" % (" ".join(rng.choice(WORDS) for _ in range(rng.choice((1, 2)))).upper(),
                                         rng.choice(SHOP_KINDS))]))
    lines.append(("centre", ["%s (%d-%s)" % (rng.choice(SUFFIXES[:4]), rng.randint(10000, 999999),
                                             rng.choice("AKPTVWX"))]))
    lines.append(("centre", ["LOT %d, JALAN %s %d/%d," % (rng.randint(1, 200), rng.choice(WORDS).upper(),
                                                          rng.randint(1, 40), rng.randint(1, 9))]))
    lines.append(("centre", ["%05d %s" % (rng.randint(10000, 99999), rng.choice(TOWNS))]))
    lines.append(("centre", ["TEL: 0%d-%d %d" % (rng.randint(3, 9), rng.randint(1000, 9999), rng.randint(1000, 9999))]))
    lines.append(("centre", ["GST ID: %012d" % rng.randint(1, 10 ** 11)]))
    lines.append(("heading", [rng.choice(TILL_TITLES)]))
    day = "%02d/%02d/20%02d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(15, 24))
    time = "%02d:%02d:%02d" % (rng.randint(8, 22), rng.randint(0, 59), rng.randint(0, 59))
    labels = [("Date", lambda rng: day + " " + time)] + rng.sample(TILL_LABELS, rng.randint(1, 3))
    rng.shuffle(labels)
    for label, value in labels:
        lines.append(("tab", [label + colon, value(rng)]))
    lines.append(("rule", []))
    lines.append(("columns", rng.choice((["Description", "Qty", "Price", "Amount"], ["Item", "Qty", "U/Price", "Total"],
                                          ["Description", "", "", "RM"]))))
    lines.append(("rule", []))
    total = 0.0
    for _ in range(rng.randint(2, 9)):
        qty, price, amount = purchase(rng)
        total += amount
        code = rng.choice(TAX_CODES[:2])
        name = item_name(rng)
        style = rng.random()
        if style < 0.35:
            lines.append(("pair", [name, "%s %s" % (money(amount), code)]))
        elif style < 0.7:
            lines.append(("pair", ["%d %s" % (rng.randint(10 ** 11, 10 ** 12), name), ""]))
            lines.append(("columns", ["", "%d" % qty, money(price), "%s %s" % (money(amount), code)]))
        else:
            # A long name runs on to a second line under its first.
            more = " ".join(rng.choice(WORDS) for _ in range(rng.choice((2, 3)))).upper()
            lines.append(("pair", [name, "%s %s" % (money(amount), code)]))
            lines.append(("pair", [more, ""]))
    tax = round(total * 0.06, 2)
    rounding = round(round((total + tax) * 20) / 20 - (total + tax), 2)
    lines.append(("rule", []))
    lines.append(("pair", ["Total Sales (Excluding GST)" + colon, money(total)]))
    lines.append(("pair", ["Total GST @6%" + colon, money(tax)]))
    lines.append(("pair", ["Rounding" + colon, money(rounding)]))
    lines.append(("total", ["Total Amount" + colon, money(total + tax + rounding)]))
    paid = math.ceil((total + tax) / 10.0) * 10.0 + rng.choice((0, 0, 10, 50))
    lines.append(("pair", ["Cash" + colon, money(paid)]))
    lines.append(("pair", ["Change" + colon, money(paid - total - tax - rounding)]))
    lines.append(("rule", []))
    if rng.random() < 0.6:
        lines.append(("columns", ["GST Summary", "", "Amount", "Tax"]))
        lines.append(("columns", ["SR @ 6%", "", money(total), money(tax)]))
        lines.append(("columns", ["ZR @ 0%", "", "0.00", "0.00"]))
    for footer in rng.sample(FOOTERS, rng.randint(1, 3)):
        lines.append(("centre", [footer]))
    return lines


OFFICE_FIELDS = (("Doc No.", lambda rng: "CS%08d" % rng.randint(1, 10 ** 7)),
                 ("Cashier", lambda rng: rng.choice(("USER", "ADMIN")) if rng.random() < 0.5
                  else rng.choice(WORDS).upper()),
                 ("Salesperson", lambda rng: rng.choice(("", rng.choice(WORDS).upper()))),
                 ("Order No", lambda rng: "%d" % rng.randint(100, 99999)),
                 ("Shift No", lambda rng: "%d" % rng.randint(1, 9)),
                 ("Waiter", lambda rng: rng.choice(WORDS).upper()),
                 ("Invoice No.", lambda rng: "%s%06d" % (rng.choice(("CS", "INV", "")), rng.randint(1, 999999))))
OFFICE_RIGHT = (("Date:", lambda rng, day, time: day), ("Time:", lambda rng, day, time: time),
                ("Ref.:", lambda rng, day, time: ""), ("Table:", lambda rng, day, time: "A%d" % rng.randint(1, 40)),
                ("Staff:", lambda rng, day, time: rng.choice(WORDS).upper()))


def placed_piece(text, at, side="l", scale=1.0, bold=False):
    """A "placed" line's piece: its text, its place across the strip (0 the left margin, 1 the
    right), the side set to that place, its size and weight."""
    return (text, at, side, scale, bold)


def office_head(rng):
    """A business till's head: the shop's name, registration, address, telephone, tax number and
    the slip's title."""
    lines = [("heading", ["%s %s" % (" ".join(rng.choice(WORDS) for _ in range(rng.choice((1, 2)))).upper(),
                                     rng.choice(SHOP_KINDS))])]
    lines.append(("centre", ["(%07d-%s)" % (rng.randint(1, 10 ** 7), rng.choice("AKPTVWX"))]))
    lines.append(("centre", ["LOT %d JALAN %s" % (rng.randint(1, 400), rng.choice(WORDS).upper())]))
    lines.append(("centre", ["%05d %s" % (rng.randint(10000, 99999), rng.choice(TOWNS))]))
    lines.append(("centre", ["TEL: 0%d-%d%d FAX: 0%d-%d%d" % (rng.randint(3, 9), rng.randint(1000, 9999),
                                                            rng.randint(1000, 9999), rng.randint(3, 9),
                                                            rng.randint(1000, 9999), rng.randint(1000, 9999))]))
    lines.append(("centre", ["GST ID: %012d" % rng.randint(1, 10 ** 11)]))
    lines.append(("heading", [rng.choice(TILL_TITLES)]))
    return lines


# A counter till's fields, each printed "Label : value" on a row of its own.
TABLE_FIELDS = (("Cashier", lambda rng, day, time: rng.choice(WORDS).upper() if rng.random() < 0.6
                 else "%s %d" % (rng.choice(("USER", "ADMIN", "STAFF")), rng.randint(1, 20))),
                ("Date", lambda rng, day, time: day), ("Time", lambda rng, day, time: time),
                ("Date/Time", lambda rng, day, time: day + " " + time),
                ("Invoice No.", lambda rng, day, time: "%s%06d" % (rng.choice(("CS", "INV", "IV-", "")),
                                                                  rng.randint(1, 999999))),
                ("Receipt No", lambda rng, day, time: "%d-%05d" % (rng.randint(1, 9), rng.randint(1, 99999))),
                ("Table No.", lambda rng, day, time: "%s%d" % (rng.choice(("", "A", "T")), rng.randint(1, 60))),
                ("Counter", lambda rng, day, time: "%d" % rng.randint(1, 12)),
                ("Pax", lambda rng, day, time: "%d" % rng.randint(1, 8)),
                ("Terminal", lambda rng, day, time: "POS%02d" % rng.randint(1, 20)),
                ("Customer", lambda rng, day, time: rng.choice(("CASH", "WALK IN", rng.choice(WORDS).upper()))))
# Items tables' headings: each column's heading, its stop (0 the left margin, 1 the right) and side.
TABLE_HEADS = ((("QTY", "l"), ("ITEM", "l"), ("PRICE", "r"), ("AMOUNT", "r")),
               (("Qty", "l"), ("Description", "l"), ("U.Price", "r"), ("Total", "r")),
               (("ITEM", "l"), ("QTY", "r"), ("PRICE", "r"), ("AMOUNT", "r")),
               (("No", "l"), ("Item", "l"), ("Qty", "r"), ("Price", "r"), ("Amt", "r")))


def table_lines(rng):
    """A counter till's receipt: the office's head, its fields one to a row as "Label : value"
    (the colon at the label's end or at a stop of its own, the value a wide gap after it), an
    items table whose columns stand far apart under their headings, totals with their colons at a
    stop, footers."""
    lines = office_head(rng)
    L = placed_piece
    day = "%02d/%02d/20%02d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(15, 24))
    time = "%02d:%02d:%02d" % (rng.randint(8, 22), rng.randint(0, 59), rng.randint(0, 59))
    colon_at, value_at = rng.uniform(0.20, 0.30), rng.uniform(0.36, 0.50)
    colon_own = rng.random() < 0.5
    for label, value in rng.sample(TABLE_FIELDS, rng.randint(3, 6)):
        v = value(rng, day, time)
        if colon_own:
            lines.append(("placed", [L(label, 0.0), L(":", colon_at), L(v, value_at)]))
        else:
            lines.append(("placed", [L(label + (" :" if rng.random() < 0.5 else ":"), 0.0), L(v, value_at)]))
    lines.append(("rule", []))
    head = rng.choice(TABLE_HEADS)
    # The columns' stops: a narrow first column (a count or a number) then the item's, or the item
    # first, the figures' columns far apart at the right.
    if head[0][0].upper() in ("QTY", "NO"):
        stops = [0.0, rng.uniform(0.10, 0.16)] + ([rng.uniform(0.56, 0.62)] if len(head) == 5 else [])
        stops += [rng.uniform(0.70, 0.78), 1.0]
    else:
        stops = [0.0, rng.uniform(0.50, 0.58), rng.uniform(0.72, 0.80), 1.0]
    lines.append(("placed", [L(text, at, side) for (text, side), at in zip(head, stops)]))
    if rng.random() < 0.6:
        lines.append(("rule", []))
    total, count = 0.0, 0
    short = rng.random() < 0.5
    for k in range(rng.randint(3, 9)):
        qty, price, amount = purchase(rng)
        total += amount
        count += qty
        # A till cuts the name at its column's width.
        name = item_name(rng)
        if short:
            name = " ".join(name.split()[:2])
        name = name[:rng.randint(12, 17)].rstrip()
        names = [c[0].upper() for c in head]
        cells = []
        for (text, side), at in zip(head, stops):
            kind = text.upper()
            figure = {"QTY": "%d" % qty, "NO": "%d" % (k + 1), "PRICE": money(price), "U.PRICE": money(price),
                      "AMOUNT": money(amount), "TOTAL": money(amount), "AMT": money(amount)}.get(kind, name)
            cells.append(L(figure, at, side))
        if names[0] == "ITEM" and rng.random() < 0.3:
            cells[1] = L("%d x" % qty, stops[1], "r")
        lines.append(("placed", cells))
    lines.append(("rule", []))
    tax = round(total * 0.06, 2)
    paid = math.ceil((total + tax) / 10.0) * 10.0 + rng.choice((0, 0, 10, 50))
    totals = (("Sub Total", money(total)), ("GST 6%", money(tax)), ("Total", money(total + tax)),
              ("Cash", money(paid)), ("Change", money(paid - total - tax)))
    label_colon = rng.uniform(0.40, 0.56)
    for label, value in totals:
        if rng.random() < 0.5 or label == "Total":
            lines.append(("placed", [L(label, 0.0), L(":", label_colon), L(value, 1.0, "r")]))
        else:
            lines.append(("placed", [L(label + " :", 0.0), L(value, 1.0, "r")]))
    lines.append(("placed", [L("Total Qty", 0.0), L(":", label_colon), L("%d" % count, 1.0, "r")]))
    lines.append(("rule", []))
    for footer in rng.sample(FOOTERS, rng.randint(1, 2)):
        lines.append(("centre", [footer]))
    return lines


def rows_lines(rng):
    """A counter till's receipt whose items table sets its rows as real tills do: names wrapped to
    a second row beside close cells (quantity, price, amount a line height or two apart), items of
    three rows (the name and a tax mark at the margin, a sub-code, the code with "2 X 5.30" and the
    amount), codes' rows of wide columns over their names, or a code and its name a short gap
    apart over the item's cells; headings over a second row of units ("RM", "(GST)"), a tax code
    after some amounts and none after a discount's. The office's head, fields one to a row and
    totals as table_lines' are."""
    lines = office_head(rng)
    L = placed_piece
    day = "%02d/%02d/20%02d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(15, 24))
    time = "%02d:%02d:%02d" % (rng.randint(8, 22), rng.randint(0, 59), rng.randint(0, 59))
    value_at = rng.uniform(0.30, 0.42)
    for label, value in rng.sample(TABLE_FIELDS, rng.randint(2, 4)):
        lines.append(("placed", [L(label, 0.0), L(": " + value(rng, day, time), value_at)]))
    lines.append(("rule", []))
    style = rng.choice(("wrapped", "three rows", "coded wide", "code and name"))
    units = rng.random() < 0.5
    total, count = 0.0, 0
    if style == "wrapped":
        # Close columns: each a figure's width and a line height or two apart.
        stops = [rng.uniform(0.58, 0.64), rng.uniform(0.78, 0.82), 1.0]
        lines.append(("placed", [L(rng.choice(("Description", "DESCRIPTION", "Item")), 0.0), L("Qty", stops[0], "r"),
                                 L("Price", stops[1], "r"), L("Amount", 1.0, "r")]))
        if units:
            lines.append(("placed", [L("RM", stops[1], "r"), L("RM", 1.0, "r")]))
        lines.append(("rule", []))
        for _ in range(rng.randint(3, 7)):
            qty, price, amount = purchase(rng)
            total += amount
            count += qty
            words = (item_name(rng) + " " + " ".join(rng.choice(WORDS) for _ in range(rng.choice((1, 2, 3))))).upper()
            name = "(%s%02d) %s" % (rng.choice("TVBR"), rng.randint(1, 30), words) if rng.random() < 0.5 else words
            cut = name.rfind(" ", 0, rng.randint(16, 20))
            first, more = (name[:cut], name[cut + 1:]) if cut > 0 else (name, "")
            lines.append(("placed", [L(first, 0.0), L("%d.0" % qty if rng.random() < 0.5 else "%d" % qty, stops[0], "r"),
                                     L(money(price), stops[1], "r"), L(money(amount), 1.0, "r")]))
            if more and rng.random() < 0.8:
                lines.append(("pair", [more, ""]))
    elif style == "three rows":
        cells_at = rng.uniform(0.72, 0.80)
        for _ in range(rng.randint(3, 7)):
            qty, price, amount = purchase(rng)
            total += amount
            count += qty
            lines.append(("placed", [L(item_name(rng).upper()[:22], 0.0), L("*" + rng.choice(("S", "Z", "T")), 1.0, "r")]))
            if rng.random() < 0.7:
                lines.append(("pair", ["%s%d-%d/%d - %d/%d" % (rng.choice(("MC", "MG", "IF", "NF", "HC")), rng.randint(10, 99),
                                                               rng.randint(10, 40), rng.randint(1, 9), rng.randint(5, 40),
                                                               rng.choice((120, 300, 360))), ""]))
            lines.append(("placed", [L("%d" % rng.randint(10 ** 4, 10 ** 7), 0.0), L("%d X %s" % (qty, money(price)), cells_at, "r"),
                                     L(money(amount), 1.0, "r")]))
    elif style == "coded wide":
        stops = (rng.uniform(0.26, 0.32), rng.uniform(0.44, 0.50), rng.uniform(0.60, 0.66), rng.uniform(0.84, 0.88), 1.0)
        if units:
            lines.append(("placed", [L("(GST)", stops[2], "r"), L("(GST)", stops[3], "r")]))
        lines.append(("placed", [L("Item", 0.0), L("Qty", stops[0], "r"), L("S/Price", stops[1], "r"),
                                 L("S/Price", stops[2], "r"), L("Amount", stops[3], "r"), L("Tax", 1.0, "r")]))
        lines.append(("rule", []))
        for _ in range(rng.randint(3, 8)):
            qty, price, amount = purchase(rng)
            total += amount
            count += qty
            gst = price * 1.06
            lines.append(("placed", [L("%d" % rng.randint(1000, 999999), 0.0), L("%d" % qty, stops[0], "r"),
                                     L(money(price), stops[1], "r"), L(money(gst), stops[2], "r"),
                                     L(money(amount * 1.06), stops[3], "r"), L(rng.choice(TAX_CODES[:2]), 1.0, "r")]))
            lines.append(("pair", [item_name(rng).upper(), ""]))
    else:
        stops = (rng.uniform(0.32, 0.40), rng.uniform(0.60, 0.68), 1.0)
        lines.append(("placed", [L("DESC", 0.0), L("QTY", rng.uniform(0.16, 0.22)), L("PRICE", stops[1], "r"),
                                 L("AMOUNT", stops[2] - 0.12, "r"), L("TAX", 1.0, "r")]))
        if units:
            lines.append(("placed", [L("(RM)", stops[1], "r"), L("(RM)", stops[2] - 0.12, "r")]))
        lines.append(("rule", []))
        for _ in range(rng.randint(3, 7)):
            qty, price, amount = purchase(rng)
            total += amount
            count += qty
            lines.append(("placed", [L("%09d" % rng.randint(1, 10 ** 9 - 1), 0.0),
                                     L(item_name(rng).upper()[:20], rng.uniform(0.30, 0.34))]))
            lines.append(("placed", [L("%d *" % qty, stops[0], "r"), L(money(price), stops[1], "r"),
                                     L(money(amount) + " " + rng.choice(TAX_CODES[:2]), 1.0, "r")]))
            if rng.random() < 0.25:
                cut = round(amount * 0.1, 2)
                total -= cut
                lines.append(("placed", [L("Discount @10.00%", 0.0), L("-" + money(cut), stops[2] - 0.09, "r")]))
    lines.append(("rule", []))
    tax = round(total * 0.06, 2)
    paid = math.ceil((total + tax) / 10.0) * 10.0 + rng.choice((0, 0, 10, 50))
    label_colon = rng.uniform(0.40, 0.56)
    for label, value in (("Total Qty", "%d" % count), ("Sub Total", money(total)), ("GST 6%", money(tax)),
                         ("Total", money(total + tax)), ("Cash", money(paid)), ("Change", money(paid - total - tax))):
        lines.append(("placed", [L(label, 0.0), L(":", label_colon), L(value, 1.0, "r")]))
    lines.append(("rule", []))
    for footer in rng.sample(FOOTERS, rng.randint(1, 2)):
        lines.append(("centre", [footer]))
    return lines


def office_lines(rng, coded=False):
    """A business till's receipt, lines as receipt_lines gives them ("placed": each piece its own
    (text, place across the strip, side it is set to, size, bold)): fields two to a row, a label's
    colon set with its value or in a column of its own, an items table of five or six columns set
    close (the code's row over the name's, or the name on the figures' row), totals whose labels
    end flush at a stop before their values or whose sum is printed large, a tax summary. `coded`
    sets the items as a mart's till does: the item's row its long name, its unit and its tax code,
    its code's row under it the barcode number, the quantity, the unit price and the amount, each
    column flush right and close to the next."""
    lines = office_head(rng)
    L = placed_piece
    day = "%02d/%02d/20%02d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(15, 24))
    time = "%02d:%02d:%02d" % (rng.randint(8, 22), rng.randint(0, 59), rng.randint(0, 59))
    style = rng.choice(("two", "colon column", "colon leads"))
    stop = rng.uniform(0.22, 0.34)
    fields = rng.sample(OFFICE_FIELDS, rng.randint(2, 4))
    right = rng.sample(OFFICE_RIGHT, len(fields)) if style == "two" else []
    for k, (label, value) in enumerate(fields):
        v = value(rng)
        row = [L(label, 0.0)]
        if style == "colon column":
            row += [L(":", stop)] + ([L(v, stop + 0.04)] if v else [])
        else:
            row.append(L(": " + v if v else ":", stop))
        if right:
            rlabel, rvalue = right[k]
            rv = rvalue(rng, day, time)
            row.append(L(rlabel + (" " + rv if rv else ""), rng.uniform(0.56, 0.64)))
        lines.append(("placed", row))
    if style != "two":
        lines.append(("placed", [L("Date : %s" % day, 0.0), L("Time : %s" % time, 1.0, "r")]))
    lines.append(("rule", []))
    if coded:
        return coded_items_lines(rng, lines, L)
    six = rng.random() < 0.5
    stops = (0.0, 0.36, 0.54, 0.72, 0.90, 1.0) if six else (0.0, 0.5, 0.72, 1.0)
    if six:
        if rng.random() < 0.5:
            lines.append(("placed", [L("(GST)", stops[3], "r"), L("(GST)", stops[4], "r")]))
        lines.append(("placed", [L("Item", 0.0), L("Qty", stops[1], "r"), L("S/Price", stops[2], "r"),
                                 L("S/Price", stops[3], "r"), L("Amount", stops[4], "r"), L("Tax", 1.0, "r")]))
    else:
        lines.append(("placed", [L(rng.choice(("DESCRIPTION", "Description", "Item")), 0.0), L("QTY", stops[1], "r"),
                                 L("PRICE", stops[2], "r"), L("AMOUNT", 1.0, "r")]))
    lines.append(("rule", []))
    total, count = 0.0, 0
    code_first = rng.random() < 0.5
    for _ in range(rng.randint(2, 8)):
        qty, price, amount = purchase(rng)
        total += amount
        count += qty
        name = item_name(rng)
        if six:
            gst = price * 1.06
            cells = [L("%d" % qty, stops[1], "r"), L(money(price), stops[2], "r"), L(money(gst), stops[3], "r"),
                     L(money(amount * 1.06), stops[4], "r"), L(rng.choice(TAX_CODES[:2]), 1.0, "r")]
        else:
            cells = [L("%d" % qty if rng.random() < 0.5 else "%d.0" % qty, stops[1], "r"),
                     L(money(price), stops[2], "r"), L(money(amount), 1.0, "r")]
        if code_first:
            lines.append(("placed", [L("%d" % rng.randint(1000, 999999), 0.0)] + cells))
            lines.append(("pair", [name, ""]))
        else:
            lines.append(("placed", [L("(%s%02d) %s" % (rng.choice("TVBR"), rng.randint(1, 30), name), 0.0)] + cells))
    lines.append(("rule", []))
    tax = round(total * 0.06, 2)
    lines.append(("placed", [L("Total Qty: %d" % count, 0.05), L(money(total + tax), 0.9 if six else 1.0, "r")]))
    lines.append(("rule", []))
    paid = math.ceil((total + tax) / 10.0) * 10.0 + rng.choice((0, 0, 10, 50))
    totals = [("Total Sales (Excluding GST)", money(total)), ("Discount", "0.00"), ("Total GST", money(tax)),
              ("Rounding", "0.00"), ("Total Sales (Inclusive of GST)", money(total + tax)), ("CASH", money(paid)),
              ("Change", money(paid - total - tax))]
    if rng.random() < 0.4:
        totals = [("SUBTOTAL", "RM" + money(total)), ("GST 6%", "RM" + money(tax)),
                  ("TOTAL", "RM" + money(total + tax)),
                  ("CASH", "RM" + money(paid)), ("YOUR CHANGE", "RM" + money(paid - total - tax))]
    look = rng.choice(("flush labels", "large sum", "colon column"))
    label_end, value_at = rng.uniform(0.58, 0.66), rng.uniform(0.7, 0.76)
    for label, value in totals:
        big = label.upper() in ("TOTAL", "SUBTOTAL", "TOTAL SALES (INCLUSIVE OF GST)")
        if look == "flush labels":
            lines.append(("placed", [L(label + " :", label_end, "r", 1.0, big), L(value, value_at, "l", 1.0, big)]))
        elif look == "large sum":
            scale = rng.uniform(1.25, 1.5) if big else 1.0
            lines.append(("placed", [L(label, 0.0, "l", 1.0, big), L(value, 1.0, "r", scale, big)]))
        else:
            lines.append(("placed", [L(label, 0.0), L(":", value_at - 0.08), L(value, 1.0, "r")]))
    lines.append(("rule", []))
    if rng.random() < 0.7:
        lines.append(("placed", [L("Tax Code", 0.0), L("%", 0.38, "r"), L("Amt(RM)", 0.7, "r"),
                                 L("Tax(RM)", 1.0, "r")]))
        lines.append(("placed", [L("SR", 0.0), L("6", 0.38, "r"), L(money(total), 0.7, "r"), L(money(tax), 1.0, "r")]))
    for footer in rng.sample(FOOTERS, rng.randint(1, 2)):
        lines.append(("centre", [footer]))
    return lines


def coded_items_lines(rng, lines, L):
    """office_lines' items as a mart's till sets them, each over its code's row, then the totals
    and the footers; `lines` the lines so far, L a placed piece's maker."""
    unit_at, qty_at, price_at = rng.uniform(0.80, 0.86), rng.uniform(0.46, 0.54), rng.uniform(0.76, 0.82)
    lines.append(("placed", [L("ITEM", 0.0), L("QTY", qty_at, "r"), L(rng.choice(("U/PRICE", "PRICE")), price_at, "r"),
                             L("AMOUNT", 1.0, "r")]))
    lines.append(("rule", []))
    total, count = 0.0, 0
    for _ in range(rng.randint(3, 8)):
        qty, price, amount = purchase(rng)
        total += amount
        count += qty
        name = item_name(rng)
        if rng.random() < 0.6:
            name += " " + item_name(rng).upper()
        code = "%013d" % rng.randint(10 ** 12, 10 ** 13 - 1) if rng.random() < 0.7 else "%d" % rng.randint(10 ** 5, 10 ** 7)
        tax = rng.choice(TAX_CODES[:4])
        lines.append(("placed", [L(name, 0.0), L(rng.choice(UNITS), unit_at, "r"), L(tax, 1.0, "r")]))
        lines.append(("placed", [L(code, 0.0), L("%d *" % qty, qty_at, "r"), L(money(price), price_at, "r"),
                                 L(money(amount), 1.0, "r")]))
    lines.append(("rule", []))
    tax = round(total * 0.06, 2)
    paid = math.ceil((total + tax) / 10.0) * 10.0 + rng.choice((0, 0, 10, 50))
    for label, value in (("Total Qty", "%d" % count), ("SUBTOTAL", money(total)), ("GST 6%", money(tax)),
                         ("TOTAL", money(total + tax)), ("CASH", money(paid)), ("CHANGE", money(paid - total - tax))):
        lines.append(("placed", [L(label, 0.0), L(value, 1.0, "r")]))
    lines.append(("rule", []))
    for footer in rng.sample(FOOTERS, rng.randint(1, 2)):
        lines.append(("centre", [footer]))
    return lines


# A till's fields set two to a row, the left one's and the right one's labels, each printed with
# its colon in its piece ("Doc No. : CS00010344" beside "Date: 28/02/2018").
FIELDS_LEFT = OFFICE_FIELDS + (("Counter", lambda rng: "C%02d" % rng.randint(1, 20)),
                               ("Member", lambda rng: "%010d" % rng.randint(1, 10 ** 10 - 1)),
                               ("Terminal", lambda rng: "POS%02d" % rng.randint(1, 20)),
                               ("Bill No", lambda rng: "%s%05d" % (rng.choice(("B", "R", "")), rng.randint(1, 99999))))
FIELDS_RIGHT = OFFICE_RIGHT + (("Pax:", lambda rng, day, time: "%d" % rng.randint(1, 8)),
                               ("Counter:", lambda rng, day, time: "%d" % rng.randint(1, 12)),
                               ("Time :", lambda rng, day, time: time[:5] + rng.choice((" AM", " PM", ""))),
                               ("Date :", lambda rng, day, time: day),
                               ("Page:", lambda rng, day, time: "1 of 1"))


def fields_lines(rng):
    """A till's receipt whose fields stand two to a row: the left field "Label : value" in one
    piece, or its label and ": value" at a stop, or label, colon and value at stops of their own;
    the right field "Label: value" in one piece set at a stop past the strip's middle or flush right,
    a value at times left empty ("Ref.:"), a date beside a time in most receipts; then an items
    table under its headings, totals with their colons and footers."""
    lines = office_head(rng)
    L = placed_piece
    day = "%02d/%02d/20%02d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(15, 24))
    time = "%02d:%02d:%02d" % (rng.randint(8, 22), rng.randint(0, 59), rng.randint(0, 59))
    left_style = rng.choice(("one piece", "value at a stop", "colon column"))
    right_flush = rng.random() < 0.35
    stop, right_at = rng.uniform(0.20, 0.32), rng.uniform(0.50, 0.64)
    n = rng.randint(2, 4)
    left = rng.sample(FIELDS_LEFT, n)
    right = rng.sample(FIELDS_RIGHT, n)
    if rng.random() < 0.7:
        right[0], right[1] = FIELDS_RIGHT[0], FIELDS_RIGHT[1]
    for (label, value), (rlabel, rvalue) in zip(left, right):
        v, rv = value(rng), rvalue(rng, day, time)
        colon = rng.choice((" : ", ": ", " :")) if left_style == "one piece" else ": "
        if left_style == "one piece":
            row = [L((label + colon + v).rstrip(), 0.0)]
        elif left_style == "value at a stop":
            row = [L(label, 0.0), L((": " + v).rstrip(), stop)]
        else:
            row = [L(label, 0.0), L(":", stop)] + ([L(v, stop + 0.04)] if v else [])
        rtext = (rlabel + " " + rv).rstrip()
        row.append(L(rtext, 1.0, "r") if right_flush else L(rtext, right_at))
        lines.append(("placed", row))
    lines.append(("rule", []))
    stops = (0.0, rng.uniform(0.52, 0.60), rng.uniform(0.74, 0.80), 1.0)
    lines.append(("placed", [L(rng.choice(("Item", "DESCRIPTION", "Description")), 0.0), L("Qty", stops[1], "r"),
                             L("Price", stops[2], "r"), L("Amount", 1.0, "r")]))
    lines.append(("rule", []))
    total = 0.0
    for _ in range(rng.randint(2, 6)):
        qty, price, amount = purchase(rng)
        total += amount
        lines.append(("placed", [L(item_name(rng)[:rng.randint(12, 18)].rstrip(), 0.0), L("%d" % qty, stops[1], "r"),
                                 L(money(price), stops[2], "r"), L(money(amount), 1.0, "r")]))
    lines.append(("rule", []))
    tax = round(total * 0.06, 2)
    paid = math.ceil((total + tax) / 10.0) * 10.0 + rng.choice((0, 0, 10, 50))
    for label, value in (("Sub Total", money(total)), ("GST 6%", money(tax)), ("Total", money(total + tax)),
                         ("Cash", money(paid)), ("Change", money(paid - total - tax))):
        lines.append(("placed", [L(label + " :", 0.0), L(value, 1.0, "r")]))
    lines.append(("rule", []))
    for footer in rng.sample(FOOTERS, rng.randint(1, 2)):
        lines.append(("centre", [footer]))
    return lines


def face_size(rng, face, width_mm):
    """A font size in points that fits about 32 (58 mm) or 42 (80 mm) monospaced characters."""
    narrow = width_mm < 70
    base = rng.uniform(7.0, 8.5) if narrow else rng.uniform(8.0, 10.0)
    return base * (1.0 if face in MONOSPACED else 1.08)


class Strip:
    """One receipt strip being drawn: print, stamps and handwriting on their own layers (ink
    coverage 0..1, at PRINT_DPI)."""

    def __init__(self, rng, faces, till=False, fit_slack=0.0):
        self.rng = rng
        # A row fits where it ends within this many pixels past the margin: a piece set flush right
        # at the margin ends there but for the floats' rounding, which the older parts' rows are
        # cut for (kept so that their pictures stay as drawn).
        self.fit_slack = fit_slack
        self.width_mm = rng.choice((58.0, 80.0, 80.0))
        self.face = rng.choice(faces)
        self.size = face_size(rng, self.face, self.width_mm)
        self.margin = rng.uniform(2.5, 5.0) * MM
        self.width = int(self.width_mm * MM)
        # A till sets its lines close, and its values at a tab stop.
        self.till = till
        self.tab_stop = rng.uniform(0.28, 0.42) if till else 0.0

    def font(self, scale=1.0, bold=False):
        fd = Pango.FontDescription.from_string(self.face)
        fd.set_absolute_size(self.size * scale * PRINT_DPI / 72.0 * Pango.SCALE)
        if bold:
            fd.set_weight(Pango.Weight.BOLD)
        return fd

    def draw(self, lines, boxes=None):
        """The print layer and the printed lines' texts and boxes (x0, y0, x1, y1, text). A list
        `pieces` is given each printed piece's box: (line, x0, y0, x1, y1, text), line the index of
        its line among the texts."""
        height = int(len(lines) * self.size * 2.2 * PRINT_DPI / 72.0 + 40 * MM)
        surface = cairo.ImageSurface(cairo.FORMAT_A8, self.width, height)
        ctx = cairo.Context(surface)
        ctx.set_source_rgba(0, 0, 0, 1)
        layout = PangoCairo.create_layout(ctx)
        y = self.rng.uniform(4, 10) * MM
        spacing = self.rng.uniform(0.95, 1.15) if self.till else self.rng.uniform(1.15, 1.6)
        texts = []
        inner = self.width - 2 * self.margin

        def text_at(text, x, font):
            layout.set_font_description(font)
            layout.set_text(text, -1)
            w, h = layout.get_pixel_size()
            ctx.move_to(x, y)
            PangoCairo.show_layout(ctx, layout)
            return w, h

        def measure(text, font):
            layout.set_font_description(font)
            layout.set_text(text, -1)
            return layout.get_pixel_size()

        for kind, parts in lines:
            font = self.font()
            line_height = measure("Hg", font)[1]
            if kind == "rule":
                ctx.set_line_width(max(2.0, 0.2 * MM))
                if self.rng.random() < 0.6:
                    ctx.set_dash([0.8 * MM, 0.5 * MM])
                ctx.move_to(self.margin, y + 0.5 * line_height)
                ctx.line_to(self.width - self.margin, y + 0.5 * line_height)
                ctx.stroke()
                ctx.set_dash([])
                y += line_height * 0.9
                continue
            if kind == "barcode":
                x = self.margin + 0.15 * inner
                while x < self.margin + 0.85 * inner:
                    bar = self.rng.choice((1, 1, 2, 3)) * 0.25 * MM
                    ctx.rectangle(x, y, bar, 9 * MM)
                    x += bar + self.rng.choice((1, 2, 3)) * 0.25 * MM
                ctx.fill()
                y += 11 * MM
                continue
            pieces = []
            if kind in ("heading", "centre"):
                f = self.font(self.rng.uniform(1.2, 1.7), True) if kind == "heading" else font
                w, h = measure(parts[0], f)
                text = parts[0]
                if w > inner:
                    f = self.font(1.0, kind == "heading")
                    w, h = measure(text, f)
                while w > inner and " " in text:
                    text = text.rsplit(" ", 1)[0]
                    w, h = measure(text, f)
                pieces.append((text, self.margin + max(0, (inner - w) / 2), f))
                line_height = max(line_height, h)
            elif kind in ("pair", "total"):
                f = self.font(self.rng.uniform(1.1, 1.4), True) if kind == "total" else font
                left, right = parts
                rw = measure(right, f)[0] if right else 0
                lw = measure(left, f)[0]
                while lw + rw + 2 * MM > inner and len(left) > 4:
                    left = left[:-1].rstrip()
                    lw = measure(left, f)[0]
                pieces.append((left, self.margin, f))
                if right:
                    pieces.append((right, self.width - self.margin - rw, f))
                line_height = max(line_height, measure("Hg", f)[1])
            elif kind == "tab":
                label, value = parts
                lw = measure(label, font)[0]
                pieces.append((label, self.margin, font))
                pieces.append((value, max(self.margin + self.tab_stop * inner, self.margin + lw + measure(" ", font)[0]),
                               font))
            elif kind == "placed":
                space = measure(" ", font)[0]
                parts = list(parts)
                while True:
                    # A printer never prints over the piece before; a first piece (an item's name)
                    # too long for the row is cut short, as the till cuts it.
                    placed, end = [], self.margin
                    for text, at, side, scale, bold in parts:
                        f = self.font(scale, bold) if scale != 1.0 or bold else font
                        w, h = measure(text, f)
                        x = max(self.margin, self.margin + at * inner - (w if side == "r" else 0),
                                end + space if placed else end)
                        placed.append((text, x, f, h))
                        end = x + w
                    if end <= self.width - self.margin + self.fit_slack or len(parts[0][0]) <= 4:
                        break
                    parts[0] = (parts[0][0][:-1].rstrip(),) + tuple(parts[0][1:])
                for text, x, f, h in placed:
                    pieces.append((text, x, f))
                    line_height = max(line_height, h)
            elif kind == "columns":
                stops = (0.0, 0.38, 0.62, 1.0)
                space = measure(" ", font)[0]
                end = self.margin  # where the cell before ends: a printer never prints over it
                for k, cell in enumerate(parts):
                    if not cell:
                        continue
                    w = measure(cell, font)[0]
                    x = self.margin + stops[k] * inner - (w if k else 0)
                    if k == 1:
                        x = self.margin + stops[k] * inner
                    x = max(self.margin, x, end + space if pieces else end)
                    pieces.append((cell, x, font))
                    end = x + w
            words = []
            x0 = x1 = None
            for text, x, f in pieces:
                if not text.strip():
                    continue
                w, _ = text_at(text, x, f)
                words.append(text.strip())
                if boxes is not None:
                    boxes.append((len(texts), int(x), int(y), int(math.ceil(x + w)), int(y + line_height), text.strip()))
                x0 = x if x0 is None else min(x0, x)
                x1 = x + w if x1 is None else max(x1, x + w)
            if words:
                # The pieces of a line (an item and its price) apart by a tab: one printed line.
                texts.append((int(x0), int(y), int(x1), int(y + line_height), "\t".join(words)))
            y += line_height * spacing
        height = int(y + self.rng.uniform(6, 14) * MM)
        ink = np.ndarray((surface.get_height(), surface.get_stride()), dtype=np.uint8,
                         buffer=surface.get_data())[:height, :self.width].astype(np.float32) / 255.0
        return ink, texts


def dotted(ink, rng):
    """Print of round dots on the printer's grid where the letters' ink is."""
    pitch = max(3, int(round(rng.uniform(0.26, 0.36) * MM)))
    h, w = ink.shape
    gy, gx = h // pitch, w // pitch
    cells = ink[:gy * pitch, :gx * pitch].reshape(gy, pitch, gx, pitch).mean(axis=(1, 3))
    on = (cells > 0.35).astype(np.float32)
    radius = 0.5 * pitch * rng.uniform(0.85, 1.05)
    yy, xx = np.mgrid[0:pitch, 0:pitch] + 0.5 - 0.5 * pitch
    disc = np.clip(radius + 0.5 - np.hypot(yy, xx), 0, 1).astype(np.float32)
    out = np.zeros_like(ink)
    out[:gy * pitch, :gx * pitch] = np.kron(on, disc)
    return out


def print_head(ink, rng):
    """Thermal print as the head prints it: a dot of 203 an inch on where the letter's ink covers it,
    a few dots and a worn element's column left out, so that strokes stand in steps and break."""
    h, w = ink.shape
    gy, gx = h // 2, w // 2
    cells = ink[:gy * 2, :gx * 2].reshape(gy, 2, gx, 2).mean(axis=(1, 3))
    srng = np.random.default_rng(rng.randrange(1 << 30))
    # A head run cool prints only where the letter covers the dot well, and drops more dots.
    on = cells > rng.uniform(0.3, 0.75)
    on &= srng.random(on.shape) >= rng.uniform(0.0, 0.12)
    if rng.random() < 0.35:
        worn = srng.random(gx) < rng.uniform(0.002, 0.02)
        on[:, worn] = False
    out = np.zeros_like(ink)
    out[:gy * 2, :gx * 2] = np.kron(on.astype(np.float32), np.ones((2, 2), dtype=np.float32))
    return out


def office_scan(a, rng, seed):
    """An office scanner's picture of the strip (grey levels 0..255, HxWx3): light falling off over
    the sheet and a fold's shadow, the levels stretched so that the paper clips white (often harder,
    as a scanner's text mode does), the ink's edges ragged after it."""
    h, w = a.shape[:2]
    srng = np.random.default_rng(seed * 31 + 5)
    light = np.asarray(Image.fromarray((srng.random((3, 3)) * 255).astype(np.uint8)).resize((w, h), Image.BILINEAR),
                       dtype=np.float32) / 255.0
    a = a * (1.0 - rng.uniform(0.03, 0.18) * light[..., None])
    if rng.random() < 0.3:
        y = int(rng.uniform(0.1, 0.9) * h)
        band = np.exp(-((np.arange(h, dtype=np.float32) - y) / max(2.0, rng.uniform(0.004, 0.02) * h)) ** 2)
        a = a * (1.0 - rng.uniform(0.05, 0.2) * band[:, None, None])
    grey = a.mean(axis=2)
    paper = np.percentile(grey, rng.uniform(40, 75))
    dark = np.percentile(grey, 0.5)
    span = max(8.0, paper - dark)
    a = np.clip((a - dark) / span, 0.0, 1.0) ** rng.uniform(0.7, 1.6) * 255.0
    if rng.random() < 0.45:
        # Text mode: two levels (set dark, only the strokes' cores are kept), then the scanner's
        # own softening.
        level = rng.uniform(50, 190)
        a = np.where(a.mean(axis=2, keepdims=True) < level, rng.uniform(0, 60), 255.0) * np.ones((1, 1, 3))
        a = np.asarray(Image.fromarray(np.clip(a, 0, 255).astype(np.uint8))
                       .filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 0.7))), dtype=np.float32)
    return a + srng.normal(0, rng.uniform(1.0, 4.0), a.shape)


def grey_scan(a, rng):
    """A pale receipt scanned as it lies, its levels left alone: grey or yellowed paper, grey ink
    of little contrast to it, and a sheet lit unevenly (grey levels 0..255, HxWx3)."""
    h, w = a.shape[:2]
    white = max(1.0, float(np.percentile(a.mean(axis=2), 90)))
    paper = rng.uniform(165, 230)
    ink = paper - rng.uniform(45, 130)
    tint = np.array([rng.uniform(-4, 6), rng.uniform(-3, 4), rng.uniform(-14, 0)], dtype=np.float32)
    t = np.clip(a / white, 0.0, 1.0) ** rng.uniform(0.6, 1.0)
    a = ink + (paper - ink) * t + tint
    light = np.linspace(rng.uniform(-12, 12), rng.uniform(-12, 12), w, dtype=np.float32)[None, :, None]
    return a + light


def stamp(shape, rng):
    """An ink stamp: a ring (or a rounded box) with text around or inside, turned; coverage and
    its centre."""
    h, w = shape
    size = int(rng.uniform(18, 34) * MM)
    surface = cairo.ImageSurface(cairo.FORMAT_A8, size, size)
    ctx = cairo.Context(surface)
    ctx.set_source_rgba(0, 0, 0, 1)
    ctx.translate(size / 2, size / 2)
    ctx.rotate(rng.uniform(-0.6, 0.6))
    ctx.set_line_width(rng.uniform(0.4, 0.8) * MM)
    layout = PangoCairo.create_layout(ctx)
    word = rng.choice(("PAID", "RECEIVED", "POSTED", "APPROVED", "CHECKED", "ENTERED"))
    fd = Pango.FontDescription.from_string(rng.choice(("DejaVu Serif Bold", "Liberation Sans Bold", "FreeSans Bold")))
    if rng.random() < 0.6:
        radius = 0.45 * size
        ctx.arc(0, 0, radius, 0, 2 * math.pi)
        ctx.stroke()
        ctx.arc(0, 0, radius * 0.72, 0, 2 * math.pi)
        ctx.stroke()
        ring = " ".join(rng.choice(WORDS).upper() for _ in range(3))
        fd.set_absolute_size(0.12 * size * Pango.SCALE)
        layout.set_font_description(fd)
        for k, ch in enumerate(ring):
            a = -math.pi * 0.9 + k * (1.8 * math.pi / max(1, len(ring)))
            ctx.save()
            ctx.rotate(a + math.pi / 2)
            ctx.translate(0, -radius * 0.97)
            layout.set_text(ch, -1)
            cw, _ = layout.get_pixel_size()
            ctx.move_to(-cw / 2, 0)
            PangoCairo.show_layout(ctx, layout)
            ctx.restore()
        fd.set_absolute_size(0.16 * size * Pango.SCALE)
    else:
        ctx.rectangle(-0.47 * size, -0.22 * size, 0.94 * size, 0.44 * size)
        ctx.stroke()
        fd.set_absolute_size(0.2 * size * Pango.SCALE)
    layout.set_font_description(fd)
    layout.set_text(word, -1)
    tw, th = layout.get_pixel_size()
    scale = min(1.0, 0.8 * size / max(1, tw))
    ctx.scale(scale, scale)
    ctx.move_to(-tw / 2, -th / 2)
    PangoCairo.show_layout(ctx, layout)
    cover = np.ndarray((size, surface.get_stride()), dtype=np.uint8, buffer=surface.get_data())[:, :size]
    cover = cover.astype(np.float32) / 255.0 * rng.uniform(0.5, 0.9)
    # Uneven ink of a stamp pad.
    blotch = np.asarray(Image.fromarray((np.random.default_rng(rng.randint(0, 2 ** 31)).random((8, 8)) * 255)
                                        .astype(np.uint8)).resize((size, size), Image.BILINEAR), dtype=np.float32)
    cover *= 0.5 + blotch / 255.0 * 0.6
    cx, cy = rng.uniform(0.25, 0.75) * w, rng.uniform(0.4, 0.95) * h
    return cover, (int(cx - size / 2), int(cy - size / 2))


def pen(shape, width_mm):
    """A layer for a pen's strokes `width_mm` wide over a strip of `shape`: its surface and context."""
    h, w = shape
    surface = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    ctx = cairo.Context(surface)
    ctx.set_source_rgba(0, 0, 0, 1)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_width(width_mm * MM)
    return surface, ctx


def coverage(surface, shape):
    """A pen layer's ink, 0 to 1 a pixel."""
    h, w = shape
    cover = np.ndarray((h, surface.get_stride()), dtype=np.uint8, buffer=surface.get_data())[:, :w]
    return cover.astype(np.float32) / 255.0


def handwriting(shape, rng, kind):
    """Pen strokes: a signature, a note of loops or a ring about a sum; coverage."""
    h, w = shape
    surface, ctx = pen(shape, rng.uniform(0.3, 0.6))
    x, y = rng.uniform(0.1, 0.5) * w, rng.uniform(0.15, 0.95) * h
    if kind == "ring":
        rx, ry = rng.uniform(8, 14) * MM, rng.uniform(4, 7) * MM
        ctx.save()
        ctx.translate(rng.uniform(0.5, 0.8) * w, y)
        ctx.scale(rx, ry)
        ctx.arc(0, 0, 1, 0.3, 2 * math.pi + 0.6)
        ctx.restore()
        ctx.stroke()
    else:
        letters = rng.randint(4, 12) if kind == "note" else rng.randint(3, 7)
        size = rng.uniform(2.5, 5.0) * MM
        ctx.move_to(x, y)
        for _ in range(letters):
            up = size * rng.uniform(0.6, 1.8 if kind == "signature" else 1.2)
            step = size * rng.uniform(0.5, 1.1)
            ctx.curve_to(x + 0.2 * step, y - up, x + 0.9 * step, y - up, x + step * 0.6, y)
            ctx.curve_to(x + 0.5 * step, y + 0.3 * size, x + 1.2 * step, y + 0.2 * size, x + step, y)
            x += step
            y += rng.uniform(-0.15, 0.15) * size
            if x > 0.95 * w:
                break
        if kind == "signature":
            ctx.curve_to(x + size, y - size, x - 4 * size, y + size, x - 6 * size, y + 0.2 * size)
        ctx.stroke()
    return coverage(surface, shape)


def ticks(shape, texts, rng):
    """A pen's ticks beside rows, as a clerk checks goods against the items: a short stroke down
    and a long one up, at the start of some of the rows of two pieces or more that hold figures,
    joined to the row's first letter and about twice the letters' height; coverage."""
    h, w = shape
    surface, ctx = pen(shape, rng.uniform(0.3, 0.5))
    share = rng.uniform(0.3, 0.8)
    for x0, y0, x1, y1, text in texts[len(texts) // 4:]:
        lh = y1 - y0
        if (len(text.split("\t")) < 2 or not any(c.isdigit() for c in text) or x0 > 0.2 * w or x0 < 0.6 * lh
                or rng.random() >= share):
            continue
        left = max(0.1 * lh, x0 - rng.uniform(0.7, 1.0) * lh)
        ctx.move_to(left, y0 + rng.uniform(0.3, 0.6) * lh)
        ctx.line_to((left + x0) / 2, y1 + rng.uniform(0.05, 0.2) * lh)
        ctx.line_to(x0 + rng.uniform(0.1, 0.3) * lh, y0 - rng.uniform(0.3, 0.8) * lh)
        ctx.stroke()
    return coverage(surface, shape)


def render_receipt(seed, faces, look=None, marks=True, layout="strip", pieces=None, varied=None, ticked=False):
    """A receipt strip at PRINT_DPI: RGB array (paper and inks), its text lines, its look
    (a list; "stamped" and "handwritten" when it has such marks) and its width in mm. Without
    `marks` the same strip is drawn without its stamps and pen strokes. `layout` "till" draws a
    till's receipt (till_lines) in place of the strip's. A list `pieces` is given the printed
    pieces' boxes (Strip.draw's). `varied`, when given, takes the lines (as receipt_lines gives
    them) and gives those printed instead (a training maker's texts of its own). `ticked` draws a
    pen's ticks beside rows (from a generator of its own: the rest comes out the same)."""
    rng = random.Random(seed)
    looks = look if look is not None else []
    if look is None:
        looks.append("dot-matrix" if rng.random() < 0.3 else "thermal")
        if looks[0] == "thermal" and rng.random() < 0.35:
            looks.append("faded")
    if "dot-matrix" in looks:
        faces = [f for f in faces if f in MONOSPACED] or list(faces)
    strip = Strip(rng, faces, till=layout in ("till", "office", "coded", "table", "rows", "fields"),
                  fit_slack=0.5 if layout in ("coded", "table", "rows", "fields") else 0.0)
    if layout == "fields":
        # Fields two to a row need a till's wide strip; the face keeps the size it drew.
        strip.width_mm, strip.width = 80.0, int(80.0 * MM)
    lines = {"till": till_lines, "office": office_lines, "table": table_lines, "rows": rows_lines,
             "fields": fields_lines, "coded": lambda r: office_lines(r, coded=True)}.get(layout, receipt_lines)(rng)
    if varied is not None:
        lines = varied(lines)
    ink, texts = strip.draw(lines, pieces)
    shape = random.Random(seed * 4513 + 7) if {"condensed", "thin print"} & set(looks) else None
    if "condensed" in looks:
        # A till's own narrow face: letters tall and close, as the strip's print squeezed across.
        squeeze = shape.uniform(0.62, 0.85)
        ink = np.asarray(Image.fromarray(ink).resize((max(1, int(ink.shape[1] * squeeze)), ink.shape[0]),
                                                     Image.BILINEAR), dtype=np.float32)
        texts = [(int(x0 * squeeze), y0, int(math.ceil(x1 * squeeze)), y1, t) for x0, y0, x1, y1, t in texts]
        if pieces is not None:
            pieces[:] = [(k, x0 * squeeze, y0, x1 * squeeze, y1, t) for k, x0, y0, x1, y1, t in pieces]
    if "thin print" in looks:
        # A cool head prints hairline strokes: the letter's ink worn down from its edges.
        worn = Image.fromarray(np.clip(ink * 255.0, 0, 255).astype(np.uint8)).filter(ImageFilter.MinFilter(3))
        level = shape.uniform(0.3, 0.6)
        ink = np.clip((np.asarray(worn, dtype=np.float32) / 255.0 - level) / (1.0 - level) * 1.6, 0.0, 1.0)
    h, w = ink.shape
    if "office scan" in looks and "dot-matrix" not in looks:
        ink = print_head(ink, random.Random(seed * 104729 + 17))
    white = rng.uniform(236, 252)
    paper = np.array([white + rng.uniform(-2, 2), white + rng.uniform(-2, 2), white - rng.uniform(0, 6)],
                     dtype=np.float32)
    if "dot-matrix" in looks:
        ink = dotted(ink, rng)
        colour = np.array(rng.choice(((60, 40, 110), (40, 40, 60), (30, 30, 30))), dtype=np.float32)
        strength = np.asarray(Image.fromarray((np.random.default_rng(seed).random((12, 3)) * 255).astype(np.uint8))
                              .resize((w, h), Image.BILINEAR), dtype=np.float32) / 255.0
        ink = ink * (0.55 + 0.45 * strength)
    else:
        grey = rng.uniform(20, 70)
        colour = np.array([grey, grey, grey + rng.uniform(0, 15)], dtype=np.float32)
        if "faded" in looks:
            # Thermal paper fades unevenly: the darkness falls along the strip and in patches.
            along = np.linspace(rng.uniform(0.35, 0.8), rng.uniform(0.2, 0.6), h, dtype=np.float32)[:, None]
            patches = np.asarray(Image.fromarray((np.random.default_rng(seed).random((10, 4)) * 255)
                                                 .astype(np.uint8)).resize((w, h), Image.BILINEAR),
                                 dtype=np.float32) / 255.0
            ink = ink * np.clip(along * (0.6 + 0.6 * patches), 0.12, 1.0)
    image = paper[None, None, :] * (1 - ink[..., None]) + colour[None, None, :] * ink[..., None]
    # Stamps and pen over the print (drawn without marks too: the rest comes out the same).
    for _ in range(rng.choice((0, 0, 1, 1, 2))):
        cover, (sx, sy) = stamp((h, w), rng)
        ink_colour = np.array(rng.choice(((40, 60, 170), (180, 40, 50), (110, 50, 150))), dtype=np.float32)
        y0, x0 = max(0, sy), max(0, sx)
        y1, x1 = min(h, sy + cover.shape[0]), min(w, sx + cover.shape[1])
        if y1 > y0 and x1 > x0 and marks:
            c = cover[y0 - sy:y1 - sy, x0 - sx:x1 - sx][..., None]
            image[y0:y1, x0:x1] = image[y0:y1, x0:x1] * (1 - c) + ink_colour * c * 0.6 + \
                image[y0:y1, x0:x1] * c * 0.4 * ink_colour / 255.0
            if "stamped" not in looks:
                looks.append("stamped")
    for kind in rng.sample(("signature", "note", "ring"), rng.choice((0, 0, 1, 1, 2))):
        cover = handwriting((h, w), rng, kind)[..., None]
        pen = np.array(rng.choice(((20, 30, 120), (20, 20, 25), (30, 60, 160))), dtype=np.float32)
        if marks:
            image = image * (1 - cover) + pen * cover
            if "handwritten" not in looks:
                looks.append("handwritten")
    if ticked and marks:
        cover = ticks((h, w), texts, random.Random(seed * 6007 + 13))[..., None]
        image = image * (1 - cover) + np.array((20, 30, 120), dtype=np.float32) * cover
        if cover.any() and "ticked" not in looks:
            looks.append("ticked")
    return np.clip(image, 0, 255).astype(np.uint8), texts, looks, strip.width_mm


def scan(strip, rng, looks, seed):
    """The strip scanned: at 72 to 300 dpi, on a larger sheet when cut loose, soft, noisy, JPEG."""
    image = Image.fromarray(strip)
    dpi = rng.choice((72, 96, 100, 150, 200, 200, 300, 300)) if "low resolution" not in looks else rng.choice(LOW_DPI)
    if "high resolution" in looks:
        # A receipt laid on a flatbed scanned as a whole sheet at a document's resolution.
        dpi = random.Random(seed * 9029 + 13).choice((300, 400, 600, 600))
    if dpi < 120 and "low resolution" not in looks:
        looks.append("low resolution")
    if "loose cut" in looks:
        # A4 at the scan's resolution; the strip laid on it, slightly turned.
        sheet = Image.new("RGB", (int(210 * PRINT_DPI / 25.4), int(297 * PRINT_DPI / 25.4)),
                          tuple(int(v) for v in np.array([rng.uniform(245, 255)] * 3)))
        turned = image.rotate(rng.uniform(-3, 3), resample=Image.BICUBIC, expand=True, fillcolor=sheet.getpixel((0, 0)))
        if turned.height > sheet.height:
            turned = turned.crop((0, 0, turned.width, sheet.height))
        sheet.paste(turned, (int(rng.uniform(0.05, 0.5) * (sheet.width - turned.width)),
                             int(rng.uniform(0.0, 1.0) * max(0, sheet.height - turned.height))))
        image = sheet
    office = random.Random(seed * 6007 + 3) if "office scan" in looks else None
    if office is not None and "low resolution" not in looks:
        # An office scanner's settings for a receipt: 72 to 200 dpi.
        dpi = office.choice((72, 96, 100, 120, 150, 150, 200, 200))
        if dpi < 120:
            looks.append("low resolution")
    grey = random.Random(seed * 8117 + 29) if "grey scan" in looks else None
    if grey is not None:
        # Pale print on grey paper: the head's heat spreads, so the edges are soft before the scan.
        image = image.filter(ImageFilter.GaussianBlur(grey.uniform(0.8, 2.5)))
        if "low resolution" not in looks and "high resolution" not in looks:
            dpi = grey.choice((72, 96, 100, 120, 150, 150, 200, 200))
            if dpi < 120:
                looks.append("low resolution")
    size = (max(1, int(image.width * dpi / PRINT_DPI)), max(1, int(image.height * dpi / PRINT_DPI)))
    image = image.resize(size, Image.LANCZOS if rng.random() < 0.5 else Image.BILINEAR)
    image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.2, 0.8)))
    noise = np.random.default_rng(seed).normal(0, rng.uniform(1.5, 5.0), (size[1], size[0], 1))
    a = np.asarray(image, dtype=np.float32) + noise
    quality = rng.choice((70, 80, 85, 92))
    if office is not None:
        a = office_scan(a, office, seed)
        quality = office.choice((35, 50, 60, 70, 80))
    if grey is not None:
        a = grey_scan(a, grey)
        quality = grey.choice((40, 55, 65, 75, 85))
    a = np.clip(a, 0, 255).astype(np.uint8)
    out = io.BytesIO()
    Image.fromarray(a).save(out, "JPEG", quality=quality, dpi=(dpi, dpi))
    return out.getvalue(), dpi


def turned(strip, texts, degrees):
    """The strip turned by `degrees` (counter-clockwise) on its own paper, as a strip laid a little
    askew on the scanner's glass, and its lines' boxes: the boxes round their turned corners."""
    image = Image.fromarray(strip)
    out = image.rotate(degrees, resample=Image.BICUBIC, expand=True, fillcolor=image.getpixel((0, 0)))
    a = math.radians(degrees)
    cx, cy, ox, oy = image.width / 2.0, image.height / 2.0, out.width / 2.0, out.height / 2.0
    boxes = []
    for x0, y0, x1, y1, text in texts:
        xs, ys = [], []
        for x, y in ((x0, y0), (x1, y0), (x1, y1), (x0, y1)):
            xs.append(ox + (x - cx) * math.cos(a) + (y - cy) * math.sin(a))
            ys.append(oy - (x - cx) * math.sin(a) + (y - cy) * math.cos(a))
        boxes.append((int(min(xs)), int(min(ys)), int(math.ceil(max(xs))), int(math.ceil(max(ys))), text))
    return np.asarray(out), boxes


def scanned_receipt(seed, faces, marks=True, layout="strip", pieces=None, look=None, skew=0.0, ticked=False):
    """The receipt of `seed` drawn and scanned as a part's receipt: the JPEG's bytes, its dpi, the
    strip, its text lines (render_receipt's) and its looks; `pieces` and `look` as render_receipt's
    ("low resolution" in `look` scans it at 72 or 96 dpi). With `skew`, the strip lies turned by up
    to that many degrees either way (drawn from a generator of its own: the rest comes out the same)."""
    rng = random.Random(seed * 7919)
    strip, texts, looks, _ = render_receipt(seed, faces, look=None if look is None else list(look), marks=marks,
                                            layout=layout, pieces=pieces, ticked=ticked)
    if skew > 0:
        strip, texts = turned(strip, texts, random.Random(seed * 3301 + 11).uniform(-skew, skew))
    if rng.random() < 0.25:
        looks.append("loose cut")
    data, dpi = scan(strip, rng, looks, seed)
    return data, dpi, strip, texts, looks


def write_boxes(path, texts, shape, dpi):
    """The printed lines' boxes (at PRINT_DPI on a strip of `shape`) in the picture scan() made of
    it at `dpi`: left, top, right, top, right, bottom, left, bottom, then the text."""
    h, w = shape[:2]
    sx, sy = max(1, int(w * dpi / PRINT_DPI)) / w, max(1, int(h * dpi / PRINT_DPI)) / h
    with open(path, "w", encoding="utf-8") as f:
        for x0, y0, x1, y1, text in texts:
            l, t, r, b = int(x0 * sx), int(y0 * sy), int(math.ceil(x1 * sx)), int(math.ceil(y1 * sy))
            f.write("%d,%d,%d,%d,%d,%d,%d,%d,%s\n" % (l, t, r, t, r, b, l, b, text.replace("\t", " ")))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--count", type=int, default=40)
    p.add_argument("--parts", default="tune,check")
    p.add_argument("--without-marks", action="store_true",
                   help="the same receipts without their stamps and pen strokes")
    p.add_argument("--layout", choices=("strip", "till", "office", "coded", "table", "rows", "fields"),
                   default="strip",
                   help="till: tills' receipts, set close, values at a tab stop, names on two lines; office: a "
                        "business till's, fields two to a row, colons in a column, a table of five or six "
                        "columns, totals' labels flush at a stop or their sum printed large; coded: the "
                        "office's head over a mart's items, each over its code's row of close columns; table: a counter "
                        "till's, fields as \"Label : value\" a wide gap after the colon, an items table of "
                        "columns far apart under their headings; rows: a counter till's whose items' rows are set as real tills set "
                        "them, names wrapped beside close cells, items of three rows, codes' rows over their names, "
                        "headings over a row of units; fields: a till's whose fields stand two to a row, "
                        "\"Label : value\" beside \"Label: value\"")
    p.add_argument("--boxes", action="store_true",
                   help="the printed lines' boxes of the receipts not cut loose, as NAME.csv")
    p.add_argument("--look", action="append", default=[],
                   help="draw every receipt in this look (a comma list, e.g. \"thermal,faded\"); given more than "
                        "once, the receipts take them in turn")
    p.add_argument("--low-dpi", help="the look \"low resolution\" scanned at one of these resolutions (a comma list; "
                                     "72,96 by default)")
    p.add_argument("--skew", type=float, default=0.0,
                   help="each strip lies turned by up to this many degrees either way on the scanner (0 to 5)")
    a = p.parse_args()
    if not 0.0 <= a.skew <= 5.0:
        sys.exit("--skew: degrees from 0 to 5")
    if a.low_dpi:
        global LOW_DPI
        try:
            LOW_DPI = tuple(int(v) for v in a.low_dpi.split(","))
        except ValueError:
            sys.exit("--low-dpi: a comma list of whole resolutions, e.g. 100,120")
        if not LOW_DPI or min(LOW_DPI) < 30 or max(LOW_DPI) > 600:
            sys.exit("--low-dpi: resolutions from 30 to 600 dpi")
    os.makedirs(a.out, exist_ok=True)
    rows = []
    for part in a.parts.split(","):
        if part not in PART_SEEDS:
            sys.exit("%s: no such part (%s)" % (part, ", ".join(PART_SEEDS)))
        base = PART_SEEDS[part]
        faces = {"tune": TUNE_FACES, "faint-tune": TUNE_FACES, "scan-tune": SCAN_TUNE_FACES, "grey-tune": SCAN_TUNE_FACES,
                 "office-tune": TUNE_FACES, "coded-tune": TUNE_FACES,
                 "table-tune": TUNE_FACES, "rows-tune": TUNE_FACES, "ticks-tune": TUNE_FACES,
                 "fields-tune": TUNE_FACES}.get(part, CHECK_FACES)
        for k in range(1, a.count + 1):
            seed = base + k
            look = a.look[(k - 1) % len(a.look)].split(",") if a.look else None
            data, dpi, strip, texts, looks = scanned_receipt(seed, faces, marks=not a.without_marks, layout=a.layout,
                                                             look=look, skew=a.skew, ticked=part.startswith("ticks-"))
            name = "%s-%04d" % (part, seed)
            with open(os.path.join(a.out, name + ".jpg"), "wb") as f:
                f.write(data)
            with open(os.path.join(a.out, name + ".txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(t[4] for t in texts) + "\n")
            if a.boxes and "loose cut" not in looks:
                write_boxes(os.path.join(a.out, name + ".csv"), texts, strip.shape, dpi)
            rows.append((name + ".jpg", name + ".txt", part, ",".join(looks)))
    with open(os.path.join(a.out, "pages.tsv"), "w", encoding="utf-8") as f:
        f.write("picture\ttruth\tpart\tlook\n")
        for r in rows:
            f.write("\t".join(r) + "\n")


if __name__ == "__main__":
    main()
