#!/usr/bin/python3
"""page_cer.py TEXT_FILE: the character error rate of a reading of camsim's document page.

The page's text is read from camsim's own source (its title and the paragraphs of kText), so
the truth is the text the simulator draws. Blanks and line breaks count as one blank.
"""
import pathlib
import re
import sys

SCENE = pathlib.Path(__file__).resolve().parents[1] / "camsim" / "document_scene.cpp"


def page_text():
    source = SCENE.read_text()
    table = re.search(r"kText\[\]\s*=\s*\{(.*?)\};", source, re.S).group(1)
    # Each paragraph is a run of adjacent string literals; a comma ends it.
    paragraphs, current = [], ""
    for literal in re.finditer(r'"((?:[^"\\]|\\.)*)"(\s*,)?', table):
        current += literal.group(1)
        if literal.group(2):
            paragraphs.append(current)
            current = ""
    title = re.search(r'std::string text = "([^"]*)"', source).group(1)
    return " ".join([title] + paragraphs + ([current] if current else []))


def edit_distance(a, b):
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def main():
    truth = " ".join(page_text().split())
    reading = " ".join(pathlib.Path(sys.argv[1]).read_text(errors="replace").split())
    print("%.3f" % (edit_distance(reading, truth) / len(truth)))


if __name__ == "__main__":
    main()
