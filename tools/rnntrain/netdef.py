"""The line network as torch trains it, built only of what the kit's layers compute exactly:

  input {1, 1, F, T}  (feature i of column t; F = columnHeight)
  Convolution  F x 4 window, stride 2 along the line, 1 column of padding each side, C maps, ReLU
  Transpose    {1, C, 1, T'} -> {T', 1, C, 1}: one row per frame
  Lstm x 2     per layer one pass forwards and one backwards over the frames, H units each,
               their outputs side by side (Concat) -> {T', 2H}
  InnerProduct 2H -> L, Softmax over the L labels (the alphabet, then the blank)

Frame t sees columns 2t - 1 .. 2t + 2 of the normalized line, so the model's network_stride is 2
and network_offset 0 (frame t stands for columns 2t and 2t + 1).
"""
import torch
from torch import nn

STRIDE = 2
OFFSET = 0
KERNEL = 4
PAD = 1


def frames(columns):
    """T' for T columns, as the kit's convolution computes it."""
    return (columns + 2 * PAD - KERNEL) // STRIDE + 1


class LineNet(nn.Module):
    def __init__(self, features, labels, maps=64, hidden=128, layers=2):
        super().__init__()
        self.config = dict(features=features, labels=labels, maps=maps, hidden=hidden, layers=layers)
        self.conv = nn.Conv2d(1, maps, kernel_size=(features, KERNEL), stride=(1, STRIDE), padding=(0, PAD))
        # One torch LSTM a direction: the backward one reads each line reversed within its own
        # length, so that padding never reaches a line's state (as in the kit, which reads one
        # unpadded line at a time). torch's packed sequences would do the same far slower.
        self.forwards = nn.ModuleList()
        self.backwards = nn.ModuleList()
        size = maps
        for _ in range(layers):
            self.forwards.append(nn.LSTM(size, hidden))
            self.backwards.append(nn.LSTM(size, hidden))
            size = 2 * hidden
        self.out = nn.Linear(size, labels)

    def forward(self, x, lengths=None):
        """x: (B, F, T) features; returns (T', B, L) logits and the frame counts."""
        y = torch.relu(self.conv(x.unsqueeze(1)))  # B, C, 1, T'
        y = y.squeeze(2).permute(2, 0, 1)  # T', B, C
        if lengths is None:
            n = torch.full((x.shape[0],), y.shape[0], dtype=torch.long)
        else:
            n = torch.clamp(torch.as_tensor([frames(int(v)) for v in lengths], dtype=torch.long), min=1)
        total = y.shape[0]
        n = torch.clamp(n, max=total)
        t = torch.arange(total).unsqueeze(1)
        reverse = torch.where(t < n.unsqueeze(0), n.unsqueeze(0) - 1 - t, t)  # T', B
        for fwd, bwd in zip(self.forwards, self.backwards):
            index = reverse.unsqueeze(2).expand(-1, -1, y.shape[2])
            a, _ = fwd(y)
            b, _ = bwd(torch.gather(y, 0, index))
            b = torch.gather(b, 0, reverse.unsqueeze(2).expand(-1, -1, b.shape[2]))
            y = torch.cat([a, b], dim=2)
        return self.out(y), n


def build(config):
    return LineNet(config["features"], config["labels"], config["maps"], config["hidden"], config["layers"])
