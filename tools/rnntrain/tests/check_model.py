#!/usr/bin/python3
"""Checks a committed line model against the rules the recognizer relies on, against torch, and
against the outputs recorded when it was exported.

usage: check_model.py MODEL_DIR NAME QUNE_NN RNNFEATURES LINES_DIR [--record]

- The model document: label 0 is U+FFFD, U+0020 is a label, no character twice; the extractor's
  columnHeight is the network's input height; network_stride and network_offset are the
  network's time mapping (its convolution's stride and padding); the output's last axis is
  |alphabet| + 1 (the blank last); the three files hold at most 10 MB.
- The kit's forward pass (qune-nn, exact and fast activations) equals torch's on the same
  features of the fixed lines (torch rebuilt from the model's files by export.read_kit, the
  reader of train.py --init-from); the largest differences are printed.
- The fast pass reads the fixed lines as well as the exact one: its character error rate against
  the lines' truths is at most FAST_CER_MARGIN above the exact pass's (the lines on which the
  two read the same text are counted and printed).
- The best-path text of every fixed line is the one recorded in LINES_DIR/expected.tsv
  (--record writes that file instead: run it when a new model is committed).
Exit 0 on success, 1 on a failure, 77 when torch, numpy or protobuf is missing.
"""
import html
import os
import re
import subprocess
import sys
import tempfile

try:
    import numpy
    import torch
    import google.protobuf  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

MODEL_DIR, NAME, QUNE_NN, RNNFEATURES, LINES = sys.argv[1:6]
RECORD = "--record" in sys.argv[6:]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "..", "..", "ocrpages"))
import export  # noqa: E402
import netdef  # noqa: E402
from ocr_compare import edit_distance  # noqa: E402

EXACT_TOL = 1e-4  # probabilities, exact activations in single precision against torch
FAST_CER_MARGIN = 0.02
from checks import check, exit_status  # noqa: E402


def document(path):
    text = open(path, encoding="utf-8").read()

    def field(tag):
        m = re.search(r"<%s>(.*?)</%s>" % (tag, tag), text, re.S)
        if not m:
            return None
        inner = re.fullmatch(r"\s*<path>(.*?)</path>\s*", m.group(1), re.S)
        return html.unescape(inner.group(1) if inner else m.group(1))
    return dict(alphabet=field("defaultWalphabet"), height=field("columnHeight"), offset=field("network_offset"),
                stride=field("network_stride"), net=field("net_file_name"), weights=field("weights_file_name"))


def torch_net(pb, net_path, weights_path):
    """torch's LineNet with the weights of the kit's files (read back as train.py --init-from does)."""
    try:
        net, config = export.read_kit(pb, net_path, weights_path)
    except ValueError as e:
        check(False, "the model is a network of the training's form: %s" % e)
        sys.exit(exit_status())
    check(True, "the model is a network of the training's form (time mapping, both directions, layers)")
    return net, config


def best_path(prob, alphabet):
    blank = prob.shape[1] - 1
    out, prev = [], -1
    for k in prob.argmax(1):
        k = int(k)
        if k != prev and k != blank and k != 0:
            out.append(alphabet[k])
        prev = k
    return "".join(out)


