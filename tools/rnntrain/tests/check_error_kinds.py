#!/usr/bin/python3
"""error_kinds.py gives each edit of a reader's text against its truth the kind it is, on a table
of cases, and reads eval_lines.py's lines into per-set and per-face tables; it refuses a file
that is not such a run with a message.

usage: check_error_kinds.py WORKDIR
Exit 0 on success, 1 on a failure.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import error_kinds as ek  # noqa: E402

WORK = sys.argv[1]
from checks import check, exit_status  # noqa: E402


# (truth, read, the kinds of its edits)
CASES = [
    ("Ángel", "Angel", {"mark": 1}),
    ("Ça va", "Ca va", {"mark": 1}),
    ("naïve", "naive", {"mark": 1}),
    ("Köln", "köln", {"case": 1}),
    ("Élan", "élan", {"case": 1}),
    ("Straße 10", "Straße IO", {"look-alike": 2}),
    ("modern", "rnodern", {"look-alike": 2}),
    ("Hello", "Hellо", {"look-alike": 1}),  # a Cyrillic o
    ("the cat", "thecat", {"space": 1}),
    ("the cat", "the  cat", {"space": 1}),
    ("Wait, now.", "Wait now", {"punctuation": 2}),
    ("«oui»", "\"oui\"", {"punctuation": 2}),
    ("house", "hause", {"letter": 1}),
    ("house", "hose", {"dropped": 1}),
    ("house", "houses", {"added": 1}),
    ("same", "same", {}),
    ("", "", {}),
    ("abc", "", {"dropped": 3}),
]
for truth, read, expected in CASES:
    got = dict(ek.kinds(read, truth))
    check(got == expected, "%r read as %r: %s (expected %s)" % (truth, read, got, expected))
    check(sum(got.values()) == len(ek.align(read, truth)), "%r read as %r: every edit has one kind" % (truth, read))

os.makedirs(WORK, exist_ok=True)
run = os.path.join(WORK, "eval.md.json")
with open(run, "w", encoding="utf-8") as f:
    json.dump([{"name": "test-00000", "truth": "Ça va bien.", "ours-nn": "Ca va bien", "tesseract": "Ça va bien."},
               {"name": "test-00001", "truth": "Köln", "ours-nn": "Köln", "tesseract": "köln"},
               {"name": "book/0001", "truth": "modern", "ours-nn": "rnodern", "tesseract": None}], f)
table = os.path.join(WORK, "lines.tsv")
with open(table, "w", encoding="utf-8") as f:
    f.write("name\tlanguage\tlook\tface\tpoints\tdpi\n")
    f.write("test-00000\tfra\tclean\tP052 Roman\t10\t300\ntest-00001\tdeu\tclean\tC059 Bold\t10\t300\n")
script = os.path.join(os.path.dirname(HERE), "error_kinds.py")
r = subprocess.run([sys.executable, script, run, "--lines", table], capture_output=True, text=True)
check(r.returncode == 0, "error_kinds.py reads a run: %s" % r.stderr[-300:])
out = r.stdout
# rendered: 15 truth characters; ours-nn one mark and one punctuation, Tesseract one case.
check("| rendered | ours-nn | 15 | 0.00 | 6.67 | 6.67 | 0.00 |" in out, "the rendered set's row of ours-nn:\n" + out)
check("| rendered | tesseract | 15 | 0.00 | 0.00 | 0.00 | 6.67 |" in out, "the rendered set's row of Tesseract")
check("| real | ours-nn | 6 |" in out and "| real | book | tesseract | 6 |" in out, "the scanned lines count under their book")
check("| rendered | P052 Roman | ours-nn |" in out, "the faces of the rendered lines are named")
with open(table, "a", encoding="utf-8") as f:
    f.write("cam720-00000\tell\tcam720-camera720\tGentium Basic Bold\t10\t300\n")
with open(run, encoding="utf-8") as f:
    lines = json.load(f)
with open(run, "w", encoding="utf-8") as f:
    json.dump(lines + [
        {"name": "cam720-00000", "truth": "Καλή", "ours-nn": "Καη", "tesseract": "Καλή"}], f)
r = subprocess.run([sys.executable, script, run, "--lines", table, "--looks"], capture_output=True, text=True)
out = r.stdout
# By look and script: the two clean Latin lines together, the Greek camera line apart (one letter
# dropped and ή read without its accent, of 4).
check("| rendered | clean | latin | ours-nn | 15 | 0.00 | 6.67 | 6.67 |" in out, "the clean Latin row:\n" + out)
check("| cam720 | camera720 | greek | ours-nn | 4 | 0.00 | 0.00 | 25.00 | 0.00 | 0.00 | 0.00 | 25.00 | 0.00 | 50.00 |"
      in out, "the Greek camera row")
check("| real |" not in out.split("by set, look")[0].split("| set | look |")[-1], "the scanned lines are not in the looks table")
for name, content, reader in [("not-json", "{", None), ("not-rows", "{\"a\": 1}", None), ("missing", None, None),
                              ("no-reader", None, "classic")]:
    path = os.path.join(WORK, name + ".json") if content is not None or name == "missing" else run
    if content is not None:
        with open(path, "w") as f:
            f.write(content)
    r = subprocess.run([sys.executable, script, path] + (["--readers", reader] if reader else []),
                       capture_output=True, text=True)
    check(r.returncode != 0 and r.stderr.strip() and "Traceback" not in r.stderr,
          "%s is refused with a message: %r" % (name, r.stderr.strip()[-200:]))
sys.exit(exit_status())
