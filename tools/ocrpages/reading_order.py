#!/usr/bin/python3
"""Whether a reading keeps a page's printed lines whole and in reading order, which an order-free
word F1 does not see (a receipt read as a column of item names, then a column of prices, scores
as well there as one read line by line).

- order_matched: the words of the truth, lines in reading order, matched to the reading's in
  order (their longest common subsequence): an order-aware word F1 beside the order-free one.
- joints: a printed line made of pieces a wide gap apart (an item and its price, "Date:" and
  the date) has a joint between each two neighbouring pieces; a joint whose two pieces are each
  found in one line of the reading and in no other (within a quarter of its characters' edits)
  is judged, and kept when that is one line for both, the right one after the left one. A piece
  found in several lines (a price repeated, a misread piece near another line's words) tells
  nothing of where its line was cut.
- printed_lines: the pieces of a page given as boxes (a scanned receipt's line boxes) grouped
  into printed lines: boxes standing level, left to right, the lines top to bottom.

Texts are compared case folded, runs of white space as one space.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep  # noqa: E402

PIECE_ERRORS = 0.25   # edits allowed a piece found in a line, over its characters
LEAST_PIECE = 3       # pieces shorter than this (an asterisk, "RM") are found anywhere: not judged
LEVEL = 0.5           # boxes stand level when their middles are nearer than this of the lower one's height


def fold(text):
    return " ".join(text.split()).casefold()


def order_matched(truth_words, read_words):
    """The longest common subsequence of two word lists, its length."""
    if len(truth_words) < len(read_words):
        truth_words, read_words = read_words, truth_words
    previous = [0] * (len(read_words) + 1)
    for a in truth_words:
        current = [0]
        for j, b in enumerate(read_words, 1):
            current.append(previous[j - 1] + 1 if a == b else max(previous[j], current[j - 1]))
        previous = current
    return previous[-1]


def substring_distance(pattern, text):
    """The fewest edits that make `pattern` a substring of `text`, and where in `text` the best
    such substring ends (its last character's index + 1; 0 when none of the pattern is kept)."""
    if not pattern:
        return 0, 0
    best, where = len(pattern), 0
    for k, score in enumerate(sweep.edit_columns(pattern, text, search=True), 1):
        if score < best:
            best, where = score, k
    return best, where


def find_piece(piece, line):
    """Where `piece` ends in `line` when it is found there, else None (both folded)."""
    distance, end = substring_distance(piece, line)
    return end if distance <= int(PIECE_ERRORS * len(piece)) else None


def joints(truth_lines, read_lines):
    """(judged, kept) joints of the truth's printed lines (each a list of pieces) in the reading's
    lines."""
    read = [fold(r) for r in read_lines if r.strip()]
    judged = kept = 0
    for pieces in truth_lines:
        pieces = [fold(p) for p in pieces]
        pieces = [p for p in pieces if len(p.replace(" ", "")) >= LEAST_PIECE]
        # The one line of the reading each piece is found in; None when it is found in none or in
        # several (a price repeated on the receipt, a misread piece near another line's words).
        homes = []
        for p in pieces:
            found = [(i, end) for i, end in ((i, find_piece(p, r)) for i, r in enumerate(read)) if end is not None]
            homes.append(found[0] if len(found) == 1 else None)
        for k in range(len(pieces) - 1):
            left, right = homes[k], homes[k + 1]
            if left is None or right is None:
                continue
            judged += 1
            # The right piece after the left one's end: a price repeated in its line (a
            # quantity's price and its amount) is found after the first.
            if left[0] == right[0] and find_piece(pieces[k + 1], read[left[0]][left[1]:]) is not None:
                kept += 1
    return judged, kept


def printed_line_groups(boxes):
    """Boxes (left, top, right, bottom, text) grouped into printed lines: a list of lines top to
    bottom, each its boxes left to right."""
    lines = []  # [sum of middles, boxes, least height]
    for box in sorted(boxes, key=lambda b: (b[1] + b[3]) / 2.0):
        middle, height = (box[1] + box[3]) / 2.0, max(1, box[3] - box[1])
        for line in lines:
            if abs(line[0] / len(line[1]) - middle) < LEVEL * min(height, line[2]):
                line[0] += middle
                line[1].append(box)
                line[2] = min(line[2], height)
                break
        else:
            lines.append([middle, [box], height])
    lines.sort(key=lambda line: line[0] / len(line[1]))
    return [sorted(line[1], key=lambda b: b[0]) for line in lines]


def printed_lines(boxes):
    """Boxes (left, top, right, bottom, text) grouped into printed lines: a list of lines top to
    bottom, each the texts of its boxes left to right."""
    return [[b[4] for b in line] for line in printed_line_groups(boxes)]
