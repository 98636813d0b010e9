#!/usr/bin/python3
"""Exports a training checkpoint as a model the kit reads (and reads such a model back into torch):

  OUT_DIR/NAME_net.prototxt   the network description (kit/nn text format)
  OUT_DIR/NAME.caffemodel     the trained weights (binary network parameters)
  OUT_DIR/NAME.rnn            the model document, written by rnnmodel through the kit's writer

usage: export.py CHECKPOINT OUT_DIR --name NAME --rnnmodel PATH [--proto caffe.proto]

The weights are written with python3-protobuf from the kit's own schema (compiled by protoc into
a temporary folder). torch keeps an LSTM's gates in the order i, f, g, o with two biases; the
kit's Lstm layer wants i, f, o, g with one bias: the blocks are reordered and the biases summed.
read_kit is the inverse (train.py --init-from): the kit's bias becomes torch's input bias and the
recurrent bias is -0.0, so that exporting again sums them to the very same floats.
"""
import argparse
import functools
import importlib
import os
import subprocess
import sys
import tempfile

import numpy
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import alphabet as alpha  # noqa: E402
import netdef  # noqa: E402

DEFAULT_PROTO = os.path.normpath(os.path.join(HERE, "..", "..", "kit", "nn", "proto", "caffe.proto"))


@functools.lru_cache(maxsize=None)
def schema(proto):
    """The kit's schema as a Python module, compiled by protoc into a folder that is gone once the
    module is loaded."""
    folder, name = os.path.split(os.path.abspath(proto))
    with tempfile.TemporaryDirectory(prefix="rnnexport-") as out:
        subprocess.run(["protoc", "-I", folder, "--python_out", out, os.path.join(folder, name)], check=True)
        sys.path.insert(0, out)
        try:
            return importlib.import_module(name[:-len(".proto")] + "_pb2")
        finally:
            sys.path.remove(out)


def torch_to_kit_gates(a, hidden):
    """Rows (or entries) in blocks i, f, g, o -> i, f, o, g."""
    i, f, g, o = (a[k * hidden:(k + 1) * hidden] for k in range(4))
    return numpy.concatenate([i, f, o, g], axis=0)


def kit_to_torch_gates(a, hidden):
    """Rows (or entries) in blocks i, f, o, g -> i, f, g, o."""
    i, f, o, g = (a[k * hidden:(k + 1) * hidden] for k in range(4))
    return numpy.concatenate([i, f, g, o], axis=0)


def layers(config):
    """(name, type, bottoms, tops, parameter text) of the reading network."""
    f, c, h, n, labels = config["features"], config["maps"], config["hidden"], config["layers"], config["labels"]
    out = [("conv", "Convolution", ["data"], ["conv"],
            "convolution_param { num_output: %d kernel_h: %d kernel_w: %d stride_h: 1 stride_w: %d pad_h: 0 pad_w: %d }"
            % (c, f, netdef.KERNEL, netdef.STRIDE, netdef.PAD)),
           ("relu", "ReLU", ["conv"], ["conv"], ""),
           ("frames", "Transpose", ["conv"], ["frames"], "transpose_param { dim: 3 dim: 0 dim: 1 dim: 2 }")]
    bottom = "frames"
    for k in range(n):
        fw, bw, cat = "lstm%d_f" % (k + 1), "lstm%d_b" % (k + 1), "lstm%d" % (k + 1)
        out.append((fw, "Lstm", [bottom], [fw], "lstm_param { num_output: %d direction: 1 }" % h))
        out.append((bw, "Lstm", [bottom], [bw], "lstm_param { num_output: %d direction: -1 }" % h))
        out.append((cat, "Concat", [fw, bw], [cat], "concat_param { axis: 1 }"))
        bottom = cat
    out.append(("scores", "InnerProduct", [bottom], ["scores"], "inner_product_param { num_output: %d }" % labels))
    out.append(("prob", "Softmax", ["scores"], ["prob"], "softmax_param { axis: 1 }"))
    return out


def net_text(name, config):
    lines = ['name: "%s"' % name,
             'layer { name: "data" type: "Input" top: "data" input_param { shape { dim: 1 dim: 1 dim: %d dim: 100 } } }'
             % config["features"]]
    for lname, ltype, bottoms, tops, param in layers(config):
        parts = ['name: "%s"' % lname, 'type: "%s"' % ltype]
        parts += ['bottom: "%s"' % b for b in bottoms]
        parts += ['top: "%s"' % t for t in tops]
        if param:
            parts.append(param)
        lines.append("layer { %s }" % " ".join(parts))
    return "\n".join(lines) + "\n"


def kit_blobs(net):
    """Layer name -> list of float32 arrays in the kit's parameter order."""
    config = net.config
    h = config["hidden"]
    sd = {k: v.detach().cpu().numpy().astype(numpy.float32) for k, v in net.state_dict().items()}
    out = {"conv": [sd["conv.weight"], sd["conv.bias"]]}
    for k in range(config["layers"]):
        for direction, prefix in (("f", "forwards"), ("b", "backwards")):
            p = "%s.%d." % (prefix, k)
            out["lstm%d_%s" % (k + 1, direction)] = [
                torch_to_kit_gates(sd[p + "weight_ih_l0"], h),
                torch_to_kit_gates(sd[p + "weight_hh_l0"], h),
                torch_to_kit_gates(sd[p + "bias_ih_l0"] + sd[p + "bias_hh_l0"], h)]
    out["scores"] = [sd["out.weight"], sd["out.bias"]]
    return out


