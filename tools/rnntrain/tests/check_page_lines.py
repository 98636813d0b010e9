#!/usr/bin/python3
"""page_lines.py's labelling of the page road's pictures: the stretch of a truth line a reading
covers, grown to whole words; the classic lines of the re-reading's debug listing; each normalized
picture handed to the element read when it was written (the element's own first read, the reads
after it to the element before).

usage: check_page_lines.py WORKDIR
Exit 0 on success, 1 on a failure, 77 when numpy, PIL or the Pango bindings are missing.
"""
import os
import shutil
import sys

try:
    import numpy  # noqa: F401
    import PIL  # noqa: F401
    import gi  # noqa: F401
    import cairo  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
from checks import check, exit_status  # noqa: E402
import page_lines as pl  # noqa: E402

WORK = sys.argv[1]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

LINE = "the quick brown fox jumps"
cases = [
    # reading, the stretch expected (None: nothing found), its edits at most
    ("quick brown", "quick brown", 0),
    ("quick brwn", "quick brown", 1),
    ("uick bro", "quick brown", 0),          # a piece cut inside words: the words whole
    ("the quick brown fox jumps", LINE, 0),
    ("fox jumps", "fox jumps", 0),
    ("", None, 0),
]
for reading, want, most in cases:
    got = pl.stretch_of(reading, LINE)
    text = None if got is None else LINE[got[0]:got[1]]
    check(text == want and (got is None or got[2] <= most),
          "stretch of %r in %r: %r (edits %s)" % (reading, LINE, text, None if got is None else got[2]))
check(pl.stretch_of("abc", "") is None, "no stretch of an empty line")

# The re-reading's listing: a classic text, then its line's ID.
debug = os.path.join(WORK, "debug")
os.makedirs(debug)
with open(os.path.join(debug, "lines_seen_by_roviv.txt"), "w", encoding="utf-8") as f:
    f.write("VEK string: first line here\n  ID: = 3\nother\nVEK string: second  line\n  ID: = 7\n")
check(pl.classic_lines(debug) == {3: "first line here", 7: "second  line"}, "classic lines by ID")
check(pl.classic_lines(os.path.join(WORK, "none")) == {}, "no listing, no lines")

# Pictures by write time (each written into the folder of the element read before): a before
# element 1's text (its first read), b after it (its second view), c the last before element 2's
# text (element 2's first read), d after element 2's text (its later read).
order = []


def write(path, text=""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    order.append(path)


e1, e2 = os.path.join(debug, "line_id_3"), os.path.join(debug, "line_id_7")
write(os.path.join(e1, "normalized_line.a.png"))
write(os.path.join(e1, "vek_solution.txt"), "first line here")
write(os.path.join(e1, "normalized_line.b.png"))
write(os.path.join(e1, "normalized_line.c.png"))
write(os.path.join(e2, "vek_solution.txt"), "second line")
write(os.path.join(e2, "normalized_line.d.png"))
for k, path in enumerate(order):  # one second apart: the file system's clock need not be fine
    os.utime(path, ns=(10**18 + k * 10**9, 10**18 + k * 10**9))
owned = dict(pl.element_pictures(debug))
names = {f: sorted(os.path.basename(p) for p in ps) for f, ps in owned.items()}
check(names.get(e1) == ["normalized_line.a.png", "normalized_line.b.png"],
      "the first element owns its first read and its later view: %s" % names.get(e1))
check(names.get(e2) == ["normalized_line.c.png", "normalized_line.d.png"],
      "the next element owns the last picture before its text and those after it: %s" % names.get(e2))

# A narrow justified column: a word wider than the column is broken within it (break_words), its
# letters all kept in the truth lines; left unbroken it runs past the column.
NARROW_TEXT = "die Donaudampfschifffahrtsgesellschaftskapitänsmütze liegt hier"
for break_words in (True, False):
    cover, lines, _ = pl.layout_paragraph(NARROW_TEXT, "DejaVu Sans", 10, 300, 360, True, 2.0, break_words)
    past = float(cover[:, 362:].max()) if cover.shape[1] > 362 else 0.0
    joined = "".join(t.replace(" ", "") for t, _, _ in lines)
    check(joined == NARROW_TEXT.replace(" ", ""), "break_words=%s: the truth lines keep every letter (%r)" % (
        break_words, [t for t, _, _ in lines]))
    check((past == 0.0) == break_words, "break_words=%s: ink past the column %s" % (
        break_words, "none" if past == 0.0 else "%.2f" % past))

# The shards from FIRST_NARROW_SHARD on set some pages in narrow justified columns; those before it
# draw as they did, in one or two columns.
pools = {}


def pool_of(language):
    return pools.setdefault(language, ["%s word %d of a running text to set in columns" % (language, k)
                                       for k in range(200)])


narrow_pages = [pl.draw_page(pl.FIRST_NARROW_SHARD, n, pool_of)[2]["columns"] for n in range(8)]
before = [pl.draw_page(pl.FIRST_NARROW_SHARD - 1, n, pool_of)[2]["columns"] for n in range(8)]
check(any(c in pl.NARROW_COLUMNS and c > 2 for c in narrow_pages) or narrow_pages.count(2) > before.count(2),
      "narrow shards set pages in more columns (%s, before %s)" % (narrow_pages, before))
check(all(c in (1, 2) for c in before), "the shards before them draw one or two columns (%s)" % before)

sys.exit(exit_status())
