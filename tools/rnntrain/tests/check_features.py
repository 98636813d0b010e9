"""numpy judges the .npy arrays rnnfeatures writes for real scanned lines; the normalized pictures it
writes give, read back with --from-normalized, the same features (the page road's re-read lines are
taken so from the recognizer's debug output); bad inputs fail cleanly."""
import pathlib
import struct
import subprocess
import sys
import tempfile

import numpy as np

SKIP = 77


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def main():
    tool, root = sys.argv[1], pathlib.Path(sys.argv[2])
    if not root.is_dir():
        print("no real lines on this machine")
        return SKIP
    lines = sorted(p for p in root.glob("*/GT-pairs/*.png"))
    picked = lines[:: max(1, len(lines) // 25)]
    assert picked, "no line pictures found"
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        args = [tool, "--normalized", str(tmp)]
        outputs = []
        for i, p in enumerate(picked):
            out = tmp / f"line{i}.npy"
            args += [str(p), str(out)]
            outputs.append(out)
        run = subprocess.run(args, capture_output=True, text=True, timeout=100)
        assert run.returncode == 0, run.stderr
        for p, out in zip(picked, outputs):
            a = np.load(out)
            assert a.dtype == np.float32 and a.ndim == 2 and a.shape[1] == 32, (p, a.dtype, a.shape)
            assert a.shape[0] > 1, p
            assert a.min() >= -0.9921875 and a.max() <= 1.0, p
            # Ink is present: some feature is well above the paper level.
            assert a.max() > 0.0, p
            width, height = png_size(out.with_suffix(".png"))
            assert height == 32 and width == a.shape[0], (p, width, height, a.shape)

        # A normalized picture read back gives the features it was made with, value for value; a
        # picture of another height is no normalized line.
        again = [tool, "--from-normalized"]
        for out in outputs:
            again += [str(out.with_suffix(".png")), str(out.with_suffix(".again.npy"))]
        run = subprocess.run(again, capture_output=True, text=True, timeout=100)
        assert run.returncode == 0, run.stderr
        for out in outputs:
            assert np.array_equal(np.load(out), np.load(out.with_suffix(".again.npy"))), out
        run = subprocess.run([tool, "--from-normalized", str(picked[0]), str(tmp / "tall.npy")],
                             capture_output=True, text=True, timeout=30)
        assert run.returncode == 1 and "32 rows" in run.stderr, (run.returncode, run.stderr)

        # Unreadable inputs are reported and the others still written.
        junk = tmp / "junk.png"
        junk.write_bytes(b"not a picture")
        good = tmp / "good.npy"
        run = subprocess.run([tool, str(junk), str(tmp / "junk.npy"), str(picked[0]), str(good)],
                             capture_output=True, text=True, timeout=60)
        assert run.returncode == 1 and "junk.png" in run.stderr, (run.returncode, run.stderr)
        assert np.load(good).shape[1] == 32
        for bad in ([tool], [tool, "only-one"], [tool, "--height", "0", "a", "b"], [tool, "--nope", "a", "b"]):
            run = subprocess.run(bad, capture_output=True, text=True, timeout=30)
            assert run.returncode == 2, (bad, run.returncode)
    print(f"{len(picked)} real lines read by numpy")
    return 0


if __name__ == "__main__":
    sys.exit(main())