def weights_bytes(pb, name, config, blobs):
    param = pb.NetParameter()
    param.name = name
    for lname, ltype, _, _, _ in layers(config):
        if lname not in blobs:
            continue
        layer = param.layer.add()
        layer.name = lname
        layer.type = ltype
        for a in blobs[lname]:
            blob = layer.blobs.add()
            blob.shape.dim.extend(int(d) for d in a.shape)
            blob.data.extend(a.ravel().tolist())
    return param.SerializeToString()


def read_kit(pb, net_path, weights_path):
    """netdef.LineNet with the weights of a model in the kit's files, and its configuration.
    Raises ValueError when the files are not a network of netdef's form."""
    text_format = importlib.import_module("google.protobuf.text_format")
    description = pb.NetParameter()
    with open(net_path, encoding="utf-8") as f:
        text_format.Parse(f.read(), description)
    weights = pb.NetParameter()
    with open(weights_path, "rb") as f:
        weights.ParseFromString(f.read())
    blobs = {l.name: [numpy.array(b.data, numpy.float32).reshape(tuple(b.shape.dim)) for b in l.blobs]
             for l in weights.layer}
    named = {l.name: l for l in description.layer}
    if "conv" not in named or "lstm1_f" not in named or "scores" not in named:
        raise ValueError("%s is not a line network of netdef's form (conv, lstm1_f, scores)" % net_path)
    conv = named["conv"].convolution_param
    if (conv.kernel_w, conv.stride_w, conv.pad_w) != (netdef.KERNEL, netdef.STRIDE, netdef.PAD):
        raise ValueError("%s: the convolution's kernel, stride and padding are not the training network's" % net_path)
    n_layers = 0
    while "lstm%d_f" % (n_layers + 1) in named:
        n_layers += 1
    hidden = named["lstm1_f"].lstm_param.num_output
    config = dict(features=conv.kernel_h, labels=named["scores"].inner_product_param.num_output,
                  maps=conv.num_output, hidden=hidden, layers=n_layers)
    written = pb.NetParameter()
    text_format.Parse(net_text(description.name, config), written)
    if written != description:
        raise ValueError("%s is not the network export.py writes for %s" % (net_path, config))
    net = netdef.build(config)
    try:
        sd = {"conv.weight": blobs["conv"][0], "conv.bias": blobs["conv"][1],
              "out.weight": blobs["scores"][0], "out.bias": blobs["scores"][1]}
        for k in range(n_layers):
            for direction, prefix in (("f", "forwards"), ("b", "backwards")):
                wi, wh, b = blobs["lstm%d_%s" % (k + 1, direction)]
                p = "%s.%d." % (prefix, k)
                sd[p + "weight_ih_l0"] = kit_to_torch_gates(wi, hidden)
                sd[p + "weight_hh_l0"] = kit_to_torch_gates(wh, hidden)
                sd[p + "bias_ih_l0"] = kit_to_torch_gates(b, hidden)
                # x + -0.0 is x for every float x (+0.0 included): exported again, the sum is b.
                sd[p + "bias_hh_l0"] = numpy.full_like(b, -0.0)
    except (KeyError, ValueError) as e:
        raise ValueError("%s lacks the weights of a layer of %s: %s" % (weights_path, net_path, e))
    expected = net.state_dict()
    for key, value in sd.items():
        if tuple(value.shape) != tuple(expected[key].shape):
            raise ValueError("%s: %s has the shape %s, the network wants %s" % (
                weights_path, key, tuple(value.shape), tuple(expected[key].shape)))
    net.load_state_dict({k: torch.from_numpy(numpy.ascontiguousarray(v)) for k, v in sd.items()})
    net.eval()
    return net, config


def load(checkpoint):
    state = torch.load(checkpoint, map_location="cpu")
    net = netdef.build(state["config"])
    net.load_state_dict(state["net"])
    net.eval()
    return net, state


def write_model(net, model, out, name, rnnmodel, proto=DEFAULT_PROTO):
    """Writes NAME_net.prototxt, NAME.caffemodel and NAME.rnn of a network into OUT.
    Raises ValueError when the network's outputs are not the alphabet of MODEL."""
    if net.config["labels"] != alpha.blank(model) + 1:
        raise ValueError("the network's %d outputs do not match the %s alphabet" % (net.config["labels"], model))
    os.makedirs(out, exist_ok=True)
    pb = schema(proto)
    net_file, weights_file = name + "_net.prototxt", name + ".caffemodel"
    with open(os.path.join(out, net_file), "w") as f:
        f.write(net_text(name, net.config))
    with open(os.path.join(out, weights_file), "wb") as f:
        f.write(weights_bytes(pb, name, net.config, kit_blobs(net)))
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as f:
        f.write(alpha.alphabet(model))
        alphabet_file = f.name
    try:
        subprocess.run([rnnmodel, "--alphabet", alphabet_file, "--net", net_file, "--weights", weights_file,
                        "--height", str(net.config["features"]), "--offset", str(netdef.OFFSET),
                        "--stride", str(netdef.STRIDE), os.path.join(out, name + ".rnn")], check=True)
    finally:
        os.remove(alphabet_file)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("checkpoint")
    p.add_argument("out")
    p.add_argument("--name", default="lgc")
    p.add_argument("--rnnmodel", required=True)
    p.add_argument("--proto", default=DEFAULT_PROTO)
    a = p.parse_args()
    net, state = load(a.checkpoint)
    try:
        write_model(net, state.get("model", "lgc"), a.out, a.name, a.rnnmodel, a.proto)
    except ValueError as e:
        sys.exit("%s: %s" % (a.checkpoint, e))
    print("exported step %d (validation CER %.4f) to %s" % (state["step"], state.get("val_cer", float("nan")), a.out))


if __name__ == "__main__":
    main()
