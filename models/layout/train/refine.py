"""Block edges brought to the page's ink, inside the exported model.

The network reads a box as distances from one 8-pixel cell, and a far side of a wide block can be
off by several pixels. The page itself says where the ink of a block begins and ends, so each side
of a box moves to the nearest place within reach where the block's ink starts with blank page
before it (ends with blank page after it). Left and right sides move for every class but charts,
whose box is their picture's, blank margins and all, and page numbers, whose box is their digits'
advance, a side bearing beyond the ink on each side (much of a box so small, and the network reads
a short box well); top and bottom only for tables, pictures and
seals, whose ink is their box, since a text block's box runs from its first line's ascenders to
its last line's descenders rather than to its ink.

Ink is what is clearly darker than the local paper in some channel: the lightest 4 x 4 cell
within 9 cells around, so tinted paper and uneven light are paper too. A column (row) of a box is
inked when enough of its pixels within the box are ink, so that specks and grain are not."""

import torch
from torch.nn import functional as F

import classes

INK_CONTRAST = 0.1        # below the local paper colour, in any channel (0..1)
INK_SHARE = 0.04          # of the box's height (width) for an inked column (row), and at least
INK_PIXELS = 2.0          # this many pixels
BLANK_ACROSS = 12         # blank columns before a left side, after a right one
BLANK_DOWN = 8            # blank rows above a top side, below a bottom one
REACH_ACROSS = 20.0       # how far a left or right side may move, in input pixels,
REACH_DOWN = 12.0         # how far a top or bottom side may move,
REACH_SHARE = 0.1         # and no further than this share of the box's width (height) and
REACH_PIXELS = 2.0        # this many pixels, so that a small block keeps to its own ink
GRAPHIC = [classes.INDEX[name] for name in ("image", "table", "seal")]
KEPT = [classes.INDEX[name] for name in ("chart", "number")]


def ink_map(image):
    """[N, 3, H, W] in 0..1 to [N, H, W] of 1 for ink, 0 for paper."""
    cells = F.avg_pool2d(image, 4)
    paper = F.interpolate(F.max_pool2d(cells, 9, 1, 4), scale_factor=4.0, mode="nearest")
    return ((paper - image).amax(1) > INK_CONTRAST).to(image.dtype)


def _inked(counts, extent):
    """counts [N, K, L] of ink pixels per line of each box; extent [N, K] the box's other side."""
    need = torch.clamp(extent * INK_SHARE, min=INK_PIXELS)
    return (counts >= need.unsqueeze(-1)).to(counts.dtype)


def _starts_and_ends(inked, blank):
    """Lines that are inked with `blank` blank lines before them (starts) or after them (ends)."""
    n, k, length = inked.shape
    flat = inked.reshape(n * k, 1, length)
    before = F.max_pool1d(F.pad(flat, (blank, 0)), blank, 1)[..., :length]
    after = F.max_pool1d(F.pad(flat, (0, blank)), blank, 1)[..., 1:]
    starts = (flat > 0) & (before == 0)
    ends = (flat > 0) & (after == 0)
    return starts.reshape(n, k, length), ends.reshape(n, k, length)


def _nearest(candidates, edge, extent, most):
    """The position (a line's index, plus the offset the caller adds) nearest `edge` [N, K] among
    the candidate lines [N, K, L] within reach of a box of `extent` [N, K], else `edge` itself."""
    reach = torch.clamp(extent * REACH_SHARE + REACH_PIXELS, max=most).unsqueeze(-1)
    length = candidates.shape[-1]
    positions = torch.arange(length, dtype=edge.dtype, device=edge.device)
    distance = (positions.view(1, 1, -1) - edge.unsqueeze(-1)).abs()
    distance = torch.where(candidates & (distance <= reach), distance, torch.full_like(distance, 1e9))
    best, index = distance.min(-1)
    return torch.where(best < 1e8, index.to(edge.dtype), edge)


def _span_mask(low, high, length):
    """[N, K, L] of 1 where low <= line centre < high."""
    centres = torch.arange(length, dtype=low.dtype, device=low.device).view(1, 1, -1) + 0.5
    return ((centres >= low.unsqueeze(-1)) & (centres < high.unsqueeze(-1))).to(low.dtype)


def _of_classes(cls, indices):
    """[N, K] true where the class is one of `indices`."""
    found = torch.zeros_like(cls, dtype=torch.bool)
    for index in indices:
        found = found | (cls == index)
    return found


def snap_to_ink(image, boxes, cls):
    """boxes [N, K, 4] (x0, y0, x1, y1 in input pixels), cls [N, K] our class indices: the boxes with
    their sides on the ink as the module says."""
    ink = ink_map(image)
    n, h, w = ink.shape
    x0, y0, x1, y1 = boxes.unbind(-1)

    rows = _span_mask(y0, y1, h)
    column_counts = torch.bmm(rows, ink)
    starts, ends = _starts_and_ends(_inked(column_counts, y1 - y0), BLANK_ACROSS)
    nx0 = _nearest(starts, x0, x1 - x0, REACH_ACROSS)
    nx1 = _nearest(ends, x1 - 1, x1 - x0, REACH_ACROSS) + 1
    across = (nx1 > nx0) & ~_of_classes(cls, KEPT)
    x0, x1 = torch.where(across, nx0, x0), torch.where(across, nx1, x1)

    columns = _span_mask(x0, x1, w)
    row_counts = torch.bmm(columns, ink.transpose(1, 2))
    starts, ends = _starts_and_ends(_inked(row_counts, x1 - x0), BLANK_DOWN)
    ny0 = _nearest(starts, y0, y1 - y0, REACH_DOWN)
    ny1 = _nearest(ends, y1 - 1, y1 - y0, REACH_DOWN) + 1
    down = _of_classes(cls, GRAPHIC) & (ny1 > ny0)
    y0, y1 = torch.where(down, ny0, y0), torch.where(down, ny1, y1)
    return torch.stack([x0, y0, x1, y1], -1)
