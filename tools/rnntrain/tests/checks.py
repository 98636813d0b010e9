"""The record the training tools' checks share: each check printed, the failed ones kept; and the
edit distance and Tesseract's reading of one line that the line makers' checks judge labels by."""
import os
import subprocess

failures = []


def check(ok, text):
    print(("ok    " if ok else "FAIL  ") + text)
    if not ok:
        failures.append(text)


def exit_status():
    """The status a check script ends with: 1 with the count of failed checks printed, else 0."""
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    return 0


def distance(a, b):
    """Levenshtein distance of two strings."""
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (ca != cb))
    return row[-1]


def tesseract_line(picture, tmp, name, language="eng"):
    """Tesseract's reading of a picture (PIL) as one text line, one thread."""
    path = os.path.join(tmp, name + ".png")
    picture.save(path)
    r = subprocess.run(["tesseract", path, "-", "--psm", "7", "-l", language], capture_output=True, text=True,
                       env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    return r.stdout.strip()
