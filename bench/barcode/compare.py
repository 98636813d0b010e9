#!/usr/bin/env python3
"""Reads the corpus of qbc_corpus with the engine (qbc_read), ZXingReader and zbarimg in one
run and prints the read rate per symbology and condition and the time per page of each.

Each reader is run once per symbology over all its pages, told the symbology (engine slot
type, ZXing -format, zbar -S) so that none pays for formats it was not asked for.
Usage: compare.py [-r REPEATS] QBC_READ CORPUS_DIR
With -r each reader's run over a symbology is repeated and the shortest time is kept (the
machine may be shared).
"""
import collections
import html
import re
import subprocess
import sys
import time

ZBAR = {"ean13": "ean13", "ean8": "ean8", "upca": "upca", "upce": "upce", "code128": "code128",
        "code39": "code39", "code39ascii": "code39", "code93": "code93", "i2of5": "i25",
        "codabar": "codabar", "pdf417": "pdf417", "qr_numeric": "qrcode", "qr_alnum": "qrcode",
        "qr_byte": "qrcode", "qr_kanji": "qrcode"}


def matches(text, expected):
    """The same content, allowing for how each reader shows check digits and guards."""
    if text is None:
        return False
    if text == expected:
        return True
    # UPC-E with its number system digit, Codabar without its start and stop characters
    if len(text) == len(expected) + 1 and text.endswith(expected) and text[0] == "0":
        return True
    if len(expected) > 2 and text == expected[1:-1]:
        return True
    return False


REPEATS = 1


def run(cmd):
    best = None
    for _ in range(REPEATS):
        start = time.perf_counter()
        p = subprocess.run(cmd, capture_output=True)
        t = time.perf_counter() - start
        best = t if best is None else min(best, t)
    return p.stdout.decode("utf-8", "replace"), best


def main():
    global REPEATS
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "-r":
        REPEATS = max(1, int(args[1]))
        args = args[2:]
    qbc, corpus = args[0], args[1]
    rows = [line.rstrip("\n").split("\t") for line in open(corpus + "/manifest.tsv", encoding="utf-8")]
    by_sym = collections.OrderedDict()
    for stem, sym, cond, typ, chk, zx, expected in rows:
        by_sym.setdefault(sym, []).append((stem, cond, typ, chk, zx, expected))
    results = {"qune": {}, "zxing": {}, "zbar": {}}
    seconds = collections.Counter()
    per_sym = {}  # (reader, symbology) -> seconds
    for sym, pages in by_sym.items():
        typ, chk, zx = pages[0][2], pages[0][3], pages[0][4]
        pbm = [corpus + "/" + p[0] + ".pbm" for p in pages]
        pgm = [corpus + "/" + p[0] + ".pgm" for p in pages]
        spec = typ if chk == "-1" else typ + "," + chk
        out, t = run([qbc, "-t", spec] + pbm)
        seconds["qune"] += t
        per_sym[("qune", sym)] = t
        for line in out.splitlines():
            f = line.split("\t")
            if len(f) >= 3 and f[1] != "-":
                stem = f[0].rsplit("/", 1)[-1][:-4]
                results["qune"].setdefault(stem, f[2])
        if zx != "-":
            out, t = run(["ZXingReader", "-1", "-format", zx] + pgm)
            seconds["zxing"] += t
            per_sym[("zxing", sym)] = t
            for line in out.splitlines():
                m = re.match(r'^(\S+) \S+ "(.*)"$', line)
                if m:
                    stem = m.group(1).rsplit("/", 1)[-1][:-4]
                    text = re.sub(r"<U\+([0-9A-Fa-f]+)>", lambda u: chr(int(u.group(1), 16)), m.group(2))
                    results["zxing"].setdefault(stem, text)
        else:
            seconds["zxing"] += 0
        if sym in ZBAR:
            out, t = run(["zbarimg", "--xml", "-q", "-Sdisable", "-S%s.enable" % ZBAR[sym]] + pgm)
            seconds["zbar"] += t
            per_sym[("zbar", sym)] = t
            for src in re.finditer(r"<source href='([^']*)'>(.*?)</source>", out, re.S):
                stem = src.group(1).rsplit("/", 1)[-1][:-4]
                d = re.search(r"<data><!\[CDATA\[(.*?)\]\]></data>", src.group(2), re.S)
                if d:
                    results["zbar"].setdefault(stem, html.unescape(d.group(1)))
    # tables
    conds = []
    for r in rows:
        if r[2] not in conds:
            conds.append(r[2])
    print("Read rate per symbology (pages read correctly / pages), engine | ZXingReader | zbarimg")
    print("%-12s %6s  %-9s %-9s %-9s" % ("symbology", "pages", "engine", "zxing", "zbar"))
    totals = collections.Counter()
    for sym, pages in by_sym.items():
        n = len(pages)
        cells = []
        for who in ("qune", "zxing", "zbar"):
            supported = not (who == "zxing" and pages[0][4] == "-") and not (who == "zbar" and sym not in ZBAR)
            ok = sum(matches(results[who].get(p[0]), p[5]) for p in pages)
            cells.append("%3d/%-3d" % (ok, n) if supported else "   -   ")
            if supported:
                totals[who + "_ok"] += ok
                totals[who + "_n"] += n
        print("%-12s %6d  %-9s %-9s %-9s" % (sym, n, *cells))
    print()
    print("Time per page per symbology in ms (process start included), engine | ZXingReader | zbarimg"
          " | engine/ZXing")
    print("%-12s %6s  %-9s %-9s %-9s %s" % ("symbology", "pages", "engine", "zxing", "zbar", "ratio"))
    for sym, pages in by_sym.items():
        n = len(pages)
        ms = [per_sym.get((who, sym)) for who in ("qune", "zxing", "zbar")]
        cells = ["%7.1f" % (1000.0 * t / n) if t is not None else "   -   " for t in ms]
        ratio = "%.2f" % (ms[0] / ms[1]) if ms[0] is not None and ms[1] else "-"
        print("%-12s %6d  %-9s %-9s %-9s %s" % (sym, n, *cells, ratio))
    print()
    print("Read rate per condition, engine | ZXingReader | zbarimg (symbologies each supports)")
    for cond in conds:
        cells = []
        for who in ("qune", "zxing", "zbar"):
            pages = [r for r in rows if r[2] == cond and not (who == "zxing" and r[5] == "-")
                     and not (who == "zbar" and r[1] not in ZBAR)]
            ok = sum(matches(results[who].get(r[0]), r[6]) for r in pages)
            cells.append("%3d/%-3d" % (ok, len(pages)))
        print("%-16s %-9s %-9s %-9s" % (cond, *cells))
    print()
    npages = len(rows)
    for who, label in (("qune", "engine"), ("zxing", "ZXingReader"), ("zbar", "zbarimg")):
        n = totals[who + "_n"]
        print("%-12s read %4d/%-4d (%.1f %%), %.1f ms per page (process start included)" % (
            label, totals[who + "_ok"], n, 100.0 * totals[who + "_ok"] / max(n, 1), 1000.0 * seconds[who] / max(n, 1)))
    wrong = [(who, r[0], results[who].get(r[0])) for who in ("qune",) for r in rows
             if r[0] in results[who] and not matches(results[who][r[0]], r[6])]
    if wrong:
        print("\nengine results that differ from the encoded text:")
        for w in wrong:
            print("  %s: %r" % (w[1], w[2]))


if __name__ == "__main__":
    main()
