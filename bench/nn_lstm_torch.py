#!/usr/bin/python3
"""Times torch.nn.LSTM forward on one thread for the Lstm bench: prints 'single MS' and 'stack MS'
(median ms per call) for a (T, 1, I) float input. usage: nn_lstm_torch.py T I H REPEATS"""
import sys
import time

import torch

T, I, H, R = (int(v) for v in sys.argv[1:5])
torch.set_num_threads(1)
x = torch.randn(T, 1, I)
for name, bidirectional in (("single", False), ("stack", True)):
    lstm = torch.nn.LSTM(I, H, bidirectional=bidirectional)
    with torch.no_grad():
        lstm(x)
        times = []
        for _ in range(R):
            t0 = time.perf_counter()
            lstm(x)
            times.append((time.perf_counter() - t0) * 1000)
    times.sort()
    print(name, times[len(times) // 2])
