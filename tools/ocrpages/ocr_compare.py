#!/usr/bin/env python3
"""Reads page sets with qune-ocr and with Tesseract (--psm 3) in the same run and prints, per page
group and for both, the character error rate (edit distance over the length of the text as set,
whitespace runs counted as one space), the order-free word F1 (words as a multiset) and each
engine's processor seconds per page.

usage: ocr_compare.py [--generator PROGRAM [--styled | --scripts]] [--pages DIR] --qune QUNE_OCR [--resources DIR]
                      [--tesseract PROGRAM] [--pango-pages DIR [--pango-generator SCRIPT]]
                      [--groff-pages DIR [--groff-generator SCRIPT]]
                      [--real-page DIR] [--real-lines DIR [--lines-per-book N]]
                      [--max-cer GROUP=CER ...] [--table FILE] [--classic] [--zones [--max-zones-cer GROUP=CER ...]]
                      [--depth N] [--procs N]
                      [--ours-option=OPTION ...]

--pages is the kit-drawn set (its groups carry no prefix); --pango-pages the set Pango draws
(groups "pango/..."); --groff-pages the set groff and Ghostscript make (groff_pages.py, groups
"groff/...", with rasterizer:gs|pdftoppm); --real-page a folder of scanned pages with their text (.tif/.png beside .txt,
groups "real-page/..."); --real-lines the folder of the real text lines (every N-th line of each
book without Greek letters, groups "real-lines/...").
A set's pages.tsv may carry an "options" column: options of our reading of that row alone (a
photograph listed twice, read as it is and with --find-page).

--classic also reads every page with the classic engine alone (qune-ocr --rereading off) and
prints its columns beside ours (qune-ocr's default reading, classic + re-reading, or --depth N),
with the share of lines and words re-read and replaced and how often a replacement was right
against the truth (more of its words in the page's words than the classic reading had; wrong:
fewer). --procs reads that many pages at once (processor seconds are each reading's own).
--zones also reads every page along the zone road (qune-ocr --accuracy zones: each zone's lines read
whole by the recurrent line model) and prints its columns beside the others; --max-zones-cer is its
floor, as --max-cer is ours.
--ours-option passes an option to our reading alone (the classic column stays qune-ocr's classic
reading): --ours-option=--decoder --ours-option=best reads again along the best path.

--max-cer fails the run (status 1) when our CER of a group is above the value: a floor the engine
meets today, so that a regression shows. Groups: all, look:*, language:*, family:*, points:*,
columns:*, table:yes|no (Pango pages with a table), fonts:seen|unseen, and on the styled set (--styled) style:bold|italic and style and
fonts together (style:bold/fonts:unseen); on a set whose pages.tsv has a "kind" column (forms_pages.py)
kind:*, renderer:* and kind and fonts together (kind:grid/fonts:unseen), and there runs of four or more
leader dots or separator characters are folded into a space before scoring (fold_rules).
"""
import argparse
import concurrent.futures
import csv
import os
import re
import subprocess
import sys
import threading

TESSERACT_LANGUAGES = {"eng": "eng", "fra": "fra", "deu": "deu", "ell": "ell", "rus": "rus", "spa": "spa",
                       "ita": "ita", "por": "por", "nld": "nld", "swe": "swe"}
# The real lines' books: their language for both engines (Latin is read as English: neither has it).
LINE_BOOKS = {"Wecklein1894": "deu", "sophokle1v3soph": "deu", "cu31924087948174": "eng",
              "sophoclesplaysa05campgoog": "eng", "bsb10234118": "eng"}


def normalise(text):
    return " ".join(text.split())


# Leader dots and separator lines are no text: a run of four or more of one of these characters,
# single spaces allowed between them, is scored as one space on the pages that say so.
RULE_RUN = re.compile(r"([.\-=_])(?: ?\1){3,}")


def fold_rules(text):
    return RULE_RUN.sub(" ", text)


