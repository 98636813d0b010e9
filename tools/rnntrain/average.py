#!/usr/bin/python3
"""Averages the weights of line networks and exports the average as a model folder the kit reads:

  OUT_DIR/NAME_net.prototxt, OUT_DIR/NAME.caffemodel, OUT_DIR/NAME.rnn (as export.py writes them)

usage: average.py [--weights W1,W2,...] [--name NAME] [--init-name NAME] --rnnmodel PATH OUT_DIR SOURCE SOURCE...

A SOURCE is a training checkpoint (train.py's step-N.pt) or a model folder (export.py's files,
INIT_NAME lgc by default), read as train.py --init-from reads it. Every parameter of the average
is sum(w_k * p_k) / sum(w_k), the weights uniform unless --weights gives one a source (positive
numbers; only their ratios count), computed in double precision and rounded once to float32, so
that a network averaged with itself comes out as the very same floats.

Every source must be the same network (the same configuration, hence the same shapes of every
parameter) and be trained on the same alphabet; otherwise nothing is written and the exit status is
2 with the reason, as for a source that cannot be read.
"""
import argparse
import os
import sys

import numpy
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import alphabet as alpha  # noqa: E402
import export  # noqa: E402
import netdef  # noqa: E402


class AverageError(Exception):
    pass


def read_source(path, init_name, pb):
    """(network, model name, configuration) of a checkpoint or a model folder."""
    if os.path.isdir(path):
        try:
            net, config = export.read_kit(pb(), os.path.join(path, init_name + "_net.prototxt"),
                                          os.path.join(path, init_name + ".caffemodel"))
        except (OSError, ValueError) as e:
            raise AverageError("%s: %s" % (path, e))
        # A model folder names no alphabet: the kit's models are lgc, whose outputs it must match.
        model = "lgc"
    else:
        try:
            net, state = export.load(path)
        except Exception as e:  # torch reports an unreadable file in many ways
            raise AverageError("%s is not a training checkpoint: %s" % (path, e))
        config, model = state["config"], state.get("model", "lgc")
    if config["labels"] != alpha.blank(model) + 1:
        raise AverageError("%s: the network's %d outputs do not match the %s alphabet" % (path, config["labels"], model))
    return net, model, config


def average(sources, weights):
    """The network whose parameters are the weighted mean of the sources' (network, model, config).
    Raises AverageError when the networks differ in form or the weights are not usable."""
    if len(sources) < 2:
        raise AverageError("averaging takes two sources or more (%d given)" % len(sources))
    if len(weights) != len(sources):
        raise AverageError("%d weights for %d sources" % (len(weights), len(sources)))
    if not all(numpy.isfinite(w) and w > 0 for w in weights):
        raise AverageError("the weights must be positive numbers: %s" % weights)
    first_net, first_model, first_config = sources[0]
    for k, (net, model, config) in enumerate(sources[1:], 2):
        if model != first_model:
            raise AverageError("source %d is a %s network, source 1 a %s one" % (k, model, first_model))
        if config != first_config:
            raise AverageError("source %d is not the network of source 1: %s against %s" % (k, config, first_config))
        for key, value in net.state_dict().items():
            want = first_net.state_dict()[key]
            if tuple(value.shape) != tuple(want.shape):
                raise AverageError("source %d: %s has the shape %s, source 1 %s" % (
                    k, key, tuple(value.shape), tuple(want.shape)))
    total = float(sum(weights))
    mean = {}
    for key in first_net.state_dict():
        # The sum starts from the first term, not from +0.0: a parameter of -0.0 everywhere (the
        # recurrent bias of a model read back) stays -0.0, so the export's summed bias is unchanged.
        acc = None
        for (net, _, _), w in zip(sources, weights):
            term = net.state_dict()[key].detach().cpu().double() * float(w)
            acc = term if acc is None else acc + term
        mean[key] = (acc / total).float()
    out = netdef.build(first_config)
    out.load_state_dict(mean)
    out.eval()
    return out, first_model


def main():
    p = argparse.ArgumentParser(description="Averages line networks into a model folder.")
    p.add_argument("out")
    p.add_argument("sources", nargs="+", metavar="SOURCE")
    p.add_argument("--weights", default=None, help="one positive weight a source, comma-separated (uniform if not given)")
    p.add_argument("--name", default="lgc", help="the name of the written model's files")
    p.add_argument("--init-name", default="lgc", help="the name of the files of a model folder among the sources")
    p.add_argument("--rnnmodel", required=True)
    p.add_argument("--proto", default=export.DEFAULT_PROTO)
    a = p.parse_args()
    torch.set_num_threads(1)
    schema = []

    def pb():  # protoc runs once, and only when a model folder is read
        if not schema:
            schema.append(export.schema(a.proto))
        return schema[0]
    try:
        if a.weights is None:
            weights = [1.0] * len(a.sources)
        else:
            try:
                weights = [float(w) for w in a.weights.split(",")]
            except ValueError:
                raise AverageError("--weights %s: not numbers" % a.weights)
        if len(weights) != len(a.sources):
            raise AverageError("%d weights for %d sources" % (len(weights), len(a.sources)))
        sources = [read_source(path, a.init_name, pb) for path in a.sources]
        net, model = average(sources, weights)
        export.write_model(net, model, a.out, a.name, a.rnnmodel, a.proto)
    except (AverageError, ValueError) as e:
        print("average.py: %s" % e, file=sys.stderr)
        return 2
    total = sum(weights)
    print("averaged %s into %s" % (", ".join("%s (%.4g)" % (os.path.basename(os.path.normpath(s)), w / total)
                                             for s, w in zip(a.sources, weights)), a.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
