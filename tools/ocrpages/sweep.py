#!/usr/bin/python3
"""Every page set read by one build of qune-ocr and kept, so that two builds can be compared page by
page and a change shown to make no page worse; with Tesseract's readings (kept apart, read once) the
per-group table of both engines, as ocr_compare.py prints it for one set.

usage: sweep.py draw ROOT [--sets S,...]
       sweep.py run --qune QUNE_OCR --pages ROOT --out DIR [--procs N] [--sets S,...] [--resources DIR]
                    [--real-data DIR] [--option=OPTION ...]
       sweep.py tesseract --pages ROOT --out DIR [--procs N] [--sets S,...] [--real-data DIR] [--peer PROGRAM]
       sweep.py road --road QUNE15_ROAD --pages ROOT --out DIR [--procs N] [--sets S,...] [--resources DIR]
                     [--real-data DIR]
       (run, tesseract and road also take --real-lines-every N, --lines DIR ... and the set receipts)
       sweep.py cmp OLD NEW [--top N]
       sweep.py same A B [--top N]
       sweep.py table DIR --tesseract TDIR [--sets S,...]

draw makes every set with its generator into ROOT/<set> (the same files every time). run reads every
page of the sets into DIR/<set>/<page>.txt (the text), .log (what qune-ocr told) and DIR/pages.tsv
(status, processor seconds, the errors against the truth). The real scanned page and lines
(--real-data, ../shared/data by default) are the sets real-page and real-lines (every 40th line of
each book, --real-lines-every N); the scanned receipts the set receipts, read when named; a folder
of line pictures made by make_lines.py (--lines DIR) the set lines-NAME. tesseract does the
same with Tesseract 5 (--psm 3, Debian's language data, one thread); --peer reads each page with
PROGRAM PICTURE LANGUAGE instead (opencv_page_peer: a photo's page found and straightened by
OpenCV, then Tesseract). road reads every page through the program's document road of the kit's
core framework (qune15_road --orientation: the recognizers as the Visualizer sets them, a
photograph told and straightened by the road itself, so a page's --find-page is not passed). cmp
lists the pages whose errors differ between two runs, better and worse apart; same lists the pages
whose texts are not the same bytes in two runs (two builds'), or with --words not the same words
in the same order (qune-ocr's beside the program's road, which lays out a table's cells as rows of
tab-parted cells and a zone's lines as paragraphs); table prints each set's groups: CER, order-free word F1 and seconds a page of both
engines.
"""
import argparse
import concurrent.futures
import csv
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_compare  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# Each set's generator and how its pages are drawn.
GENERATORS = {"fonts": "font_sweep.py", "forms": "forms_pages.py", "fraktur": "fraktur_pages.py",
              "groff": "groff_pages.py", "pango": "pango_pages.py", "sizes": "sizes_pages.py",
              "numbers": "numbers_pages.py", "layout": "layout_pages.py", "look": "look_sweep.py"}
REAL = ("real-page", "real-lines")
# The scanned receipts of the shared data, read when asked (--sets receipts): their truth is the
# text of their boxes, in capitals.
RECEIPTS = "receipts"
ALL_SETS = tuple(GENERATORS) + REAL


def levenshtein(a, b):
    """Edit distance by bit-parallel rows (Hyyro's form of Myers' algorithm): a whole page in
    milliseconds where the table of ocr_compare.edit_distance takes seconds."""
    if len(a) < len(b):
        a, b = b, a
    if not b:
        return len(a)
    m = len(b)
    peq = {}
    for i, c in enumerate(b):
        peq[c] = peq.get(c, 0) | (1 << i)
    mask = (1 << m) - 1
    high = 1 << (m - 1)
    pv, mv, score = mask, 0, m
    for c in a:
        eq = peq.get(c, 0)
        xv = eq | mv
        xh = (((eq & pv) + pv) ^ pv) | eq
        ph = mv | (~(xh | pv) & mask)
        mh = pv & xh
        if ph & high:
            score += 1
        elif mh & high:
            score -= 1
        ph = ((ph << 1) | 1) & mask
        mh = (mh << 1) & mask
        pv = mh | (~(xv | ph) & mask)
        mv = ph & xv
    return score


def real_data_folder():
    """The shared data beside the checkout: the first shared/data up from this folder (a worktree
    may stand deeper than the main checkout)."""
    folder = HERE
    while True:
        candidate = os.path.join(folder, "shared", "data")
        if os.path.isdir(candidate) or os.path.dirname(folder) == folder:
            return candidate
        folder = os.path.dirname(folder)


