"""The layout detector: a small convolutional network over the 640 x 640 page that predicts, on a
grid of 8-pixel cells, a centre heat map per class and the distances from each cell to the four
sides of the block around it; the block's box is read at the peaks of the heat map.

Backbone: the full-resolution page folded into 8 x 8 patches (space to depth), one per grid cell,
and mixed; then depthwise-separable residual blocks down to 1/64 (so the blocks near the middle of
the page see the whole page), and a top-down path back to 1/8. Thin at the fine levels, so that it
trains on a few processor threads of a busy machine."""

import torch
from torch import nn
from torch.nn import functional as F

STRIDE = 8
BOX_SCALE = 16.0


class ConvBN(nn.Sequential):
    def __init__(self, cin, cout, k=3, stride=1, groups=1, dilation=1, act=True):
        layers = [nn.Conv2d(cin, cout, k, stride, dilation * (k // 2), dilation=dilation, groups=groups, bias=False),
                  nn.BatchNorm2d(cout)]
        if act:
            layers.append(nn.ReLU(inplace=True))
        super().__init__(*layers)


class Block(nn.Module):
    """Depthwise k x k (dilated) and pointwise convolutions with a residual path."""

    def __init__(self, c, k=5, dilation=1):
        super().__init__()
        self.dw = ConvBN(c, c, k, groups=c, dilation=dilation)
        self.pw = ConvBN(c, c, 1, act=False)

    def forward(self, x):
        return F.relu(x + self.pw(self.dw(x)))


class Down(nn.Sequential):
    def __init__(self, cin, cout):
        super().__init__(ConvBN(cin, cin, 3, 2, groups=cin), ConvBN(cin, cout, 1))


class LayoutNet(nn.Module):
    def __init__(self, num_classes, widths=(32, 64, 96, 128), neck=32):
        super().__init__()
        w = widths
        # 8 x 8 patches of the full-resolution page, mixed into the cells of the grid.
        self.stem = nn.Sequential(nn.PixelUnshuffle(STRIDE), ConvBN(3 * STRIDE * STRIDE, w[0], 1), Block(w[0], 3))
        self.s8 = nn.Sequential(Block(w[0], 3), Block(w[0]))
        self.s16 = nn.Sequential(Down(w[0], w[1]), Block(w[1]), Block(w[1]), Block(w[1]))
        self.s32 = nn.Sequential(Down(w[1], w[2]), Block(w[2]), Block(w[2]), Block(w[2]))
        self.s64 = nn.Sequential(Down(w[2], w[3]), Block(w[3], 3), Block(w[3], 3))
        self.lateral = nn.ModuleList([ConvBN(c, neck, 1) for c in w])
        self.smooth = nn.ModuleList([Block(neck, 5), Block(neck, 5), Block(neck, 3)])
        self.refine = Block(neck, 5)
        self.heat = nn.Sequential(Block(neck, 3), nn.Conv2d(neck, num_classes, 1))
        self.box = nn.Sequential(Block(neck, 3), nn.Conv2d(neck, 4, 1))
        nn.init.constant_(self.heat[-1].bias, -2.19)

    def forward(self, x):
        """x: [N, 3, 640, 640] in 0..1. Returns heat logits [N, C, 80, 80] and side distances in
        input pixels [N, 4, 80, 80] (left, top, right, bottom)."""
        x = x - 0.5
        c8 = self.s8(self.stem(x))
        c16 = self.s16(c8)
        c32 = self.s32(c16)
        c64 = self.s64(c32)
        p = self.lateral[3](c64)
        for level, (c, smooth) in enumerate(zip((c32, c16, c8), self.smooth)):
            p = smooth(self.lateral[2 - level](c) + F.interpolate(p, scale_factor=2.0, mode="nearest"))
        p = self.refine(p)
        return self.heat(p), F.softplus(self.box(p)) * BOX_SCALE


def cell_centres(h, w, device=None):
    ys = (torch.arange(h, device=device, dtype=torch.float32) + 0.5) * STRIDE
    xs = (torch.arange(w, device=device, dtype=torch.float32) + 0.5) * STRIDE
    return ys.view(1, h, 1).expand(1, h, w), xs.view(1, 1, w).expand(1, h, w)


def boxes_from_distances(dist):
    """[N, 4, H, W] distances to [N, 4, H, W] boxes x0, y0, x1, y1 in input pixels."""
    _, _, h, w = dist.shape
    cy, cx = cell_centres(h, w, dist.device)
    return torch.stack([cx - dist[:, 0], cy - dist[:, 1], cx + dist[:, 2], cy + dist[:, 3]], 1)


def parameter_count(model):
    return sum(p.numel() for p in model.parameters())
