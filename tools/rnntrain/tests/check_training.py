#!/usr/bin/python3
"""The training tool's rules, checked on small cases: the alphabet never makes label 0 a target
and keeps the space and the blank last; the exporter's networks compute in the kit what torch
computes (gate order, the one summed bias, both directions, the frames of the convolution),
with the exact and the fast activations; the learning-rate schedules, and the one a resumed
run follows; the lines of new shards read more than once an epoch.

usage: check_training.py QUNE_NN RNNMODEL WORKDIR
Exit 0 on success, 1 on a failure, 77 when torch, numpy or protobuf is missing.
"""
import argparse
import os
import subprocess
import sys

try:
    import numpy
    import torch
    import google.protobuf  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

QUNE_NN, RNNMODEL, WORK = sys.argv[1:4]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import alphabet as alpha  # noqa: E402
import export  # noqa: E402
import netdef  # noqa: E402
import train  # noqa: E402

failures = []


def check(ok, text):
    print(("ok    " if ok else "FAIL  ") + text)
    if not ok:
        failures.append(text)


def alphabet_rules():
    a = alpha.alphabet("lgc")
    check(a[0] == "\ufffd" and a.count("\ufffd") == 1, "label 0 is the reject placeholder and only label 0")
    check(" " in a and len(set(a)) == len(a), "the space is a label, no character is two")
    check(alpha.blank("lgc") == len(a), "the blank is the label after the alphabet")
    cases = [("Grüße aus Köln, 12,50 €", True), ("Ελληνικά κείμενα", True), ("Съешь же ещё", True),
             ("façade naïve œuvre ¿qué? år", True), ("x\ufffdy", False), ("日本", False), ("tab\there", False)]
    for text, ok in cases:
        labels = alpha.encode(text, "lgc")
        check((labels is not None) == ok, "%r %s" % (text, "is encoded" if ok else "is refused"))
        if labels is not None:
            check(0 not in labels and alpha.blank("lgc") not in labels, "%r: no target is label 0 or the blank" % text)


def schedule_rules():
    """The learning rate along a schedule, and which schedule a resumed run follows."""
    cosine = dict(kind="cosine", lr=0.002, lr_min=0.0001, start=3825, steps=2000)
    halving = dict(kind="step", lr=0.002, lr_min=0.0003, start=100, steps=50)
    cases = [(cosine, 0, 0.002), (cosine, 3825, 0.002), (cosine, 4825, 0.00105), (cosine, 5825, 0.0001),
             (cosine, 9000, 0.0001), (halving, 149, 0.002), (halving, 150, 0.001), (halving, 200, 0.0005),
             (halving, 250, 0.0003), (dict(kind="constant", lr=0.002, lr_min=0, start=0, steps=0), 10 ** 6, 0.002)]
    for schedule, step, lr in cases:
        got = train.lr_at(schedule, step)
        check(abs(got - lr) < 1e-9, "%s schedule at step %d: lr %.6g (expected %.6g)" % (schedule["kind"], step, got, lr))

    def args(*argv):
        p = argparse.ArgumentParser()
        for flag, kind in (("--schedule", str), ("--lr", float), ("--lr-min", float), ("--decay-steps", int)):
            p.add_argument(flag, type=kind, default=None if flag != "--decay-steps" else 0)
        a = p.parse_args(list(argv))
        a.lr_min = 1e-4 if a.lr_min is None else a.lr_min
        return a
    new = train.schedule_of(args("--schedule", "cosine", "--lr", "0.002", "--decay-steps", "2000"), 3825, None)
    check(new == cosine, "a new cosine schedule starts at the resumed step: %s" % new)
    check(train.schedule_of(args(), 4000, cosine) == cosine, "--resume without --schedule goes on with the stored one")
    old = train.schedule_of(args("--lr", "0.002"), 3825, None)
    check(old["kind"] == "constant" and train.lr_at(old, 5000) == 0.002, "an older checkpoint without one keeps --lr")
    # A warm restart: a new cosine given on resuming a run at its floor starts again from the
    # resumed step, and comes back down to the floor at the end of its steps.
    warm = train.schedule_of(args("--schedule", "cosine", "--lr", "0.0003", "--decay-steps", "2500"), 32400, cosine)
    check(warm["start"] == 32400 and warm["lr"] == 0.0003, "a new schedule on resume replaces the stored one: %s" % warm)
    check(abs(train.lr_at(warm, 32400) - 0.0003) < 1e-12 and abs(train.lr_at(warm, 34900) - 0.0001) < 1e-12
          and train.lr_at(warm, 33650) < 0.0003, "the warm restart's rates: %s" % warm)
    given = train.schedule_of(args("--lr", "0.0005"), 4000, cosine)
    check(given["kind"] == "constant" and given["lr"] == 0.0005, "--lr given on resume replaces the stored schedule")


