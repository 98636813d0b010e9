#!/usr/bin/python3
"""Greedy character error rates of checkpoints on validation shards (training faces and texts,
their own seeds; never the held-back test lines), as train.py measures them, so that a checkpoint
can be chosen on the validation shards of old-book and Fraktur lines too: the last column is their
whole, every shard's errors over all their characters.

usage: validate.py --data DIR [--shards val-00000,val-00001] [--name NAME [--net NET]] CHECKPOINT|MODEL_DIR...

A MODEL_DIR is a model as export.py writes it (NAME_net.prototxt, NAME.caffemodel; NAME lgc by
default; NET_net.prototxt with --net, for weights that share another model's network), read back as train.py --init-from reads it: the committed model is measured beside the
checkpoints of a run that started from it.
"""
import argparse
import os
import sys

# One thread, as the trainer's workers: this torch's BLAS threads only fight on a shared machine.
os.environ["OPENBLAS_NUM_THREADS"] = "1"
os.environ["OMP_NUM_THREADS"] = "1"
import torch  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import alphabet as alpha  # noqa: E402
import export  # noqa: E402
import train  # noqa: E402


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--data", required=True)
    p.add_argument("--shards", default="val-00000,val-00001")
    p.add_argument("--max-columns", type=int, default=8000)
    p.add_argument("--name", default="lgc")
    p.add_argument("--net", default=None, help="the network description's name (default --name)")
    p.add_argument("checkpoints", nargs="+")
    a = p.parse_args()
    torch.set_num_threads(1)
    sets = []
    for name in a.shards.split(","):
        shard = train.Shards("lgc")
        shard.load(os.path.join(a.data, name + ".npz"))
        sets.append((name, shard))
    # The whole: every shard's errors over all their characters, so that a checkpoint is chosen on
    # all kinds of lines at once rather than on the modern faces alone.
    chars = [sum(len(line[1]) for line in shard.lines) for _, shard in sets]
    print("| checkpoint | step | " + " | ".join(name for name, _ in sets) + " | all |")
    print("|---|---|" + "---|" * (len(sets) + 1))
    pb = None
    for path in a.checkpoints:
        if os.path.isdir(path):
            pb = pb or export.schema(export.DEFAULT_PROTO)
            try:
                net, _ = export.read_kit(pb, os.path.join(path, (a.net or a.name) + "_net.prototxt"),
                                         os.path.join(path, a.name + ".caffemodel"))
            except (OSError, ValueError) as e:
                sys.exit("%s: %s" % (path, e))
            state = dict(step=-1, model="lgc")
        else:
            net, state = export.load(path)
        blank = alpha.blank(state.get("model", "lgc"))
        cers = [train.validate(net, shard.lines, blank, a.max_columns) for _, shard in sets]
        whole = sum(c * n for c, n in zip(cers, chars)) / max(sum(chars), 1)
        step = "%d" % state["step"] if state["step"] >= 0 else "model"
        print("| %s | %s | %s | %.4f |" % (os.path.basename(os.path.normpath(path)), step,
                                            " | ".join("%.4f" % c for c in cers), whole), flush=True)


if __name__ == "__main__":
    main()