# The scanned page's transcription is typed in ASCII ("~" for what its typists could not type), so its
# quotation marks are straight whatever the print shows: a reading's typographic quotes are scored as the
# straight ones a typist would have typed there. Truths that hold typographic quotes are scored as read.
TYPED_QUOTES = str.maketrans({"\u201c": '"', "\u201d": '"', "\u201e": '"', "\u2018": "'", "\u2019": "'",
                              "\u201a": "'"})


def as_typed(read, truth):
    return read.translate(TYPED_QUOTES) if truth.isascii() else read


def edit_distance(a, b):
    if len(a) < len(b):
        a, b = b, a
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        append = current.append
        for j, cb in enumerate(b, 1):
            append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


SET_PREFIXES = ("pango/", "groff/", "real-page/", "real-lines/")


def word_counts(text):
    counts = {}
    for w in text.split():
        counts[w] = counts.get(w, 0) + 1
    return counts


def word_f1(matched, truth_words, read_words):
    """F1 of the words matched between a reading and its truth."""
    if not matched:
        return 0.0
    precision, recall = matched / read_words, matched / truth_words
    return 2 * precision * recall / (precision + recall)


def matched_words(truth, read):
    """Words of the reading found in the truth, each truth word matched once (order-free)."""
    t, r = word_counts(truth), word_counts(read)
    return sum(min(n, t.get(w, 0)) for w, n in r.items()), sum(t.values()), sum(r.values())


class Result:
    def __init__(self, returncode, stdout, stderr):
        self.returncode, self.stdout, self.stderr = returncode, stdout, stderr


def run(command, env=None, timeout=600):
    """The program's result and its own processor seconds (so that readings may run side by side)."""
    p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    out, err = [], []
    readers = [threading.Thread(target=lambda s=s, b=b: b.append(s.read())) for s, b in ((p.stdout, out), (p.stderr, err))]
    for t in readers:
        t.start()
    timer = threading.Timer(timeout, p.kill)
    timer.start()
    try:
        _, status, usage = os.wait4(p.pid, 0)
    finally:
        timer.cancel()
    for t in readers:
        t.join()
    p.returncode = os.waitstatus_to_exitcode(status)
    return Result(p.returncode, b"".join(out), b"".join(err)), usage.ru_utime + usage.ru_stime


def read_page(program, resources, language, picture, *options, output=None, timeout=900):
    """qune-ocr's (or the document road's) reading of a picture with the options before it and an
    output file after it: the status, the text and what it told on stderr."""
    command = [program, "--resources", resources, "--lang", language] + list(options) + [picture]
    if output:
        command.append(output)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


def draw_pango_pages(folder, only):
    """The pages of the Pango set numbered in `only` ("4,5,10") drawn into `folder`."""
    here = os.path.dirname(os.path.abspath(__file__))
    subprocess.run([sys.executable, os.path.join(here, "pango_pages.py"), folder, "--only", only], check=True,
                   timeout=600)


REPLACED = re.compile(r"^qune-ocr: re-read (line|words): (.*) \t=> (.*)$")
# The summary may go on with more counts ("; second views N won M taken K"), which are not these.
COUNTS = re.compile(r"^qune-ocr: re-reading: lines (\d+) read (\d+) replaced (\d+); words (\d+) read (\d+) replaced (\d+)(?:;.*)?$")


def replacements(stderr, truth):
    """Counts of the reading and its replacements judged against the truth's words."""
    words = set(truth.split())
    c = {"lines": 0, "lines_read": 0, "lines_replaced": 0, "words": 0, "words_read": 0, "words_replaced": 0,
         "right": 0, "wrong": 0, "even": 0}
    for line in stderr.decode("utf-8", errors="replace").splitlines():
        m = COUNTS.match(line)
        if m:
            for k, v in zip(("lines", "lines_read", "lines_replaced", "words", "words_read", "words_replaced"),
                            m.groups()):
                c[k] += int(v)
            continue
        m = REPLACED.match(line)
        if m:
            before = sum(w in words for w in m.group(2).split())
            after = sum(w in words for w in m.group(3).split())
            c["right" if after > before else "wrong" if after < before else "even"] += 1
    return c


