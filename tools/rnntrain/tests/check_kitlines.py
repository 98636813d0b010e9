#!/usr/bin/python3
"""kitlines draws the lines it can and reports the others, one answer a job: Tesseract reads
what it drew, a missing font, a bad number, a job without its fields and a text with nothing
visible are each refused without stopping the rest.

usage: check_kitlines.py KITLINES WORKDIR
Exit 0 on success, 1 on a failure, 77 when a font or Tesseract is missing.
"""
import os
import subprocess
import sys

KITLINES, WORK = sys.argv[1:3]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
if not os.path.exists(FONT) or not os.path.exists("/usr/bin/tesseract"):
    print("skipped: DejaVu Sans or Tesseract missing")
    sys.exit(77)
os.makedirs(WORK, exist_ok=True)
good = os.path.join(WORK, "good.png")
cases = [  # (job fields, expected answer, text Tesseract must read)
    ([FONT, "14", "300", "0", "0", good, "Quartz 2024 jumps"], "ok", "Quartz 2024 jumps"),
    (["/nowhere/font.ttf", "14", "300", "0", "0", os.path.join(WORK, "a.png"), "text"], "error", None),
    ([FONT, "fourteen", "300", "0", "0", os.path.join(WORK, "b.png"), "text"], "error", None),
    ([FONT, "14", "300"], "error", None),
    ([FONT, "14", "300", "0", "0", os.path.join(WORK, "c.png"), "   "], "error", None),
    ([FONT, "14", "300", "1", "1", os.path.join(WORK, "d.png"), "Bold slanted"], "ok", None),
]
for f in [good] + [c[0][5] for c in cases if len(c[0]) > 5]:
    if os.path.exists(f):
        os.remove(f)
jobs = "".join("\t".join(fields) + "\n" for fields, _, _ in cases)
r = subprocess.run([KITLINES], input=jobs, capture_output=True, text=True, timeout=120)
answers = r.stdout.splitlines()
from checks import check, exit_status  # noqa: E402


check(len(answers) == len(cases), "one answer a job (%d for %d)" % (len(answers), len(cases)))
check(r.returncode == 1, "exit status 1 when some job failed (got %d)" % r.returncode)
for (fields, expected, text), answer in zip(cases, answers):
    check(answer.split(":")[0] == expected, "%r: %s" % (fields[-1], answer))
    if len(fields) > 5 and expected == "error":
        check(not os.path.exists(fields[5]), "%r: no picture written" % fields[-1])
    if text:
        t = subprocess.run(["tesseract", fields[5], "stdout", "--psm", "7", "--oem", "1", "-l", "eng"],
                           capture_output=True, text=True, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        check(t.stdout.strip() == text, "Tesseract reads %r as %r" % (text, t.stdout.strip()))
sys.exit(exit_status())
