"""The layout detector: a small convolutional network over the 640 x 640 page that predicts, on a
grid of 8-pixel cells, a centre heat map per class and the distances from each cell to the four
sides of the block around it; the block's box is read at the peaks of the heat map.

Backbone: the full-resolution page folded into 8 x 8 patches (space to depth), one per grid cell,
and mixed; then depthwise-separable residual blocks down to 1/64 (so the blocks near the middle of
the page see the whole page), and a top-down path back to 1/8. Thin at the fine levels, so that it
trains on a few processor threads of a busy machine.

The network can be grown from a trained one (`grow`): more residual blocks per level, extra blocks in
front of the heads, and a branch over 4 x 4 patches of the page added to the grid's cells. Each added
part starts as nothing (its last normalisation scaled by zero), so the grown network first computes
what the trained one did, and the training goes on from there."""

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
    """Depthwise k x k (dilated) and pointwise convolutions with a residual path. A block that starts
    empty passes its (non-negative) input through unchanged until it has learned something."""

    def __init__(self, c, k=5, dilation=1, empty=False):
        super().__init__()
        self.dw = ConvBN(c, c, k, groups=c, dilation=dilation)
        self.pw = ConvBN(c, c, 1, act=False)
        if empty:
            nn.init.zeros_(self.pw[1].weight)

    def forward(self, x):
        return F.relu(x + self.pw(self.dw(x)))


class Down(nn.Sequential):
    def __init__(self, cin, cout):
        super().__init__(ConvBN(cin, cin, 3, 2, groups=cin), ConvBN(cin, cout, 1))


class FineBranch(nn.Sequential):
    """4 x 4 patches of the page, mixed at 1/4 of the page and halved onto the grid; its output starts
    at zero."""

    def __init__(self, channels, cout):
        super().__init__(nn.PixelUnshuffle(4), ConvBN(3 * 16, channels, 1), Block(channels, 3), Block(channels, 3),
                         Down(channels, cout), ConvBN(cout, cout, 1, act=False))
        nn.init.zeros_(self[-1][1].weight)


class LayoutNet(nn.Module):
    """widths: channels at 1/8, 1/16, 1/32 and 1/64 of the page; neck: channels of the top-down path
    and the heads. The grown parts: `extra` residual blocks added at the end of each of the four
    levels, `head_extra` blocks in front of each head, and a `fine` branch of that many channels
    (none when 0)."""

    def __init__(self, num_classes, widths=(32, 64, 96, 128), neck=32, extra=(0, 0, 0, 0), head_extra=0, fine=0):
        super().__init__()
        w = widths
        # 8 x 8 patches of the full-resolution page, mixed into the cells of the grid.
        self.stem = nn.Sequential(nn.PixelUnshuffle(STRIDE), ConvBN(3 * STRIDE * STRIDE, w[0], 1), Block(w[0], 3))
        self.fine = FineBranch(fine, w[0]) if fine else None
        self.s8 = nn.Sequential(Block(w[0], 3), Block(w[0]), *self._grown(w[0], 5, extra[0]))
        self.s16 = nn.Sequential(Down(w[0], w[1]), Block(w[1]), Block(w[1]), Block(w[1]), *self._grown(w[1], 5, extra[1]))
        self.s32 = nn.Sequential(Down(w[1], w[2]), Block(w[2]), Block(w[2]), Block(w[2]), *self._grown(w[2], 5, extra[2]))
        self.s64 = nn.Sequential(Down(w[2], w[3]), Block(w[3], 3), Block(w[3], 3), *self._grown(w[3], 3, extra[3]))
        self.lateral = nn.ModuleList([ConvBN(c, neck, 1) for c in w])
        self.smooth = nn.ModuleList([Block(neck, 5), Block(neck, 5), Block(neck, 3)])
        self.refine = Block(neck, 5)
        self.heat_extra = nn.Sequential(*self._grown(neck, 3, head_extra))
        self.box_extra = nn.Sequential(*self._grown(neck, 3, head_extra))
        self.heat = nn.Sequential(Block(neck, 3), nn.Conv2d(neck, num_classes, 1))
        self.box = nn.Sequential(Block(neck, 3), nn.Conv2d(neck, 4, 1))
        nn.init.constant_(self.heat[-1].bias, -2.19)

    @staticmethod
    def _grown(c, k, count):
        return [Block(c, k, empty=True) for _ in range(count)]

    @classmethod
    def from_recipe(cls, num_classes, recipe):
        """The network of a recipe's "network" entry (the first run's when there is none)."""
        network = dict(recipe.get("network", {}))
        for key in ("widths", "extra"):
            if key in network:
                network[key] = tuple(network[key])
        return cls(num_classes, **network)

    def forward(self, x):
        """x: [N, 3, 640, 640] in 0..1. Returns heat logits [N, C, 80, 80] and side distances in
        input pixels [N, 4, 80, 80] (left, top, right, bottom)."""
        x = x - 0.5
        cells = self.stem(x)
        if self.fine is not None:
            cells = F.relu(cells + self.fine(x))
        c8 = self.s8(cells)
        c16 = self.s16(c8)
        c32 = self.s32(c16)
        c64 = self.s64(c32)
        p = self.lateral[3](c64)
        for level, (c, smooth) in enumerate(zip((c32, c16, c8), self.smooth)):
            p = smooth(self.lateral[2 - level](c) + F.interpolate(p, scale_factor=2.0, mode="nearest"))
        p = self.refine(p)
        return self.heat(self.heat_extra(p)), F.softplus(self.box(self.box_extra(p))) * BOX_SCALE


def grow(model, trained_state):
    """Loads a trained network's weights into a (larger) one; returns the names of the parameters and
    buffers it had no weights for."""
    own = model.state_dict()
    taken = {k: v for k, v in trained_state.items() if k in own and own[k].shape == v.shape}
    model.load_state_dict(taken, strict=False)
    return sorted(set(own) - set(taken))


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