def read_pages(folder, prefix):
    """(picture, truth, language, group keys, reading options) of a set listed in pages.tsv."""
    with open(os.path.join(folder, "pages.tsv"), encoding="utf-8") as f:
        pages = list(csv.DictReader(f, delimiter="\t"))
    if not pages:
        sys.exit("no pages in " + folder)
    out = []
    for page in pages:
        keys = ["all", "look:" + page["look"], "language:" + page["language"], "family:" + page["family"],
                "points:" + page["points"], "columns:" + page["columns"], "fonts:" + page["font"]]
        if page.get("table"):
            keys.append("table:" + page["table"])
        if page.get("style"):
            keys += ["style:" + page["style"], "style:%s/fonts:%s" % (page["style"], page["font"])]
        if page.get("kind"):
            keys += ["kind:" + page["kind"], "renderer:" + page["renderer"],
                     "kind:%s/fonts:%s" % (page["kind"], page["font"])]
        if page.get("rasterizer"):
            keys.append("rasterizer:" + page["rasterizer"])
        # The blackletter set's columns: the spelling, the long s and Antiqua quotations, and each
        # face with each look.
        for column in ("spelling", "longs", "antiqua"):
            if page.get(column):
                keys.append("%s:%s" % (column, page[column]))
        if page.get("longs"):
            keys.append("family:%s/look:%s" % (page["family"], page["look"]))
        if page.get("dpi"):
            keys.append("dpi:" + page["dpi"])
            keys.append("declared:" + ("as-drawn" if page["declared"] == page["dpi"] else "wrong"))
        if page.get("photo"):
            keys.append("photo:" + page["photo"])
        picture = os.path.join(folder, page["picture"])
        out.append((picture, os.path.splitext(picture)[0] + ".txt", page["language"],
                    [prefix + k for k in keys], tuple((page.get("options") or "").split())))
    return out


def read_real_page(folder):
    out = []
    for name in sorted(os.listdir(folder)):
        stem, ext = os.path.splitext(name)
        if ext.lower() in (".tif", ".tiff", ".png") and os.path.exists(os.path.join(folder, stem + ".txt")):
            out.append((os.path.join(folder, name), os.path.join(folder, stem + ".txt"), "eng",
                        ["real-page/all", "real-page/" + stem], ()))
    if not out:
        sys.exit("no pages with their text in " + folder)
    return out


def has_greek(text):
    return any("\u0370" <= c <= "\u03ff" or "\u1f00" <= c <= "\u1fff" for c in text)