def main():
    doc = document(os.path.join(MODEL_DIR, NAME + ".rnn"))
    alphabet = doc["alphabet"]
    net_path, weights_path = os.path.join(MODEL_DIR, doc["net"]), os.path.join(MODEL_DIR, doc["weights"])
    check(alphabet is not None and alphabet[0] == "\ufffd", "label 0 is the reject placeholder U+FFFD")
    check(" " in alphabet, "U+0020 is a label")
    check(len(set(alphabet)) == len(alphabet), "no character is two labels")
    size = sum(os.path.getsize(os.path.join(MODEL_DIR, f)) for f in (NAME + ".rnn", doc["net"], doc["weights"]))
    check(size <= 10 * 1024 * 1024, "the model's files hold %d bytes (at most 10 MB)" % size)
    pb = export.schema(export.DEFAULT_PROTO)
    net, config = torch_net(pb, net_path, weights_path)
    check(int(doc["height"]) == config["features"], "columnHeight %s is the network's input height %d"
          % (doc["height"], config["features"]))
    check((int(doc["stride"]), int(doc["offset"])) == (netdef.STRIDE, netdef.OFFSET),
          "network_stride %s and network_offset %s match the network's frames" % (doc["stride"], doc["offset"]))

    pngs = sorted(f for f in os.listdir(LINES) if f.endswith(".png"))
    with tempfile.TemporaryDirectory(prefix="rnncheck-") as work:
        args = [RNNFEATURES]
        for f in pngs:
            args += [os.path.join(LINES, f), os.path.join(work, f[:-4] + ".npy")]
        subprocess.run(args, check=True)
        worst = {"exact": 0.0, "fast": 0.0}
        errors = {"exact": 0, "fast": 0}
        length = same = 0
        texts = {}
        for f in pngs:
            x = numpy.load(os.path.join(work, f[:-4] + ".npy"))
            blob = os.path.join(work, f[:-4] + ".in.npy")
            numpy.save(blob, numpy.ascontiguousarray(x.T[None, None].astype(numpy.float32)))
            with torch.no_grad():
                logits, _ = net(torch.from_numpy(numpy.ascontiguousarray(x.T[None])), None)
                reference = torch.softmax(logits[:, 0].double(), -1).numpy()
            read = {}
            for mode, extra in (("exact", ["--exact"]), ("fast", [])):
                out = os.path.join(work, "%s.%s.npy" % (f[:-4], mode))
                subprocess.run([QUNE_NN, "forward", net_path, weights_path, "--input", "data=" + blob,
                                "--output", "prob=" + out] + extra, check=True)
                prob = numpy.load(out)
                check(prob.shape[-1] == len(alphabet) + 1 and prob.size // prob.shape[-1] == netdef.frames(x.shape[0]),
                      "%s %s: %d frames of %d labels (|alphabet| + 1, %d columns)" % (
                          f, mode, prob.size // prob.shape[-1], prob.shape[-1], x.shape[0]))
                prob = prob.reshape(-1, prob.shape[-1])
                worst[mode] = max(worst[mode], float(numpy.abs(prob - reference).max()))
                read[mode] = best_path(prob, alphabet)
            truth = open(os.path.join(LINES, f[:-4] + ".gt.txt"), encoding="utf-8").read().strip()
            for mode in ("exact", "fast"):
                errors[mode] += edit_distance(read[mode], truth)
            length += len(truth)
            same += read["exact"] == read["fast"]
            texts[f[:-4]] = read["fast"]
    print("largest difference from torch: exact %.3g, fast %.3g" % (worst["exact"], worst["fast"]))
    check(worst["exact"] <= EXACT_TOL, "the exact pass equals torch's within %g" % EXACT_TOL)
    cer = {mode: errors[mode] / max(length, 1) for mode in errors}
    check(cer["fast"] <= cer["exact"] + FAST_CER_MARGIN,
          "the fast pass reads as well as the exact one: CER %.4f against %.4f (same text on %d of %d lines)"
          % (cer["fast"], cer["exact"], same, len(pngs)))

    expected_path = os.path.join(LINES, "expected.tsv")
    if RECORD:
        with open(expected_path, "w", encoding="utf-8") as out:
            for name in sorted(texts):
                out.write("%s\t%s\n" % (name, texts[name]))
        print("recorded %s" % expected_path)
    else:
        expected = {}
        with open(expected_path, encoding="utf-8") as f:
            for line in f:
                name, _, text = line.rstrip("\n").partition("\t")
                expected[name] = text
        check(sorted(expected) == sorted(texts), "the fixed lines are those recorded")
        for name in sorted(texts):
            check(texts[name] == expected.get(name), "%s reads %r as recorded" % (name, texts[name]))
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
