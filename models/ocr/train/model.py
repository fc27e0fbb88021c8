"""A small CRNN for text lines of height 48: a conv net that folds the height to 1 and the width
by 4, residual dilated 1-D convolutions over the columns for context, and one class score per
column (T = W / 4). Convolutions only: they train fast on a processor and read lines of any
length the same way.
"""

import torch
from torch import nn


def _conv_bn(cin, cout, kernel=3, stride=1, padding=1):
    return nn.Sequential(nn.Conv2d(cin, cout, kernel, stride, padding, bias=False),
                         nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


class ResidualBlock(nn.Module):
    def __init__(self, channels):
        super().__init__()
        self.body = nn.Sequential(
            _conv_bn(channels, channels),
            nn.Conv2d(channels, channels, 3, 1, 1, bias=False), nn.BatchNorm2d(channels))
        self.relu = nn.ReLU(inplace=True)

    def forward(self, x):
        return self.relu(self.body(x) + x)


class ContextBlock(nn.Module):
    """A dilated 1-D convolution over the columns, added to its input."""

    def __init__(self, channels, dilation):
        super().__init__()
        self.body = nn.Sequential(
            nn.Conv1d(channels, channels, 5, 1, 2 * dilation, dilation=dilation, bias=False),
            nn.BatchNorm1d(channels), nn.ReLU(inplace=True))

    def forward(self, x):
        return x + self.body(x)


DILATIONS = (1, 2, 4)


def from_recipe(num_classes, recipe):
    """The network of a recipe: its context blocks' dilations, the first run's three unless set."""
    return Crnn(num_classes, dilations=tuple(recipe.get("context_dilations", DILATIONS)))


class Crnn(nn.Module):
    def __init__(self, num_classes, channels=(16, 32, 48, 64, 96), hidden=192, dilations=DILATIONS):
        super().__init__()
        c0, c1, c2, c3, c4 = channels
        self.features = nn.Sequential(
            _conv_bn(3, c0, stride=2),            # 24 × W/2
            _conv_bn(c0, c1, stride=2),           # 12 × W/4
            _conv_bn(c1, c2, stride=(2, 1)),      # 6 × W/4
            _conv_bn(c2, c3),
            ResidualBlock(c3),
            nn.MaxPool2d((2, 1)),                 # 3 × W/4
            _conv_bn(c3, c4),
            ResidualBlock(c4),
            _conv_bn(c4, hidden, kernel=(3, 1), padding=0),  # 1 × W/4
        )
        self.context = nn.Sequential(*[ContextBlock(hidden, d) for d in dilations])
        self.head = nn.Conv1d(hidden, num_classes, 1)

    def forward(self, x):
        """Class logits [N, T, C] for x [N, 3, 48, W]."""
        f = self.context(self.features(x).squeeze(2))
        return self.head(f).permute(0, 2, 1)


class WithSoftmax(nn.Module):
    """The exported form: probabilities, as the program's CTC decoding reads them."""

    def __init__(self, crnn):
        super().__init__()
        self.crnn = crnn

    def forward(self, x):
        return torch.softmax(self.crnn(x), dim=2)