def read_real_lines(folder, every):
    out = []
    data = os.path.join(folder, "data")
    for book in sorted(os.listdir(data)):
        pairs = os.path.join(data, book, "GT-pairs")
        if not os.path.isdir(pairs):
            continue
        names = sorted(n[:-len(".gt.txt")] for n in os.listdir(pairs) if n.endswith(".gt.txt"))
        kept = []
        for n in names:
            with open(os.path.join(pairs, n + ".gt.txt"), encoding="utf-8") as f:
                if not has_greek(f.read()) and os.path.exists(os.path.join(pairs, n + ".png")):
                    kept.append(n)
        language = LINE_BOOKS.get(book, "eng")
        for n in kept[::every]:
            out.append((os.path.join(pairs, n + ".png"), os.path.join(pairs, n + ".gt.txt"), language,
                        ["real-lines/all", "real-lines/book:" + book, "real-lines/language:" + language], ()))
    if not out:
        sys.exit("no lines in " + folder)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages")
    parser.add_argument("--generator", help="make the pages into --pages first")
    parser.add_argument("--styled", action="store_true", help="the generator makes the styled set")
    parser.add_argument("--scripts", action="store_true", help="the generator makes the Greek and Russian pages")
    parser.add_argument("--pango-pages")
    parser.add_argument("--pango-generator", help="draw the Pango set into --pango-pages first")
    parser.add_argument("--groff-pages")
    parser.add_argument("--groff-generator", help="make the groff set into --groff-pages first")
    parser.add_argument("--real-page")
    parser.add_argument("--real-lines")
    parser.add_argument("--lines-per-book", type=int, default=40, help="read every N-th line of each book")
    parser.add_argument("--qune", required=True)
    parser.add_argument("--resources")
    parser.add_argument("--accuracy", choices=["best", "fast"])
    parser.add_argument("--tesseract", default="tesseract")
    parser.add_argument("--max-cer", action="append", default=[])
    parser.add_argument("--max-zones-cer", action="append", default=[])
    parser.add_argument("--table")
    parser.add_argument("--readings", help="a folder to keep both engines' text of every page")
    parser.add_argument("--classic", action="store_true", help="also read with the classic engine alone")
    parser.add_argument("--zones", action="store_true", help="also read along the zone road (--accuracy zones)")
    parser.add_argument("--depth", type=int, help="the re-reading's work depth of our reading")
    parser.add_argument("--ours-option", action="append", default=[],
                        help="an option of our reading only (--ours-option=--decoder --ours-option=best)")
    parser.add_argument("--procs", type=int, default=1, help="pages read at once (at most 3)")
    args = parser.parse_args()

    items = []
    if args.pages:
        if args.generator:
            chosen = ["--styled"] if args.styled else ["--scripts"] if args.scripts else []
            subprocess.run([args.generator, args.pages] + chosen, check=True, timeout=600)
        items += read_pages(args.pages, "")
    if args.pango_pages:
        if args.pango_generator:
            subprocess.run([sys.executable, args.pango_generator, args.pango_pages], check=True, timeout=1200)
        items += read_pages(args.pango_pages, "pango/")
    if args.groff_pages:
        if args.groff_generator:
            subprocess.run([sys.executable, args.groff_generator, args.groff_pages], check=True, timeout=1200)
        items += read_pages(args.groff_pages, "groff/")
    if args.real_page:
        items += read_real_page(args.real_page)
    if args.real_lines:
        items += read_real_lines(args.real_lines, max(1, args.lines_per_book))
    if not items:
        sys.exit("no page set given")
    if args.readings:
        os.makedirs(args.readings, exist_ok=True)

    tesseract_env = dict(os.environ, OMP_THREAD_LIMIT="1")
    groups = {}
    failures = []
    worse = []
    stats = {}

    def read_one(item):
        picture, truth_path, language, keys, page_options = item
        with open(truth_path, encoding="utf-8") as f:
            truth = normalise(f.read())
        if not truth:
            return None
        command = [args.qune, "--lang", language, picture]
        if args.resources:
            command[1:1] = ["--resources", args.resources]
        # The zone road is a reading of its own: it takes no --accuracy of ours.
        zones_command = command[:1] + ["--accuracy", "zones"] + command[1:]
        if args.accuracy:
            command[1:1] = ["--accuracy", args.accuracy]
        ours_command = list(command)
        if args.depth:
            ours_command[1:1] = ["--rereading", "depth", str(args.depth)]
        if args.classic or args.depth:
            ours_command[1:1] = ["--report-rereading"]
        ours_command[1:1] = args.ours_option + list(page_options)
        ours, ours_cpu = run(ours_command)
        classic = classic_cpu = None
        if args.classic:
            classic, classic_cpu = run(command[:1] + ["--rereading", "off"] + command[1:])
        zones = zones_cpu = None
        if args.zones:
            zones, zones_cpu = run(zones_command)
        theirs, theirs_cpu = run([args.tesseract, picture, "stdout", "--psm", "3", "-l", TESSERACT_LANGUAGES[language]],
                                 env=tesseract_env)
        return item, truth, ours, ours_cpu, classic, classic_cpu, zones, zones_cpu, theirs, theirs_cpu

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(3, args.procs))) as pool:
        done = list(pool.map(read_one, items))
    for entry in done:
        if entry is None:
            continue
        ((picture, truth_path, language, keys, page_options), truth, ours, ours_cpu, classic, classic_cpu, zones, zones_cpu, theirs,
         theirs_cpu) = entry
        if ours.returncode != 0:
            failures.append("%s: qune-ocr status %d: %s" % (picture, ours.returncode,
                                                            ours.stderr.decode(errors="replace").strip()))
        if classic is not None and classic.returncode != 0:
            failures.append("%s: qune-ocr --rereading off status %d" % (picture, classic.returncode))
        if zones is not None and zones.returncode != 0:
            failures.append("%s: qune-ocr --accuracy zones status %d: %s" % (
                picture, zones.returncode, zones.stderr.decode(errors="replace").strip()))
        if theirs.returncode != 0:
            failures.append("%s: tesseract status %d" % (picture, theirs.returncode))
        ours_text = normalise(ours.stdout.decode("utf-8", errors="replace"))
        theirs_text = normalise(theirs.stdout.decode("utf-8", errors="replace"))
        classic_text = normalise(classic.stdout.decode("utf-8", errors="replace")) if classic is not None else ""
        zones_text = normalise(zones.stdout.decode("utf-8", errors="replace")) if zones is not None else ""
        if any(k.startswith("real-page/") for k in keys):
            ours_text, theirs_text, classic_text, zones_text = (as_typed(t, truth) for t in (
                ours_text, theirs_text, classic_text, zones_text))
        if any("kind:" in k for k in keys):
            ours_text, theirs_text, classic_text, zones_text = (normalise(fold_rules(t)) for t in (
                ours_text, theirs_text, classic_text, zones_text))
        if args.readings:
            stem = os.path.splitext(os.path.basename(picture))[0] + "".join(page_options)
            readings = [("qune", ours.stdout), ("tesseract", theirs.stdout)]
            if classic is not None:
                readings.append(("classic", classic.stdout))
            if zones is not None:
                readings.append(("zones", zones.stdout))
            for who, text in readings:
                with open(os.path.join(args.readings, "%s.%s.txt" % (stem, who)), "wb") as f:
                    f.write(text)
            # Our log beside the text: which lines and words were re-read, and what replaced them.
            with open(os.path.join(args.readings, "%s.qune.log" % stem), "wb") as f:
                f.write(ours.stderr)
        ours_errors = edit_distance(truth, ours_text)
        theirs_errors = edit_distance(truth, theirs_text)
        ours_words = matched_words(truth, ours_text)
        theirs_words = matched_words(truth, theirs_text)
        classic_errors = edit_distance(truth, classic_text) if classic is not None else 0
        classic_words = matched_words(truth, classic_text) if classic is not None else (0, 0, 0)
        zones_errors = edit_distance(truth, zones_text) if zones is not None else 0
        zones_words = matched_words(truth, zones_text) if zones is not None else (0, 0, 0)
        if zones is not None:
            print("%-60s zones %6.2f%%  %5.2fs" % (os.path.basename(picture)[:60], 100.0 * zones_errors / len(truth),
                                                 zones_cpu), flush=True)
        if classic is not None:
            print("%-60s ours %6.2f%%  classic %6.2f%%  tesseract %6.2f%%  %5.2fs %5.2fs %5.2fs" % (
                os.path.basename(picture)[:60], 100.0 * ours_errors / len(truth), 100.0 * classic_errors / len(truth),
                100.0 * theirs_errors / len(truth), ours_cpu, classic_cpu, theirs_cpu), flush=True)
            if ours_errors > classic_errors:
                worse.append("%s: %.2f%% -> %.2f%%" % (picture, 100.0 * classic_errors / len(truth),
                                                       100.0 * ours_errors / len(truth)))
        else:
            print("%-60s ours %6.2f%%  tesseract %6.2f%%  %5.2fs %5.2fs" % (
                os.path.basename(picture)[:60], 100.0 * ours_errors / len(truth), 100.0 * theirs_errors / len(truth),
                ours_cpu, theirs_cpu), flush=True)
        r = replacements(ours.stderr, truth) if (args.classic or args.depth) else None
        for key in keys:
            g = groups.setdefault(key, [0, 0, 0, 0, 0.0, 0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0.0])
            g[0] += 1
            g[1] += len(truth)
            g[2] += ours_errors
            g[3] += theirs_errors
            g[4] += ours_cpu
            g[5] += theirs_cpu
            g[6] += ours_words[1]  # words of the truth
            g[7] += ours_words[0]
            g[8] += ours_words[2]
            g[9] += theirs_words[0]
            g[10] += theirs_words[2]
            g[11] += classic_errors
            g[12] += classic_words[0]
            g[13] += classic_words[2]
            g[14] += classic_cpu or 0.0
            g[15] += zones_errors
            g[16] += zones_words[0]
            g[17] += zones_words[2]
            g[18] += zones_cpu or 0.0
            if r:
                st = stats.setdefault(key, dict.fromkeys(r, 0))
                for k, v in r.items():
                    st[k] += v

    f1 = word_f1

    def set_of(key):
        return key.split("/", 1)[0] if key.startswith(SET_PREFIXES) else ""

    # The readings in the table's columns: each a name, and its errors, matched words, words read and
    # seconds in a group's counts.
    ours_name = "classic+re-reading" if args.classic else "ours"
    columns = [(ours_name, 2, 7, 8, 4)]
    if args.classic:
        columns.append(("classic", 11, 12, 13, 14))
    if args.zones:
        columns.append(("zones", 15, 16, 17, 18))
    columns.append(("Tesseract", 3, 9, 10, 5))
    order = sorted(groups, key=lambda k: (set_of(k), not k.endswith("all"), k.split(":")[0], k))
    lines = ["| group | pages | characters | " + " | ".join("CER " + c[0] for c in columns) + " | " +
             " | ".join("word F1 " + c[0] for c in columns) + " | " + " | ".join("s/page " + c[0] for c in columns) +
             " |", "|---|---|---|" + "---|" * (3 * len(columns))]
    for key in order:
        g = groups[key]
        n, chars, words = g[0], g[1], g[6]
        lines.append("| %s | %d | %d | " % (key, n, chars) +
                     " | ".join("%.2f%%" % (100.0 * g[c[1]] / chars) for c in columns) + " | " +
                     " | ".join("%.3f" % f1(g[c[2]], words, g[c[3]]) for c in columns) + " | " +
                     " | ".join("%.2f" % (g[c[4]] / n) for c in columns) + " |")
    if stats:
        lines += ["", "| group | lines | lines re-read | lines replaced | words | words re-read | words replaced "
                  "| replacements right | wrong | even |", "|---|---|---|---|---|---|---|---|---|---|"]
        for key in order:
            st = stats.get(key)
            if not st or not (key.endswith("all") or key.startswith(("look:", "fonts:")) or "/look:" in key
                              or "/fonts:" in key):
                continue
            pct = lambda a, b: "%d (%.1f%%)" % (a, 100.0 * a / b) if b else "0"
            judged = st["right"] + st["wrong"] + st["even"]
            lines.append("| %s | %d | %s | %s | %d | %s | %s | %s | %s | %s |" % (
                key, st["lines"], pct(st["lines_read"], st["lines"]), pct(st["lines_replaced"], st["lines"]),
                st["words"], pct(st["words_read"], st["words"]), pct(st["words_replaced"], st["words"]),
                pct(st["right"], judged), pct(st["wrong"], judged), pct(st["even"], judged)))
    if args.classic:
        lines += ["", "pages that re-reading made worse: %d" % len(worse)] + ["- " + w for w in worse]
    table = "\n".join(lines)
    print(table)
    if args.table:
        with open(args.table, "w", encoding="utf-8") as f:
            f.write(table + "\n")

    if args.max_zones_cer and not args.zones:
        failures.append("--max-zones-cer goes with --zones")
    for rules, index, who in ((args.max_cer, 2, "our"), (args.max_zones_cer if args.zones else [], 15, "the zone road's")):
        for rule in rules:
            key, value = rule.split("=")
            if key not in groups:
                failures.append("no group " + key)
                continue
            cer = groups[key][index] / groups[key][1]
            if cer > float(value):
                failures.append("%s: %s CER %.4f is above %s" % (key, who, cer, value))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
