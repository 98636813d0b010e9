#!/usr/bin/python3
"""Reads the lines of validation shards with two models through the kit's forward pass (qune-nn,
the fast activations the recognizer uses, or --exact) and compares them: the best-path texts line
by line and the largest difference of their probabilities. A widened model (widen.py) must read
every line as the model it was widened from.

usage: same_readings.py --data DIR --shards val-00000,... --qune-nn PATH MODEL_DIR_A MODEL_DIR_B
                        [--name NAME] [--every N] [--exact] [--procs N]

--every N reads every Nth line of each shard only. Exit status 0 when every line reads the same
text, 1 when some do not (the first few are printed), 2 for a usage or reading error.
"""
import argparse
import os
import subprocess
import sys
import tempfile
from multiprocessing import Pool

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import train  # noqa: E402

SHOWN = 10  # differing lines printed


def best_path(prob):
    blank = prob.shape[1] - 1
    out, prev = [], -1
    for k in prob.argmax(1):
        k = int(k)
        if k != prev and k != blank:
            out.append(k)
        prev = k
    return out


def forward(job):
    """Best paths and probabilities of one line under each model."""
    qune_nn, models, grey, exact, work = job
    blob = os.path.join(work, "in-%d.npy" % os.getpid())
    features = 1.0 - grey.astype(numpy.float32) / 128.0  # as train.batch_of feeds the network
    numpy.save(blob, numpy.ascontiguousarray(features.T[None, None]))
    probs = []
    for k, (net, weights) in enumerate(models):
        out = os.path.join(work, "out-%d-%d.npy" % (os.getpid(), k))
        subprocess.run([qune_nn, "forward", net, weights, "--input", "data=" + blob, "--output", "prob=" + out]
                       + (["--exact"] if exact else []), check=True, stdout=subprocess.DEVNULL)
        prob = numpy.load(out)
        probs.append(prob.reshape(-1, prob.shape[-1]))
    if probs[0].shape != probs[1].shape:
        raise ValueError("the models give %s and %s outputs" % (probs[0].shape, probs[1].shape))
    return best_path(probs[0]), best_path(probs[1]), float(numpy.abs(probs[0] - probs[1]).max())



def main():
    p = argparse.ArgumentParser()
    p.add_argument("--data", required=True)
    p.add_argument("--shards", default="val-00000,val-00001,val-00002")
    p.add_argument("--qune-nn", required=True)
    p.add_argument("--name", default="lgc")
    p.add_argument("--every", type=int, default=1)
    p.add_argument("--exact", action="store_true")
    p.add_argument("--procs", type=int, default=2)
    p.add_argument("models", nargs=2, metavar="MODEL_DIR")
    a = p.parse_args()
    models = []
    for folder in a.models:
        net, weights = (os.path.join(folder, a.name + s) for s in ("_net.prototxt", ".caffemodel"))
        if not (os.path.isfile(net) and os.path.isfile(weights)):
            sys.exit("%s holds no model %s" % (folder, a.name))
        models.append((net, weights))
    differing, worst, count = [], 0.0, 0
    try:
        with tempfile.TemporaryDirectory(prefix="same-readings-") as work, Pool(a.procs) as pool:
            for name in a.shards.split(","):
                shard = train.Shards("lgc")
                shard.load(os.path.join(a.data, name + ".npz"))
                lines = shard.lines[::a.every]
                jobs = [(a.qune_nn, models, line[0], a.exact, work) for line in lines]
                for k, (first, second, diff) in enumerate(pool.map(forward, jobs, chunksize=8)):
                    worst = max(worst, diff)
                    count += 1
                    if first != second:
                        differing.append("%s line %d" % (name, k * a.every))
    except (OSError, ValueError, subprocess.CalledProcessError) as e:
        sys.exit("same_readings.py: %s" % e)
    print("%d lines, %d read otherwise; largest difference of the probabilities %.3g" % (
        count, len(differing), worst))
    for line in differing[:SHOWN]:
        print("  reads otherwise: %s" % line)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
