#!/usr/bin/python3
"""qune-nn takes memory for the arrays it is fed, not for the shapes a description declares,
and refuses an array whose header asks for more data than its file holds before taking memory
for it. Each case's peak memory is held to that of a run on a small network."""
import os
import struct
import subprocess
import sys
import tempfile

import numpy

QUNE_NN = sys.argv[1]
LIMIT_KB = 32 * 1024  # above the small run's peak


def peak_of(args):
    """Exit status, output and peak resident memory (kB) of one run."""
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.path.join(folder, "said.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.execv(QUNE_NN, [QUNE_NN] + args)
    _, status, usage = os.wait4(pid, 0)
    with open(os.path.join(folder, "said.txt")) as f:
        said = f.read()
    return os.waitstatus_to_exitcode(status), said, usage.ru_maxrss


def fake_npy(path, shape):
    """A 144-byte .npy whose header says `shape` and whose data is 16 bytes."""
    header = "{'descr': '<f4', 'fortran_order': False, 'shape': %s, }" % (shape,)
    header += " " * (117 - len(header)) + "\n"
    with open(path, "wb") as f:
        f.write(b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode() + b"\0" * 16)


def write(name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


with tempfile.TemporaryDirectory() as folder:
    fed = os.path.join(folder, "fed.npy")
    numpy.save(fed, numpy.array([[-1.5, 2.0, -0.25, 4.0]], dtype=numpy.float32))
    fake_npy(os.path.join(folder, "h25k.npy"), (25000, 25000))
    fake_npy(os.path.join(folder, "h64k.npy"), (65536, 32768))
    out = os.path.join(folder, "out.npy")
    relu = ('layer { name: "data" type: "Input" top: "data" input_param { shape { dim: %s } } }\n'
            'layer { name: "act" type: "ReLU" bottom: "data" top: "out" }\n')
    small = write("small.prototxt", relu % "1 dim: 4")
    big = write("big.prototxt", relu % "1 dim: 1 dim: 25000 dim: 25000")
    wide = write("wide.prototxt",
                 'layer { name: "data" type: "Input" top: "data" input_param { shape { dim: 1 dim: 4 } } }\n'
                 'layer { name: "ip" type: "InnerProduct" bottom: "data" top: "out" '
                 'inner_product_param { num_output: 150000000 } }\n')
    act = write("act_weights.prototxt", 'layer { name: "act" }\n')
    ip = write("ip_weights.prototxt",
               'layer { name: "ip" blobs { shape { dim: 3 dim: 4 } data: [1,2,3,4,5,6,7,8,9,10,11,12] } '
               'blobs { shape { dim: 3 } data: [0,0,0] } }\n')
    ip_net = write("ip.prototxt",
                   'layer { name: "data" type: "Input" top: "data" input_param { shape { dim: 1 dim: 4 } } }\n'
                   'layer { name: "ip" type: "InnerProduct" bottom: "data" top: "out" '
                   'inner_product_param { num_output: 3 } }\n')
    status, said, small_kb = peak_of(["forward", small, act, "--input", "data=" + fed, "--output", "out=" + out])
    assert status == 0, said
    cases = [
        # what, args, status, what it must say (or the output it must write)
        ("a declared 25000 x 25000 input fed 1 x 4", [big, act, "--input", "data=" + fed], 0, None),
        ("a header of 25000 x 25000 over 16 bytes", [ip_net, ip, "--input", "data=" + os.path.join(folder, "h25k.npy")],
         1, "truncated data: the header's shape needs 2500000000 bytes, the file holds 16"),
        ("a header of 65536 x 32768 over 16 bytes", [ip_net, ip, "--input", "data=" + os.path.join(folder, "h64k.npy")],
         1, "truncated data: the header's shape needs 8589934592 bytes, the file holds 16"),
        ("weights of 3 x 4 for 150000000 outputs", [wide, ip, "--input", "data=" + fed], 1,
         "Cannot copy param 0 weights from layer 'ip'; shape mismatch"),
    ]
    failures = []
    for what, args, want, says in cases:
        if os.path.exists(out):
            os.remove(out)
        status, said, kb = peak_of(["forward"] + args + ["--output", "out=" + out])
        if status != want or (says and says not in said):
            failures.append("%s: status %d: %s" % (what, status, said))
        if kb > small_kb + LIMIT_KB:
            failures.append("%s: %d kB at its peak, the small run %d kB" % (what, kb, small_kb))
        if want == 0 and not failures:
            got = numpy.load(out)
            expected = numpy.maximum(numpy.load(fed), 0).reshape(got.shape)
            if got.shape != (1, 4) or not numpy.array_equal(got, expected):
                failures.append("%s: wrote %r" % (what, got))
        print("%s: status %d, peak %d kB (small run %d kB)" % (what, status, kb, small_kb))
    if failures:
        print("\n".join(failures))
        sys.exit(1)
