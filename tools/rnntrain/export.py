#!/usr/bin/python3
"""Exports a training checkpoint as a model the kit reads:

  OUT_DIR/NAME_net.prototxt   the network description (kit/nn text format)
  OUT_DIR/NAME.caffemodel     the trained weights (binary network parameters)
  OUT_DIR/NAME.rnn            the model document, written by rnnmodel through the kit's writer

usage: export.py CHECKPOINT OUT_DIR --name NAME --rnnmodel PATH [--proto caffe.proto]

The weights are written with python3-protobuf from the kit's own schema (compiled by protoc into
a temporary folder). torch keeps an LSTM's gates in the order i, f, g, o with two biases; the
kit's Lstm layer wants i, f, o, g with one bias: the blocks are reordered and the biases summed.
"""
import argparse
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


def schema(proto):
    """The kit's schema as a Python module, compiled by protoc."""
    out = tempfile.mkdtemp(prefix="rnnexport-")
    folder, name = os.path.split(os.path.abspath(proto))
    subprocess.run(["protoc", "-I", folder, "--python_out", out, os.path.join(folder, name)], check=True)
    sys.path.insert(0, out)
    return importlib.import_module(name[:-len(".proto")] + "_pb2")


def torch_to_kit_gates(a, hidden):
    """Rows (or entries) in blocks i, f, g, o -> i, f, o, g."""
    i, f, g, o = (a[k * hidden:(k + 1) * hidden] for k in range(4))
    return numpy.concatenate([i, f, o, g], axis=0)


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


def load(checkpoint):
    state = torch.load(checkpoint, map_location="cpu")
    net = netdef.build(state["config"])
    net.load_state_dict(state["net"])
    net.eval()
    return net, state


def main():
    p = argparse.ArgumentParser()
    p.add_argument("checkpoint")
    p.add_argument("out")
    p.add_argument("--name", default="lgc")
    p.add_argument("--rnnmodel", required=True)
    p.add_argument("--proto", default=DEFAULT_PROTO)
    a = p.parse_args()
    net, state = load(a.checkpoint)
    model = state.get("model", "lgc")
    if net.config["labels"] != alpha.blank(model) + 1:
        sys.exit("the checkpoint's %d outputs do not match the %s alphabet" % (net.config["labels"], model))
    os.makedirs(a.out, exist_ok=True)
    pb = schema(a.proto)
    net_file, weights_file = a.name + "_net.prototxt", a.name + ".caffemodel"
    with open(os.path.join(a.out, net_file), "w") as f:
        f.write(net_text(a.name, net.config))
    with open(os.path.join(a.out, weights_file), "wb") as f:
        f.write(weights_bytes(pb, a.name, net.config, kit_blobs(net)))
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as f:
        f.write(alpha.alphabet(model))
        alphabet_file = f.name
    try:
        subprocess.run([a.rnnmodel, "--alphabet", alphabet_file, "--net", net_file, "--weights", weights_file,
                        "--height", str(net.config["features"]), "--offset", str(netdef.OFFSET),
                        "--stride", str(netdef.STRIDE), os.path.join(a.out, a.name + ".rnn")], check=True)
    finally:
        os.remove(alphabet_file)
    print("exported step %d (validation CER %.4f) to %s" % (state["step"], state.get("val_cer", float("nan")), a.out))


if __name__ == "__main__":
    main()
