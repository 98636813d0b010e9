#!/usr/bin/python3
"""Widens a line model without changing what it computes, so that a fine-tune starts from the
model's own readings with more capacity to learn (net2net style):

- new convolution maps: their filters are drawn at random, the first Lstm layer's weights from
  them into its old units are zero;
- new Lstm units (each direction of each layer): their gates' weights from every input and from
  every unit of their direction are drawn at random, their outputs' weights into the old units
  (the recurrent ones, the next layer's and the output layer's) are zero.

The old units therefore never see a new map or unit, and every output is the model's own; the new
ones learn as soon as the gradients reach their outgoing weights (which they do: the new units'
outputs are not zero).

usage: widen.py MODEL_DIR OUT_DIR --maps M --hidden H --rnnmodel PATH [--name NAME] [--model ALPHABET] [--scale S] [--seed N]

MODEL_DIR holds a model as export.py writes it (NAME_net.prototxt, NAME.caffemodel), read as
train.py --init-from reads it; OUT_DIR gets the widened model in the same form, for
train.py --init-from OUT_DIR. --scale multiplies torch's default initial range of the new
weights (1 by default). Exit status 2 when the model cannot be read or the new sizes are smaller
than the model's.
"""
import argparse
import os
import sys

import numpy
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export  # noqa: E402
import netdef  # noqa: E402

GATES = 4  # torch's i, f, g, o blocks of an Lstm's rows


def gate_rows(old, new):
    """Rows of the wider Lstm's gate blocks that hold the old units' rows, in torch's order."""
    return numpy.concatenate([numpy.arange(old) + k * new for k in range(GATES)])


def layer_columns(old, new):
    """Columns of a wider layer's input (forwards then backwards units, side by side) that hold
    the old layer's outputs."""
    return numpy.concatenate([numpy.arange(old), new + numpy.arange(old)])


def carried(old_config, config):
    """Parameter name -> bool tensor of the entries of a network of config that widen() carries
    over from a network of old_config (the rest are the new maps' and units' weights)."""
    old_maps, old_hidden, hidden = old_config["maps"], old_config["hidden"], config["hidden"]
    if config["maps"] < old_maps or hidden < old_hidden:
        raise ValueError("a network of %d maps and %d units is not a widening of one of %d and %d" % (
            config["maps"], hidden, old_maps, old_hidden))
    if any(config[k] != old_config[k] for k in ("features", "labels", "layers")):
        raise ValueError("the networks differ in more than their maps and units")
    shapes = {k: v.shape for k, v in netdef.build(config).state_dict().items()}
    masks = {k: torch.zeros(v, dtype=torch.bool) for k, v in shapes.items()}
    rows = torch.as_tensor(gate_rows(old_hidden, hidden))
    masks["conv.weight"][:old_maps] = True
    masks["conv.bias"][:old_maps] = True
    inputs = torch.arange(old_maps)
    for k in range(config["layers"]):
        for prefix in ("forwards", "backwards"):
            p = "%s.%d." % (prefix, k)
            masks[p + "weight_ih_l0"][rows.unsqueeze(1), inputs.unsqueeze(0)] = True
            masks[p + "weight_hh_l0"][rows.unsqueeze(1), torch.arange(old_hidden).unsqueeze(0)] = True
            for b in ("bias_ih_l0", "bias_hh_l0"):
                masks[p + b][rows] = True
        inputs = torch.as_tensor(layer_columns(old_hidden, hidden))
    masks["out.weight"][:, inputs] = True
    masks["out.bias"][:] = True
    return masks


def widen(net, maps, hidden, scale=1.0, seed=0):
    """A netdef.LineNet of maps and hidden units that computes what net computes."""
    config = dict(net.config)
    old_maps, old_hidden = config["maps"], config["hidden"]
    if maps < old_maps or hidden < old_hidden:
        raise ValueError("the model has %d maps and %d units: it can only be widened" % (old_maps, old_hidden))
    config.update(maps=maps, hidden=hidden)
    torch.manual_seed(seed)
    wide = netdef.build(config)
    old, new = net.state_dict(), wide.state_dict()
    with torch.no_grad():
        for value in new.values():
            value.mul_(scale)  # torch's default draws, narrowed for the new weights
        rows = torch.as_tensor(gate_rows(old_hidden, hidden))
        new["conv.weight"][:old_maps] = old["conv.weight"]
        new["conv.bias"][:old_maps] = old["conv.bias"]
        inputs = torch.arange(old_maps)
        for k in range(config["layers"]):
            for prefix in ("forwards", "backwards"):
                p = "%s.%d." % (prefix, k)
                wi, wh = new[p + "weight_ih_l0"], new[p + "weight_hh_l0"]
                # The old units read only what they read before.
                wi[rows] = 0.0
                wi[rows.unsqueeze(1), inputs.unsqueeze(0)] = old[p + "weight_ih_l0"]
                wh[rows] = 0.0
                wh[rows, :old_hidden] = old[p + "weight_hh_l0"]
                for b in ("bias_ih_l0", "bias_hh_l0"):
                    new[p + b][rows] = old[p + b]
            inputs = torch.as_tensor(layer_columns(old_hidden, hidden))
        new["out.weight"].zero_()
        new["out.weight"][:, inputs] = old["out.weight"]
        new["out.bias"].copy_(old["out.bias"])
    wide.load_state_dict(new)
    wide.eval()
    return wide


def main():
    p = argparse.ArgumentParser()
    p.add_argument("source", metavar="MODEL_DIR")
    p.add_argument("out")
    p.add_argument("--maps", type=int, required=True)
    p.add_argument("--hidden", type=int, required=True)
    p.add_argument("--rnnmodel", required=True)
    p.add_argument("--name", default="lgc")
    p.add_argument("--model", default="lgc", help="the alphabet of alphabet.py the outputs stand for")
    p.add_argument("--scale", type=float, default=1.0)
    p.add_argument("--seed", type=int, default=0)
    a = p.parse_args()
    pb = export.schema(export.DEFAULT_PROTO)
    try:
        net, _ = export.read_kit(pb, os.path.join(a.source, a.name + "_net.prototxt"),
                                 os.path.join(a.source, a.name + ".caffemodel"))
        wide = widen(net, a.maps, a.hidden, a.scale, a.seed)
        export.write_model(wide, a.model, a.out, a.name, a.rnnmodel)
    except (OSError, ValueError) as e:
        print("widen.py: %s" % e, file=sys.stderr)
        sys.exit(2)
    print("widened %s to %d maps and %d units a direction in %s" % (a.source, a.maps, a.hidden, a.out))


if __name__ == "__main__":
    main()