def read_receipts(folder, truth_folder):
    """The receipts' pictures, each with its truth written into `truth_folder` (the text of its
    boxes, a line a box)."""
    out = []
    os.makedirs(truth_folder, exist_ok=True)
    for name in sorted(n for n in os.listdir(folder) if n.endswith(".jpg")):
        stem = name[:-len(".jpg")]
        with open(os.path.join(folder, stem + ".csv"), encoding="utf-8", errors="replace") as f:
            lines = [row.split(",", 8)[8].strip() for row in f if row.count(",") >= 8]
        truth = os.path.join(truth_folder, stem + ".txt")
        with open(truth, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        out.append((os.path.join(folder, name), truth, "eng", [RECEIPTS + "/all"], ()))
    return out


def read_line_set(folder, name):
    """A folder of line pictures (make_lines.py: NAME.png, NAME.gt.txt, lines.tsv naming each
    line's language and look)."""
    out = []
    with open(os.path.join(folder, "lines.tsv"), encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            picture = os.path.join(folder, row["name"] + ".png")
            if os.path.exists(picture):
                out.append((picture, os.path.join(folder, row["name"] + ".gt.txt"), row["language"],
                            [name + "/all", name + "/look:" + row["look"]], ()))
    return out


def items_of(name, root, real_data, args=None):
    """(key, picture, truth path, language, group keys, options) of a set's pages."""
    line_sets = dict(line_sets_of(args))
    if name == "real-page":
        raw = ocr_compare.read_real_page(os.path.join(real_data, "ocr-pages-real"))
    elif name == "real-lines":
        raw = ocr_compare.read_real_lines(os.path.join(real_data, "ocr-lines-real"),
                                          getattr(args, "real_lines_every", 40) or 40)
    elif name == RECEIPTS:
        raw = read_receipts(os.path.join(real_data, "receipts-scanned"), os.path.join(args.out, RECEIPTS + "-truth"))
    elif name in line_sets:
        raw = read_line_set(line_sets[name], name)
    else:
        raw = ocr_compare.read_pages(os.path.join(root, name), name + "/")
    out = []
    for picture, truth, language, keys, options in raw:
        stem = os.path.splitext(os.path.basename(picture))[0] + "".join(options)
        if name == "real-lines":
            stem = os.path.basename(os.path.dirname(os.path.dirname(picture))) + "-" + stem
        keys = [k if k.startswith(name + "/") else name + "/" + k.split("/", 1)[-1] for k in keys]
        out.append((stem, picture, truth, language, keys, options))
    return out


def scored(text, truth_path, keys):
    with open(truth_path, encoding="utf-8") as f:
        truth = ocr_compare.normalise(f.read())
    read = ocr_compare.normalise(text)
    if any(k.startswith("real-page/") for k in keys):
        read = ocr_compare.as_typed(read, truth)
    if any("kind:" in k for k in keys):
        read = ocr_compare.normalise(ocr_compare.fold_rules(read))
    matched, truth_words, read_words = ocr_compare.matched_words(truth, read)
    return len(truth), levenshtein(truth, read), matched, truth_words, read_words


def line_sets_of(args):
    """The line sets asked (--lines DIR): (lines-NAME, DIR) each."""
    return [("lines-" + os.path.basename(os.path.normpath(d)), d) for d in (getattr(args, "lines", None) or [])]


def sets_of(args):
    extra = [n for n, _ in line_sets_of(args)]
    chosen = args.sets.split(",") if args.sets else list(ALL_SETS) + extra
    unknown = [s for s in chosen if s not in ALL_SETS + (RECEIPTS,) + tuple(extra)]
    if unknown:
        sys.exit("no set " + ", ".join(unknown))
    return chosen


def draw(args):
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(GENERATORS)) as pool:
        for name in sets_of(args):
            if name in GENERATORS:
                jobs[name] = pool.submit(subprocess.run, [sys.executable, os.path.join(HERE, GENERATORS[name]),
                                                         os.path.join(args.root, name)],
                                         stdout=subprocess.DEVNULL, timeout=3600)
    bad = [n for n, j in jobs.items() if j.result().returncode != 0]
    if bad:
        sys.exit("drawing failed: " + ", ".join(bad))


def read_all(args, command_of):
    rows = []
    work = []
    for name in sets_of(args):
        os.makedirs(os.path.join(args.out, name), exist_ok=True)
        for item in items_of(name, args.pages, args.real_data, args):
            work.append((name, item))

    def one(entry):
        name, (stem, picture, truth, language, keys, options) = entry
        result, seconds = ocr_compare.run(command_of(picture, language, options), env=ENV, timeout=900)
        text = result.stdout.decode("utf-8", "replace")
        base = os.path.join(args.out, name, stem)
        with open(base + ".txt", "w", encoding="utf-8") as f:
            f.write(text)
        with open(base + ".log", "wb") as f:
            f.write(result.stderr)
        return (name, stem, result.returncode, "%.3f" % seconds) + scored(text, truth, keys) + ("|".join(keys),)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.procs)) as pool:
        for row in pool.map(one, work):
            rows.append(row)
            if row[2] != 0:
                print("%s/%s: status %d" % (row[0], row[1], row[2]), file=sys.stderr)
    with open(os.path.join(args.out, "pages.tsv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, delimiter="\t", lineterminator="\n")
        w.writerow(("set", "page", "status", "seconds", "characters", "errors", "matched", "truth_words",
                    "read_words", "keys"))
        w.writerows(rows)
    print("%d pages, %d failed" % (len(rows), sum(r[2] != 0 for r in rows)))


ENV = dict(os.environ, OMP_THREAD_LIMIT="1")


def resources_of(qune, resources):
    """The resource folder given, else the build's beside qune-ocr (build/resources/kit), else none."""
    if resources:
        return resources
    guess = os.path.join(os.path.dirname(qune), "..", "..", "resources", "kit")
    return os.path.abspath(guess) if os.path.isdir(guess) else None


def run(args):
    qune = os.path.abspath(args.qune)
    resources = resources_of(qune, args.resources)

    def command_of(picture, language, options):
        command = [qune] + (["--resources", resources] if resources else []) + list(args.option) + list(options)
        return command + ["--lang", language, picture]
    read_all(args, command_of)


def tesseract(args):
    def command_of(picture, language, options):
        if args.peer:
            return [os.path.abspath(args.peer), picture, ocr_compare.TESSERACT_LANGUAGES[language]]
        return ["tesseract", picture, "stdout", "--psm", "3", "-l", ocr_compare.TESSERACT_LANGUAGES[language]]
    read_all(args, command_of)


# qune-ocr's options of a page that the program's road finds itself: a photograph is told by its
# picture (the source type) and straightened before it is read.
ROAD_FINDS_ITSELF = ("--find-page",)


def road(args):
    program = os.path.abspath(args.road)
    resources = args.resources or os.path.abspath(os.path.join(os.path.dirname(program), "..", "..", "resources",
                                                                "kit"))

    def command_of(picture, language, options):
        unknown = [o for o in options if o not in ROAD_FINDS_ITSELF]
        if unknown:
            sys.exit("the program's road has no option " + " ".join(unknown))
        return [program, "--resources", resources, "--orientation", "--lang", language, picture]
    read_all(args, command_of)


def load(folder):
    with open(os.path.join(folder, "pages.tsv"), encoding="utf-8") as f:
        return {(r["set"], r["page"]): r for r in csv.DictReader(f, delimiter="\t")}


def cmp(args):
    old, new = load(args.old), load(args.new)
    better, worse = [], []
    for key in sorted(set(old) & set(new)):
        a, b = int(old[key]["errors"]), int(new[key]["errors"])
        if a != b:
            (better if b < a else worse).append((b - a, "%s/%s" % key, a, b, int(new[key]["characters"])))
    for title, rows in (("better", sorted(better)), ("worse", sorted(worse, reverse=True))):
        print("%s: %d pages, %+d errors" % (title, len(rows), sum(r[0] for r in rows)))
        for d, name, a, b, chars in rows[:args.top]:
            print("  %-50s %5d -> %5d  (%+d, %.2f%% -> %.2f%%)" % (name, a, b, d, 100.0 * a / chars,
                                                                  100.0 * b / chars))
    gone = sorted(set(old) ^ set(new))
    if gone:
        print("pages in one run only: %d" % len(gone))
    failed = [k for k in new if new[k]["status"] != "0"]
    if failed:
        print("failed in the new run: " + ", ".join("%s/%s" % k for k in failed))


def texts_differ(a_folder, b_folder, key, words=False):
    """Whether a page's texts in two runs are other bytes, or with `words` other words in another
    order (the line breaks, blank lines and tabs between them aside). A page missing on one side
    differs. `key` names the page of both runs, or is a pair: the page of each."""
    texts = []
    keys = key if isinstance(key[0], tuple) else (key, key)
    for folder, (set_name, page) in zip((a_folder, b_folder), keys):
        try:
            with open(os.path.join(folder, set_name, page + ".txt"), "rb") as f:
                texts.append(f.read().split() if words else f.read())
        except OSError:
            return True
    return texts[0] != texts[1]


def told_photograph(folder, key):
    """Whether the program's road told the page a photograph (qune15_road's line on standard
    error)."""
    try:
        with open(os.path.join(folder, key[0], key[1] + ".log"), encoding="utf-8", errors="replace") as f:
            return "qune15_road: photograph," in f.read()
    except OSError:
        return False


def same(args):
    a, b = load(args.a), load(args.b)
    keys = sorted(set(a) | set(b))

    def differs(k):
        if k not in a or k not in b:
            return True
        if texts_differ(args.a, args.b, k, args.words):
            # The program's road tells a photograph by its picture and straightens it; qune-ocr
            # does so with --find-page: such a page is compared with that reading of it.
            found = (k[0], k[1] + "--find-page")
            return not (args.words and found in a and told_photograph(args.b, k) and
                        not texts_differ(args.a, args.b, (found, k), True))
        return False
    differ = [k for k in keys if differs(k)]
    print("%d pages, %d read the same %s, %d differ" % (len(keys), len(keys) - len(differ),
                                                        "words" if args.words else "bytes", len(differ)))
    for k in differ[:args.top]:
        if k in a and k in b:
            print("  %-50s errors %5s -> %5s, status %s -> %s" % ("%s/%s" % k, a[k]["errors"], b[k]["errors"],
                                                                 a[k]["status"], b[k]["status"]))
        else:
            print("  %-50s in one run only" % ("%s/%s" % k))
    return 1 if differ else 0


def table(args):
    ours, theirs = load(args.dir), load(args.tesseract)
    chosen = set(sets_of(args))
    groups = {}
    for key, r in ours.items():
        if key[0] not in chosen:
            continue
        t = theirs.get(key)
        for g in r["keys"].split("|"):
            s = groups.setdefault(g, [0] * 10)
            s[0] += 1
            s[1] += int(r["characters"])
            s[2] += int(r["errors"])
            s[3] += float(r["seconds"])
            s[4] += int(r["matched"])
            s[5] += int(r["truth_words"])
            s[6] += int(r["read_words"])
            if t:
                s[7] += int(t["errors"])
                s[8] += float(t["seconds"])
                s[9] += int(t["matched"])
                s.append(int(t["read_words"]))

    f1 = ocr_compare.word_f1

    print("| group | pages | characters | CER ours | CER Tesseract | word F1 ours | word F1 Tesseract "
          "| s/page ours | s/page Tesseract |")
    print("|---|---|---|---|---|---|---|---|---|")
    order = sorted(groups, key=lambda k: (k.split("/")[0], not k.endswith("/all"), k))
    for g in order:
        s = groups[g]
        tm, tr = s[9], sum(s[10:])
        mark = " **" if args.above and s[2] > s[7] else ""
        print("| %s%s | %d | %d | %.2f%% | %.2f%% | %.3f | %.3f | %.2f | %.2f |" % (
            g, mark, s[0], s[1], 100.0 * s[2] / s[1], 100.0 * s[7] / s[1], f1(s[4], s[5], s[6]),
            f1(tm, s[5], tr), s[3] / s[0], s[8] / s[0]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="verb", required=True)
    p = sub.add_parser("draw")
    p.add_argument("root")
    p.add_argument("--sets")
    for verb in ("run", "tesseract", "road"):
        p = sub.add_parser(verb)
        if verb == "run":
            p.add_argument("--qune", required=True)
            p.add_argument("--resources")
            p.add_argument("--option", action="append", default=[])
        if verb == "road":
            p.add_argument("--road", required=True)
            p.add_argument("--resources")
        p.add_argument("--pages", required=True)
        p.add_argument("--out", required=True)
        p.add_argument("--procs", type=int, default=1)
        p.add_argument("--sets")
        p.add_argument("--real-data", default=real_data_folder())
        p.add_argument("--real-lines-every", type=int, default=40, help="every Nth real line (1: all)")
        p.add_argument("--lines", action="append", default=[], help="a folder of line pictures (make_lines.py)")
        if verb == "tesseract":
            p.add_argument("--peer")
    p = sub.add_parser("cmp")
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--top", type=int, default=40)
    p = sub.add_parser("same")
    p.add_argument("a")
    p.add_argument("b")
    p.add_argument("--top", type=int, default=600)
    p.add_argument("--words", action="store_true", help="the same words in the same order, however laid out")
    p = sub.add_parser("table")
    p.add_argument("dir")
    p.add_argument("--tesseract", required=True)
    p.add_argument("--sets")
    p.add_argument("--above", action="store_true", help="mark the groups where ours is above Tesseract's CER")
    args = parser.parse_args()
    verbs = {"draw": draw, "run": run, "tesseract": tesseract, "road": road, "cmp": cmp, "same": same, "table": table}
    sys.exit(verbs[args.verb](args) or 0)


if __name__ == "__main__":
    main()