def repeat_rules():
    """Shards from --repeat-from on come --repeat times in a worker's lines; the others once, and
    lines too narrow for their labels never."""
    import json
    folder = os.path.join(WORK, "shards")
    os.makedirs(folder, exist_ok=True)
    texts = ["ab", "cde", "xyzzy plugh"]  # the last needs more frames than its 40 columns give
    lengths = numpy.array([40, 40, 40], numpy.int32)
    grey = numpy.full((120, 32), 200, numpy.uint8)
    for k in (3, 7, 8):
        numpy.savez(os.path.join(folder, "train-%05d.npz" % k), grey=grey, lengths=lengths,
                    meta=numpy.array(json.dumps([{"text": t} for t in texts])))
    number = lambda path: int(os.path.basename(path).split("-")[1].split(".")[0])  # noqa: E731
    data = train.Shards("lgc", repeat=lambda path: 3 if number(path) >= 7 else 1)
    data.refresh(folder)
    got = sorted(len(labels) for _, labels in data.lines)
    check(got == [2] * 7 + [3] * 7, "lines of shards 3, 7 and 8 with shards from 7 read 3 times: %s" % got)


def parity(case, maps, hidden, layers, widths):
    """A small random network exported and run by the kit, against torch."""
    torch.manual_seed(hidden * 31 + layers)
    net = netdef.LineNet(32, alpha.blank("lgc") + 1, maps, hidden, layers)
    with torch.no_grad():  # biases away from zero, so that a lost or misplaced bias shows
        for name, p in net.named_parameters():
            if "bias" in name:
                p.uniform_(-1, 1)
    state = dict(config=net.config, model="lgc", net=net.state_dict(), step=0, val_cer=1.0)
    folder = os.path.join(WORK, case)
    os.makedirs(folder, exist_ok=True)
    checkpoint = os.path.join(folder, "net.pt")
    torch.save(state, checkpoint)
    subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "export.py"), checkpoint, folder,
                    "--name", "m", "--rnnmodel", RNNMODEL], check=True, stdout=subprocess.DEVNULL)
    rng = numpy.random.default_rng(7)
    for width in widths:
        x = rng.uniform(-1, 1, (32, width)).astype(numpy.float32)
        blob = os.path.join(folder, "in-%d.npy" % width)
        numpy.save(blob, x[None, None])
        with torch.no_grad():
            logits, _ = net(torch.from_numpy(x[None]), None)
            reference = torch.softmax(logits[:, 0].double(), -1).numpy()
        for mode, extra, tol in (("exact", ["--exact"], 1e-4), ("fast", [], 0.05)):
            out = os.path.join(folder, "out-%d-%s.npy" % (width, mode))
            subprocess.run([QUNE_NN, "forward", os.path.join(folder, "m_net.prototxt"),
                            os.path.join(folder, "m.caffemodel"), "--input", "data=" + blob,
                            "--output", "prob=" + out] + extra, check=True)
            prob = numpy.load(out)
            prob = prob.reshape(-1, prob.shape[-1])
            same_shape = prob.shape == reference.shape and prob.shape[0] == netdef.frames(width)
            # Log-probabilities: the outputs of a small random net are all near 1/L.
            diff = float(numpy.abs(numpy.log(prob) - numpy.log(reference)).max()) if same_shape else float("inf")
            check(same_shape and diff <= tol, "%s, %d columns, %s: %d frames, max log-probability difference %.3g (bound %g)"
                  % (case, width, mode, prob.shape[0], diff, tol))


def main():
    alphabet_rules()
    schedule_rules()
    repeat_rules()
    # 6 units leave two for the fast pass's one-at-a-time path; widths 2 and 3 give one frame.
    parity("one layer, 6 units", 4, 6, 1, [2, 3, 7, 40])
    parity("two layers, 16 units", 8, 16, 2, [5, 64])
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
